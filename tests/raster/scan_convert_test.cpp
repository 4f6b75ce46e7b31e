// Scan conversion on both raster paths: which pixels a polygon colours and
// which depth entries it writes, the edge order, projection, depth test and
// texel lookup.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "raster/pixel_work.h"
#include "raster/scan_convert.h"
#include "raster/span_fast.h"
#include "raster_fixture.h"
#include "support/extended_helpers.h"

namespace rv::test {
namespace {

using Pixel = std::pair<int, int>;  // column, row
using PixelSet = std::set<Pixel>;

Point3 at_pixel(extended x, extended y, extended z = 1)
{
    return Point3{r48(x * z), r48(y * z), r48(z)};
}

std::vector<Point3> corners(std::initializer_list<Pixel> pixels)
{
    std::vector<Point3> v;
    for (auto [x, y] : pixels) v.push_back(at_pixel(x, y));
    return v;
}

// One colour everywhere.
struct PlainTexture {
    uint8_t bytes[3];
    explicit PlainTexture(uint8_t colour) : bytes{1, 1, colour} {}
    TextureImage image() const { return TextureImage{bytes}; }
};

// A w x h texture whose byte tells where it was read: stored row * 10 + the
// column's last digit.
struct MarkedTexture {
    std::vector<uint8_t> bytes;
    MarkedTexture(int w, int h) : bytes(2 + w * h)
    {
        bytes[0] = uint8_t(w);
        bytes[1] = uint8_t(h);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) bytes[2 + r * w + c] = mark(r, c);
    }
    static uint8_t mark(int stored_row, int col) { return uint8_t(stored_row * 10 + col % 10); }
    TextureImage image() const { return TextureImage{bytes.data()}; }
};

// The plane z = 1 facing the viewer; with the unit projection the point seen
// at pixel (x, y) has s = x - origin.x, t = y - origin.y and depth 1.
TextureFrame facing_frame(extended ox = 0, extended oy = 0)
{
    return TextureFrame{Point3{r48(1), r48(0), r48(0)}, Point3{r48(0), r48(1), r48(0)},
                        Point3{r48(ox), r48(oy), r48(1)}};
}

class ScanConvertTest : public RasterTest {
protected:
    void draw(const std::vector<Point3>& points, const TextureImage& texture,
              const TextureFrame& frame = facing_frame())
    {
        draw_textured_polygon(frame, uint8_t(points.size()), points.data(), texture);
    }

    PixelSet coloured_pixels() const
    {
        PixelSet set;
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x)
                if (coloured(x, y)) set.insert({x, y});
        return set;
    }

    PixelSet depth_pixels()
    {
        const std::vector<uint8_t> bytes = block_bytes(0, DEPTH_BYTES);
        PixelSet set;
        for (int n = 0; n < SCREEN_BYTES; ++n)
            if (bytes[n * 6] != 0) set.insert({n % SCREEN_WIDTH, n / SCREEN_WIDTH});
        return set;
    }

    const PlainTexture plain_{7};
};

// Rows given as [first, last] column ranges.
struct RowSpan {
    int row, first, last;
};

PixelSet spans(std::initializer_list<RowSpan> rows)
{
    PixelSet set;
    for (const RowSpan& r : rows)
        for (int x = r.first; x <= r.last; ++x) set.insert({x, r.row});
    return set;
}

PixelSet box(int x0, int y0, int x1, int y1)
{
    PixelSet set;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) set.insert({x, y});
    return set;
}

struct OnScreenCase {
    int16_t x, y;
    bool on;
};
const OnScreenCase ON_SCREEN_CASES[] = {
    {0, 0, true},     {319, 0, true},  {0, 199, true},   {319, 199, true}, {160, 100, true},
    {-1, 0, false},   {0, -1, false},  {320, 0, false},  {0, 200, false},  {320, 200, false},
    {-32768, 5, false}, {5, 32767, false}, {-1, -1, false},
};

TEST(OnScreen, BoundsAreInclusiveAndSigned)
{
    for (const OnScreenCase& c : ON_SCREEN_CASES)
        EXPECT_EQ(on_screen(c.x, c.y), c.on) << c.x << "," << c.y;
}

// The same bounds as the path under test draws them: a polygon of one point
// colours its pixel and writes its entry only on the screen, and off it
// touches neither the picture nor any byte of the block.
TEST_P(ScanConvertTest, OnePointIsDrawnOnlyOnTheScreen)
{
    for (const OnScreenCase& c : ON_SCREEN_CASES) {
        fresh();
        put_block_bytes(DEPTH_BYTES, std::vector<uint8_t>(1920, 0x5A));
        draw(corners({{c.x, c.y}}), plain_.image());
        const PixelSet want = c.on ? PixelSet{{c.x, c.y}} : PixelSet{};
        EXPECT_EQ(coloured_pixels(), want) << c.x << "," << c.y;
        EXPECT_EQ(depth_pixels(), want) << c.x << "," << c.y;
        EXPECT_EQ(block_bytes(DEPTH_BYTES, 1920), std::vector<uint8_t>(1920, 0x5A))
            << c.x << "," << c.y;
    }
}

TEST_P(ScanConvertTest, SquareFillsColumnsUpToTheRightEdgeExclusive)
{
    struct Case {
        std::vector<Point3> points;
        PixelSet colour;
    };
    const Case cases[] = {
        {corners({{10, 10}, {20, 10}, {20, 20}, {10, 20}}),
         spans({{10, 10, 19}, {11, 10, 19}, {12, 10, 19}, {13, 10, 19}, {14, 10, 19},
                {15, 10, 19}, {16, 10, 19}, {17, 10, 19}, {18, 10, 19}, {19, 10, 19},
                {20, 10, 20}})},
        {corners({{10, 10}, {10, 20}, {20, 20}, {20, 10}}),
         spans({{10, 10, 20}, {11, 10, 19}, {12, 10, 19}, {13, 10, 19}, {14, 10, 19},
                {15, 10, 19}, {16, 10, 19}, {17, 10, 19}, {18, 10, 19}, {19, 10, 19},
                {20, 10, 19}})},
    };
    for (const Case& c : cases) {
        fresh();
        draw(c.points, plain_.image());
        EXPECT_EQ(coloured_pixels(), c.colour);
        // The right column is depth-tested and written though never coloured.
        EXPECT_EQ(depth_pixels(), box(10, 10, 20, 20));
        EXPECT_EQ(read_depth(20, 15), r48(1));
        for (const Pixel& p : c.colour) ASSERT_EQ(pixel(p.first, p.second), 7);
    }
}

TEST_P(ScanConvertTest, TriangleRowsFollowTheUnsortedCrossingList)
{
    draw(corners({{20, 12}, {25, 6}, {3, 15}}), plain_.image());
    // Row 9's crossing of the edge (25, 6)-(20, 12) comes from the stored
    // slope, just above 22.5, so the span there ends at column 23, not 22.
    EXPECT_EQ(coloured_pixels(), spans({{6, 25, 25},
                                        {7, 23, 23},
                                        {8, 20, 22},
                                        {9, 18, 22},
                                        {10, 15, 21},
                                        {11, 13, 20},
                                        {12, 20, 20},
                                        {15, 3, 3}}));
    const PixelSet depth = depth_pixels();
    // Row 12's list is 20, 10, 20: only column 20 is visited.
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
        EXPECT_EQ(depth.count({x, 12}), x == 20 ? 1u : 0u) << "column " << x;
        // Rows 13 and 14 start right of where they end.
        EXPECT_EQ(depth.count({x, 13}), 0u);
        EXPECT_EQ(depth.count({x, 14}), 0u);
    }
    // Row 9 reaches column 23 (depth only, it closes the span).
    EXPECT_EQ(depth.count({23, 9}), 1u);
    EXPECT_EQ(depth.count({24, 9}), 0u);
}

TEST_P(ScanConvertTest, EdgesAreOrderedByFirstColumnPlusHalfTheSecond)
{
    struct Case {
        const char* what;
        std::vector<Point3> points;
        int row;
        PixelSet colour, depth;  // on that row
    };
    const Case cases[] = {
        // The edges (0,0)-(18,10) and (10,0)-(0,10) sort one way by x1 + x2/2
        // (9 before 10) and the other by the midpoint (9 after 5). Row 5's list
        // is then 0, 9, 5, 14: the span toggles at 9 and never at 5.
        {"key, not midpoint", corners({{0, 0}, {18, 10}, {10, 0}, {0, 10}}), 5,
         spans({{5, 0, 8}}), spans({{5, 0, 14}})},
        // (0,0)-(18,10) and (9,0)-(0,10) both have key 9 and keep their
        // boundary order: row 4's list is 0, 7, 5, 13.
        {"equal keys stay in order", corners({{0, 0}, {18, 10}, {9, 0}, {0, 10}}), 4,
         spans({{4, 0, 6}}), spans({{4, 0, 13}})},
        // (6,0)-(-1,5) has key 6 + (-1)/2 = 6, halved toward zero, the key of
        // (6,0)-(0,1) before it, and stays after it: row 1's list is 0, 0, 5.
        // Halved toward minus infinity (key 5) it would come first, making
        // the list 0, 5, 0, which visits column 0 alone.
        {"odd negative second column", corners({{-1, 5}, {0, 6}, {0, 1}, {6, 0}}), 1,
         spans({{1, 0, 4}}), spans({{1, 0, 5}})},
    };
    for (const Case& c : cases) {
        fresh();
        draw(c.points, plain_.image());
        PixelSet colour, depth;
        for (const Pixel& p : coloured_pixels())
            if (p.second == c.row) colour.insert(p);
        for (const Pixel& p : depth_pixels())
            if (p.second == c.row) depth.insert(p);
        EXPECT_EQ(colour, c.colour) << c.what;
        EXPECT_EQ(depth, c.depth) << c.what;
    }
}

TEST_P(ScanConvertTest, PointsAndSegments)
{
    struct Case {
        const char* what;
        std::vector<Point3> points;
        PixelSet colour;
    };
    const Case cases[] = {
        {"a single point", corners({{7, 9}}), {{7, 9}}},
        {"two points", corners({{5, 5}, {8, 9}}), {{5, 5}, {6, 6}, {6, 7}, {7, 8}, {8, 9}}},
        {"two points, lower first", corners({{8, 9}, {5, 5}}),
         {{5, 5}, {6, 6}, {6, 7}, {7, 8}, {8, 9}}},
        // Halves go to the even column.
        {"slope 1/2", corners({{0, 0}, {1, 2}}), {{0, 0}, {0, 1}, {1, 2}}},
        {"slope 3/2", corners({{0, 0}, {3, 2}}), {{0, 0}, {2, 1}, {3, 2}}},
    };
    for (const Case& c : cases) {
        fresh();
        draw(c.points, plain_.image());
        EXPECT_EQ(coloured_pixels(), c.colour) << c.what;
    }
}

TEST_P(ScanConvertTest, ProjectionRoundsHalvesToEven)
{
    struct Case {
        Point3 point;
        int16_t cx, cy;
        Pixel expected;
    };
    const Case cases[] = {
        {at_pixel(10.5, 11.5), 0, 0, {10, 12}},
        {at_pixel(10.5, 11.5, 2), 0, 0, {10, 12}},
        {at_pixel(-2.5, -3.5, 4), 100, 50, {98, 46}},
        {at_pixel(ext(0.49L), ext(0.51L), 3), 150, 150, {150, 151}},
    };
    for (const Case& c : cases) {
        fresh();
        view.centre_x = c.cx;
        view.centre_y = c.cy;
        draw({c.point}, plain_.image());
        EXPECT_EQ(coloured_pixels(), (PixelSet{c.expected}));
    }
}

TEST_P(ScanConvertTest, MoreThanAHundredPointsAreRefused)
{
    // A regular 100-gon, and the same with one more corner.
    std::vector<Point3> ring;
    for (int i = 0; i < 101; ++i) {
        const double a = 2 * 3.14159265358979323846 * i / 100;
        ring.push_back(at_pixel(100 + 30 * std::cos(a), 100 + 30 * std::sin(a)));
    }
    write_depth(100, 100, r48(2));
    draw(ring, plain_.image());
    EXPECT_TRUE(coloured_pixels().empty());
    EXPECT_EQ(depth_pixels(), (PixelSet{{100, 100}}));
    EXPECT_EQ(read_depth(100, 100), r48(2));

    ring.pop_back();
    draw(ring, plain_.image());
    EXPECT_TRUE(coloured(100, 100));
    EXPECT_EQ(read_depth(100, 100), r48(1));
}

TEST_P(ScanConvertTest, DepthTest)
{
    struct Case {
        const char* what;
        Real48 stored;
        bool shows;
    };
    const Case cases[] = {
        {"empty entry", Real48{}, true},
        {"empty entry with stray bytes", {{0x00, 1, 2, 3, 4, 5}}, true},
        {"farther", r48(2), true},
        {"exactly as near", r48(1), true},
        {"nearer", r48(0.5), false},
        {"nearer by the last bit", {{0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}}, false},
        {"negative", r48(-1), false},
    };
    const std::vector<Point3> square = corners({{30, 30}, {40, 30}, {40, 40}, {30, 40}});
    for (const Case& c : cases) {
        fresh();
        for (int y = 30; y <= 40; ++y)
            for (int x = 30; x <= 40; ++x) write_depth(x, y, c.stored);
        draw(square, plain_.image());
        EXPECT_EQ(coloured(35, 35), c.shows) << c.what;
        EXPECT_EQ(read_depth(35, 35), c.shows ? r48(1) : c.stored) << c.what;
        // The closing column gets the depth too when the test passes.
        EXPECT_EQ(read_depth(40, 35), c.shows ? r48(1) : c.stored) << c.what;
        EXPECT_FALSE(coloured(40, 35)) << c.what;
    }
}

TEST_P(ScanConvertTest, OfTwoPolygonsAtTheSameDepthTheLaterShows)
{
    const std::vector<Point3> square = corners({{30, 30}, {40, 30}, {40, 40}, {30, 40}});
    const PlainTexture second{9};
    draw(square, plain_.image());
    draw(square, second.image());
    EXPECT_EQ(pixel(35, 35), 9);
    // A farther polygon drawn afterwards leaves the first one's colour.
    const PlainTexture third{11};
    TextureFrame far_frame = facing_frame();
    far_frame.origin.z = r48(3);
    draw(square, third.image(), far_frame);
    EXPECT_EQ(pixel(35, 35), 9);
    EXPECT_EQ(read_depth(35, 35), r48(1));
}

TEST_P(ScanConvertTest, TexelFromPlaneCoordinates)
{
    struct Case {
        int w, h;
        extended s, t;
        int stored_row, col;
    };
    const Case cases[] = {
        {10, 10, 0.25, 0, 9, 2},
        {10, 10, 1.0, 0, 9, 0},
        {10, 10, 1.5, 0, 9, 5},
        {10, 10, 2.375, 0.9375, 0, 3},     // repeats along both axes
        {10, 10, -0.0625, -0.0625, 9, 0},  // just outside still reads row and column 0
        {32, 20, 0, 0.5, 14, 0},
        {32, 20, 0, 0, 19, 0},
        {32, 20, 3.1875, 2.5, 14, 31},
        // At least 0.1 units outside: the index the formula names, brought
        // into the texture when it falls outside.
        {10, 10, -0.125, 0, 8, 9},          // index 89, inside: the byte it names
        {10, 10, -0.125, 0.9375, 9, 9},    // index -1 becomes 99
        {10, 10, 0.375, -0.125, 0, 3},     // index 103 becomes 3
        {32, 20, 0.375, -0.125, 0, 3},     // index 643 becomes 3
    };
    for (const Case& c : cases) {
        fresh();
        const MarkedTexture texture(c.w, c.h);
        draw({at_pixel(5, 5)}, texture.image(), facing_frame(5 - c.s, 5 - c.t));
        EXPECT_EQ(pixel(5, 5), MarkedTexture::mark(c.stored_row, c.col))
            << c.w << "x" << c.h << " s=" << double(c.s) << " t=" << double(c.t);
    }
}

TEST_P(ScanConvertTest, PixelsOffTheScreenTouchNothing)
{
    struct Case {
        const char* what;
        std::vector<Point3> points;
        PixelSet watched;  // on-screen pixels that an off-screen one would alias
    };
    PixelSet left_ends, right_ends;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        left_ends.insert({0, y});
        right_ends.insert({SCREEN_WIDTH - 1, y});
    }
    const Case cases[] = {
        {"right and bottom edges", corners({{300, 190}, {320, 190}, {320, 200}, {300, 200}}),
         left_ends},
        {"left of the screen", corners({{-5, 50}, {10, 50}, {10, 60}, {-5, 60}}), right_ends},
        {"above the screen", corners({{50, -3}, {60, -3}, {60, 2}, {50, 2}}), {}},
    };
    for (const Case& c : cases) {
        fresh();
        put_block_bytes(DEPTH_BYTES, std::vector<uint8_t>(1920, 0x5A));
        draw(c.points, plain_.image());
        for (const Pixel& p : c.watched) {
            EXPECT_FALSE(coloured(p.first, p.second)) << c.what;
            EXPECT_EQ(read_depth(p.first, p.second), Real48{}) << c.what;
        }
        EXPECT_EQ(block_bytes(DEPTH_BYTES, 1920), std::vector<uint8_t>(1920, 0x5A)) << c.what;
        EXPECT_FALSE(coloured_pixels().empty()) << c.what;  // the on-screen part is drawn
    }
}

TEST_P(ScanConvertTest, ProjectionDividesByDepth)
{
    // With the room's projection the corner (1, -1, 2) is seen at
    // 160 + 92.376.../2 and 100 - 57.735.../2.
    view.centre_x = 160;
    view.centre_y = 100;
    view.scale_x = r48(160.0 / square_root(3.0));
    view.scale_y = r48(100.0 / square_root(3.0));
    draw({Point3{r48(1), r48(-1), r48(2)}}, plain_.image(),
         TextureFrame{Point3{r48(1), r48(0), r48(0)}, Point3{r48(0), r48(1), r48(0)},
                      Point3{r48(0), r48(0), r48(2)}});
    EXPECT_EQ(coloured_pixels(), (PixelSet{{206, 71}}));
    EXPECT_EQ(read_depth(206, 71), r48(2));
}

// The pixels whose plane solve has seen a pixel, through the observer.
PixelSet* solved_pixels = nullptr;

void note_solved(const TextureFrame&, int x, int y, Real48, Real48, Real48)
{
    solved_pixels->insert({x, y});
}

// A pixel whose plane point is undefined is skipped whole on either path: no
// solve reaches the depth test, its depth entry and colour stay as they were,
// and the polygon around it is drawn. With the unit projection the column
// denominator is A.z*px - A.x and the row denominator, for A.y = 0, is
// (A.z*k1 + B.z)*py - B.y.
TEST_P(ScanConvertTest, PixelsWithoutAPlanePointAreSkipped)
{
    struct Case {
        const char* what;
        TextureFrame frame;
        std::vector<Point3> points;
        Pixel skipped;
        std::vector<Pixel> drawn;  // its neighbours
    };
    auto frame = [](extended ax, extended az, extended bx, extended by, extended bz, extended ox,
                    extended oy, extended oz) {
        return TextureFrame{Point3{r48(ax), r48(0), r48(az)}, Point3{r48(bx), r48(by), r48(bz)},
                            Point3{r48(ox), r48(oy), r48(oz)}};
    };
    const std::vector<Point3> rows_10_to_12 = corners({{4, 10}, {7, 10}, {7, 12}, {4, 12}});
    const std::vector<Point3> rows_0_to_2 = corners({{4, 0}, {7, 0}, {7, 2}, {4, 2}});
    const std::vector<Pixel> beside = {{4, 11}, {6, 11}};
    const Case cases[] = {
        // den = px - 5: zero on column 5, k1's numerator 1 there.
        {"zero column denominator", frame(5, 1, 1, 1, 0, 0, 0, 1), rows_10_to_12, {5, 11}, beside},
        // The same column with k1's numerator 0 too.
        {"column 0/0", frame(5, 1, 0, 1, 0, 0, 0, 1), rows_10_to_12, {5, 11}, beside},
        // A plane seen edge-on along row 11: the row denominator is py - 11.
        {"zero row denominator", frame(1, 0, 0, 11, 1, 0, 0, 1), rows_10_to_12, {5, 11},
         {{5, 10}, {5, 12}}},
        {"row 0/0", frame(1, 0, 0, 11, 1, 0, 11, 1), rows_10_to_12, {5, 11}, {{5, 10}, {5, 12}}},
        // den = -2^-37 on column 5: k2 near -1.4e41, beyond the format.
        {"column quotient too large", frame(5 + 0x1p-37, 1, 0, 1, 0, ext(1e30L), 0, 1),
         rows_10_to_12, {5, 11}, beside},
        // den = -2^-36 on column 5 gives s = k2 near -1.2e38 on row 0, where
        // m1, m2 and t are 0; the depth 2*s + 1 is beyond the format.
        {"plane depth too large", frame(10 + 0x1p-36, 2, 0, 1, 0, ext(1.75e27L), 0, 1), rows_0_to_2,
         {5, 0}, {{4, 0}, {6, 0}}},
    };
    // The largest 6-byte value: every finite depth passes the test against it.
    const Real48 farthest{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}};
    for (const Case& c : cases) {
        fresh();
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) write_depth(x, y, farthest);
        PixelSet solved;
        solved_pixels = &solved;
        plane_solve_observer = note_solved;
        draw(c.points, plain_.image(), c.frame);
        plane_solve_observer = nullptr;
        const auto [x, y] = c.skipped;
        EXPECT_EQ(solved.count(c.skipped), 0u) << c.what;
        EXPECT_FALSE(coloured(x, y)) << c.what;
        EXPECT_EQ(read_depth(x, y), farthest) << c.what;
        for (const auto& [nx, ny] : c.drawn) {
            EXPECT_EQ(pixel(nx, ny), 7) << c.what << " at " << nx << ", " << ny;
            EXPECT_NE(read_depth(nx, ny), farthest) << c.what << " at " << nx << ", " << ny;
        }
    }
}

ON_BOTH_RASTER_PATHS(ScanConvertTest);

}  // namespace
}  // namespace rv::test
