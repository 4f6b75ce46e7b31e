// video_writer.cpp - encoding and muxing the frames with the FFmpeg libraries
#include "host/capture/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/error_text.h"
#include "pc/video_modes.h"

namespace rv {

namespace {

// The web formats enlarge every pixel to a block of this size: 1600 x 1200,
// exactly 4:3 with no smoothing.
constexpr int BLOCK_W = 5;
// Six rows for five columns give each pixel a 5:6 shape: 320 x 5 = 1600 and 200 x 6 = 1200.
constexpr int BLOCK_H = 6;
// Threads of an encoder that can spread its work (the encoder's own, beside
// the capture's thread).
constexpr int ENCODER_THREADS = 4;

struct FormatInfo {
    CaptureFormat format;
    const char* extension;
    const char* muxer;
    const char* encoder;
    bool enlarged;  // to 1600 x 1200 yuv420p
};

// Looked up by format, so the order matters only for the first row, which info_of falls back on.
// Extensions must be lower case here, because same_word lowers only the user's side.
constexpr FormatInfo FORMATS[] = {
    {CaptureFormat::MKV, "mkv", "matroska", "ffv1", false},
    {CaptureFormat::GIF, "gif", "gif", "gif", false},
    {CaptureFormat::MP4, "mp4", "mp4", "libx264", true},
    {CaptureFormat::WEBM, "webm", "webm", "libvpx-vp9", true},
};

const FormatInfo& info_of(CaptureFormat f)
{
    for (const FormatInfo& i : FORMATS)
        if (i.format == f) return i;
    return FORMATS[0];
}

// Compares without regard to ASCII case. The lengths are compared first, which keeps b[i] inside
// the word and stops "mp" from matching "mp4".
bool same_word(std::string_view a, const char* b)
{
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

std::string av_error(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

mode_t new_file_mode()
{
    // umask can only be read by setting it, so the old mask is put back at once. A mask of 022
    // gives 0666 & ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool capture_format_of_word(std::string_view word, CaptureFormat& format)
{
    for (const FormatInfo& i : FORMATS)
        if (same_word(word, i.extension)) {
            format = i.format;
            return true;
        }
    return false;
}

bool capture_format_of_name(std::string_view path, CaptureFormat& format)
{
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a folder: "/a.b/clip" has its dot at 2 and its slash
    // at 4, so it has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return false;
    return capture_format_of_word(path.substr(dot + 1), format);
}

const char* capture_extension(CaptureFormat format) { return info_of(format).extension; }

int gif_delay_hundredths(int rate)
{
    // rate must not be 0. 30 gives 3.33, so 3; 60 gives 1.67, so 2; 144 gives 0.69, rounded to 1
    // and raised to 2.
    const long d = std::lround(100.0 / rate);
    return int(d < 2 ? 2 : d);
}

// Owns everything one capture needs, from the temporary file to the library objects. The pointers
// start null and are filled step by step by open, so the destructor can clean up after a failure
// at any step.
struct VideoWriter::State {
    FormatInfo info{};
    std::string shown;      // the name as error lines show it
    std::string target;     // the final name
    std::string temp_path;  // written until finish renames it
    mode_t mode = 0;
    AVFormatContext* muxer = nullptr;
    AVCodecContext* encoder = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;     // what the encoder takes
    AVFrame* enlarged = nullptr;  // the web formats' BGR0 picture before conversion
    AVPacket* packet = nullptr;
    SwsContext* convert = nullptr;
    // Stays 1 where the time base is one frame long; the GIF, counting in hundredths, sets its
    // delay here.
    int64_t step = 1;  // pts per frame, in the encoder's time base
    long frames = 0;
    bool header_written = false;
    bool finished = false;

    ~State()
    {
        sws_freeContext(convert);
        av_packet_free(&packet);
        av_frame_free(&enlarged);
        av_frame_free(&frame);
        avcodec_free_context(&encoder);
        if (muxer) {
            // avformat_free_context does not close the output, so that comes first. After a
            // successful finish pb is already null.
            if (muxer->pb) avio_closep(&muxer->pb);
            avformat_free_context(muxer);
        }
        // finished is set only after the rename, so an earlier failure or an abandoned capture
        // removes the temporary file here.
        if (!finished && !temp_path.empty()) std::remove(temp_path.c_str());
    }

    // Returns false so that a caller can set the message and leave in one statement.
    bool fail(std::string& error, const std::string& why)
    {
        error = shown + ": " + why;
        return false;
    }

    bool claim_temp(const std::string& path, std::string& error);
    bool open_encoder(int rate, std::string& error);
    bool open_muxer(std::string& error);
    bool send(AVFrame* f, std::string& error);
    void fill_frame(const uint8_t* indices, const uint8_t palette[256][3]);
};

// The temporary file beside the final one (beside the file a link leads to).
bool VideoWriter::State::claim_temp(const std::string& path, std::string& error)
{
    struct stat st {};
    target = path;
    mode = new_file_mode();
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return fail(error, std::strerror(EISDIR));
        if (!S_ISREG(st.st_mode)) return fail(error, "not a regular file");
        char resolved[PATH_MAX];
        // The later rename needs rights on the folder only and would replace even a read-only
        // file, so write permission is asked for here. The resolved path makes the rename replace
        // the file a link leads to, not the link itself.
        if (::access(path.c_str(), W_OK) != 0 || !::realpath(path.c_str(), resolved))
            return fail(error, std::strerror(errno));
        target = resolved;
        // An existing file's permissions pass to its replacement.
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return fail(error, std::strerror(errno));
    }
    // Being in the target's own folder keeps both names on one file system, which rename needs.
    // mkstemp writes the chosen letters over the Xs in place.
    std::string name = target + ".XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) return fail(error, std::strerror(errno));
    // Recorded before the mode is set, so that the destructor removes the file if fchmod fails.
    temp_path = name;
    // mkstemp makes the file with mode 0600, whatever the umask, so the wanted mode is set
    // explicitly.
    const bool ok = fchmod(fd, mode) == 0;
    // close may change errno, so fchmod's reason is kept first. open_muxer opens the file again by
    // name.
    const int saved = errno;
    ::close(fd);
    return ok || fail(error, std::strerror(saved));
}

bool VideoWriter::State::open_encoder(int rate, std::string& error)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(info.encoder);
    if (!codec) return fail(error, std::string("this system's FFmpeg has no ") + info.encoder + " encoder");
    encoder = avcodec_alloc_context3(codec);
    if (!encoder) return fail(error, av_error(AVERROR(ENOMEM)));
    const int scale_w = info.enlarged ? BLOCK_W : 1, scale_h = info.enlarged ? BLOCK_H : 1;
    encoder->width = SCREEN_WIDTH * scale_w;
    encoder->height = SCREEN_HEIGHT * scale_h;
    // Unenlarged pixels are marked 5:6 for the player to stretch: 320 x 5/6 = 266.7, and 266.7 :
    // 200 is 4:3. The enlarged picture has that shape already, with square pixels.
    encoder->sample_aspect_ratio = info.enlarged ? AVRational{1, 1} : AVRational{5, 6};
    encoder->framerate = AVRational{rate, 1};
    encoder->time_base = AVRational{1, rate};
    AVDictionary* options = nullptr;
    switch (info.format) {
    case CaptureFormat::MKV:
        // Four slices, encoded side by side, keep up with the frames.
        encoder->pix_fmt = AV_PIX_FMT_BGR0;
        // FFV1 takes slices from version 3 on, and the level selects that version.
        encoder->level = 3;
        encoder->thread_count = ENCODER_THREADS;
        av_dict_set(&options, "slices", "4", 0);
        break;
    case CaptureFormat::GIF:
        // The muxer counts in hundredths of a second.
        encoder->pix_fmt = AV_PIX_FMT_PAL8;
        encoder->time_base = AVRational{1, 100};
        // At rate 30 the step is 3, so frames are stamped 0, 3, 6 hundredths and play at about 33
        // a second.
        step = gif_delay_hundredths(rate);
        break;
    case CaptureFormat::MP4:
        encoder->pix_fmt = AV_PIX_FMT_YUV420P;
        av_dict_set(&options, "crf", "16", 0);
        av_dict_set(&options, "preset", "veryfast", 0);
        av_dict_set(&options, "tune", "animation", 0);
        break;
    case CaptureFormat::WEBM:
        encoder->pix_fmt = AV_PIX_FMT_YUV420P;
        // With no bit rate to aim for, VP9's crf alone sets the quality; a nonzero rate would act
        // as a cap.
        encoder->bit_rate = 0;
        av_dict_set(&options, "crf", "32", 0);
        av_dict_set(&options, "deadline", "realtime", 0);
        av_dict_set(&options, "cpu-used", "8", 0);
        av_dict_set(&options, "row-mt", "1", 0);
        break;
    }
    if (info.enlarged) {
        encoder->thread_count = ENCODER_THREADS;
        // These tags tell a player how to turn the YUV back into RGB. They match swscale's default
        // conversion, BT.601 in limited range; other tags would shift the colours.
        encoder->color_range = AVCOL_RANGE_MPEG;
        encoder->colorspace = AVCOL_SPC_SMPTE170M;
        encoder->color_primaries = AVCOL_PRI_SMPTE170M;
        encoder->color_trc = AVCOL_TRC_SMPTE170M;
        // At most ten seconds between key frames, 300 frames at rate 30: a longer gap saves space
        // but makes seeking coarser.
        encoder->gop_size = 10 * rate;
    }
    // Some containers keep the codec's headers once at the front, not in the packets. The encoder
    // must know before it is opened, which is why the muxer is allocated before this method runs.
    if (muxer->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int opened = avcodec_open2(encoder, codec, &options);
    // avcodec_open2 leaves the entries it did not use in the dictionary, so it is freed on success
    // and failure alike.
    av_dict_free(&options);
    if (opened < 0) return fail(error, std::string("cannot start the ") + info.encoder + " encoder: " + av_error(opened));

    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (!frame || !packet) return fail(error, av_error(AVERROR(ENOMEM)));
    frame->format = encoder->pix_fmt;
    frame->width = encoder->width;
    frame->height = encoder->height;
    if (const int r = av_frame_get_buffer(frame, 0); r < 0) return fail(error, av_error(r));
    if (info.enlarged) {
        enlarged = av_frame_alloc();
        if (!enlarged) return fail(error, av_error(AVERROR(ENOMEM)));
        enlarged->format = AV_PIX_FMT_BGR0;
        enlarged->width = encoder->width;
        enlarged->height = encoder->height;
        if (const int r = av_frame_get_buffer(enlarged, 0); r < 0) return fail(error, av_error(r));
        // Source and destination have the same size, so only the pixel format changes; the
        // enlarging is done by expand_to_bgr0.
        convert = sws_getContext(encoder->width, encoder->height, AV_PIX_FMT_BGR0, encoder->width,
                                 encoder->height, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
        if (!convert) return fail(error, "cannot convert the colours to yuv420p");
    }
    return true;
}

bool VideoWriter::State::open_muxer(std::string& error)
{
    stream = avformat_new_stream(muxer, nullptr);
    if (!stream) return fail(error, av_error(AVERROR(ENOMEM)));
    stream->time_base = encoder->time_base;
    stream->avg_frame_rate = encoder->framerate;
    // Copies the size, format and codec headers, which are complete only once the encoder is open;
    // hence open_encoder runs first.
    if (const int r = avcodec_parameters_from_context(stream->codecpar, encoder); r < 0)
        return fail(error, av_error(r));
    if (const int r = avio_open(&muxer->pb, temp_path.c_str(), AVIO_FLAG_WRITE); r < 0)
        return fail(error, av_error(r));
    AVDictionary* options = nullptr;
    // A web page can start playing before the whole file has come.
    if (info.format == CaptureFormat::MP4) av_dict_set(&options, "movflags", "+faststart", 0);
    const int r = avformat_write_header(muxer, &options);
    av_dict_free(&options);
    if (r < 0) return fail(error, av_error(r));
    header_written = true;
    return true;
}

namespace {

// Every pixel's colour as B, G, R, 0, each pixel a block of the frame's
// enlargement.
void expand_to_bgr0(const uint8_t* indices, const uint8_t palette[256][3], int block_w, int block_h,
                           AVFrame* out)
{
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        // linesize may be more than the width in bytes because of padding, so rows are stepped by
        // it. With 5 x 6 blocks, source row 1 starts at output row 6.
        uint8_t* row = out->data[0] + ptrdiff_t(y) * block_h * out->linesize[0];
        const uint8_t* source = indices + y * SCREEN_WIDTH;
        uint8_t* p = row;
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            const uint8_t* c = palette[source[x]];
            for (int i = 0; i < block_w; ++i, p += 4) {
                p[0] = c[2];
                p[1] = c[1];
                p[2] = c[0];
                p[3] = 0;
            }
        }
        // The block's other rows equal its first, so they are copied whole: 320 x 5 x 4 = 6400
        // bytes each.
        for (int i = 1; i < block_h; ++i)
            std::memcpy(row + ptrdiff_t(i) * out->linesize[0], row, size_t(SCREEN_WIDTH) * block_w * 4);
    }
}

}  // namespace

void VideoWriter::State::fill_frame(const uint8_t* indices, const uint8_t palette[256][3])
{
    switch (info.format) {
    case CaptureFormat::MKV: expand_to_bgr0(indices, palette, 1, 1, frame); break;
    case CaptureFormat::GIF: {
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            std::memcpy(frame->data[0] + ptrdiff_t(y) * frame->linesize[0], indices + y * SCREEN_WIDTH, SCREEN_WIDTH);
        // PAL8 keeps the indices in data[0] and 256 native-endian ARGB words in data[1]. The
        // colour 255, 128, 0 becomes 0xFFFF8000, with full alpha.
        uint32_t* colours = reinterpret_cast<uint32_t*>(frame->data[1]);
        for (int i = 0; i < 256; ++i)
            colours[i] = 0xFF000000u | uint32_t(palette[i][0]) << 16 | uint32_t(palette[i][1]) << 8 | palette[i][2];
        break;
    }
    case CaptureFormat::MP4:
    case CaptureFormat::WEBM:
        expand_to_bgr0(indices, palette, BLOCK_W, BLOCK_H, enlarged);
        sws_scale(convert, enlarged->data, enlarged->linesize, 0, enlarged->height, frame->data, frame->linesize);
        break;
    }
}

// One frame to the encoder (nullptr: the end), and every packet it gives to
// the file.
bool VideoWriter::State::send(AVFrame* f, std::string& error)
{
    int r = avcodec_send_frame(encoder, f);
    if (r < 0) return fail(error, av_error(r));
    for (;;) {
        r = avcodec_receive_packet(encoder, packet);
        // EAGAIN means the encoder wants another frame before it gives more, EOF that it is
        // drained after the nullptr. Neither is a failure, and one frame may yield no packet or
        // several.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return fail(error, av_error(r));
        // Writing the header may change the stream's time base. Matroska counts in milliseconds,
        // so at rate 50 a pts of 3 becomes 60.
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // Takes over the packet's data and leaves it blank, ready for the next round.
        r = av_interleaved_write_frame(muxer, packet);
        if (r < 0) return fail(error, av_error(r));
    }
}

VideoWriter::VideoWriter() = default;
// Defaulted here, where State is complete, since unique_ptr must see the whole type to delete it.
VideoWriter::~VideoWriter() = default;

bool VideoWriter::open(const std::string& path, CaptureFormat format, int rate, std::string& error)
{
    // The libraries' own chatter would cross the terminal; failures come back
    // as codes and are told in one line.
    av_log_set_level(AV_LOG_QUIET);
    // Opening again drops the previous capture. After a failed open the state stays, and its
    // temporary file goes with the writer or the next open.
    state_ = std::make_unique<State>();
    State& s = *state_;
    s.info = info_of(format);
    s.shown = error_text(path, ERROR_PATH_MOST);
    if (!s.claim_temp(path, error)) return false;
    // The muxer is named outright, as the temporary name ends in random letters and has no
    // extension to guess from.
    if (const int r = avformat_alloc_output_context2(&s.muxer, nullptr, s.info.muxer, s.temp_path.c_str()); r < 0)
        return s.fail(error, av_error(r));
    return s.open_encoder(rate, error) && s.open_muxer(error);
}

bool VideoWriter::add_frame(const uint8_t* indices, const uint8_t palette[256][3], std::string& error)
{
    State& s = *state_;
    // The encoder may still hold a reference to the last picture's buffer; this gives the frame a
    // fresh one in that case, so that drawing does not alter a queued picture.
    if (const int r = av_frame_make_writable(s.frame); r < 0) return s.fail(error, av_error(r));
    s.fill_frame(indices, palette);
    s.frame->pts = s.frames * s.step;
    if (!s.send(s.frame, error)) return false;
    // Counted only after success, so frames() never includes a frame that failed.
    ++s.frames;
    return true;
}

bool VideoWriter::finish(std::string& error)
{
    State& s = *state_;
    if (s.finished) return true;
    // The order matters: the encoder's held-back packets come before the trailer, and the file is
    // closed before the rename so that a late write error keeps the old file in place.
    if (!s.send(nullptr, error)) return false;
    if (const int r = av_write_trailer(s.muxer); r < 0) return s.fail(error, av_error(r));
    if (const int r = avio_closep(&s.muxer->pb); r < 0) return s.fail(error, av_error(r));
    if (std::rename(s.temp_path.c_str(), s.target.c_str()) != 0) return s.fail(error, std::strerror(errno));
    s.finished = true;
    return true;
}

long VideoWriter::frames() const { return state_ ? state_->frames : 0; }

const std::string& VideoWriter::path() const
{
    // Static, so that the returned reference stays valid when nothing has been opened.
    static const std::string none;
    return state_ ? state_->target : none;
}

}  // namespace rv
