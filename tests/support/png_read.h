// png_read.h - reads a PNG back through libpng, for tests
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

namespace rv::test {

// Reads a PNG file into plain vectors that outlive libpng's own structures. The reader opens the
// file, lets libpng decode it in one go, copies the header fields, rows, palette and physical
// size, then frees everything; each row contributes width bytes, so pixels fits images with one
// byte per pixel.
struct PngImage {
    int width = 0, height = 0, bit_depth = 0, colour_type = 0;
    std::vector<uint8_t> pixels;  // rows one after another
    std::vector<png_color> palette;
    bool has_phys = false;
    png_uint_32 phys_x = 0, phys_y = 0;
    int phys_unit = -1;
};

inline bool read_png(const std::string& path, PngImage& out)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handler given, libpng's default one jumps back here, so a failed decode still
    // frees its structures and closes the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    // No transform, so palette images keep their stored indices.
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    out.width = int(png_get_image_width(png, info));
    out.height = int(png_get_image_height(png, info));
    out.bit_depth = png_get_bit_depth(png, info);
    out.colour_type = png_get_color_type(png, info);
    // The rows belong to info and go with it, hence the copy before the destroy call.
    png_bytepp rows = png_get_rows(png, info);
    out.pixels.clear();
    for (int y = 0; y < out.height; ++y)
        out.pixels.insert(out.pixels.end(), rows[y], rows[y] + out.width);
    png_colorp colours = nullptr;
    int n = 0;
    if (png_get_PLTE(png, info, &colours, &n)) out.palette.assign(colours, colours + n);
    out.has_phys = png_get_pHYs(png, info, &out.phys_x, &out.phys_y, &out.phys_unit) != 0;
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return true;
}

}  // namespace rv::test
