// capture_frontend.h - every frame shown also goes to the capture
#pragma once

#include <memory>

#include "host/capture/capture_session.h"
#include "pc/frontend.h"

namespace rv {

// session outlives the front end. A frame that cannot be written ends the
// run (exit 4, one line).
std::unique_ptr<Frontend> make_capture_frontend(std::unique_ptr<Frontend> inner, CaptureSession& session);

}  // namespace rv
