// fast_span.h - the pixel solve of the scan conversion, reference or fast
//
// Both paths give the same bytes in back_buffer and in the depth block: the
// fast one evaluates every stored quantity by the same operations on the same
// operands in the same order, and only hoists what depends on the column or
// the polygon alone, and narrows without going through memory.
#pragma once

#include <cstdint>

#include "scene/records.h"

namespace rv {

enum class PixelPath : uint8_t { REFERENCE, FAST };

// The path draw_textured_polygon takes; FAST unless a caller chooses otherwise.
extern PixelPath pixel_path;

// Plane solves made so far (one per on-screen pixel of a row's range, on
// either path); only read by measurements.
extern uint64_t plane_solve_count;

}  // namespace rv
