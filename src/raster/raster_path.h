// raster_path.h - which raster path draws, and what the measurements and
// the tests see of either: the solve counter and the solve observer
#pragma once

#include <cstdint>

#include "scene/records.h"

namespace rv {

enum class RasterPath : uint8_t { REFERENCE, FAST };

// The path draw_textured_polygon and depth_clear take; FAST unless a caller
// chooses otherwise.
extern RasterPath raster_path;

// Plane solves made so far (one per on-screen pixel of a row's range, on
// either path); only read by measurements.
extern uint64_t plane_solve_count;

// When set, every plane solve of either path is reported with its results,
// in the order the depth tests take them (tests compare the two paths).
using PlaneSolveObserver = void (*)(const TextureFrame& frame, int x, int y, Real48 s, Real48 t,
                                    Real48 depth);
extern PlaneSolveObserver plane_solve_observer;

}  // namespace rv
