// texture_frames_test.cpp - texture origins and axes, the distance rule and
// the replacement of a zero axis_s.x
#include "geometry/texture_frames.h"

#include <string>

#include "geometry/camera.h"
#include "geometry_fixture.h"
#include "support/extended_helpers.h"

namespace rv {

using test::ext;
using test::scaled;
namespace {

using TextureFrames = SceneTest;

// The stored 0.0001 that stands in for an exactly zero axis_s.x.
constexpr Real48 AXIS_FLOOR = {{0x73, 0xE2, 0x58, 0x17, 0xB7, 0x51}};

struct DistanceCase {
    Point3 a, b;
    extended expected;
};

TEST(PointDistance, IsTheEuclideanDistanceRoundedOnce)
{
    const DistanceCase cases[] = {
        {P(0, 0, 0), P(3, 4, 0), 5},
        {P(1, 2, 3), P(4, 6, 15), 13},
        {P(-1.5, 2, 0.25), P(-1.5, 2, 0.25), 0},
        {P(0, 0, 0), P(0, 0, -2), 2},
        {P(0, 0, 0), P(1, 1, 0), square_root(2.0)},
        {P(-1, -1, -1), P(1, 1, 1), square_root(12.0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(point_distance(c.a, c.b), N(c.expected)) << double(c.expected);
        EXPECT_EQ(point_distance(c.b, c.a), N(c.expected)) << double(c.expected);
    }
}

struct FrameCase {
    int polygon;  // 1-based, as in the table
    Point3 axis_s, axis_t;
};

// The built-in rectangles at start: every axis lies along a world axis; the
// side walls run along z, so their axis_s.x is the replaced 0.0001.
TEST_F(TextureFrames, BuiltInFramesAtStart)
{
    const Real48 Z{}, ONE = N(1), MINUS_ONE = N(-1);
    const FrameCase cases[] = {
        {1, {ONE, Z, Z}, {Z, Z, ONE}},              // floor
        {3, {ONE, Z, Z}, {Z, MINUS_ONE, Z}},        // far wall
        {4, {ONE, Z, Z}, {Z, Z, MINUS_ONE}},        // ceiling
        {5, {AXIS_FLOOR, Z, ONE}, {Z, MINUS_ONE, Z}},  // left wall
        {6, {AXIS_FLOOR, Z, ONE}, {Z, MINUS_ONE, Z}},  // right wall
        {7, {ONE, Z, Z}, {Z, MINUS_ONE, Z}},        // near wall
    };
    transform_vertices(camera, scene_tables);
    build_texture_frames(scene_tables);
    for (const auto& c : cases) {
        const PolygonRecord& p = scene_tables.polygons[c.polygon - 1];
        const std::string name = "polygon " + std::to_string(c.polygon);
        expect_same(p.frame.origin, scene_tables.world_vertices[p.corner_index[0] - 1], name + " origin");
        expect_same(p.frame.axis_s, c.axis_s, name + " axis_s");
        expect_same(p.frame.axis_t, c.axis_t, name + " axis_t");
    }
    expect_same(scene_tables.polygons[0].frame.origin, P(-ext(1.7L), ext(1.7L), -5.0), "floor origin");
}

// The ramp's t axis climbs 1.4 over about 3: a unit vector in the y-z plane.
TEST_F(TextureFrames, RampAxisIsUnitAlongTheSlope)
{
    transform_vertices(camera, scene_tables);
    build_texture_frames(scene_tables);
    const TextureFrame& f = scene_tables.polygons[1].frame;
    EXPECT_EQ(f.axis_s.x, N(1));
    EXPECT_EQ(W(f.axis_t.x), 0.0);
    const extended len = square_root(ext(1.4L) * ext(1.4L) + 3.0 * 3.0);
    EXPECT_NEAR(double(W(f.axis_t.y)), double(-ext(1.4L) / len), 1e-11);
    EXPECT_NEAR(double(W(f.axis_t.z)), double(3.0 / len), 1e-11);
}

// With yaw 0.0 the side walls' corners share x, whatever else moves.
TEST_F(TextureFrames, ReplacementFiresWhileYawIsZero)
{
    camera.pitch = N(ext(0.7L));
    camera.cam_x = N(ext(0.2L));
    camera.cam_y = N(-ext(0.4L));
    camera.cam_z = N(ext(1.8L));
    transform_vertices(camera, scene_tables);
    build_texture_frames(scene_tables);
    for (int p : {4, 5}) {
        EXPECT_EQ(scene_tables.polygons[p].frame.axis_s.x, AXIS_FLOOR) << p + 1;
        EXPECT_EQ(W(scene_tables.polygons[p].frame.axis_t.x), 0.0) << p + 1;
    }
}

struct ReplacementCase {
    const char* name;
    Point3 c1, c2, c3;
    bool replaced;
};

// Only an exact 0.0 is replaced, and only in axis_s.
TEST_F(TextureFrames, OnlyAnExactZeroAxisSxIsReplaced)
{
    const ReplacementCase cases[] = {
        {"exact zero", P(0, 0, 0), P(0, 0, 2), P(0, 3, 0), true},
        {"tiny but not zero", P(0, 0, 0), P(scaled(1, -100), 0, 1), P(0, 1, 0), false},
        {"negative tiny", P(1, 0, 0), P(1 - scaled(1, -30), 0, 1), P(1, 1, 0), false},
        {"zero from cancellation", P(-ext(1.7L), 0, 0), P(-ext(1.7L), 2, 0), P(-ext(1.7L), 0, 1), true},
    };
    for (const auto& c : cases) {
        Point3 view[4] = {c.c1, c.c2, c.c3, c.c1};
        PolygonRecord poly[1] = {{{1, 2, 3, 4}, 1, {}}};
        scene_tables.camera_vertices = view;
        scene_tables.polygons = poly;
        scene_tables.polygon_count = 1;
        build_texture_frames(scene_tables);
        const extended dx = W(c.c2.x) - W(c.c1.x);
        const Real48 unreplaced = N(dx / W(point_distance(c.c1, c.c2)));
        EXPECT_EQ(poly[0].frame.axis_s.x, c.replaced ? AXIS_FLOOR : unreplaced) << c.name;
        EXPECT_EQ(W(unreplaced) == 0.0, c.replaced) << c.name;
        // axis_t.x is zero in every case and stays so.
        EXPECT_EQ(W(poly[0].frame.axis_t.x), 0.0) << c.name;
    }
}

// Corner 4 plays no part, and only polygon_count records are rewritten.
TEST_F(TextureFrames, FrameUsesCornersOneToThreeOfCountedPolygons)
{
    Point3 view[5] = {P(1, 2, 3), P(1, 2, 7), P(1, -4, 3), P(50, 60, 70), P(-9, 9, -9)};
    PolygonRecord poly[2] = {{{1, 2, 3, 4}, 1, {}}, {{1, 2, 3, 5}, 1, {}}};
    PolygonRecord untouched = poly[1];
    untouched.frame.origin = sentinel();
    poly[1].frame.origin = sentinel();
    scene_tables.camera_vertices = view;
    scene_tables.polygons = poly;
    scene_tables.polygon_count = 1;
    build_texture_frames(scene_tables);
    expect_same(poly[0].frame.origin, view[0]);
    expect_same(poly[0].frame.axis_s, {AXIS_FLOOR, N(0), N(1)});
    expect_same(poly[0].frame.axis_t, P(0, -1, 0));
    expect_same(poly[1].frame.origin, untouched.frame.origin, "beyond the count");

    scene_tables.polygon_count = 2;
    build_texture_frames(scene_tables);
    expect_same(poly[1].frame.axis_s, poly[0].frame.axis_s, "corner 4 ignored");
    expect_same(poly[1].frame.axis_t, poly[0].frame.axis_t, "corner 4 ignored");
}

TEST_F(TextureFrames, TurningKeepsUnitAxes)
{
    camera.pitch = N(ext(0.3L));
    camera.yaw = N(-ext(0.9L));
    camera.cam_x = N(ext(0.6L));
    transform_vertices(camera, scene_tables);
    build_texture_frames(scene_tables);
    for (int p = 0; p < SCENE_POLYGON_COUNT; ++p) {
        const TextureFrame& f = scene_tables.polygons[p].frame;
        EXPECT_NEAR(double(length_of(f.axis_s)), 1.0, 1e-11) << p + 1;
        EXPECT_NEAR(double(length_of(f.axis_t)), 1.0, 1e-11) << p + 1;
        expect_same(f.origin, scene_tables.camera_vertices[scene_tables.polygons[p].corner_index[0] - 1]);
    }
}

struct GoldenFrames {
    uint64_t pose[5];
    uint64_t frames[SCENE_POLYGON_COUNT][3][3];  // axis_s, axis_t, origin
};
#include "texture_frames_golden.inc"

// Many camera poses, so that the last bits of every rounding get exercised:
// every frame bit for bit as the model stores it (differences, squares and
// their sums in the working format left to right, one narrowing per stored
// value).
TEST_F(TextureFrames, EveryPoseGivesTheModelsFramesBitForBit)
{
    uint32_t seed = 12345;
    auto next = [&seed](extended span) {
        seed = seed * 1664525u + 1013904223u;
        return (extended)(seed >> 8) / (1 << 24) * 2 * span - span;
    };
    for (int pose = 0; pose < 64; ++pose) {
        const GoldenFrames& golden = GOLDEN_FRAMES[pose];
        camera.pitch = N(next(3));
        camera.yaw = N(next(3));
        camera.cam_x = N(next(1.5));
        camera.cam_y = N(next(1.5));
        camera.cam_z = N(next(4));
        ASSERT_TRUE(camera_is(camera, golden.pose)) << "pose " << pose;
        transform_vertices(camera, scene_tables);
        build_texture_frames(scene_tables);
        for (int p = 0; p < SCENE_POLYGON_COUNT; ++p) {
            const std::string name = "pose " + std::to_string(pose) + " polygon " +
                                     std::to_string(p + 1);
            expect_same(scene_tables.polygons[p].frame.axis_s, golden_point(golden.frames[p][0]),
                        name + " axis_s");
            expect_same(scene_tables.polygons[p].frame.axis_t, golden_point(golden.frames[p][1]),
                        name + " axis_t");
            expect_same(scene_tables.polygons[p].frame.origin, golden_point(golden.frames[p][2]),
                        name + " origin");
        }
    }
}

// Corner 2 on corner 1: 0/0, an invalid operation that ends the run.
TEST_F(TextureFrames, CoincidentCornersStopTheRun)
{
    Point3 view[4] = {P(1, 1, 1), P(1, 1, 1), P(1, 2, 1), P(1, 2, 1)};
    PolygonRecord poly[1] = {{{1, 2, 3, 4}, 1, {}}};
    scene_tables.camera_vertices = view;
    scene_tables.polygons = poly;
    scene_tables.polygon_count = 1;
    try {
        build_texture_frames(scene_tables);
        FAIL() << "no stop";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.code, RTE_INVALID_OPERATION);
    }
}

}  // namespace
}  // namespace rv
