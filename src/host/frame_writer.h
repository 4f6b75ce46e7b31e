// frame_writer.h - pictures saved as indexed PNG files on threads of their
// own while the next frames are drawn, placed under their names in the order
// they were given
//
// Each picture is encoded into a temporary file beside its name by one of
// the writer's threads, several at once, and renamed into place only after
// every picture given before it was. The first picture that cannot be
// written stops the placing: it and every later one are removed, never left
// under a final name, so the files placed are always the first k pictures.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rv {

class FrameWriter {
public:
    // threads 0: as many as the processors allow, up to a few.
    FrameWriter(const uint8_t palette[256][3], bool pixel_aspect_4_3, int width, int height,
                int threads = 0);
    ~FrameWriter();  // waits for every picture given, as finish does
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // Queues a copy of pixels (width x height palette indices) for path; waits
    // while a few pictures are already queued. false and the first failure's
    // error, without queueing, once a picture could not be written.
    bool submit(const std::string& path, const uint8_t* pixels, std::string& error);
    // Waits until every picture given is placed or removed; false and the
    // first failure's error when one could not be written.
    bool finish(std::string& error);

    int threads() const { return int(workers_.size()); }

private:
    struct Job {
        uint64_t order;
        std::string path;
        std::vector<uint8_t> pixels;
    };

    void work();
    void place(const Job& job, bool written, const std::string& temp, const std::string& error);

    uint8_t palette_[256][3];
    bool pixel_aspect_4_3_;
    int width_, height_;
    size_t most_pending_;

    std::mutex mutex_;
    std::condition_variable job_ready_, job_placed_;
    std::deque<Job> queue_;
    uint64_t given_ = 0;    // pictures submitted
    uint64_t placed_ = 0;   // pictures placed or removed, in order
    bool stopping_ = false;
    bool failed_ = false;
    std::string error_;
    std::vector<std::thread> workers_;
};

}  // namespace rv
