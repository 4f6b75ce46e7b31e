// capture_frontend.cpp - the frames to the capture before the screen
#include "host/capture/capture_frontend.h"

#include "host/replay/forwarding_frontend.h"
#include "host/standard_output.h"
#include "pc/pc.h"

namespace rv {

namespace {

class CaptureFrontend final : public ForwardingFrontend {
public:
    CaptureFrontend(std::unique_ptr<Frontend> inner, CaptureSession& session)
        : ForwardingFrontend(std::move(inner)), session_(session)
    {
    }

    void frame_shown(const Pc& pc) override
    {
        std::string error;
        if (!session_.frame(pc.display.data(), error))
            throw ProgramExit{EXIT_OUTPUT_FAILED, "cannot write the capture: " + error};
        inner().frame_shown(pc);
    }

private:
    CaptureSession& session_;
};

}  // namespace

std::unique_ptr<Frontend> make_capture_frontend(std::unique_ptr<Frontend> inner, CaptureSession& session)
{
    return std::make_unique<CaptureFrontend>(std::move(inner), session);
}

}  // namespace rv
