// The screen-to-plane solve: the routine itself at any position, and the
// same solve as each raster path makes it for a drawn pixel, errors included.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "raster/scan_convert.h"
#include "raster/screen_to_plane.h"
#include "raster_fixture.h"
#include "support/extended_helpers.h"

namespace rv::test {
namespace {

Point3 p3(extended x, extended y, extended z)
{
    return Point3{r48(x), r48(y), r48(z)};
}

TextureFrame frame_of(Point3 axis_s, Point3 axis_t, Point3 origin)
{
    return TextureFrame{axis_s, axis_t, origin};
}

// The viewer's own projection: centre 160, 100 and the scales of a 60-degree
// half-angle, tan(pi/3) = sqrt(3).
void room_projection()
{
    view.centre_x = 160;
    view.centre_y = 100;
    view.scale_x = r48(160.0 / square_root(3.0));
    view.scale_y = r48(100.0 / square_root(3.0));
}

class ScreenToPlaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(set_working_precision());
        room_projection();
    }

    struct Mapped {
        extended s, t;
    };
    static Mapped map(const TextureFrame& f, extended px, extended py)
    {
        Real48 s, t;
        EXPECT_TRUE(screen_to_plane(f, r48(px), r48(py), s, t));
        return Mapped{W(s), W(t)};
    }
};

const TextureFrame FACING = frame_of(p3(1, 0, 0), p3(0, 1, 0), p3(0, 0, 5));

TEST_F(ScreenToPlaneTest, PlaneFacingTheViewer)
{
    Mapped centre = map(FACING, 160, 100);
    EXPECT_EQ(centre.s, 0.0);
    EXPECT_EQ(centre.t, 0.0);

    // Along the centre row only the column term survives, and s is the one
    // quotient 50 / scale_x as stored; likewise t down the centre column.
    Mapped right = map(FACING, 170, 100);
    EXPECT_EQ(right.s, W(N(50.0 / W(view.scale_x))));
    EXPECT_NEAR(double(right.s), 0.54127, 1e-5);
    EXPECT_EQ(right.t, 0.0);

    Mapped down = map(FACING, 160, 110);
    EXPECT_EQ(down.s, 0.0);
    EXPECT_EQ(down.t, W(N(50.0 / W(view.scale_y))));
    EXPECT_NEAR(double(down.t), 0.86603, 1e-5);
}

TEST_F(ScreenToPlaneTest, LeftWallOfTheRoomAtTheStart)
{
    const TextureFrame wall = frame_of(p3(ext(0.0001L), 0, 1), p3(0, -1, 0), p3(-ext(1.7L), ext(1.7L), -5));
    Mapped m = map(wall, 60, 120);
    EXPECT_NEAR(double(m.s), 6.5698, 1e-4);
    EXPECT_NEAR(double(m.t), 1.1562, 1e-4);
    // The plane point found projects back onto the position asked for.
    const extended qx = -ext(1.7L) + m.s * ext(0.0001L);
    const extended qy = ext(1.7L) - m.t;
    const extended qz = -5.0 + m.s;
    EXPECT_NEAR(double(qx), -1.6993, 1e-4);
    EXPECT_NEAR(double(qy), 0.5438, 1e-4);
    EXPECT_NEAR(double(qz), 1.5698, 1e-4);
    EXPECT_NEAR(double(160 + W(view.scale_x) * qx / qz), 60.0, 1e-6);
    EXPECT_NEAR(double(100 + W(view.scale_y) * qy / qz), 120.0, 1e-6);
}

TEST_F(ScreenToPlaneTest, ProjectingAPlanePointAndMappingItBackGivesItsCoordinates)
{
    struct Case {
        TextureFrame frame;
        extended s, t;
    };
    const extended h = square_root(0.5);
    const Case cases[] = {
        {FACING, ext(0.3L), -ext(0.2L)},
        {FACING, -1.25, 0.75},
        {frame_of(p3(h, 0, h), p3(0, 1, 0), p3(-1, 0.5, 3)), 1.5, 0.25},
        {frame_of(p3(1, 0, 0), p3(0, 0, 1), p3(-ext(1.7L), ext(1.7L), 2)), ext(0.8L), ext(1.9L)},  // a floor
        {frame_of(p3(ext(0.0001L), 0, 1), p3(0, -1, 0), p3(-ext(1.7L), ext(1.7L), -5)), 7.0, 2.5},
        {frame_of(p3(ext(0.6L), ext(0.8L), 0), p3(0, ext(0.6L), ext(0.8L)), p3(ext(0.2L), -ext(0.4L), 4)), -0.5, ext(1.1L)},
    };
    for (const Case& c : cases) {
        const TextureFrame& f = c.frame;
        auto at = [&](const Real48& a, const Real48& b, const Real48& o) {
            return W(o) + c.s * W(a) + c.t * W(b);
        };
        const extended qx = at(f.axis_s.x, f.axis_t.x, f.origin.x);
        const extended qy = at(f.axis_s.y, f.axis_t.y, f.origin.y);
        const extended qz = at(f.axis_s.z, f.axis_t.z, f.origin.z);
        ASSERT_GT(qz, 0);
        Mapped m = map(f, 160 + W(view.scale_x) * qx / qz, 100 + W(view.scale_y) * qy / qz);
        EXPECT_NEAR(double(m.s), double(c.s), 1e-7) << "s=" << double(c.s);
        EXPECT_NEAR(double(m.t), double(c.t), 1e-7) << "t=" << double(c.t);
    }
}

struct NoPointCase {
    const char* what;
    TextureFrame frame;
    int px, py;
};
const NoPointCase NO_POINT_CASES[] = {
    // axis_s along the camera's vertical: the column never moves along it.
    {"column 0/0", frame_of(p3(0, 1, 0), p3(0, 1, 0), p3(0, 0, 5)), 170, 100},
    {"column x/0", frame_of(p3(0, 1, 0), p3(1, 0, 0), p3(0, 0, 5)), 170, 100},
    // A floor seen edge-on along the horizon row.
    {"row x/0", frame_of(p3(1, 0, 0), p3(0, 0, 1), p3(0, 2, 1)), 170, 100},
    {"row 0/0", frame_of(p3(1, 0, 0), p3(0, 0, 1), p3(0, 0, 1)), 170, 100},
    {"quotient too large", frame_of(p3(ext(1e-30L), 0, 0), p3(0, 1, 0), p3(1e10, 0, 5)), 160, 100},
};

TEST_F(ScreenToPlaneTest, ZeroDenominatorsAndOverflowHaveNoPlanePoint)
{
    for (const NoPointCase& c : NO_POINT_CASES) {
        Real48 s, t;
        EXPECT_FALSE(screen_to_plane(c.frame, r48(c.px), r48(c.py), s, t)) << c.what;
    }
    // One row off the horizon the floor has its point again.
    Real48 s, t;
    EXPECT_TRUE(screen_to_plane(frame_of(p3(1, 0, 0), p3(0, 0, 1), p3(0, 2, 1)), r48(170),
                                r48(101), s, t));
}

// ---- the solve as the raster paths make it for a drawn pixel ----------------

struct Solved {
    int x = -1, y = -1;
    Real48 s, t, depth;
    int count = 0;
};
Solved last_solve;

void note_solve(const TextureFrame&, int x, int y, Real48 s, Real48 t, Real48 depth)
{
    last_solve = Solved{x, y, s, t, depth, last_solve.count + 1};
}

class DrawnSolveTest : public RasterTest {
protected:
    void SetUp() override
    {
        RasterTest::SetUp();
        room_projection();
        plane_solve_observer = note_solve;
        last_solve = Solved{};
    }
    void TearDown() override
    {
        plane_solve_observer = nullptr;
        RasterTest::TearDown();
    }

    // A polygon of one point, seen at pixel (x, y), drawn with the frame on
    // the path under test.
    void draw_point(const TextureFrame& frame, int x, int y)
    {
        const Point3 point{r48((x - 160) / W(view.scale_x)), r48((y - 100) / W(view.scale_y)), r48(1)};
        static const uint8_t texel[3] = {1, 1, 7};
        draw_textured_polygon(frame, 1, &point, TextureImage{texel});
    }
};

// Pixels of the frames above, each solved once by the routine and once drawn:
// the path's s, t and depth are the routine's, bit for bit.
TEST_P(DrawnSolveTest, APixelsSolveIsTheRoutines)
{
    struct Case {
        TextureFrame frame;
        int x, y;
    };
    const extended h = square_root(0.5);
    const Case cases[] = {
        {FACING, 160, 100},
        {FACING, 170, 100},
        {FACING, 160, 110},
        {FACING, 13, 187},
        {frame_of(p3(ext(0.0001L), 0, 1), p3(0, -1, 0), p3(-ext(1.7L), ext(1.7L), -5)), 60, 120},
        {frame_of(p3(h, 0, h), p3(0, 1, 0), p3(-1, 0.5, 3)), 200, 90},
        {frame_of(p3(1, 0, 0), p3(0, 0, 1), p3(-ext(1.7L), ext(1.7L), 2)), 100, 170},  // a floor
        {frame_of(p3(ext(0.6L), ext(0.8L), 0), p3(0, ext(0.6L), ext(0.8L)), p3(ext(0.2L), -ext(0.4L), 4)), 319, 0},
    };
    for (const Case& c : cases) {
        fresh();
        room_projection();
        last_solve = Solved{};
        draw_point(c.frame, c.x, c.y);
        ASSERT_EQ(last_solve.count, 1) << c.x << "," << c.y;
        EXPECT_EQ(last_solve.x, c.x);
        EXPECT_EQ(last_solve.y, c.y);
        Real48 s, t;
        ASSERT_TRUE(screen_to_plane(c.frame, r48(c.x), r48(c.y), s, t));
        EXPECT_EQ(last_solve.s, s) << c.x << "," << c.y;
        EXPECT_EQ(last_solve.t, t) << c.x << "," << c.y;
        const Real48 depth = N(W(c.frame.axis_s.z) * W(s) + W(c.frame.axis_t.z) * W(t) +
                               W(c.frame.origin.z));
        EXPECT_EQ(last_solve.depth, depth) << c.x << "," << c.y;
        EXPECT_EQ(read_depth(c.x, c.y), depth) << c.x << "," << c.y;
    }
}

// The same pixels drawn: no solve reaches the depth test, and the pixel's
// colour and entry stay as they were.
TEST_P(DrawnSolveTest, APixelWithoutAPlanePointIsLeftAlone)
{
    for (const NoPointCase& c : NO_POINT_CASES) {
        fresh();
        room_projection();
        last_solve = Solved{};
        draw_point(c.frame, c.px, c.py);
        EXPECT_EQ(last_solve.count, 0) << c.what;
        EXPECT_FALSE(coloured(c.px, c.py)) << c.what;
        EXPECT_EQ(read_depth(c.px, c.py), Real48{}) << c.what;
    }
}

ON_BOTH_RASTER_PATHS(DrawnSolveTest);

}  // namespace
}  // namespace rv::test
