// controls.h - keys typed since the last frame, and the camera steps they make
#pragma once

#include "scene/program_state.h"

namespace rv {

// Steps in the working format: the 80-bit values nearest pi/36 (5 degrees)
// and 0.2, by their bits (0xB2B8C2573A243ADA * 2^-67 and 0xCCCCCCCCCCCCCCCD *
// 2^-66), and the exact 0.5.
constexpr extended TURN_STEP = from_ext_bits({0xB2B8'C257'3A24'3ADA, 0x3FFB});
constexpr extended MOVE_STEP = from_ext_bits({0xCCCC'CCCC'CCCC'CCCD, 0x3FFC});
constexpr extended SIDE_STEP = 0.5;

// Everything typed since the last call, in order; characters past 255 are
// read and dropped.
ShortString read_pending_keys();

// Applies the control table to key_string as a whole: at most one camera
// variable takes one step.
void apply_controls(const ShortString& keys, CameraState& cam);

bool is_escape_alone(const ShortString& keys);

}  // namespace rv
