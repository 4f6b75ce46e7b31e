// band_draw.cpp - the frame's polygon queue, its bands on the drawing
// threads, and what their depth moves leave behind
#include "raster/band_draw.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "pc/xms_fast.h"
#include "raster/band_moves.h"
#include "raster/band_pool.h"
#include "raster/depth_buffer.h"
#include "raster/depth_fast.h"
#include "raster/pixel_work.h"
#include "raster/raster_path.h"
#include "raster/scan_convert.h"
#include "raster/span_fast.h"
#include "scene/program_state.h"

namespace rv {

namespace {

// A queued polygon's projected points and edges, made when it is queued,
// and its columns, solved by every thread at once before the rows are drawn.
struct QueuedPolygon {
    const TextureFrame* frame;
    TextureImage texture;
    PolygonTables tables;
    ColumnRange range;
    int column_start;  // its first column's place among all the frame's columns
};

std::vector<QueuedPolygon> queued;
int queued_columns = 0;

// Each polygon's column table, and how many of its columns are still being
// solved; kept from frame to frame.
struct SharedColumns {
    PolygonColumns table;
    std::atomic<int> left{0};
};
std::vector<std::unique_ptr<SharedColumns>> shared;

// Each band's own stage arrays and depth moves, kept from frame to frame;
// on cache lines of their own, so that one thread's counting does not slow
// another's.
struct alignas(64) Band {
    std::unique_ptr<FastPolygon> fast = std::make_unique<FastPolygon>();
    BandMoves moves;
    std::exception_ptr error;
    uint64_t error_key = 0;
};
std::vector<Band> bands;
int active_bands = 0;  // of this frame, the first of bands

// Band k's share of all the frame's columns, polygon after polygon, in one
// stretch: the k-th of n equal parts. Columns solve nothing that a depth
// test or a pixel reads, so no run-time error can stop them; a polygon's
// rows wait only for its own columns.
void solve_band_columns(int k, int n, FastPolygon& fast)
{
    const int from = int(int64_t(queued_columns) * k / n);
    const int to = int(int64_t(queued_columns) * (k + 1) / n);
    for (size_t i = 0; i < queued.size(); ++i) {
        const QueuedPolygon& q = queued[i];
        const int width = q.range.last - q.range.first + 1;
        const int a = std::max(from, q.column_start), b = std::min(to, q.column_start + width);
        if (a >= b) continue;
        SharedColumns& c = *shared[i];
        fast_begin_polygon(fast, *q.frame, q.texture);
        const int xa = q.range.first + (a - q.column_start), xb = xa + (b - a) - 1;
        fast_solve_columns(fast, xa, xb);
        copy_columns(fast, c.table, xa, xb);
        c.left.fetch_sub(b - a, std::memory_order_release);
    }
}

void wait_for_columns(const SharedColumns& c)
{
    while (c.left.load(std::memory_order_acquire) != 0) yield_to_other_bands();
}

// The frame's bands once started: the depth block whose rows they zero
// first (null: none), and whether the polygons are all queued.
bool frame_started = false;
uint8_t* rows_to_zero = nullptr;
std::atomic<bool> queue_closed{false};

void zero_band_rows(uint8_t* block, int k, int n)
{
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        if (band_owns_row(k, n, y)) std::memset(block + size_t(y) * DEPTH_ROW_BYTES, 0, DEPTH_ROW_BYTES);
}

void draw_band(int k, int n)
{
    Band& b = bands[size_t(k)];
    if (rows_to_zero != nullptr) zero_band_rows(rows_to_zero, k, n);
    while (!queue_closed.load(std::memory_order_acquire)) yield_to_other_bands();
    solve_band_columns(k, n, *b.fast);
    for (size_t i = 0; i < queued.size(); ++i) {
        const QueuedPolygon& q = queued[i];
        SharedColumns& c = *shared[i];
        wait_for_columns(c);
        try {
            draw_textured_polygon_band(uint32_t(i), *q.frame, q.tables, q.texture, c.table, q.range,
                                       k, n, *b.fast, b.moves);
        } catch (...) {
            // The band stops at its first error; the polygon's rows before
            // the one in hand are behind it (a row of -1: before any row).
            b.error = std::current_exception();
            b.error_key = band_move_key(uint32_t(i), b.moves.row + 1, 0);
            return;
        }
    }
}

// The latest of the bands' last moves of one kind, or null.
const BandLastMove* latest(BandLastMove BandMoves::*kind)
{
    const BandLastMove* best = nullptr;
    for (int k = 0; k < active_bands; ++k) {
        const BandLastMove& m = bands[size_t(k)].moves.*kind;
        if (m.any && (best == nullptr || m.key > best->key)) best = &m;
    }
    return best;
}

// The move block, the cells and the status as the last move of the frame
// leaves them on one thread: the last read's entry in the result cell, the
// last write's in the copy cell, the block naming whichever came later.
void settle_moves()
{
    const DepthCellAddresses& a = depth_cell_addresses_now();
    const BandLastMove* read = latest(&BandMoves::read);
    const BandLastMove* write = latest(&BandMoves::write);
    if (read) store_cell(depth_cells.result, read->packed);
    if (write) store_cell(depth_cells.copy, write->packed);
    if (write && (!read || write->key > read->key))
        xms_fill_move_block(&xms_move_block, DEPTH_ENTRY_BYTES, 0, a.copy, frame_target.depth_handle,
                            write->offset);
    else if (read)
        xms_fill_move_block(&xms_move_block, DEPTH_ENTRY_BYTES, frame_target.depth_handle, read->offset, 0,
                            a.result);
    if (read || write) xms_fast_succeed();
    for (int k = 0; k < active_bands; ++k) plane_solve_count += bands[size_t(k)].moves.solves;
}

const std::function<void(int)> band_function = [](int k) { draw_band(k, active_bands); };

// The bands of the frame woken, each with its moves afresh.
void start_frame_bands(uint8_t* zero)
{
    const int n = drawing_threads();
    if (bands.size() < size_t(n)) bands.resize(size_t(n));
    active_bands = n;
    uint8_t* block = xms_fast_view.block_bytes[frame_target.depth_handle];
    for (int k = 0; k < n; ++k) {
        Band& b = bands[size_t(k)];
        b.moves = BandMoves{};
        b.moves.block = block;
        b.error = nullptr;
    }
    rows_to_zero = zero;
    queue_closed.store(false, std::memory_order_relaxed);
    frame_started = true;
    start_bands(n, band_function);
}

}  // namespace

bool frame_drawn_in_bands()
{
    if (drawing_threads() < 2 || raster_path != RasterPath::FAST || plane_solve_observer) return false;
    constexpr uint32_t LAST = uint32_t(SCREEN_BYTES - 1) * DEPTH_ENTRY_BYTES;
    // Cells not registered in this driver epoch would be registered by the
    // frame's first move on one thread; such a frame is left to it.
    const DepthCellAddresses& a = depth_cell_addresses;
    if (a.epoch != xms_fast_view.epoch) return false;
    return frame_target.depth_handle != 0 && depth_cell_holds(a.result_end) && depth_cell_holds(a.copy_end) &&
           xms_fast_block_end(frame_target.depth_handle, 0) != nullptr &&
           xms_fast_block_end(frame_target.depth_handle, LAST) != nullptr;
}

void begin_bands()
{
    start_frame_bands(nullptr);
}

bool depth_clear_and_begin_bands()
{
    static uint8_t* rows;
    rows = nullptr;
    depth_clear_filling([](uint8_t* block) {
        if (frame_drawn_in_bands())
            rows = block;
        else
            std::memset(block, 0, DEPTH_BUFFER_BYTES);
    });
    if (!frame_drawn_in_bands()) {
        if (rows != nullptr) std::memset(rows, 0, DEPTH_BUFFER_BYTES);
        return false;
    }
    start_frame_bands(rows);
    return true;
}

void queue_polygon(const TextureFrame& frame, uint8_t count, const Point3* points,
                   const TextureImage& texture)
{
    QueuedPolygon& q = queued.emplace_back();
    if (!prepare_polygon(count, points, q.tables)) {
        queued.pop_back();
        return;
    }
    q.frame = &frame;
    q.texture = texture;
    // Only the fast path reads columns; a polygon it refuses solves them in
    // vain, with no effect.
    q.range = raster_path == RasterPath::FAST ? polygon_column_range(q.tables) : ColumnRange{1, 0};
    q.column_start = queued_columns;
    queued_columns += std::max(0, q.range.last - q.range.first + 1);
}

void draw_queued_polygons()
{
    if (!frame_started) start_frame_bands(nullptr);
    while (shared.size() < queued.size()) shared.push_back(std::make_unique<SharedColumns>());
    for (size_t i = 0; i < queued.size(); ++i)
        shared[i]->left.store(std::max(0, queued[i].range.last - queued[i].range.first + 1),
                              std::memory_order_relaxed);
    queue_closed.store(true, std::memory_order_release);
    finish_bands();
    frame_started = false;
    queued.clear();
    queued_columns = 0;
    const Band* failed = nullptr;
    for (int k = 0; k < active_bands; ++k) {
        const Band& b = bands[size_t(k)];
        if (b.error && (failed == nullptr || b.error_key < failed->error_key)) failed = &b;
    }
    if (failed) std::rethrow_exception(failed->error);
    settle_moves();
}

}  // namespace rv
