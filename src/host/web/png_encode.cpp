// png_encode.cpp - an 8-bit indexed PNG in memory, without a compression library
#include "host/web/png_encode.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace rv {

namespace {

// Builds a whole PNG file in one byte vector: the signature, then chunks appended in file order.
// Pixel rows are first gathered into one raw buffer, which is wrapped as an uncompressed zlib
// stream and becomes the single image chunk. Two checksums are involved: Adler-32 over the raw
// rows inside the stream, and CRC-32 around each chunk. No state is shared except a CRC table
// built on first use.
constexpr uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t STORED_BLOCK_MAX = 65535;

const std::array<uint32_t, 256>& crc_table()
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

uint32_t crc32(const uint8_t* p, size_t n)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) c = crc_table()[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

uint32_t adler32(const std::vector<uint8_t>& data)
{
    uint32_t a = 1, b = 0;
    for (uint8_t byte : data) {
        // Reducing at every byte keeps both sums below 65521, so each fits its 16-bit half of the
        // result.
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

void put_u32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void put_chunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data)
{
    put_u32(out, uint32_t(data.size()));
    // Taken after the length is written: the CRC covers the type and the data but not the length.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_u32(out, crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored blocks: header, blocks of at most 65535 bytes each
// with their length and its complement (little-endian), the Adler-32 sum.
std::vector<uint8_t> zlib_stored(const std::vector<uint8_t>& raw)
{
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t at = 0;
    // The body runs once even for empty input, because the stream needs a block marked as last.
    do {
        const size_t n = std::min(STORED_BLOCK_MAX, raw.size() - at);
        const bool last = at + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        // For a 320 x 200 picture n is 200 * 321 = 64200 (0xFAC8): one last block, length bytes C8
        // FA, complement 37 05.
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        at += n;
    } while (at < raw.size());
    put_u32(z, adler32(raw));
    return z;
}

}  // namespace

// `pixels` must hold width * height palette indices, row after row without padding.
std::vector<uint8_t> encode_indexed_png(const uint8_t* pixels, int width, int height,
                                        const uint8_t palette[256][3], bool pixel_aspect_4_3)
{
    std::vector<uint8_t> out(SIGNATURE, SIGNATURE + sizeof SIGNATURE);
    std::vector<uint8_t> header;
    put_u32(header, uint32_t(width));
    put_u32(header, uint32_t(height));
    header.insert(header.end(), {8, 3, 0, 0, 0});  // 8 bits, palette, no interlace
    put_chunk(out, "IHDR", header);
    put_chunk(out, "PLTE", std::vector<uint8_t>(&palette[0][0], &palette[0][0] + 256 * 3));
    // pHYs must stand before the image data, as must the palette.
    if (pixel_aspect_4_3) {
        // 6 pixels per unit across, 5 down, the unit unknown.
        std::vector<uint8_t> phys;
        put_u32(phys, 6);
        put_u32(phys, 5);
        phys.push_back(0);
        put_chunk(out, "pHYs", phys);
    }
    // Each row behind filter type 0 (none).
    std::vector<uint8_t> raw;
    raw.reserve(size_t(height) * (size_t(width) + 1));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), pixels + size_t(y) * size_t(width), pixels + size_t(y + 1) * size_t(width));
    }
    put_chunk(out, "IDAT", zlib_stored(raw));
    put_chunk(out, "IEND", {});
    return out;
}

}  // namespace rv
