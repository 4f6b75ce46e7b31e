// pixel_work.h - what both raster paths share: the on-screen test, the
// reference pixel work and its texel lookup
//
// The reference path does every on-screen pixel here; the fast path
// (span_fast.h) does the same work over a row at a time and hands the pixels
// it cannot do exactly back to reference_pixel_work, in their place.
#pragma once

#include <cstdint>

#include "scene/records.h"

namespace rv {

struct BandMoves;  // band_moves.h

// Texels per scene unit along each plane axis.
constexpr int TEXTURE_SCALE = 10;

bool on_screen(int16_t x, int16_t y);

// The reference pixel work for (x, y): screen_to_plane, depth, depth test,
// texel. inside says whether the even-odd walk is inside the polygon there
// (outside, a pixel passing the test writes its depth but no colour).
void reference_pixel_work(const TextureFrame& frame, const TextureImage& texture, int x, int y,
                          bool inside);

// The same work by one of the threads that draw a frame in bands, with the
// thread's own depth moves and solve counter (band_moves.h).
void band_pixel_work(BandMoves& moves, const TextureFrame& frame, const TextureImage& texture,
                     int x, int y, bool inside);

// The texel at plane coordinates (s, t); the texture repeats along both axes.
uint8_t reference_texel_at(const TextureImage& texture, Real48 s, Real48 t);

}  // namespace rv
