// program_state.h - the program's global state, owned by the start-up and frame loop
//
// Below geometry and raster, which read it; the shell sets it up, changes it
// between frames and releases it. Every real is a Real48 and every integer
// 16-bit signed unless said otherwise.
#pragma once

#include <cstdint>

#include "pc/video_modes.h"
#include "scene/records.h"

namespace rv {

// A string of at most 255 characters with its length, as the keyboard reads
// fill it; fixed size so that a frame allocates nothing.
struct ShortString {
    uint8_t length = 0;
    uint8_t text[255];

    bool equals(const uint8_t* s, int n) const
    {
        if (length != n) return false;
        for (int i = 0; i < n; ++i)
            if (text[i] != s[i]) return false;
        return true;
    }
};

struct CameraState {
    Real48 pitch;  // tilt, radians, never wrapped
    Real48 yaw;    // turn, radians, never wrapped
    Real48 cam_x;  // translation added to every world vertex before the turns:
    Real48 cam_z;  // the viewer's position with its sign reversed
    Real48 cam_y;
};

extern Real48 scale_x;  // centre_x / tangent(pi/3), about 92.376043070
extern Real48 scale_y;  // centre_y / tangent(pi/3), about 57.735026919
extern CameraState camera;
extern int16_t centre_x;  // 160
extern int16_t centre_y;  // 100
extern uint8_t* back_buffer;  // 320 x 200 palette indices, pixel (x, y) at y*320 + x
extern const Point3* world_vertices;
extern Point3* camera_vertices;  // room for 12 entries
extern PolygonRecord* polygons;
extern int16_t vertex_count;
extern int16_t polygon_count;
extern uint16_t depth_handle;
extern Real48 frame_count;
extern Real48 start_time;
extern ShortString key_string;

}  // namespace rv
