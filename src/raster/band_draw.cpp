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

// A queued polygon: its projected points and edges, made when it is
// queued, and its columns, solved in chunks by whichever threads come to it
// first, then read by every band. The queue is a list that the drawing
// threads follow while the program's thread adds to it: each polygon is
// written whole before the link to it is.
struct QueuedPolygon {
    const TextureFrame* frame;
    TextureImage texture;
    PolygonTables tables;
    uint32_t index;  // its place in the frame's table order
    int chunks;
    // Claimed by every thread: on a line of its own, so that the polygon's
    // other fields, which every thread reads, stay shared.
    alignas(64) std::atomic<int> next_chunk{0};
    alignas(64) SolvedColumns columns;
    std::atomic<QueuedPolygon*> next{nullptr};
};

// The polygons, kept from frame to frame; the first used_polygons are this
// frame's, linked from first in order.
std::vector<std::unique_ptr<QueuedPolygon>> polygons;
size_t used_polygons = 0;
std::atomic<QueuedPolygon*> first{nullptr};
std::atomic<QueuedPolygon*>* last_link = &first;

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

// The frame's bands once started: the depth block whose rows they zero
// first (null: none), and whether the polygons are all queued.
bool frame_started = false;
uint8_t* rows_to_zero = nullptr;
std::atomic<bool> queue_closed{false};

// The polygon link leads to, waited for; null when the queue ends there.
QueuedPolygon* next_polygon(const std::atomic<QueuedPolygon*>& link)
{
    for (;;) {
        if (QueuedPolygon* q = link.load(std::memory_order_acquire)) return q;
        if (queue_closed.load(std::memory_order_acquire)) return link.load(std::memory_order_acquire);
        yield_to_other_bands();
    }
}

// The chunks of q's columns no thread has taken yet, solved here for all;
// none waited for, since a row that reaches a column still being solved
// solves it too. Columns solve nothing that a depth test or a pixel reads,
// so no run-time error can stop them.
void solve_columns(QueuedPolygon& q, FastPolygon& fast)
{
    // The polygon's later strips find its chunks all taken: a read, not a claim.
    if (q.next_chunk.load(std::memory_order_relaxed) >= q.chunks) return;
    bool begun = false;
    for (int c; (c = q.next_chunk.fetch_add(1, std::memory_order_relaxed)) < q.chunks;) {
        if (!begun) fast_begin_polygon(fast, *q.frame, q.texture);
        begun = true;
        const int xa = q.columns.first + c * COLUMN_CHUNK;
        const int xb = std::min(xa + COLUMN_CHUNK - 1, q.columns.last);
        fast_solve_columns(fast, xa, xb);
        copy_columns(fast, q.columns.columns, xa, xb);
        q.columns.done[c].store(true, std::memory_order_release);
    }
}

// The frame's strips of rows, and which are claimed (a word each: an
// exchange of one byte is a library call on some processors).
StripPlan strips{};
std::atomic<int> strip_claimed[SCREEN_HEIGHT];

RowSpan strip_span(int strip)
{
    return RowSpan{strips.top[strip], strips.top[strip + 1] - 1};
}

// Some strips' rows (in order, top to bottom) through every polygon as it is
// queued, their depth rows zeroed first. They stop at the first error in
// their rows, which the band keeps if it comes before the band's others in
// (polygon, row) order; the polygon's rows before the one in hand are behind
// it (a row of -1: before any row).
void draw_strips(Band& b, const int* set, int count)  // count <= FIRST_STRIPS
{
    RowSpan spans[FIRST_STRIPS];
    for (int k = 0; k < count; ++k) {
        spans[k] = strip_span(set[k]);
        if (rows_to_zero != nullptr)
            std::memset(rows_to_zero + size_t(spans[k].first) * DEPTH_ROW_BYTES, 0,
                        size_t(spans[k].last - spans[k].first + 1) * DEPTH_ROW_BYTES);
    }
    for (QueuedPolygon* q = next_polygon(first); q != nullptr; q = next_polygon(q->next)) {
        solve_columns(*q, *b.fast);
        b.moves.row = -1;
        try {
            draw_textured_polygon_rows(q->index, *q->frame, q->tables, q->texture, q->columns, spans, count,
                                       *b.fast, b.moves);
        } catch (...) {
            const uint64_t key = band_move_key(q->index, b.moves.row + 1, 0);
            if (!b.error || key < b.error_key) {
                b.error = std::current_exception();
                b.error_key = key;
            }
            return;
        }
    }
}

bool claim_strip(int strip)
{
    return strip_claimed[strip].load(std::memory_order_relaxed) == 0 &&
           strip_claimed[strip].exchange(1, std::memory_order_relaxed) == 0;
}

// Band k of n: its own strips first (every n-th, so that from frame to
// frame each thread finds its rows in its own cache), then, from the end,
// whichever strips the others have not begun. The first few of its own it
// draws together, a polygon at a time, so that it has work while the
// polygons are still being queued; the rest one by one, so that the
// threads end together. Every strip is drawn up to its own first error, so
// that the earliest of all is seen.
void draw_band(int k, int n)
{
    Band& b = bands[size_t(k)];
    int set[FIRST_STRIPS], count = 0, s = k;
    for (; s < strips.count && count < FIRST_STRIPS; s += n)
        if (claim_strip(s)) set[count++] = s;
    if (count > 0) draw_strips(b, set, count);
    for (; s < strips.count; s += n)
        if (claim_strip(s)) draw_strips(b, &s, 1);
    for (s = strips.count - 1; s >= 0; --s)
        if (claim_strip(s)) draw_strips(b, &s, 1);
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
    strips = plan_strips(n);
    for (int k = 0; k < strips.count; ++k) strip_claimed[k].store(0, std::memory_order_relaxed);
    queue_closed.store(false, std::memory_order_relaxed);
    frame_started = true;
    start_bands(n, band_function);
}

}  // namespace

// Of the rows, the share in the tall strips, and how many short strips each
// thread has on average: the threads' ends come within about a short strip
// of one another, and a strip costs one pass through the polygons.
constexpr int TALL_ROWS_PERCENT = 70;
constexpr int SHORT_STRIPS_A_THREAD = 6;

StripPlan plan_strips(int bands)
{
    bands = std::max(bands, 1);
    StripPlan plan{};
    const int tall = std::max(1, SCREEN_HEIGHT * TALL_ROWS_PERCENT / 100 / (FIRST_STRIPS * bands));
    int y = 0, k = 0;
    for (; k < FIRST_STRIPS * bands && y < SCREEN_HEIGHT; ++k, y += tall) plan.top[k] = y;
    const int rest = SCREEN_HEIGHT - y;
    const int short_strips = SHORT_STRIPS_A_THREAD * bands;
    const int rows = std::max(1, (rest + short_strips / 2) / short_strips);
    for (; y < SCREEN_HEIGHT; ++k, y += rows) plan.top[k] = y;
    plan.count = k;
    plan.top[k] = SCREEN_HEIGHT;
    return plan;
}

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
    if (used_polygons == polygons.size()) polygons.push_back(std::make_unique<QueuedPolygon>());
    QueuedPolygon& q = *polygons[used_polygons];
    if (!prepare_polygon(count, points, q.tables)) return;
    q.frame = &frame;
    q.texture = texture;
    q.index = uint32_t(used_polygons++);
    // Only the fast path reads columns; a polygon it refuses solves them in
    // vain, with no effect.
    const ColumnRange range = raster_path == RasterPath::FAST ? polygon_column_range(q.tables) : ColumnRange{1, 0};
    q.columns.first = range.first;
    q.columns.last = range.last;
    q.chunks = std::max(0, range.last - range.first + COLUMN_CHUNK) / COLUMN_CHUNK;
    for (int c = 0; c < q.chunks; ++c) q.columns.done[c].store(false, std::memory_order_relaxed);
    q.next_chunk.store(0, std::memory_order_relaxed);
    q.next.store(nullptr, std::memory_order_relaxed);
    last_link->store(&q, std::memory_order_release);
    last_link = &q.next;
}

void draw_queued_polygons()
{
    if (!frame_started) start_frame_bands(nullptr);
    queue_closed.store(true, std::memory_order_release);
    finish_bands();
    frame_started = false;
    first.store(nullptr, std::memory_order_relaxed);
    last_link = &first;
    used_polygons = 0;
    const Band* failed = nullptr;
    for (int k = 0; k < active_bands; ++k) {
        const Band& b = bands[size_t(k)];
        if (b.error && (failed == nullptr || b.error_key < failed->error_key)) failed = &b;
    }
    if (failed) std::rethrow_exception(failed->error);
    settle_moves();
}

}  // namespace rv
