// program_state.h - the program's state that the stages below the shell
// share: the view, the scene's tables and the frame's target
//
// The shell sets it up, changes it between frames and releases it; the
// camera and the keys are the shell's own, and it passes the camera and the
// tables to geometry (render_scene). Every real is a Real48 and every integer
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

// The projection of camera space onto the screen (geometry/view.h sets it).
struct ViewState {
    Real48 scale_x;    // centre_x / tangent(pi/3), about 92.376043070
    Real48 scale_y;    // centre_y / tangent(pi/3), about 57.735026919
    int16_t centre_x;  // 160
    int16_t centre_y;  // 100
};

// The scene's tables, as the start-up points them.
struct SceneTables {
    const Point3* world_vertices;
    Point3* camera_vertices;  // room for 12 entries
    PolygonRecord* polygons;
    int16_t vertex_count;
    int16_t polygon_count;
};

// Where a frame is drawn: its picture and its depth buffer.
struct FrameTarget {
    uint8_t* back_buffer;   // 320 x 200 palette indices, pixel (x, y) at y*320 + x
    uint16_t depth_handle;  // the depth buffer's block of extended memory
};

extern ViewState view;
extern SceneTables scene_tables;
extern FrameTarget frame_target;

}  // namespace rv
