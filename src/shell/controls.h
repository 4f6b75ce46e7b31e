// controls.h - keys typed since the last frame, and the camera steps they make
#pragma once

#include "scene/program_state.h"

namespace rv {

// Steps in the working format: the 80-bit values nearest pi/36 (5 degrees)
// and 0.2, and the exact 0.5.
constexpr extended TURN_STEP = 0xB2B8C2573A243ADAp-67L;
constexpr extended MOVE_STEP = 0xCCCCCCCCCCCCCCCDp-66L;
constexpr extended SIDE_STEP = 0.5L;

// Everything typed since the last call, in order; characters past 255 are
// read and dropped.
ShortString read_pending_keys();

// Applies the control table to key_string as a whole: at most one camera
// variable takes one step.
void apply_controls(const ShortString& keys, CameraState& cam);

bool is_escape_alone(const ShortString& keys);

}  // namespace rv
