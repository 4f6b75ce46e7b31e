// frame_writer.cpp - the writer's threads: encode beside the name, then wait
// for the picture's turn to be placed
#include "host/frame_writer.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/png_writer.h"

namespace rv {

namespace {

// Encoding a picture costs about as much as drawing one frame on one
// processor: a few threads keep up with the drawing and leave it the rest.
constexpr unsigned MOST_THREADS = 3;

unsigned writer_threads(int asked)
{
    if (asked > 0) return unsigned(asked);
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp(processors - 1, 1u, MOST_THREADS);
}

}  // namespace

FrameWriter::FrameWriter(const uint8_t palette[256][3], bool pixel_aspect_4_3, int width,
                         int height, int threads)
    : pixel_aspect_4_3_(pixel_aspect_4_3), width_(width), height_(height)
{
    std::memcpy(palette_, palette, sizeof palette_);
    const unsigned n = writer_threads(threads);
    // Two pictures a thread: one being encoded, one waiting for it.
    most_pending_ = 2 * size_t(n);
    // The threads start with every signal blocked, so that a stop signal
    // always reaches the program's own thread, which acts on it.
    // (Windows has no signals aimed at threads: its console events come on a
    // thread of their own.)
#if !defined(_WIN32)
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
#endif
    for (unsigned i = 0; i < n; ++i) workers_.emplace_back([this] { work(); });
#if !defined(_WIN32)
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
#endif
}

FrameWriter::~FrameWriter()
{
    std::string ignored;
    finish(ignored);
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    job_ready_.notify_all();
    for (std::thread& t : workers_) t.join();
}

bool FrameWriter::submit(const std::string& path, const uint8_t* pixels, std::string& error)
{
    std::unique_lock lock(mutex_);
    job_placed_.wait(lock, [&] { return failed_ || given_ - placed_ < most_pending_; });
    if (failed_) {
        error = error_;
        return false;
    }
    queue_.push_back(Job{given_++, path,
                         std::vector<uint8_t>(pixels, pixels + size_t(width_) * size_t(height_))});
    lock.unlock();
    job_ready_.notify_one();
    return true;
}

bool FrameWriter::finish(std::string& error)
{
    std::unique_lock lock(mutex_);
    job_placed_.wait(lock, [&] { return placed_ == given_; });
    if (failed_) error = error_;
    return !failed_;
}

void FrameWriter::work()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            job_ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        std::string temp, error;
        const bool written = write_indexed_png_beside(job.path, job.pixels.data(), width_, height_,
                                                      palette_, pixel_aspect_4_3_, temp, error);
        place(job, written, temp, error);
    }
}

// In the picture's turn: renamed into place unless it or an earlier one
// failed; then the next picture's turn.
void FrameWriter::place(const Job& job, bool written, const std::string& temp,
                        const std::string& error)
{
    std::unique_lock lock(mutex_);
    job_placed_.wait(lock, [&] { return placed_ == job.order; });
    if (failed_) {
        if (written) std::remove(temp.c_str());
    } else {
        std::string place_error = error;
        if (!written || !place_written_file(temp, job.path, place_error)) {
            failed_ = true;
            error_ = place_error;
        }
    }
    ++placed_;
    lock.unlock();
    job_placed_.notify_all();
}

}  // namespace rv
