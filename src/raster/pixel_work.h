// pixel_work.h - what both raster paths share: the path switch, the on-screen
// test, the reference pixel work and its texel lookup, the solve counter and
// the solve observer
//
// The reference path does every on-screen pixel here; the fast path
// (span_fast.h) does the same work over a row at a time and hands the pixels
// it cannot do exactly back to reference_pixel_work, in their place.
#pragma once

#include <cstdint>

#include "scene/records.h"

namespace rv {

enum class RasterPath : uint8_t { REFERENCE, FAST };

// The path draw_textured_polygon and depth_clear take; FAST unless a caller
// chooses otherwise.
extern RasterPath raster_path;

// Texels per scene unit along each plane axis.
constexpr int TEXTURE_SCALE = 10;

bool on_screen(int16_t x, int16_t y);

// Plane solves made so far (one per on-screen pixel of a row's range, on
// either path); only read by measurements.
extern uint64_t plane_solve_count;

// When set, every plane solve of either path is reported with its results,
// in the order the depth tests take them (tests compare the two paths).
using PlaneSolveObserver = void (*)(const TextureFrame& frame, int x, int y, Real48 s, Real48 t,
                                    Real48 depth);
extern PlaneSolveObserver plane_solve_observer;

// The reference pixel work for (x, y): screen_to_plane, depth, depth test,
// texel. inside says whether the even-odd walk is inside the polygon there
// (outside, a pixel passing the test writes its depth but no colour).
void reference_pixel_work(const TextureFrame& frame, const TextureImage& texture, int x, int y,
                          bool inside);

// The texel at plane coordinates (s, t); the texture repeats along both axes.
uint8_t reference_texel_at(const TextureImage& texture, Real48 s, Real48 t);

}  // namespace rv
