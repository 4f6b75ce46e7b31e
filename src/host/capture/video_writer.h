// video_writer.h - the frames of a run as a video file
//
// Each frame is the 320 x 200 screen in palette indices. The container and
// codec follow the format: Matroska with FFV1 (the exact colours), GIF (the
// palette itself, both lossless), MP4 with H.264 and WebM with VP9 (yuv420p,
// every pixel enlarged to a 5 x 6 block, 1600 x 1200, exactly 4:3). The file
// is written under a temporary name beside its own and renamed into place only
// when finish succeeds, so a failed or abandoned capture leaves nothing under
// the final name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace rv {

enum class CaptureFormat { MKV, GIF, MP4, WEBM };

// The format a name's extension asks for (any case); false when none.
bool capture_format_of_name(std::string_view path, CaptureFormat& format);
// "mkv", "gif", "mp4", "webm" (--capture-format) to a format; false when none.
bool capture_format_of_word(std::string_view word, CaptureFormat& format);
const char* capture_extension(CaptureFormat format);

// The GIF counts its delays in hundredths of a second, and browsers slow down
// any delay under 2: one frame per max(2, round(100 / rate)) hundredths.
int gif_delay_hundredths(int rate);

class VideoWriter {
public:
    VideoWriter();
    ~VideoWriter();  // an unfinished file is removed
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // rate: frames per second, 1 or more. false and error (one line, the
    // name and the reason) when the file cannot be made.
    bool open(const std::string& path, CaptureFormat format, int rate, std::string& error);
    // One frame: SCREEN_BYTES indices and the 256 colours (8 bits each).
    bool add_frame(const uint8_t* indices, const uint8_t palette[256][3], std::string& error);
    // Ends the stream and renames the file into place; once.
    bool finish(std::string& error);

    long frames() const;
    const std::string& path() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace rv
