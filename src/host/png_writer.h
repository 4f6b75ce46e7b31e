// png_writer.h - 8-bit indexed PNG with the 256-entry palette, to a file or
// to memory
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rv {

// Encodes width x height palette indices as an 8-bit indexed PNG with the
// given 8-bit RGB palette (IHDR, PLTE of 256 entries, IDAT compressed, IEND).
// With pixel_aspect_4_3 a pHYs chunk gives the 320x200 mode's 4:3 picture
// (pixels 1.2 times as tall as wide). Both outputs hold the same bytes.

// To memory; false and error on failure (out leaves empty then).
bool encode_indexed_png(const uint8_t* pixels, int width, int height,
                        const uint8_t palette[256][3], bool pixel_aspect_4_3,
                        std::vector<uint8_t>& out, std::string& error);

// To a file: written under a temporary name and renamed, so no half-written
// file is left. false and error on failure.
bool write_indexed_png(const std::string& path, const uint8_t* pixels, int width, int height,
                       const uint8_t palette[256][3], bool pixel_aspect_4_3, std::string& error);

// The two halves of write_indexed_png, for a writer that places pictures in
// an order of its own: the picture in a new temporary file beside path (its
// name in temp; nothing left behind on failure), then the rename into place
// (the temporary file removed if that fails).
bool write_indexed_png_beside(const std::string& path, const uint8_t* pixels, int width,
                              int height, const uint8_t palette[256][3], bool pixel_aspect_4_3,
                              std::string& temp, std::string& error);
bool place_written_file(const std::string& temp, const std::string& path, std::string& error);

}  // namespace rv
