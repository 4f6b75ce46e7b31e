// capture_session.cpp - starting, feeding and finishing capture files
#include "host/capture/capture_session.h"

#include <sys/stat.h>

#include <cstdio>

#include "pc/pc.h"

namespace rv {

namespace {

constexpr int LAST_NUMBER = 99999;

// The first roomview-NNNN.EXT from next on that does not exist yet.
std::string free_name(const char* extension, int& next)
{
    for (int n = next; n <= LAST_NUMBER; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "roomview-%04d.%s", n, extension);
        struct stat st {};
        if (::lstat(name, &st) != 0) {
            next = n + 1;
            return name;
        }
    }
    return {};
}

}  // namespace

bool CaptureSession::start(const std::string& path, std::string& error)
{
    auto writer = std::make_unique<VideoWriter>();
    if (!writer->open(path, format_, rate_, error)) return false;
    uint8_t palette[256][3];
    default_palette_rgb(palette);
    writer_ = std::make_unique<FrameQueueWriter>(std::move(writer), palette);
    return true;
}

bool CaptureSession::toggle(std::string& message)
{
    if (writer_) {
        const std::string name = writer_->path();
        const long frames = writer_->frames();
        std::string error;
        if (!finish(error)) {
            message = "capture not written: " + error;
            return false;
        }
        message = "capture saved as " + name + " (" + std::to_string(frames) + " frames)";
        return true;
    }
    const std::string name = free_name(capture_extension(format_), next_number_);
    std::string error;
    if (name.empty() || !start(name, error)) {
        message = "capture not started: " + (name.empty() ? std::string("no free roomview-NNNN name") : error);
        return false;
    }
    message = "capturing to " + name;
    return true;
}

bool CaptureSession::frame(const uint8_t* indices, std::string& error)
{
    if (!writer_) return true;
    if (writer_->add_frame(indices, error)) return true;
    writer_.reset();  // takes the unfinished file away
    return false;
}

bool CaptureSession::finish(std::string& error)
{
    if (!writer_) return true;
    std::unique_ptr<FrameQueueWriter> writer = std::move(writer_);
    return writer->finish(error);
}

}  // namespace rv
