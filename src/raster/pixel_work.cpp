// pixel_work.cpp - the reference pixel work, shared by both raster paths
#include "raster/pixel_work.h"

#include <cstring>

#include "raster/depth_buffer.h"
#include "raster/band_moves.h"
#include "raster/depth_fast.h"
#include "raster/depth_test.h"
#include "raster/raster_path.h"
#include "raster/screen_to_plane.h"
#include "scene/program_state.h"

namespace rv {

bool on_screen(int16_t x, int16_t y)
{
    return x >= 0 && x <= SCREEN_WIDTH - 1 && y >= 0 && y <= SCREEN_HEIGHT - 1;
}

uint8_t reference_texel_at(const TextureImage& texture, Real48 s, Real48 t)
{
    const int32_t w = texture.width();
    const int32_t h = texture.height();
    const Real48 sp = N(W(s) * extended(TEXTURE_SCALE));
    const Real48 tp = N(W(t) * extended(TEXTURE_SCALE));
    // The multiple of w (or h) is a 32-bit integer product; the remainder is
    // taken in the working format before the outer truncation.
    const int32_t ws = int32_t(uint32_t(w) * uint32_t(trunc_to_int32(fdiv(W(sp), extended(w)))));
    const int32_t ht = int32_t(uint32_t(h) * uint32_t(trunc_to_int32(fdiv(W(tp), extended(h)))));
    const int64_t col = trunc_to_int32(W(sp) - extended(ws));
    const int64_t row = trunc_to_int32(W(tp) - extended(ht));
    // Rows count up from the last stored one. A point 0.1 units or more
    // outside on the negative side gives a negative remainder; the index is
    // then brought back into the texture, so only texture bytes are read.
    const int64_t size = int64_t(w) * h;
    int64_t index = (h - 1 - row) * w + col;
    if (index < 0 || index >= size) index = ((index % size) + size) % size;
    return texture.pixels()[index];
}

namespace {

// The pixel work with its depth moves and its solve counter given: the
// driver's moves and the program's counter on the reference path, a drawing
// thread's own when a frame is drawn in bands.
template <typename Depth>
void pixel_work_with(Depth& depth, uint64_t& solves, const TextureFrame& frame,
                     const TextureImage& texture, int x, int y, bool inside)
{
    // Off the screen there is no depth entry and no picture byte.
    if (!on_screen(int16_t(x), int16_t(y))) return;
    ++solves;
    // A pixel whose plane point is undefined (its ray parallel to the plane,
    // or a value the 6-byte format cannot hold, as far from the room a
    // polygon shrinks to a few pixels) is skipped whole: no depth read or
    // write, no colour.
    Real48 s, t, plane_depth;
    if (!screen_to_plane(frame, int32_to_real48(x), int32_to_real48(y), s, t)) return;
    if (!narrow_if_in_range((W(frame.axis_s.z) * W(s) + W(frame.axis_t.z) * W(t)) +
                                W(frame.origin.z),
                            plane_depth))
        return;
    if (plane_solve_observer) [[unlikely]]
        plane_solve_observer(frame, x, y, s, t, plane_depth);
    const Real48 stored = depth.read(x, y);
    if (!depth_passes(W(stored), W(plane_depth))) return;
    depth.write(x, y, plane_depth);
    if (inside) frame_target.back_buffer[y * SCREEN_WIDTH + x] = reference_texel_at(texture, s, t);
}

struct DriverDepth {
    Real48 read(int x, int y) { return depth_read(x, y); }
    void write(int x, int y, Real48 v) { depth_write(x, y, v); }
};

// Straight in the block's bytes: a frame is drawn in bands only when every
// depth move of it would succeed.
struct BandDepth {
    BandMoves& moves;
    Real48 read(int x, int y)
    {
        const uint32_t offset = depth_entry_offset(x, y);
        Real48 r;
        std::memcpy(r.b, moves.block + offset, DEPTH_ENTRY_BYTES);
        moves.note_read(1, offset, load_cell(r));
        return r;
    }
    void write(int x, int y, Real48 v)
    {
        const uint32_t offset = depth_entry_offset(x, y);
        std::memcpy(moves.block + offset, v.b, DEPTH_ENTRY_BYTES);
        moves.note_write(1, offset, load_cell(v));
    }
};

}  // namespace

void reference_pixel_work(const TextureFrame& frame, const TextureImage& texture, int x, int y,
                          bool inside)
{
    DriverDepth depth;
    pixel_work_with(depth, plane_solve_count, frame, texture, x, y, inside);
}

void band_pixel_work(BandMoves& moves, const TextureFrame& frame, const TextureImage& texture,
                     int x, int y, bool inside)
{
    BandDepth depth{moves};
    pixel_work_with(depth, moves.solves, frame, texture, x, y, inside);
}

}  // namespace rv
