// frame_queue_writer.h - a VideoWriter fed from another thread
//
// Encoding a frame takes about as long as drawing one, so the encoder runs on
// a thread of its own: the run hands over a copy of each frame and goes on
// drawing. At most QUEUE_MOST frames wait; past that the run waits for the
// encoder. A failure is told at the next frame handed over, or at finish.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "host/capture/video_writer.h"
#include "pc/video_modes.h"

namespace rv {

class FrameQueueWriter {
public:
    static constexpr size_t QUEUE_MOST = 8;

    // writer is open; palette: the 256 colours of every frame.
    FrameQueueWriter(std::unique_ptr<VideoWriter> writer, const uint8_t palette[256][3]);
    ~FrameQueueWriter();  // stops the thread; an unfinished file is removed
    FrameQueueWriter(const FrameQueueWriter&) = delete;
    FrameQueueWriter& operator=(const FrameQueueWriter&) = delete;

    // SCREEN_BYTES indices, copied. false and error once encoding has failed.
    bool add_frame(const uint8_t* indices, std::string& error);
    // Encodes what waits, ends the stream and renames the file into place.
    bool finish(std::string& error);

    long frames() const { return handed_; }
    const std::string& path() const { return writer_->path(); }

private:
    using Frame = std::array<uint8_t, SCREEN_BYTES>;
    void encode_all();
    void stop();

    std::unique_ptr<VideoWriter> writer_;
    uint8_t palette_[256][3];
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Frame> waiting_;
    std::deque<Frame> spare_;  // buffers to reuse
    bool closing_ = false;
    bool failed_ = false;
    std::string error_;
    long handed_ = 0;
    std::thread thread_;
};

}  // namespace rv
