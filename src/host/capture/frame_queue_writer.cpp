// frame_queue_writer.cpp - the capture's encoder thread
#include "host/capture/frame_queue_writer.h"

#include <cstring>

namespace rv {

FrameQueueWriter::FrameQueueWriter(std::unique_ptr<VideoWriter> writer, const uint8_t palette[256][3])
    : writer_(std::move(writer))
{
    std::memcpy(palette_, palette, sizeof palette_);
    thread_ = std::thread([this] { encode_all(); });
}

FrameQueueWriter::~FrameQueueWriter() { stop(); }

void FrameQueueWriter::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void FrameQueueWriter::encode_all()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !waiting_.empty() || closing_; });
        if (waiting_.empty()) return;  // closing, and nothing left
        Frame frame = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();
        std::string error;
        const bool ok = failed_ || writer_->add_frame(frame.data(), palette_, error);
        lock.lock();
        spare_.push_back(std::move(frame));
        if (!ok && !failed_) {
            failed_ = true;
            error_ = error;
        }
        changed_.notify_all();
    }
}

bool FrameQueueWriter::add_frame(const uint8_t* indices, std::string& error)
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return waiting_.size() < QUEUE_MOST || failed_; });
    if (failed_) {
        error = error_;
        return false;
    }
    Frame frame;
    if (!spare_.empty()) {
        frame = std::move(spare_.front());
        spare_.pop_front();
    }
    std::memcpy(frame.data(), indices, SCREEN_BYTES);
    waiting_.push_back(std::move(frame));
    ++handed_;
    lock.unlock();
    changed_.notify_all();
    return true;
}

bool FrameQueueWriter::finish(std::string& error)
{
    stop();
    if (failed_) {
        error = error_;
        return false;
    }
    return writer_->finish(error);
}

}  // namespace rv
