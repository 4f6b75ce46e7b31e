// controls.h - keys typed since the last frame, and the camera steps they make
#pragma once

#include "shell/globals.h"

namespace rv {

// Everything typed since the last call, in order; characters past 255 are
// read and dropped.
ShortString read_pending_keys();

// Applies the control table to key_string as a whole: at most one camera
// variable takes one step.
void apply_controls(const ShortString& keys, CameraState& cam);

bool is_escape_alone(const ShortString& keys);

}  // namespace rv
