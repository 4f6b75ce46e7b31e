// room_setup.cpp - the start-up shared by tests, benchmarks and fuzz targets
#include "support/room_setup.h"

#include <cstring>

#include "geometry/view.h"
#include "pc/xms.h"
#include "shell/program.h"

namespace rv::test {

// Sets up and tears down the global state for drawing a room, and builds the key strings that
// steer the camera through it. The picture and camera-space table stay the caller's; only the
// depth block is allocated here, and a zero handle marks it as absent.
bool start_room(uint8_t* picture, Point3* camera_space)
{
    if (!set_working_precision()) return false;
    xms_reset();
    xms_init();
    frame_target.depth_handle = xms_alloc(XMS_BLOCK_KB);
    frame_target.back_buffer = picture;
    view.centre_x = 160;
    view.centre_y = 100;
    set_projection_scales();
    point_scene_tables(camera_space);
    camera = CameraState{};
    return frame_target.depth_handle != 0;
}

void stop_room()
{
    // Zero means no block is held, so a second stop frees nothing.
    if (frame_target.depth_handle != 0) xms_free(frame_target.depth_handle);
    frame_target.depth_handle = 0;
    frame_target.back_buffer = nullptr;
    scene_tables.camera_vertices = nullptr;
    xms_reset();
}

// The length is passed because extended keys begin with a zero byte, where strlen would stop at 0.
ShortString key_string(const char* bytes, int length)
{
    ShortString s;
    s.length = uint8_t(length);
    std::memcpy(s.text, bytes, size_t(length));
    return s;
}

std::vector<ShortString> control_keys()
{
    return {key_string("\0\x48", 2), key_string("\0\x50", 2), key_string("\0\x4B", 2),
            key_string("\0\x4D", 2), key_string("f", 1),      key_string("v", 1),
            key_string("g", 1),      key_string("b", 1),      key_string("\0\x53", 2),
            key_string("\0\x51", 2), ShortString{}};
}

std::vector<ShortString> camera_path()
{
    const ShortString none{};
    const ShortString up = key_string("\0\x48", 2), down = key_string("\0\x50", 2);
    const ShortString left = key_string("\0\x4B", 2), right = key_string("\0\x4D", 2);
    const ShortString forward = key_string("f", 1), back = key_string("v", 1);
    const ShortString rise = key_string("g", 1), sink = key_string("b", 1);
    const ShortString side_out = key_string("\0\x51", 2), side_in = key_string("\0\x53", 2);
    struct Leg {
        ShortString keys;
        int frames;
    };
    // Opposite moves balance, so the walk closes: left 36 against right 36, down 24 against up 12
    // + 12, forward 10 + 30 against back 40. The frames add up to 296, the size of the result.
    // Changing one leg needs a matching change in its opposite, or repeated walks drift.
    const Leg legs[] = {
        {none, 2},      {left, 36},    {right, 36}, {forward, 10}, {up, 12},
        {down, 24},     {up, 12},      {side_out, 4}, {left, 18},  {right, 36},
        {left, 18},     {side_in, 4},  {back, 40},  {rise, 6},     {sink, 6},
        {none, 2},      {forward, 30},
    };
    std::vector<ShortString> path;
    for (const Leg& leg : legs)
        for (int i = 0; i < leg.frames; ++i) path.push_back(leg.keys);
    return path;
}

}  // namespace rv::test
