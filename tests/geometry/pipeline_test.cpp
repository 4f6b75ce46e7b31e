// pipeline_test.cpp - what one frame hands the raster, polygon by polygon
#include "geometry/pipeline.h"

#include <string>

#include "geometry/camera.h"
#include "geometry/view.h"
#include "geometry_fixture.h"
#include "support/extended_helpers.h"

namespace rv {

using test::ext;
using test::abs_of;
namespace {

// What the rasteriser would have been given, call by call.
struct DrawCall {
    TextureFrame frame;
    uint8_t count;
    // Copies, so the log does not depend on what the caller later does with its buffer.
    Point3 points[MAX_POLYGON_POINTS];
    // Only the address is kept; the tests identify a texture by comparing pointers.
    const uint8_t* texture;
};

struct DrawLog {
    int calls = 0;
    DrawCall call[16];
};

// At file scope because record_draw has no context argument. SetUp clears it before each test, but
// a test that renders repeatedly accumulates calls unless it clears the log itself.
DrawLog draw_log;

void record_draw(const TextureFrame& frame, uint8_t count, const Point3* points,
                 const TextureImage& texture)
{
    // On failure this returns before the write below, so a 17th call is reported without
    // overrunning the log.
    ASSERT_LT(draw_log.calls, 16);
    DrawCall& c = draw_log.call[draw_log.calls++];
    c.frame = frame;
    c.count = count;
    // The count is logged as given but the copy is capped, so an oversized count reaches the
    // checks without overrunning points.
    for (int i = 0; i < count && i < MAX_POLYGON_POINTS; ++i) c.points[i] = points[i];
    c.texture = texture.bytes;
}

class Pipeline : public SceneTest {
protected:
    void SetUp() override
    {
        // The base must run first: it saves the global tables and camera, then sets the working
        // precision and the start state that the tests build on.
        SceneTest::SetUp();
        draw_log = DrawLog{};
    }

    // One rectangle at depth z, corners 1 and 2 along x, 1 and 3 along y.
    void use_square(extended x0, extended y0, extended z, extended size,
                    uint8_t texture_id)
    {
        square_[0] = P(x0, y0, z);
        square_[1] = P(x0 + size, y0, z);
        square_[2] = P(x0, y0 + size, z);
        square_[3] = P(x0 + size, y0 + size, z);
        // Corner numbers are 1-based. Corner 4 lies diagonally opposite corner 1, so the outline
        // runs 1, 2, 4, 3.
        square_polygon_[0] = {{1, 2, 3, 4}, texture_id, {}};
        scene_tables.world_vertices = square_;
        scene_tables.vertex_count = 4;
        scene_tables.polygons = square_polygon_;
        scene_tables.polygon_count = 1;
    }

    // Members rather than locals, because scene_tables keeps pointers to them until TearDown puts
    // the old ones back. Tests may still edit them after use_square.
    Point3 square_[4];
    PolygonRecord square_polygon_[1];
};

TEST_F(Pipeline, WhollyVisiblePolygonArrivesAsCorners1243BitForBit)
{
    use_square(-ext(0.35L), -ext(0.15L), ext(3.3L), ext(0.7L), 1);
    camera.cam_z = N(ext(0.1L));
    render_scene_with(camera, scene_tables, record_draw);
    ASSERT_EQ(draw_log.calls, 1);
    const DrawCall& c = draw_log.call[0];
    ASSERT_EQ(c.count, 4);
    // Zero-based indices of corners 1, 2, 4, 3; taking them as 1, 2, 3, 4 would make the outline
    // cross itself.
    const int order[4] = {0, 1, 3, 2};
    for (int k = 0; k < 4; ++k)
        expect_same(c.points[k], scene_tables.camera_vertices[order[k]], "point " + std::to_string(k));
    expect_same(c.frame.origin, scene_tables.camera_vertices[0]);
    expect_same(c.frame.axis_s, scene_tables.polygons[0].frame.axis_s);
    expect_same(c.frame.axis_t, scene_tables.polygons[0].frame.axis_t);
    EXPECT_EQ(c.texture, texture_for_id(1));
}

TEST_F(Pipeline, SurvivorsLieInTheArrayTheFirstPassFilled)
{
    use_square(-ext(0.35L), -ext(0.15L), ext(3.3L), ext(0.7L), 1);
    // clip_to_view reads camera-space vertices, so calling it directly needs this step first;
    // render_scene_with does it itself.
    transform_vertices(camera, scene_tables);
    ClipWork work{};
    const ClippedOutline clipped = clip_to_view(scene_tables.camera_vertices, scene_tables.polygons[0], work);
    EXPECT_EQ(clipped.passes, VIEW_PLANE_COUNT);
    EXPECT_EQ(clipped.count, 4);
    // The result points into work, which must outlive it. Five passes alternating between two
    // arrays end in the one they began with.
    EXPECT_EQ(clipped.points, work.points[0]);
}

struct PassCase {
    const char* name;
    extended x0, y0, z;
    // The 1-based number of the pass that empties the outline, in the order left, right, top,
    // bottom, near.
    int passes;
};

// Clipping stops at the first pass that leaves nothing.
TEST_F(Pipeline, AbandonedAtThePassThatEmptiesIt)
{
    // A square behind the viewer already falls to the left pass: at z = -3, x + t*z is negative
    // for x up to 0.1. The one at z = 0.5 survives the four side planes and falls only to the near
    // one.
    const PassCase cases[] = {
        {"left of the view", -20, 0, 2, 1},
        {"behind the viewer", -ext(0.1L), -ext(0.1L), -3, 1},
        {"right of the view", 20, 0, 2, 2},
        {"above the view", 0, -20, 2, 3},
        {"below the view", 0, 20, 2, 4},
        {"in the view but too near", -ext(0.05L), -ext(0.05L), 0.5, 5},
    };
    for (const auto& c : cases) {
        use_square(c.x0, c.y0, c.z, ext(0.2L), 1);
        transform_vertices(camera, scene_tables);
        ClipWork work{};
        const ClippedOutline clipped = clip_to_view(scene_tables.camera_vertices, scene_tables.polygons[0], work);
        EXPECT_EQ(clipped.count, 0) << c.name;
        EXPECT_EQ(clipped.passes, c.passes) << c.name;
        render_scene_with(camera, scene_tables, record_draw);
        // The log is not cleared between cases, so the count must stay 0 through the whole loop.
        EXPECT_EQ(draw_log.calls, 0) << c.name;
    }
}

TEST_F(Pipeline, NearPlaneCutGivesPointsAtDepthOne)
{
    // A floor strip from z = 0.5 to z = 3: its two side edges cross z = 1.
    use_square(-0.5, 0.5, 0.5, 1.0, 1);
    // Moves corners 3 and 4 to z = 3 at the same height, turning the upright square into a floor
    // strip. They survive the near plane, and the two crossings replace corners 1 and 2, giving
    // four points.
    square_[2] = P(-0.5, 0.5, 3);
    square_[3] = P(0.5, 0.5, 3);
    render_scene_with(camera, scene_tables, record_draw);
    ASSERT_EQ(draw_log.calls, 1);
    const DrawCall& c = draw_log.call[0];
    ASSERT_EQ(c.count, 4);
    int at_one = 0;
    for (int i = 0; i < c.count; ++i) {
        // A crossing's z is computed with rounding and may land just below 1, hence the tolerance.
        EXPECT_GT(double(W(c.points[i].z)), 1.0 - 1e-11) << i;
        if (abs_of(W(c.points[i].z) - 1) < ext(1e-11L)) ++at_one;
    }
    EXPECT_EQ(at_one, 2);
}

struct TextureCase {
    uint8_t id;
    bool drawn;
};

// Not drawn without a texture, yet still transformed and framed.
TEST_F(Pipeline, TextureChosenByIdAndOtherIdsNeverDrawn)
{
    const TextureCase cases[] = {{0, false}, {1, true}, {2, true}, {3, true},
                                 {4, false}, {7, false}, {255, false}};
    for (const auto& c : cases) {
        use_square(-ext(0.35L), -ext(0.15L), ext(3.3L), ext(0.7L), c.id);
        // A marker that framing must overwrite; the check after the draw test runs for undrawn ids
        // too.
        square_polygon_[0].frame.origin = sentinel();
        draw_log = DrawLog{};
        render_scene_with(camera, scene_tables, record_draw);
        ASSERT_EQ(draw_log.calls, c.drawn ? 1 : 0) << int(c.id);
        if (c.drawn) {
            // Without this, two null pointers would pass the comparison below as equal.
            EXPECT_NE(draw_log.call[0].texture, nullptr);
            EXPECT_EQ(draw_log.call[0].texture, texture_for_id(c.id)) << int(c.id);
        }
        expect_same(square_polygon_[0].frame.origin, scene_tables.camera_vertices[0], "framed");
    }
    EXPECT_EQ(texture_for_id(2), scene_data.lettering_texture);
    EXPECT_EQ(texture_for_id(3), scene_data.dots_texture);
}

// At start, looking along +z from inside the room: everything but the near
// wall behind the viewer is drawn, in table order, with its own frame.
TEST_F(Pipeline, BuiltInRoomAtStart)
{
    ClipWork work{};
    transform_vertices(camera, scene_tables);
    // Index 6 is polygon 7, the last in the table. As it is the one left out, draw call p below
    // belongs to polygon p + 1.
    const ClippedOutline near_wall = clip_to_view(scene_tables.camera_vertices, scene_tables.polygons[6], work);
    EXPECT_EQ(near_wall.count, 0);
    EXPECT_EQ(near_wall.passes, 1);

    render_scene_with(camera, scene_tables, record_draw);
    ASSERT_EQ(draw_log.calls, 6);
    const uint8_t* textures[6] = {scene_data.checker_texture, scene_data.checker_texture,
                                  scene_data.lettering_texture, scene_data.checker_texture,
                                  scene_data.dots_texture, scene_data.dots_texture};
    for (int p = 0; p < 6; ++p) {
        const DrawCall& c = draw_log.call[p];
        EXPECT_EQ(c.texture, textures[p]) << p + 1;
        expect_same(c.frame.origin, scene_tables.polygons[p].frame.origin, "polygon " + std::to_string(p + 1));
        expect_same(c.frame.axis_s, scene_tables.polygons[p].frame.axis_s);
        EXPECT_GE(c.count, 3) << p + 1;
        // Cutting a convex outline with one plane adds at most one point net, so four corners and
        // five planes give at most 4 + 5 = 9.
        EXPECT_LE(c.count, 9) << p + 1;
        for (int i = 0; i < c.count; ++i) EXPECT_GT(double(W(c.points[i].z)), 1.0 - 1e-11);
    }
    // The far wall lies wholly in view: its outline passes unchanged.
    ASSERT_EQ(draw_log.call[2].count, 4);
    // The third outline point is corner 4, and the far wall's corner 4 is vertex 8 in 1-based
    // numbering.
    expect_same(draw_log.call[2].points[2], scene_tables.camera_vertices[8 - 1], "far wall corner 4");
}

// Turned: the frames handed on are those of this frame's camera space.
TEST_F(Pipeline, TransformAndFramesPrecedeTheClipping)
{
    camera.yaw = N(0.5);
    camera.pitch = N(-ext(0.2L));
    camera.cam_x = N(ext(0.4L));
    render_scene_with(camera, scene_tables, record_draw);
    // Without a draw the loop below would pass without checking anything.
    ASSERT_GT(draw_log.calls, 0);
    for (int i = 0; i < draw_log.calls; ++i) {
        const TextureFrame& f = draw_log.call[i].frame;
        bool matched = false;
        // The log does not say which polygon a call came from, and clipping may have dropped some,
        // so the origin is looked up among the first corners of the whole table. Frames built
        // before this frame's transform would not match.
        for (int p = 0; p < SCENE_POLYGON_COUNT; ++p)
            matched = matched ||
                      same(f.origin, scene_tables.camera_vertices[scene_tables.polygons[p].corner_index[0] - 1]);
        EXPECT_TRUE(matched) << i;
        EXPECT_NEAR(double(length_of(f.axis_s)), 1.0, 1e-11);
    }
}

}  // namespace
}  // namespace rv
