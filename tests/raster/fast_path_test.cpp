// The fast raster path against the reference: whole frames of the built-in
// scene along a seeded random camera walk (pictures, depth blocks, every
// pixel's s, t and depth), sampled solves over many more frames, and random
// polygons with random frames, pixels without a plane point included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <tuple>
#include <vector>

#include "geometry/view.h"
#include "geometry/pipeline.h"
#include "pc/xms.h"
#include "raster/band_draw.h"
#include "raster/band_moves.h"
#include "raster/band_pool.h"
#include "raster/depth_fast.h"
#include "raster/depth_buffer.h"
#include "raster/span_fast.h"
#include "raster/scan_convert.h"
#include "raster/screen_to_plane.h"
#include "scene/scene_data.h"
#include "shell/controls.h"
#include "scene/program_state.h"
#include "shell/program.h"
#include "support/room_setup.h"

namespace rv {
namespace {

constexpr uint32_t DEPTH_BYTES = uint32_t(SCREEN_BYTES) * DEPTH_ENTRY_BYTES;

struct Solve {
    int x, y;
    Real48 s, t, depth;
    bool operator==(const Solve& o) const
    {
        return x == o.x && y == o.y && s == o.s && t == o.t && depth == o.depth;
    }
};

std::vector<Solve>* recorded = nullptr;

void record_solve(const TextureFrame&, int x, int y, Real48 s, Real48 t, Real48 depth)
{
    recorded->push_back(Solve{x, y, s, t, depth});
}

// What one path left after a frame or a polygon.
struct Outcome {
    std::vector<uint8_t> picture;
    std::vector<uint8_t> depth;
    std::vector<Solve> solves;
    uint64_t skipped = 0;  // on-screen pixels of the ranges without a plane point
    std::optional<RuntimeError> error;
};

class FastPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        picture_.assign(SCREEN_BYTES, 0);
        ASSERT_TRUE(test::start_room(picture_.data(), camera_space_));
        stage_.assign(DEPTH_BYTES, 0);
        stage_address_ = xms_register_conventional(stage_.data(), stage_.size());
        ASSERT_NE(stage_address_, 0u);
    }

    void TearDown() override
    {
        raster_path = RasterPath::FAST;
        plane_solve_observer = nullptr;
        recorded = nullptr;
        test::stop_room();
    }

    std::vector<uint8_t> depth_block()
    {
        move(frame_target.depth_handle, 0, 0, stage_address_);
        return stage_;
    }

    void put_depth_block(const std::vector<uint8_t>& bytes)
    {
        stage_ = bytes;
        move(0, stage_address_, frame_target.depth_handle, 0);
    }

    // One frame as the frame loop draws it, on the given path.
    Outcome frame_on(RasterPath path, bool with_solves)
    {
        Outcome out;
        raster_path = path;
        if (with_solves) {
            out.solves.reserve(SCREEN_BYTES * 2);
            recorded = &out.solves;
            plane_solve_observer = record_solve;
        }
        std::memset(frame_target.back_buffer, 0, SCREEN_BYTES);
        depth_clear();
        render_scene(camera, scene_tables);
        plane_solve_observer = nullptr;
        out.picture = picture_;
        out.depth = depth_block();
        return out;
    }

    // One polygon drawn over the given picture and depth block.
    Outcome polygon_on(RasterPath path, const std::vector<uint8_t>& picture,
                       const std::vector<uint8_t>& depth, const TextureFrame& frame,
                       const std::vector<Point3>& points, const TextureImage& texture)
    {
        Outcome out;
        raster_path = path;
        picture_ = picture;
        frame_target.back_buffer = picture_.data();
        put_depth_block(depth);
        recorded = &out.solves;
        plane_solve_observer = record_solve;
        const uint64_t solves_before = plane_solve_count;
        try {
            draw_textured_polygon(frame, uint8_t(points.size()), points.data(), texture);
        } catch (const RuntimeError& e) {
            out.error = e;
        }
        // Every on-screen pixel of a range is counted; only those with a
        // plane point reach the observer.
        out.skipped = plane_solve_count - solves_before - out.solves.size();
        plane_solve_observer = nullptr;
        out.picture = picture_;
        out.depth = depth_block();
        return out;
    }

    static void expect_same(const Outcome& ref, const Outcome& fast, const std::string& what)
    {
        ASSERT_EQ(ref.solves.size(), fast.solves.size()) << what;
        for (size_t i = 0; i < ref.solves.size(); ++i)
            ASSERT_TRUE(ref.solves[i] == fast.solves[i])
                << what << ": solve " << i << " at (" << ref.solves[i].x << ", "
                << ref.solves[i].y << ")";
        EXPECT_TRUE(ref.picture == fast.picture) << what << ": pictures differ";
        EXPECT_TRUE(ref.depth == fast.depth) << what << ": depth blocks differ";
        EXPECT_EQ(ref.skipped, fast.skipped) << what;
        ASSERT_EQ(ref.error.has_value(), fast.error.has_value()) << what;
        if (ref.error) {
            EXPECT_EQ(ref.error->code, fast.error->code) << what;
            EXPECT_EQ(ref.error->segment, fast.error->segment) << what;
            EXPECT_EQ(ref.error->offset, fast.error->offset) << what;
        }
    }

    std::vector<uint8_t> picture_;

private:
    void move(uint16_t sh, uint32_t so, uint16_t dh, uint32_t d_o)
    {
        XmsMoveBlock b{DEPTH_BYTES, sh, so, dh, d_o};
        xms_move(&b);
        ASSERT_EQ(xms_last_result(), 1u);
    }

    std::vector<uint8_t> stage_;
    uint32_t stage_address_ = 0;
    Point3 camera_space_[SCENE_VERTEX_COUNT];
};

// A seeded walk: every `restart` frames a random pose in and around the room
// (outside the walls, close enough to them for the near plane to cut), then
// control keys held for a few frames each.
class CameraWalk {
public:
    CameraWalk(uint32_t seed, int restart) : rng_(seed), restart_(restart) {}

    void next_frame()
    {
        if (frame_++ % restart_ == 0) {
            std::uniform_real_distribution<double> angle(-3.2, 3.2), tilt(-1.6, 1.6);
            std::uniform_real_distribution<double> across(-2.6, 2.6), along(-6.5, 6.5);
            camera.pitch = N(tilt(rng_));
            camera.yaw = N(angle(rng_));
            camera.cam_x = N(across(rng_));
            camera.cam_y = N(across(rng_));
            camera.cam_z = N(along(rng_));
            return;
        }
        if (std::uniform_int_distribution<int>(0, 3)(rng_) == 0)
            held_ = std::uniform_int_distribution<size_t>(0, keys_.size() - 1)(rng_);
        apply_controls(keys_[held_], camera);
    }

private:
    std::mt19937 rng_;
    int restart_;
    int frame_ = 0;
    std::vector<ShortString> keys_ = test::control_keys();
    size_t held_ = 0;
};

TEST_F(FastPathTest, FramesOfARandomWalkMatchPixelForPixel)
{
    CameraWalk walk(20240611u, 30);
    uint64_t solves = 0;
    for (int frame = 0; frame < 240; ++frame) {
        walk.next_frame();
        const Outcome ref = frame_on(RasterPath::REFERENCE, true);
        const Outcome fast = frame_on(RasterPath::FAST, true);
        expect_same(ref, fast, "frame " + std::to_string(frame));
        if (HasFatalFailure() || HasNonfatalFailure()) return;
        solves += ref.solves.size();
    }
    // The walk must have drawn something worth comparing.
    EXPECT_GT(solves, uint64_t(240) * 20000);
}

TEST_F(FastPathTest, StartViewMatches)
{
    const Outcome ref = frame_on(RasterPath::REFERENCE, true);
    const Outcome fast = frame_on(RasterPath::FAST, true);
    expect_same(ref, fast, "start view");
    EXPECT_GT(ref.solves.size(), 60000u);
}

// Over many more frames than the reference could draw in the time, every
// 61st solve of the fast path is checked against screen_to_plane and the
// pixel's depth as the reference forms them.
struct SampledCheck {
    uint64_t seen = 0, checked = 0, wrong = 0;
    int first_wrong_x = -1, first_wrong_y = -1;
};
SampledCheck sampled;

void check_sampled_solve(const TextureFrame& frame, int x, int y, Real48 s, Real48 t,
                         Real48 depth)
{
    if (sampled.seen++ % 61 != 0) return;
    ++sampled.checked;
    Real48 rs, rt;
    // The fast path reports only pixels with a plane point.
    const bool defined = screen_to_plane(frame, int32_to_real48(x), int32_to_real48(y), rs, rt);
    const Real48 rdepth = N((W(frame.axis_s.z) * W(rs) + W(frame.axis_t.z) * W(rt)) +
                            W(frame.origin.z));
    if (defined && rs == s && rt == t && rdepth == depth) return;
    if (sampled.wrong++ == 0) {
        sampled.first_wrong_x = x;
        sampled.first_wrong_y = y;
    }
}

TEST_F(FastPathTest, SampledSolvesMatchOverThousandsOfFrames)
{
    sampled = SampledCheck{};
    plane_solve_observer = check_sampled_solve;
    raster_path = RasterPath::FAST;
    CameraWalk walk(77u, 50);
    for (int frame = 0; frame < 2500; ++frame) {
        walk.next_frame();
        depth_clear();
        render_scene(camera, scene_tables);
    }
    plane_solve_observer = nullptr;
    EXPECT_EQ(sampled.wrong, 0u) << "first at (" << sampled.first_wrong_x << ", "
                                 << sampled.first_wrong_y << ")";
    // The walk comes from the C++ library's distributions, which differ between
    // libraries: about 286 samples a frame with LLVM's, more with GNU's.
    EXPECT_GT(sampled.checked, uint64_t(2500) * 250);
}

// Random polygons over a random depth block, with frames whose components are
// either full 40-bit values or short binary fractions (whose sums and
// products land exactly halfway between two 6-byte values far more often),
// and a few that make a divisor zero or a quotient overflow.
class RandomPolygons {
public:
    explicit RandomPolygons(uint32_t seed) : rng_(seed) {}

    Real48 component(bool short_fraction, double range)
    {
        std::uniform_real_distribution<double> u(-range, range);
        if (!short_fraction) return N(u(rng_));
        return N(extended(int32_t(std::lround(u(rng_) * 8))) / 8.0);
    }

    TextureFrame frame()
    {
        const int kind = std::uniform_int_distribution<int>(0, 9)(rng_);
        const bool short_fraction = kind < 5;
        TextureFrame f;
        Real48* r = &f.axis_s.x;
        for (int i = 0; i < 9; ++i) r[i] = component(short_fraction, i < 6 ? 1.5 : 6.0);
        if (kind == 8) f.axis_s = Point3{};  // den = 0 on every column
        if (kind == 9) {
            // den = 0 on the centre column only, k1 and k2 huge near it.
            f.axis_s.x = Real48{};
            f.axis_s.z = N(0x1p-100);
        }
        return f;
    }

    std::vector<Point3> polygon()
    {
        std::uniform_real_distribution<double> cx(0, 320), cy(0, 200), z(1.05, 9.0);
        std::uniform_real_distribution<double> size(3, 90);
        const int n = std::uniform_int_distribution<int>(1, 7)(rng_);
        const double x0 = cx(rng_), y0 = cy(rng_), r = size(rng_);
        std::vector<Point3> pts;
        for (int i = 0; i < n; ++i) {
            const double a = 6.283185307179586 * (i + 0.3 * std::uniform_real_distribution<double>(0, 1)(rng_)) / n;
            const double depth = z(rng_);
            // Camera-space points that project near (x0, y0) with radius r.
            const double px = std::clamp(x0 + r * std::cos(a), 0.0, 320.0);
            const double py = std::clamp(y0 + r * std::sin(a), 0.0, 200.0);
            pts.push_back(Point3{N((px - 160) * depth / 92.376043070340), 
                                 N((py - 100) * depth / 57.735026918963), N(depth)});
        }
        return pts;
    }

    std::vector<uint8_t> depth_block()
    {
        std::vector<uint8_t> bytes(DEPTH_BYTES);
        std::uniform_real_distribution<double> d(0.5, 12.0);
        for (uint32_t n = 0; n < uint32_t(SCREEN_BYTES); ++n) {
            const Real48 v = std::uniform_int_distribution<int>(0, 3)(rng_) == 0 ? Real48{}
                                                                                 : N(d(rng_));
            std::memcpy(&bytes[n * DEPTH_ENTRY_BYTES], v.b, DEPTH_ENTRY_BYTES);
        }
        return bytes;
    }

    std::vector<uint8_t> picture()
    {
        std::vector<uint8_t> bytes(SCREEN_BYTES);
        for (uint8_t& b : bytes) b = uint8_t(rng_());
        return bytes;
    }

    uint8_t texture_id() { return uint8_t(std::uniform_int_distribution<int>(1, 3)(rng_)); }

private:
    std::mt19937 rng_;
};

TEST_F(FastPathTest, RandomPolygonsMatchIncludingTheirSkippedPixels)
{
    RandomPolygons gen(4242u);
    const std::vector<uint8_t> depth = gen.depth_block();
    const std::vector<uint8_t> picture = gen.picture();
    int with_skipped = 0;
    for (int i = 0; i < 400; ++i) {
        const TextureFrame frame = gen.frame();
        const std::vector<Point3> points = gen.polygon();
        const TextureImage texture{texture_for_id(gen.texture_id())};
        const Outcome ref = polygon_on(RasterPath::REFERENCE, picture, depth, frame, points, texture);
        const Outcome fast = polygon_on(RasterPath::FAST, picture, depth, frame, points, texture);
        expect_same(ref, fast, "polygon " + std::to_string(i));
        if (HasFatalFailure()) return;
        EXPECT_FALSE(ref.error.has_value()) << "polygon " << i << ": a pixel stopped the run";
        with_skipped += ref.skipped > 0;
    }
    // Both the ordinary polygons and those with pixels lacking a plane point
    // were exercised.
    EXPECT_GT(with_skipped, 20);
    EXPECT_LT(with_skipped, 200);
}

// Texture frames along the axes have zero components, which the software
// format's stages leave out of their chains: every pattern of zeros among
// A.z, B.z, O.z, A.y and B.y, on random polygons.
TEST_F(FastPathTest, FramesWithZeroComponentsMatch)
{
    RandomPolygons gen(2412u);
    const std::vector<uint8_t> depth = gen.depth_block();
    const std::vector<uint8_t> picture = gen.picture();
    for (unsigned pattern = 0; pattern < 32; ++pattern) {
        for (int i = 0; i < 8; ++i) {
            TextureFrame frame = gen.frame();
            Real48* zeroed[] = {&frame.axis_s.z, &frame.axis_t.z, &frame.origin.z,
                                &frame.axis_s.y, &frame.axis_t.y};
            for (unsigned bit = 0; bit < 5; ++bit)
                if (pattern >> bit & 1) *zeroed[bit] = Real48{};
            const std::vector<Point3> points = gen.polygon();
            const TextureImage texture{texture_for_id(gen.texture_id())};
            const Outcome ref = polygon_on(RasterPath::REFERENCE, picture, depth, frame, points, texture);
            const Outcome fast = polygon_on(RasterPath::FAST, picture, depth, frame, points, texture);
            expect_same(ref, fast, "pattern " + std::to_string(pattern) + ", polygon " + std::to_string(i));
            if (HasFatalFailure()) return;
        }
    }
}

// Camera-space corners at depth z of the screen rectangle x0..x1, y0..y1.
std::vector<Point3> screen_square(double x0, double y0, double x1, double y1, double z)
{
    std::vector<Point3> pts;
    for (auto [px, py] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}})
        pts.push_back(Point3{N((px - 160) * z / 92.376043070340), N((py - 100) * z / 57.735026918963), N(z)});
    return pts;
}

// Frames made to reach the fast path's edges, each drawn over an empty depth
// buffer on both paths.
TEST_F(FastPathTest, FramesAtTheEdgesMatch)
{
    struct Case {
        const char* what;
        TextureFrame frame;
    };
    const Case cases[] = {
        // k1 = -2^-101 is stored, k2 = -2^-129 is not (the reference stores
        // 0): the column must go back to the reference for k2 alone.
        {"k2 alone below the 6-byte range",
         TextureFrame{Point3{N(2.0), Real48{}, Real48{}}, Point3{N(0x1p-100), N(1.0), Real48{}},
                      Point3{N(0x1p-128), N(1.0), Real48{}}}},
        {"k1 alone below the 6-byte range",
         TextureFrame{Point3{N(2.0), Real48{}, Real48{}}, Point3{N(0x1p-128), N(1.0), Real48{}},
                      Point3{N(0x1p-100), N(1.0), Real48{}}}},
    };
    const std::vector<uint8_t> empty_depth(DEPTH_BYTES, 0);
    const std::vector<uint8_t> picture(SCREEN_BYTES, 7);
    const TextureImage texture{texture_for_id(1)};
    for (const Case& c : cases) {
        const std::vector<Point3> points = screen_square(150, 110, 170, 130, 2.0);
        const Outcome ref = polygon_on(RasterPath::REFERENCE, picture, empty_depth, c.frame, points, texture);
        const Outcome fast = polygon_on(RasterPath::FAST, picture, empty_depth, c.frame, points, texture);
        EXPECT_GT(ref.solves.size(), 300u) << c.what;
        expect_same(ref, fast, c.what);
    }
}

// --- frames drawn in bands by several threads against one thread -------------

// What a frame leaves that a later reader could see: beyond the picture and
// the depth block, the solve count, the move block, the cells and the status.
struct Leftovers {
    uint64_t solves;
    std::vector<uint8_t> move_block, cells;
    uint64_t status;
    bool operator==(const Leftovers&) const = default;
};

Leftovers leftovers(uint64_t solves_before)
{
    const auto* mb = reinterpret_cast<const uint8_t*>(&xms_move_block);
    const auto* cells = reinterpret_cast<const uint8_t*>(&depth_cells);
    return Leftovers{plane_solve_count - solves_before,
                     std::vector<uint8_t>(mb, mb + sizeof xms_move_block),
                     std::vector<uint8_t>(cells, cells + sizeof depth_cells),
                     uint64_t(xms_last_result()) | uint64_t(xms_last_error()) << 32};
}

// One polygon of a batch drawn as a frame's.
struct BatchPolygon {
    TextureFrame frame;
    std::vector<Point3> points;
    TextureImage texture;
};

struct BatchOutcome {
    std::vector<uint8_t> picture, depth;
    Leftovers leftovers;
    std::optional<RuntimeError> error;
};

bool same_error(const std::optional<RuntimeError>& a, const std::optional<RuntimeError>& b)
{
    if (!a || !b) return a.has_value() == b.has_value();
    return a->code == b->code && a->segment == b->segment && a->offset == b->offset;
}

class BandsTest : public FastPathTest {
protected:
    void SetUp() override
    {
        FastPathTest::SetUp();
        set_drawing_threads(2);
        if (drawing_threads() < 2) GTEST_SKIP() << "this build draws on one thread";
    }
    void TearDown() override
    {
        set_drawing_threads(1);
        FastPathTest::TearDown();
    }

    // The batch over picture and depth: one polygon after another on one
    // thread, or queued as a frame's and drawn in bands.
    BatchOutcome draw_batch(int threads, RasterPath path, const std::vector<uint8_t>& picture,
                            const std::vector<uint8_t>& depth, const std::vector<BatchPolygon>& batch)
    {
        set_drawing_threads(threads);
        raster_path = path;
        picture_ = picture;
        frame_target.back_buffer = picture_.data();
        put_depth_block(depth);
        std::memset(&xms_move_block, 0, sizeof xms_move_block);
        const uint64_t before = plane_solve_count;
        BatchOutcome out;
        try {
            for (const BatchPolygon& p : batch) {
                const auto count = uint8_t(p.points.size());
                if (threads == 1)
                    draw_textured_polygon(p.frame, count, p.points.data(), p.texture);
                else
                    queue_polygon(p.frame, count, p.points.data(), p.texture);
            }
            if (threads > 1) draw_queued_polygons();
        } catch (const RuntimeError& e) {
            out.error = e;
        }
        out.picture = picture_;
        out.depth = depth_block();
        out.leftovers = leftovers(before);
        return out;
    }

    void expect_batch_matches_one_thread(RasterPath path, const std::vector<uint8_t>& picture,
                                         const std::vector<uint8_t>& depth,
                                         const std::vector<BatchPolygon>& batch,
                                         std::initializer_list<int> thread_counts, const std::string& what)
    {
        const BatchOutcome one = draw_batch(1, path, picture, depth, batch);
        ASSERT_FALSE(one.error.has_value()) << what;
        for (int threads : thread_counts) {
            const BatchOutcome n = draw_batch(threads, path, picture, depth, batch);
            const std::string where = what + ", " + std::to_string(threads) + " threads" +
                                      (path == RasterPath::FAST ? "" : ", reference path");
            ASSERT_FALSE(n.error.has_value()) << where;
            ASSERT_TRUE(n.picture == one.picture) << where << ": pictures differ";
            ASSERT_TRUE(n.depth == one.depth) << where << ": depth blocks differ";
            EXPECT_EQ(n.leftovers.solves, one.leftovers.solves) << where;
            EXPECT_EQ(n.leftovers.move_block, one.leftovers.move_block) << where;
            EXPECT_EQ(n.leftovers.cells, one.leftovers.cells) << where;
            EXPECT_EQ(n.leftovers.status, one.leftovers.status) << where;
        }
    }
};

TEST_F(BandsTest, FramesOfARandomWalkMatchOneThreadForEveryThreadCount)
{
    CameraWalk walk(99173u, 25);
    for (int frame = 0; frame < 150; ++frame) {
        walk.next_frame();
        set_drawing_threads(1);
        std::memset(&xms_move_block, 0, sizeof xms_move_block);
        const uint64_t before = plane_solve_count;
        std::memset(frame_target.back_buffer, 0, SCREEN_BYTES);
        depth_clear();
        render_scene(camera, scene_tables);
        const Leftovers one = leftovers(before);
        const std::vector<uint8_t> picture = picture_, depth = depth_block();
        for (int threads : {2, 3, 8, 15}) {
            set_drawing_threads(threads);
            ASSERT_TRUE(frame_drawn_in_bands());
            std::memset(&xms_move_block, 0, sizeof xms_move_block);
            const uint64_t again = plane_solve_count;
            std::memset(frame_target.back_buffer, 0, SCREEN_BYTES);
            // As the frame loop draws it (the bands zero their own depth
            // rows), or cleared first.
            if (threads % 2 == 1) {
                render_frame(camera, scene_tables);
            } else {
                depth_clear();
                render_scene(camera, scene_tables);
            }
            const Leftovers many = leftovers(again);
            const std::string what = "frame " + std::to_string(frame) + ", " +
                                     std::to_string(threads) + " threads";
            ASSERT_TRUE(picture_ == picture) << what << ": pictures differ";
            EXPECT_EQ(many.solves, one.solves) << what;
            EXPECT_EQ(many.move_block, one.move_block) << what;
            EXPECT_EQ(many.cells, one.cells) << what;
            EXPECT_EQ(many.status, one.status) << what;
            ASSERT_TRUE(depth_block() == depth) << what << ": depth blocks differ";
        }
    }
}

// Random polygons queued as a frame's, drawn in bands, against the same
// polygons drawn one after another on one thread: the pixels the reference
// does (zero divisors, values for the store rule) and the pixels without a
// plane point are done by the bands too. On the reference path (which a
// frame never takes in bands, but a polygon the fast path refuses does) the
// bands do every pixel by the reference pixel work.
TEST_F(BandsTest, RandomPolygonsInBandsMatchOneThread)
{
    RandomPolygons gen(5151u);
    for (int batch = 0; batch < 40; ++batch) {
        const std::vector<uint8_t> depth = gen.depth_block();
        const std::vector<uint8_t> picture = gen.picture();
        std::vector<BatchPolygon> polygons;
        for (int i = 0; i < 12; ++i) {
            const TextureFrame frame = gen.frame();
            std::vector<Point3> outline = gen.polygon();
            polygons.push_back(BatchPolygon{frame, std::move(outline), TextureImage{texture_for_id(gen.texture_id())}});
        }
        for (RasterPath path : {RasterPath::FAST, RasterPath::REFERENCE}) {
            expect_batch_matches_one_thread(path, picture, depth, polygons, {2, 5, 8},
                                            "batch " + std::to_string(batch));
            if (HasFatalFailure()) return;
        }
    }
}

// Camera-space points at depth z that project to the given screen positions,
// which may lie off the screen.
std::vector<Point3> screen_points(std::initializer_list<std::pair<double, double>> at, double z)
{
    std::vector<Point3> pts;
    for (auto [px, py] : at)
        pts.push_back(Point3{N((px - 160) * z / 92.376043070340), N((py - 100) * z / 57.735026918963), N(z)});
    return pts;
}

// Each polygon's columns are solved once for all the bands, from its
// points' columns: polygons whose rows only some bands draw, or none, whose
// widest points lie off the screen, or whose columns all do.
TEST_F(BandsTest, PolygonsAtTheScreensEdgesMatchOneThread)
{
    const TextureFrame frame{Point3{N(1.0), Real48{}, N(0.25)}, Point3{Real48{}, N(1.0), Real48{}},
                             Point3{N(-3.0), N(-2.0), N(4.0)}};
    const TextureImage texture{texture_for_id(2)};
    const std::vector<std::vector<Point3>> outlines = {
        screen_points({{12, 77}, {300, 77}}, 3.0),                          // one row
        screen_points({{150, 160}}, 3.0),                                   // one point
        screen_points({{40, -60}, {280, -20}, {200, 30}, {90, 12}}, 3.5),   // widest above the screen
        screen_points({{-80, 120}, {60, 150}, {10, 260}}, 2.5),             // left of and below it
        screen_points({{250, 180}, {330, 170}, {320, 200}, {240, 200}}, 2.0),  // column 320, row 200
        screen_points({{10, 200}, {300, 200}, {150, 230}}, 2.0),            // no row on the screen
        screen_points({{-50, 20}, {-5, 40}, {-30, 90}}, 2.0),               // no column on it
        screen_points({{0, 0}, {320, 0}, {320, 200}, {0, 200}}, 6.0),       // the whole screen
        screen_points({{100, 99}, {230, 99}, {230, 101}, {100, 101}}, 1.5),  // three rows
    };
    std::vector<BatchPolygon> polygons;
    for (const std::vector<Point3>& outline : outlines) polygons.push_back(BatchPolygon{frame, outline, texture});
    RandomPolygons gen(717u);
    const std::vector<uint8_t> picture = gen.picture();
    expect_batch_matches_one_thread(RasterPath::FAST, picture, std::vector<uint8_t>(DEPTH_BYTES, 0), polygons,
                                    {2, 3, 8, 15}, "over an empty depth buffer");
    expect_batch_matches_one_thread(RasterPath::FAST, picture, gen.depth_block(), polygons, {2, 3, 8, 15},
                                    "over a random depth buffer");
}

// A band stopped by a run-time error (an empty texture divides by zero at
// the first pixel coloured) while the others still solve their columns of
// later polygons: the frame ends with the error one thread gives, and the
// next frame in bands is drawn whole.
TEST_F(BandsTest, AnErrorInOneBandEndsTheFrameAsOnOneThread)
{
    static const uint8_t EMPTY_TEXTURE[] = {0, 4};
    RandomPolygons gen(9090u);
    const TextureFrame plane{Point3{N(1.0), Real48{}, Real48{}}, Point3{Real48{}, N(1.0), Real48{}},
                             Point3{N(-1.0), N(-1.0), N(3.0)}};
    std::vector<BatchPolygon> polygons;
    polygons.push_back(BatchPolygon{plane, screen_square(20, 41, 60, 44, 3.0), TextureImage{EMPTY_TEXTURE}});
    for (int i = 0; i < 11; ++i)
        polygons.push_back(BatchPolygon{plane, screen_square(0, 0, 319, 199, 2.0 + i), TextureImage{texture_for_id(1)}});
    const std::vector<uint8_t> picture = gen.picture(), depth(DEPTH_BYTES, 0);
    const BatchOutcome one = draw_batch(1, RasterPath::FAST, picture, depth, polygons);
    ASSERT_TRUE(one.error.has_value());
    for (int threads : {2, 5, 8, 15}) {
        const BatchOutcome n = draw_batch(threads, RasterPath::FAST, picture, depth, polygons);
        EXPECT_TRUE(same_error(n.error, one.error)) << threads << " threads";
    }
    polygons.erase(polygons.begin());
    expect_batch_matches_one_thread(RasterPath::FAST, picture, depth, polygons, {8}, "after the error");
}

// Two polygons that stop the run at different places: the first in table
// order low on the screen (a texture of no columns), the second high up (one
// of no rows), both under polygons that cover the screen. One thread stops at
// the first; so must every thread count, although the rows high up may be
// drawn, and stopped, before those low down are begun.
TEST_F(BandsTest, TheFirstErrorInTableOrderEndsTheFrameWhereverItsRowsAre)
{
    static const uint8_t NO_COLUMNS[] = {0, 4}, NO_ROWS[] = {4, 0};
    RandomPolygons gen(4242u);
    const TextureFrame plane{Point3{N(1.0), Real48{}, Real48{}}, Point3{Real48{}, N(1.0), Real48{}},
                             Point3{N(-1.0), N(-1.0), N(3.0)}};
    std::vector<BatchPolygon> polygons;
    polygons.push_back(BatchPolygon{plane, screen_square(10, 170, 300, 199, 3.0), TextureImage{NO_COLUMNS}});
    polygons.push_back(BatchPolygon{plane, screen_square(10, 0, 300, 40, 3.0), TextureImage{NO_ROWS}});
    for (int i = 0; i < 6; ++i)
        polygons.push_back(BatchPolygon{plane, screen_square(0, 0, 319, 199, 2.0 + i), TextureImage{texture_for_id(1)}});
    const std::vector<uint8_t> picture = gen.picture(), depth(DEPTH_BYTES, 0);
    const BatchOutcome one = draw_batch(1, RasterPath::FAST, picture, depth, polygons);
    std::swap(polygons[0], polygons[1]);
    const BatchOutcome other = draw_batch(1, RasterPath::FAST, picture, depth, polygons);
    std::swap(polygons[0], polygons[1]);
    ASSERT_TRUE(one.error.has_value());
    ASSERT_FALSE(same_error(one.error, other.error)) << "the two polygons stop at the same place";
    for (int threads : {2, 3, 5, 8, 15}) {
        const BatchOutcome n = draw_batch(threads, RasterPath::FAST, picture, depth, polygons);
        EXPECT_TRUE(same_error(n.error, one.error)) << threads << " threads";
    }
}

// A strip's rows take the columns of the chunks marked done from the shared
// table and solve those of the others themselves, as well as any outside the
// table's columns: with the chunks not done holding nonsense, and the table
// narrower than the polygon, a polygon's rows still come out as on one thread.
TEST_F(BandsTest, RowsTakeTheColumnsDoneAndSolveTheRestThemselves)
{
    const TextureFrame plane{Point3{N(1.0), Real48{}, N(0.25)}, Point3{Real48{}, N(1.0), N(-0.125)},
                             Point3{N(-1.0), N(-1.0), N(3.0)}};
    const std::vector<Point3> points = screen_square(7, 3, 311, 196, 2.5);
    const TextureImage texture{texture_for_id(1)};
    RandomPolygons gen(777u);
    const std::vector<uint8_t> picture = gen.picture(), depth = gen.depth_block();
    const BatchOutcome one = draw_batch(1, RasterPath::FAST, picture, depth, {{plane, points, texture}});

    raster_path = RasterPath::FAST;
    picture_ = picture;
    frame_target.back_buffer = picture_.data();
    put_depth_block(depth);
    PolygonTables tab;
    ASSERT_TRUE(prepare_polygon(uint8_t(points.size()), points.data(), tab));
    const ColumnRange range = polygon_column_range(tab);
    auto solved = std::make_unique<SolvedColumns>();
    auto fast = std::make_unique<FastPolygon>();
    ASSERT_TRUE(fast_begin_polygon(*fast, plane, texture));
    solved->first = range.first + 5;
    solved->last = range.last - 5;
    fast_solve_columns(*fast, solved->first, solved->last);
    copy_columns(*fast, solved->columns, solved->first, solved->last);
    int not_done = 0;
    for (int c = 0; c * COLUMN_CHUNK <= solved->last - solved->first; ++c) {
        const bool done = c % 3 != 1;
        solved->done[c].store(done);
        if (done) continue;
        ++not_done;
        const int xa = solved->first + c * COLUMN_CHUNK;
        const int xb = std::min(xa + COLUMN_CHUNK - 1, solved->last);
        for (int x = xa; x <= xb; ++x) {
            solved->columns.k1[x] = StageValue(1e6);
            solved->columns.k2[x] = StageValue(-3e5);
            solved->columns.column_unusual[x] = 0;
        }
    }
    ASSERT_GT(not_done, 2);
    BandMoves moves;
    moves.block = xms_fast_view.block_bytes[frame_target.depth_handle];
    const RowSpan rows[] = {{0, 99}, {100, SCREEN_HEIGHT - 1}};
    draw_textured_polygon_rows(0, plane, tab, texture, *solved, rows, 2, *fast, moves);
    EXPECT_TRUE(picture_ == one.picture) << "pictures differ";
    EXPECT_TRUE(depth_block() == one.depth) << "depth blocks differ";
    EXPECT_EQ(moves.solves, one.leftovers.solves);
}

}  // namespace
}  // namespace rv
