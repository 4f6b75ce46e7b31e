// span_fast.h - the fast path's pixel work: a row of the scan conversion at
// a time
//
// Both paths give the same bytes in back_buffer and in the depth block and
// make the same depth moves in the same order. The fast one evaluates every
// stored quantity by the same operations on the same operands in the same
// order as screen_to_plane and the reference pixel work (pixel_work.h) do,
// and differs only in this:
//
// - k1 and k2 depend on the column and the polygon alone (den, their
//   numerators and px do), so they are computed once per column and polygon;
//   every later use reads the stored value, as the reference does. On the
//   software format so do their products with the polygon's constants.
// - The widened frame components and the products of two of them are formed
//   once per polygon, products with py once per row: the same operations on
//   the same operands give the same results wherever they are made.
// - A row's range is solved stage by stage (m1 and m2, then t, then s, then
//   the depth; on the software format s and the depth together) over all its
//   pixels before the depth tests run in column order; a pixel's solve reads
//   nothing the depth tests or other pixels write, so the order of the
//   solves changes nothing.
// - On the software format the row stages evaluate each pixel's expressions
//   on values taken apart (soft_chain.h), the same operations rounded the
//   same way; a pixel whose inputs a chain does not accept is evaluated as
//   extended values, and so is a t whose divisor is zero. A column is solved
//   on the chains too where they take its operands (solve_column_quickly).
// - Narrowing goes through a double and the exact remainder, finished by
//   integer operations (real48_fast.h), or on the software format straight
//   from the fields; texel columns and rows
//   come from integer arithmetic that gives the reference's truncations
//   exactly (span_fast.cpp).
//
// span_fast.cpp is the driver: the columns, the row's segments between
// unusual pixels, the texel indices and the depth tests. The row stages are
// the working format's own (span_stages.h), in span_stages_x87.cpp or
// span_stages_soft.cpp as the build chooses.
// - A pixel whose solve leaves the ordinary range (a zero divisor, a value
//   for the exact store rule to judge) is done by the reference pixel work,
//   in its place in the column order, which also skips it at the same pixel
//   when its plane point is undefined.
#pragma once

#include <atomic>
#include <cstdint>

#include "pc/video_modes.h"
#include "raster/raster_path.h"
#include "scene/records.h"
#if ROOMVIEW_SOFT_WORKING_FORMAT
#include "scene/soft_chain.h"
#endif

namespace rv {

// The values the row stages read again and again, all exact in a double: on
// the x87 doubles, which it takes straight from memory without using up its
// registers; on the software format its own values, so that no pixel
// converts them.
#if ROOMVIEW_SOFT_WORKING_FORMAT
using StageValue = extended;
#else
using StageValue = double;
#endif

// One polygon's column coefficients: k1 and k2 of each column, holding the
// stored Real48 exactly; column_unusual marks a column the reference must do.
// Everything the column solve writes lives here (and copy_columns copies
// each array), so that a frame drawn in bands solves each column once, on
// one of its threads, and every band takes the solved columns from there.
struct PolygonColumns {
    StageValue k1[SCREEN_WIDTH], k2[SCREEN_WIDTH];
    uint64_t column_unusual[SCREEN_WIDTH];  // 0 or 1
#if ROOMVIEW_SOFT_WORKING_FORMAT
    // On the software format, k1 and k2 taken apart and their products with
    // the polygon's constants that every row forms again, formed once: A.z*k1
    // and A.z*k2, those times cy, SY*A.y*k1, and SY*A.y*k2 + SY*O.y (t's
    // numerator before m2). column_parts is 0 where one of them is not a
    // value a chain accepts; those columns' pixels are evaluated as extended
    // values throughout. (On the x87 the operations cost less than reading
    // their 10-byte results back.)
    SoftParts k1_parts[SCREEN_WIDTH], k2_parts[SCREEN_WIDTH], az_k1[SCREEN_WIDTH],
        az_k1_cy[SCREEN_WIDTH], az_k2[SCREEN_WIDTH], az_k2_cy[SCREEN_WIDTH],
        sy_ay_k1[SCREEN_WIDTH], t_num_k2[SCREEN_WIDTH];
    bool column_parts[SCREEN_WIDTH];
#endif
};

// A polygon's columns first..last as the threads of a frame drawn in bands
// solve them for all: COLUMN_CHUNK at a time from first, each chunk marked
// done (with release order) once its columns are in.
constexpr int COLUMN_CHUNK = 16;
constexpr int MOST_COLUMN_CHUNKS = (SCREEN_WIDTH + COLUMN_CHUNK - 1) / COLUMN_CHUNK;
struct SolvedColumns {
    PolygonColumns columns;
    int first = 1, last = 0;
    std::atomic<bool> done[MOST_COLUMN_CHUNKS];
};

// One polygon's constants, its columns and one row's stages: fixed work
// storage, local to one draw_textured_polygon call or kept by one drawing
// thread.
struct BandMoves;  // band_moves.h

struct FastPolygon : PolygonColumns {
    const TextureFrame* frame;
    TextureImage texture;
    // Set when one of the threads of a frame drawn in bands draws it: the
    // thread's own depth moves and solve counter (band_moves.h).
    BandMoves* band = nullptr;
    // The frame's z components, the centre, and the products of the two:
    // exact in a double (checked when the polygon begins).
    StageValue az, bz, oz, cy;
    StageValue cx_az, cx_bz, cx_oz, cy_bz, cy_oz;
    // Products of two 40-bit values, kept in the working format.
    extended sx_ax, sx_bx, sx_ox, sy_ay, sy_oy, sy_by;
    // The columns solved so far, first_column..last_column.
    int first_column, last_column;
    // Columns solved beforehand for the polygon begun (use_columns), taken
    // from there as its rows reach them; null: none.
    const SolvedColumns* solved = nullptr;
    // The stages of the row in hand, by column: narrowed values as double bits.
    uint64_t m1[SCREEN_WIDTH], m2[SCREEN_WIDTH], t[SCREEN_WIDTH], s[SCREEN_WIDTH],
        depth[SCREEN_WIDTH];
    int32_t texel[SCREEN_WIDTH];  // byte index in the texture as the reference forms it
    uint64_t stored[SCREEN_WIDTH];  // the depth entries read, packed
    uint64_t unusual[SCREEN_WIDTH];  // 1: the reference does the pixel
#if ROOMVIEW_SOFT_WORKING_FORMAT
    // t's numerator and divisor as the walk of m1 and m2 leaves them
    // (rounded, taken apart), and t as the next stage reads it: the narrowed
    // value taken apart, which its bits would widen to.
    SoftParts t_numerator[SCREEN_WIDTH], t_divisor[SCREEN_WIDTH], t_parts[SCREEN_WIDTH];
#else
    // The x87's doubles of a stage's values, before their finish (m1's and m2's).
    double rounded[SCREEN_WIDTH], rounded2[SCREEN_WIDTH];
#endif
    bool inside[SCREEN_WIDTH];
};

// False when a product of the centre and a z component is not exact in a
// double (a centre of many significant bits); the polygon then takes the
// reference path.
bool fast_begin_polygon(FastPolygon& poly, const TextureFrame& frame,
                        const TextureImage& texture);

// The even-odd walk of row y over its crossings (crossings[1..count], as the
// reference numbers them), with the pixel work of every on-screen pixel.
void fast_walk_row(FastPolygon& poly, const int16_t* crossings, int count, int y);

// Solves columns xa..xb of the polygon begun, as its rows would.
void fast_solve_columns(FastPolygon& poly, int xa, int xb);

// Columns xa..xb of from into to.
void copy_columns(const PolygonColumns& from, PolygonColumns& to, int xa, int xb);

// The polygon begun takes its columns from solved, each when a row first
// reaches it (so that a strip of rows copies only the columns it draws): a
// column of a chunk done is copied, one of a chunk still being solved by
// another thread is solved here too, to the same bits, rather than waited
// for; one outside solved's columns (the columns of a polygon's points bound
// its crossings, so no row should reach one) is solved as usual. solved must
// outlive the polygon's rows.
void use_columns(FastPolygon& poly, const SolvedColumns& solved);

}  // namespace rv
