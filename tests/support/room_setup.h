// room_setup.h - the program's start-up without its screens and clock, for the
// tests, benchmarks and fuzz targets that draw the built-in room or single
// polygons with the room's projection
//
// start_room does what the start-up does before the first frame: the working
// precision, the extended-memory driver (reset first) and the depth buffer's
// block, the picture, the centre and projection scales, the scene tables and
// the camera at rest. stop_room gives the block back and resets the driver.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/program_state.h"
#include "scene/records.h"

namespace rv::test {

// False when a step fails (no working precision, no block); the state is then
// partly set up, and stop_room still undoes it.
bool start_room(uint8_t* picture, Point3* camera_space);
void stop_room();

// A key string of `length` bytes, as the keyboard reads fill it.
ShortString key_string(const char* bytes, int length);

// Every row of the control table, then no key.
std::vector<ShortString> control_keys();

// The frame benchmark's camera walk, one key string per frame after the
// first: looking round, moving up to the far wall, tilting, stepping out
// through the right wall (its near side cut by the near plane) and looking
// back in, backing out through the near wall, rising and sinking, and walking
// back in to the start, so that it can be repeated. tests/golden/bench_path.keys
// is the same walk as a key script.
std::vector<ShortString> camera_path();

}  // namespace rv::test
