// Fuzzes the clipper and the scan converter with arbitrary 6-byte reals.
//
// The last byte picks the case (FuzzedDataProvider takes numbers from the end):
//   0  clip_polygon against an arbitrary plane, 1 to 255 arbitrary points
//   1  the five view planes in turn, then draw_textured_polygon with what is
//      left, as the frame's pipeline does
//   2  draw_textured_polygon straight from 0 to 255 arbitrary points
// Every array is heap-allocated to its exact size (the clipper's output to
// 3*in_count/2 points, a texture to 2 + w*h bytes), so AddressSanitizer sees
// any access past one. A fatal arithmetic stop (RuntimeError) is an accepted
// outcome. After a draw: no byte of the picture holds anything but 0 or a
// texel of the texture, the extended-memory block beyond the 64000 depth
// entries is untouched, and a polygon of no point or more than 100 points
// changes nothing.
// Every draw is made on both raster paths, which must agree byte for byte.
//
// Speed: a draw costs a plane solve per pixel on the screen, on two paths,
// under AddressSanitizer and coverage, and a crossing per row and edge. Drawn
// whole, the random outlines the fuzzer makes cover much of the screen, so
// only those whose work (rows times edges, plus the pixels of their bounding
// box on the screen) stays within DRAW_WORK_MOST are drawn: every row, column
// and span length is still reached, by outlines that are short or narrow. The
// checks around a draw are plain memory compares, kept out of the coverage
// instrumentation that made them cost as much as the draw.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "geometry/view.h"
#include "pc/xms.h"
#include "raster/depth_buffer.h"
#include "raster/scan_convert.h"
#include "raster/span_fast.h"
#include "scene/program_state.h"
#include "scene/scene_data.h"
#include "support/room_setup.h"
#include "support/extended_helpers.h"

namespace {

using rv::extended;
using rv::Point3;
using rv::Real48;

constexpr uint32_t DEPTH_BYTES = rv::SCREEN_BYTES * rv::DEPTH_ENTRY_BYTES;
// Bytes of the block past the depth entries that are watched: two rows' worth,
// where an entry of row 200 or 201 would land.
constexpr uint32_t GUARD_BYTES = 2 * rv::SCREEN_WIDTH * rv::DEPTH_ENTRY_BYTES;
constexpr uint8_t GUARD_BYTE = 0xA5;

// Work within a draw is bounded by the projected rows and columns; inputs whose
// points land further out than this are not drawn, to keep every run short.
constexpr int REACH_X_MIN = -400, REACH_X_MAX = 720;
constexpr int REACH_Y_MIN = -300, REACH_Y_MAX = 500;
// A full-width span of 6 rows, a full-height column 7 wide (a triangle).
constexpr int64_t DRAW_WORK_MOST = 2048;

rv::Point3 camera_space[rv::SCENE_VERTEX_COUNT];
uint8_t* depth_image;        // DEPTH_BYTES + GUARD_BYTES, program side of the big moves
uint32_t depth_image_address;
uint8_t* fill_image;         // DEPTH_BYTES: every entry the draw's fill
uint32_t fill_image_address;
uint8_t guard_image[GUARD_BYTES];
uint8_t black_picture[rv::SCREEN_BYTES];

// For the loops over whole pictures and textures: the coverage pass runs
// after inlining, so these must stay functions of their own.
#define NO_COVERAGE __attribute__((no_sanitize("coverage"), noinline))

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "polygon fuzz: %s\n", what);
    std::abort();
}

void require(bool ok, const char* what)
{
    if (!ok) fail(what);
}

Real48 take_real(FuzzedDataProvider& in)
{
    Real48 r{};
    std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(6);
    if (!bytes.empty()) std::memcpy(r.b, bytes.data(), bytes.size());
    return r;
}

Point3 take_point(FuzzedDataProvider& in)
{
    Point3 p;
    p.x = take_real(in);
    p.y = take_real(in);
    p.z = take_real(in);
    return p;
}

std::unique_ptr<Point3[]> take_points(FuzzedDataProvider& in, int count)
{
    std::unique_ptr<Point3[]> points(new Point3[count]);
    for (int i = 0; i < count; ++i) points[i] = take_point(in);
    return points;
}

void block_move(uint32_t length, uint16_t source_handle, uint32_t source_offset,
                uint16_t dest_handle, uint32_t dest_offset)
{
    rv::XmsMoveBlock block{length, source_handle, source_offset, dest_handle, dest_offset};
    rv::xms_move(&block);
    require(rv::xms_last_result() == 1, "a move within the depth block failed");
}

void set_up()
{
    require(rv::test::start_room(new uint8_t[rv::SCREEN_BYTES], camera_space),
            "cannot set up the room's start-up state");
    depth_image = new uint8_t[DEPTH_BYTES + GUARD_BYTES];
    depth_image_address = rv::xms_register_conventional(depth_image, DEPTH_BYTES + GUARD_BYTES);
    fill_image = new uint8_t[DEPTH_BYTES];
    fill_image_address = rv::xms_register_conventional(fill_image, DEPTH_BYTES);
    std::memset(guard_image, GUARD_BYTE, GUARD_BYTES);
    std::memset(depth_image, 0, DEPTH_BYTES);
    std::memcpy(depth_image + DEPTH_BYTES, guard_image, GUARD_BYTES);
    block_move(DEPTH_BYTES + GUARD_BYTES, 0, depth_image_address, rv::frame_target.depth_handle, 0);
}

// Every entry of the fill image := fill, by doubling copies.
NO_COVERAGE void make_fill_image(const Real48& fill)
{
    std::memcpy(fill_image, fill.b, 6);
    for (uint32_t done = 6; done < DEPTH_BYTES;) {
        const uint32_t n = done < DEPTH_BYTES - done ? done : DEPTH_BYTES - done;
        std::memcpy(fill_image + done, fill_image, n);
        done += n;
    }
}

// Every depth entry := the fill; the picture black.
void prepare_draw()
{
    block_move(DEPTH_BYTES, 0, fill_image_address, rv::frame_target.depth_handle, 0);
    std::memset(rv::frame_target.back_buffer, 0, rv::SCREEN_BYTES);
}

// Whether every point projects within the reach and the draw's work stays
// within DRAW_WORK_MOST, by the scan converter's own formula; a point that
// would end the draw with a fatal stop passes, as that stop comes before any
// row is walked.
bool worth_drawing(const Point3* points, int count)
{
    int min_x = REACH_X_MAX, max_x = REACH_X_MIN, min_y = REACH_Y_MAX, max_y = REACH_Y_MIN;
    for (int i = 0; i < count; ++i) {
        const extended z = rv::W(points[i].z);
        if (z == 0) continue;
        const extended px = (rv::W(rv::view.scale_x) * rv::W(points[i].x)) / z + extended(rv::view.centre_x);
        const extended py = (rv::W(rv::view.scale_y) * rv::W(points[i].y)) / z + extended(rv::view.centre_y);
        if (!(rv::test::abs_of(px) < 2147483647.0 && rv::test::abs_of(py) < 2147483647.0)) continue;
        const int x = int16_t(int32_t(rv::round_integral(px)));
        const int y = int16_t(int32_t(rv::round_integral(py)));
        if (x < REACH_X_MIN || x > REACH_X_MAX || y < REACH_Y_MIN || y > REACH_Y_MAX) return false;
        min_x = std::min(min_x, x), max_x = std::max(max_x, x);
        min_y = std::min(min_y, y), max_y = std::max(max_y, y);
    }
    // A refused outline draws nothing, whatever its size.
    if (min_x > max_x || count > rv::MAX_POLYGON_POINTS) return true;
    const int64_t rows = max_y - min_y + 1;
    const int64_t columns_shown = std::max(0, std::min(max_x, rv::SCREEN_WIDTH - 1) - std::max(min_x, 0) + 1);
    const int64_t rows_shown = std::max(0, std::min(max_y, rv::SCREEN_HEIGHT - 1) - std::max(min_y, 0) + 1);
    return rows * count + columns_shown * rows_shown <= DRAW_WORK_MOST;
}

NO_COVERAGE void check_after_draw(const uint8_t* texture, int texel_count, int count)
{
    bool is_texel[256] = {};
    is_texel[0] = true;
    for (int i = 0; i < texel_count; ++i) is_texel[texture[2 + i]] = true;
    for (int i = 0; i < rv::SCREEN_BYTES; ++i)
        require(is_texel[rv::frame_target.back_buffer[i]], "a picture byte is not a texel of the texture");

    block_move(DEPTH_BYTES + GUARD_BYTES, rv::frame_target.depth_handle, 0, 0, depth_image_address);
    require(std::memcmp(depth_image + DEPTH_BYTES, guard_image, GUARD_BYTES) == 0,
            "the block past the depth entries was written");
    if (count > 0 && count <= rv::MAX_POLYGON_POINTS) return;
    require(std::memcmp(rv::frame_target.back_buffer, black_picture, rv::SCREEN_BYTES) == 0,
            "a refused polygon coloured a pixel");
    require(std::memcmp(depth_image, fill_image, DEPTH_BYTES) == 0,
            "a refused polygon changed a depth entry");
}

// The texels given, repeated to fill the texture; a pattern when none are.
NO_COVERAGE void fill_texels(uint8_t* out, int n, const std::vector<uint8_t>& texels)
{
    for (int i = 0; i < n; ++i) out[i] = texels.empty() ? uint8_t(i * 7 + 1) : texels[i % texels.size()];
}

void draw(FuzzedDataProvider& in, const Point3* points, int count)
{
    rv::TextureFrame frame;
    frame.axis_s = take_point(in);
    frame.axis_t = take_point(in);
    frame.origin = take_point(in);
    const Real48 fill = in.ConsumeBool() ? take_real(in) : Real48{};
    const int w = in.ConsumeIntegralInRange<int>(1, 255);
    const int h = in.ConsumeIntegralInRange<int>(1, 255);
    std::unique_ptr<uint8_t[]> texture(new uint8_t[2 + w * h]);
    texture[0] = uint8_t(w);
    texture[1] = uint8_t(h);
    fill_texels(texture.get() + 2, w * h, in.ConsumeBytes<uint8_t>(w * h));

    if (!worth_drawing(points, count)) return;
    make_fill_image(fill);
    // The reference path, then the fast one from the same start: the same
    // picture, the same depth entries, the same fatal stop at the same place.
    static uint8_t reference_picture[rv::SCREEN_BYTES];
    static uint8_t reference_depth[DEPTH_BYTES];
    rv::RuntimeError stops[2] = {};
    const rv::RasterPath paths[2] = {rv::RasterPath::REFERENCE, rv::RasterPath::FAST};
    for (int k = 0; k < 2; ++k) {
        prepare_draw();
        rv::raster_path = paths[k];
        try {
            rv::draw_textured_polygon(frame, uint8_t(count), points, rv::TextureImage{texture.get()});
        } catch (const rv::RuntimeError& e) {
            stops[k] = e;
        }
        check_after_draw(texture.get(), w * h, count);
        if (k == 0) {
            std::memcpy(reference_picture, rv::frame_target.back_buffer, rv::SCREEN_BYTES);
            std::memcpy(reference_depth, depth_image, DEPTH_BYTES);
        }
    }
    require(stops[0].code == stops[1].code && stops[0].segment == stops[1].segment &&
                stops[0].offset == stops[1].offset,
            "the fast path stops otherwise than the reference");
    require(std::memcmp(reference_picture, rv::frame_target.back_buffer, rv::SCREEN_BYTES) == 0,
            "the fast path draws another picture");
    require(std::memcmp(reference_depth, depth_image, DEPTH_BYTES) == 0,
            "the fast path leaves other depth entries");
}

// Arbitrary plane, arbitrary points, one pass.
void fuzz_clip(FuzzedDataProvider& in)
{
    rv::ClipPlane plane;
    plane.a = take_real(in);
    plane.b = take_real(in);
    plane.c = take_real(in);
    plane.d = take_real(in);
    plane.keep_negative = in.ConsumeBool();
    const int16_t count = in.ConsumeIntegralInRange<int16_t>(1, 255);
    std::unique_ptr<Point3[]> points = take_points(in, count);
    const int room = 3 * count / 2;
    std::unique_ptr<Point3[]> out(new Point3[room]);
    int16_t out_count = -1;
    try {
        rv::clip_polygon(count, points.get(), plane, out.get(), out_count);
    } catch (const rv::RuntimeError&) {
        return;
    }
    require(out_count >= 0 && out_count <= room, "out_count outside 0 .. 3*in_count/2");
    int inside = 0;
    for (int i = 0; i < count; ++i) inside += rv::plane_side(points[i], plane);
    if (inside == 0) require(out_count == 0, "a polygon wholly outside left points");
    if (inside == count) {
        require(out_count == count, "a polygon wholly inside changed its count");
        require(std::memcmp(out.get(), points.get(), sizeof(Point3) * count) == 0,
                "a polygon wholly inside is not copied bit for bit");
    }
}

// The five view planes in turn, each pass into an exactly sized array, then
// the survivor drawn.
void fuzz_pipeline(FuzzedDataProvider& in)
{
    int16_t count = in.ConsumeIntegralInRange<int16_t>(1, 255);
    std::unique_ptr<Point3[]> points = take_points(in, count);
    const rv::ClipPlane* planes = rv::view_planes();
    try {
        for (int k = 0; k < rv::VIEW_PLANE_COUNT && count > 0; ++k) {
            std::unique_ptr<Point3[]> out(new Point3[3 * count / 2]);
            int16_t out_count = -1;
            rv::clip_polygon(count, points.get(), planes[k], out.get(), out_count);
            require(out_count >= 0 && out_count <= 3 * count / 2,
                    "out_count outside 0 .. 3*in_count/2");
            points = std::move(out);
            count = out_count;
        }
    } catch (const rv::RuntimeError&) {
        return;
    }
    if (count == 0 || count > 255) return;
    draw(in, points.get(), count);
}

void fuzz_draw(FuzzedDataProvider& in)
{
    const int count = in.ConsumeIntegralInRange<int>(0, 255);
    std::unique_ptr<Point3[]> points = take_points(in, count);
    draw(in, points.get(), count);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    set_up();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 0: fuzz_clip(in); break;
    case 1: fuzz_pipeline(in); break;
    default: fuzz_draw(in); break;
    }
    return 0;
}
