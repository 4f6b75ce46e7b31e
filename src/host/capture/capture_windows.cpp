// capture_windows.cpp - the Windows build has no video capture
//
// The capture encodes through the FFmpeg libraries, which the Windows build
// does not carry. --capture is refused as the run begins, in one line (exit 4,
// nothing written), and Ctrl+F5 in the window says the same; the formats'
// names are still known, so that a misspelt one is told as such.
#include <cctype>

#include "host/capture/capture_frontend.h"
#include "host/capture/capture_session.h"
#include "host/capture/frame_queue_writer.h"
#include "host/capture/video_writer.h"

namespace rv {

namespace {

constexpr char NO_CAPTURE[] = "video capture is not in the Windows build";

struct Name {
    const char* word;
    CaptureFormat format;
};
constexpr Name NAMES[] = {{"mkv", CaptureFormat::MKV}, {"gif", CaptureFormat::GIF},
                          {"mp4", CaptureFormat::MP4}, {"webm", CaptureFormat::WEBM}};

}  // namespace

bool capture_format_of_word(std::string_view word, CaptureFormat& format)
{
    for (const Name& n : NAMES) {
        std::string_view w = n.word;
        bool same = w.size() == word.size();
        for (size_t i = 0; same && i < w.size(); ++i)
            same = std::tolower(static_cast<unsigned char>(word[i])) == w[i];
        if (same) {
            format = n.format;
            return true;
        }
    }
    return false;
}

bool capture_format_of_name(std::string_view path, CaptureFormat& format)
{
    const size_t dot = path.rfind('.');
    return dot != std::string_view::npos && capture_format_of_word(path.substr(dot + 1), format);
}

// Never made here; the session's destructor names them all the same.
FrameQueueWriter::~FrameQueueWriter() = default;
struct VideoWriter::State {};
VideoWriter::~VideoWriter() = default;

bool CaptureSession::start(const std::string&, std::string& error)
{
    error = NO_CAPTURE;
    return false;
}

bool CaptureSession::toggle(std::string& message)
{
    message = NO_CAPTURE;
    return false;
}

bool CaptureSession::frame(const uint8_t*, std::string&) { return true; }
bool CaptureSession::finish(std::string&) { return true; }

// Nothing is ever captured: the frames go to the front end alone.
std::unique_ptr<Frontend> make_capture_frontend(std::unique_ptr<Frontend> inner, CaptureSession&) { return inner; }

}  // namespace rv
