// capture_session.h - the run's video capture: on from the start (--capture)
// or toggled in the window (Ctrl+F5), one file per stretch of capture
#pragma once

#include <memory>
#include <string>

#include "host/capture/frame_queue_writer.h"
#include "host/capture/video_writer.h"

namespace rv {

class CaptureSession {
public:
    // rate: the video's frames per second.
    CaptureSession(CaptureFormat format, int rate) : format_(format), rate_(rate) {}

    // Starts writing path; false and error when it cannot be made.
    bool start(const std::string& path, std::string& error);
    // Starts a new roomview-NNNN.EXT in the working folder (the first number
    // not taken), or finishes the one being written. message: what the user
    // is told ("capturing to roomview-0001.mkv", "roomview-0001.mkv: 120
    // frames"). false when the file could not be started or finished.
    bool toggle(std::string& message);
    // The frame on screen, when capturing. false and error when it cannot
    // be written (the run should end).
    bool frame(const uint8_t* indices, std::string& error);
    // Finishes the file being written, if any.
    bool finish(std::string& error);

    bool active() const { return writer_ != nullptr; }

private:
    CaptureFormat format_;
    int rate_;
    int next_number_ = 1;
    std::unique_ptr<FrameQueueWriter> writer_;
};

}  // namespace rv
