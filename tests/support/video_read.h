// video_read.h - decodes a video file through libavformat and libavcodec, for
// tests: every frame's size, format and pixels as the decoder gives them
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <cstdint>
#include <string>
#include <vector>

namespace rv::test {

// Decodes the first-choice video stream of a file into frames held in ordinary vectors. Packets go
// from the demuxer to the decoder, and each frame that comes out is copied at once, because the
// decoder's buffers are reused. A frame fills rgb or luma according to its pixel format; in other
// formats both stay empty and only size, format and time are kept.
struct DecodedFrame {
    int width = 0, height = 0;
    AVPixelFormat format = AV_PIX_FMT_NONE;
    int64_t pts = 0;                  // in the stream's time base
    std::vector<uint8_t> rgb;         // 8-bit R, G, B per pixel, for the RGB and palette formats
    std::vector<uint8_t> luma;        // the Y plane, for the YUV formats
};

struct DecodedVideo {
    std::string error;  // empty when the whole file decoded
    std::string codec;
    AVRational time_base{0, 1};
    std::vector<DecodedFrame> frames;
};

// Copies row by row without the padding, since linesize may exceed the visible width.
inline void keep_frame(const AVFrame* f, const AVStream* stream, DecodedVideo& out)
{
    DecodedFrame d;
    d.width = f->width;
    d.height = f->height;
    d.format = AVPixelFormat(f->format);
    d.pts = f->best_effort_timestamp;
    (void)stream;
    if (d.format == AV_PIX_FMT_BGR0 || d.format == AV_PIX_FMT_BGRA || d.format == AV_PIX_FMT_PAL8) {
        d.rgb.reserve(size_t(d.width) * d.height * 3);
        for (int y = 0; y < d.height; ++y) {
            const uint8_t* row = f->data[0] + ptrdiff_t(y) * f->linesize[0];
            for (int x = 0; x < d.width; ++x) {
                uint8_t bgr[3];
                if (d.format == AV_PIX_FMT_PAL8) {
                    // Plane 1 of a PAL8 frame is a table of 32-bit colours with blue in the low
                    // byte: 0x00FF8040 gives blue 0x40, green 0x80, red 0xFF, stored as FF 80 40.
                    const uint32_t c = reinterpret_cast<const uint32_t*>(f->data[1])[row[x]];
                    bgr[0] = uint8_t(c), bgr[1] = uint8_t(c >> 8), bgr[2] = uint8_t(c >> 16);
                } else {
                    // Four bytes per pixel; the fourth, padding or alpha, is dropped.
                    bgr[0] = row[4 * x], bgr[1] = row[4 * x + 1], bgr[2] = row[4 * x + 2];
                }
                d.rgb.insert(d.rgb.end(), {bgr[2], bgr[1], bgr[0]});
            }
        }
    } else if (d.format == AV_PIX_FMT_YUV420P) {
        for (int y = 0; y < d.height; ++y) {
            const uint8_t* row = f->data[0] + ptrdiff_t(y) * f->linesize[0];
            d.luma.insert(d.luma.end(), row, row + d.width);
        }
    }
    out.frames.push_back(std::move(d));
}

// Failures are reported in error, and frames decoded before one stay in the result.
inline DecodedVideo decode_video(const std::string& path)
{
    DecodedVideo out;
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) {
        out.error = "cannot open " + path;
        return out;
    }
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const AVCodec* codec = nullptr;
    int index = -1;
    if (avformat_find_stream_info(input, nullptr) >= 0)
        index = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || !codec) {
        out.error = "no video stream in " + path;
    } else {
        AVStream* stream = input->streams[index];
        out.time_base = stream->time_base;
        out.codec = codec->name;
        decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, stream->codecpar);
        if (avcodec_open2(decoder, codec, nullptr) < 0) out.error = "cannot open the decoder";
        // One packet may yield no frame or several, so this takes frames until the decoder has
        // none ready.
        auto drain = [&] {
            while (avcodec_receive_frame(decoder, frame) == 0) {
                keep_frame(frame, stream, out);
                av_frame_unref(frame);
            }
        };
        while (out.error.empty() && av_read_frame(input, packet) >= 0) {
            // Packets of other streams, such as sound, are skipped.
            if (packet->stream_index == index && avcodec_send_packet(decoder, packet) < 0)
                out.error = "a packet does not decode";
            av_packet_unref(packet);
            drain();
        }
        // A null packet marks the end of input, and the decoder then releases frames it held back
        // for reordering; without it the last ones could be lost.
        avcodec_send_packet(decoder, nullptr);
        drain();
    }
    // These calls accept null pointers, so the path where no decoder was made shares this
    // clean-up.
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&input);
    return out;
}

}  // namespace rv::test
