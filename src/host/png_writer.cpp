// png_writer.cpp - 8-bit indexed PNG through libpng, into memory or a file
// written under a temporary name and renamed into place
#include "host/png_writer.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <unistd.h>

#include "host/file_system.h"

namespace rv {

namespace {

struct PngFailure {
    std::string message;
};

void on_png_error(png_structp png, png_const_charp message)
{
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    failure->message = message;
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// Where the encoder's bytes go: a file through libpng's own output, or the
// end of a buffer through a write callback.
struct PngSink {
    FILE* file;
    std::vector<uint8_t>* memory;
};

// No exception may cross libpng's frames: a failed append becomes libpng's
// own error, once the handler is left.
void append_to_memory(png_structp png, png_bytep data, png_size_t length)
{
    auto* memory = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bool appended = true;
    try {
        memory->insert(memory->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        appended = false;
    }
    if (!appended) png_error(png, "out of memory");
}

void flush_nothing(png_structp) {}

void attach_sink(png_structp png, const PngSink& sink)
{
    if (sink.file)
        png_init_io(png, sink.file);
    else
        png_set_write_fn(png, sink.memory, append_to_memory, flush_nothing);
}

// Everything libpng touches lives outside this function's frame, so the
// longjmp back to it leaves nothing to unwind.
bool encode(const PngSink& sink, const uint8_t* pixels, int width, int height,
            const uint8_t palette[256][3], bool pixel_aspect_4_3, PngFailure& failure)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, on_png_error,
                                              on_png_warning);
    if (!png) {
        failure.message = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        failure.message = "out of memory";
        return false;
    }
    png_color colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = png_color{palette[i][0], palette[i][1], palette[i][2]};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    attach_sink(png, sink);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours, 256);
    if (pixel_aspect_4_3) {
        // 320 x 200 shown as 4:3 makes a pixel 1.2 times as tall as wide:
        // 6 pixels per unit across, 5 down.
        png_set_pHYs(png, info, 6, 5, PNG_RESOLUTION_UNKNOWN);
    }
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels + size_t(y) * size_t(width)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool encode_indexed_png(const uint8_t* pixels, int width, int height,
                        const uint8_t palette[256][3], bool pixel_aspect_4_3,
                        std::vector<uint8_t>& out, std::string& error)
{
    out.clear();
    if (width <= 0 || height <= 0) {
        error = "empty picture";
        return false;
    }
    PngFailure failure;
    const bool ok =
        encode(PngSink{nullptr, &out}, pixels, width, height, palette, pixel_aspect_4_3, failure);
    if (!ok) {
        out.clear();
        error = failure.message;
    }
    return ok;
}

bool write_indexed_png_beside(const std::string& path, const uint8_t* pixels, int width,
                              int height, const uint8_t palette[256][3], bool pixel_aspect_4_3,
                              std::string& temp, std::string& error)
{
    if (width <= 0 || height <= 0) {
        error = path + ": empty picture";
        return false;
    }
    int fd = create_temp_file(path, temp);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        error = path + ": " + std::strerror(errno);
        close(fd);
        std::remove(temp.c_str());
        return false;
    }
    PngFailure failure;
    bool ok = encode(PngSink{file, nullptr}, pixels, width, height, palette, pixel_aspect_4_3, failure);
    if (std::fflush(file) != 0 && ok) {
        ok = false;
        failure.message = std::strerror(errno);
    }
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        failure.message = std::strerror(errno);
    }
    // A temporary file is private; give it the usual permissions.
    if (ok) set_file_mode(temp, new_file_mode());
    if (!ok) {
        std::remove(temp.c_str());
        error = path + ": " + failure.message;
    }
    return ok;
}

bool place_written_file(const std::string& temp, const std::string& path, std::string& error)
{
    if (replace_file(temp, path)) return true;
    error = path + ": " + std::strerror(errno);
    std::remove(temp.c_str());
    return false;
}

bool write_indexed_png(const std::string& path, const uint8_t* pixels, int width, int height,
                       const uint8_t palette[256][3], bool pixel_aspect_4_3, std::string& error)
{
    std::string temp;
    return write_indexed_png_beside(path, pixels, width, height, palette, pixel_aspect_4_3, temp,
                                    error) &&
           place_written_file(temp, path, error);
}

}  // namespace rv
