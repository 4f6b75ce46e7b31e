// scene_data_test.cpp - the built-in scene: records, coordinates, polygons and
// textures
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <set>
#include <utility>

#include "scene/scene_data.h"
#include "support/extended_helpers.h"

namespace rv {

using test::ext;
using test::scaled;
using test::abs_of;
using test::sign_of;
using test::exponent_of;
namespace {

// Checks the global `scene_data` against independently written expectations: byte layout, vertex
// coordinates, polygon records, texture cells and lookup by id. The tests share that one mutable
// object, so the fixture resets it both before and after each test, and a test that scribbles on
// it cannot affect the next. Coordinates are widened with `W` and compared in the working format.
// Record bytes are compared with `memcmp`, and texture cells are read through `texel`.
class SceneDataTest : public ::testing::Test {
protected:
    void SetUp() override { reset_scene_data(); }
    void TearDown() override { reset_scene_data(); }
};

// A texture starts with its width and height bytes, and its cells follow row by row. In the
// 32-wide lettering, row 1, column 3 is byte 2 + 1 * 32 + 3 = 37. Nothing is range-checked, so
// callers must keep row and col inside the header's size.
uint8_t texel(const uint8_t* texture, int row, int col)
{
    return texture[2 + row * texture[0] + col];
}

TEST_F(SceneDataTest, RecordSizesAndDeclarationOrder)
{
    EXPECT_EQ(sizeof(Point3), 18u);
    // Four 2-byte corners and the texture id take 9 bytes, which leaves 54 for the frame.
    EXPECT_EQ(sizeof(PolygonRecord), 63u);
    EXPECT_EQ(offsetof(PolygonRecord, texture_id), 8u);
    EXPECT_EQ(offsetof(PolygonRecord, frame), 9u);
    // 2 header bytes plus 10 * 10 cells; the lettering likewise is 2 + 32 * 20.
    EXPECT_EQ(sizeof(scene_data.checker_texture), 102u);
    EXPECT_EQ(sizeof(scene_data.lettering_texture), 642u);
    // No gaps: each table starts where the one before it ends.
    EXPECT_EQ(offsetof(SceneData, checker_texture), 0u);
    EXPECT_EQ(offsetof(SceneData, dots_texture), 102u);
    EXPECT_EQ(offsetof(SceneData, lettering_texture), 204u);
    EXPECT_EQ(offsetof(SceneData, vertex_table), 846u);
    EXPECT_EQ(offsetof(SceneData, polygon_table), 1062u);
    // The vertices take 12 * 18 = 216 bytes, so the polygons start at 846 + 216 = 1062, and 7 * 63
    // more bytes end the data at 1503.
    EXPECT_EQ(sizeof(SceneData), 1503u);
}

TEST_F(SceneDataTest, CoordinatesAreTheNearestSixByteValues)
{
    const extended want[SCENE_VERTEX_COUNT][3] = {
        {-ext(1.7L), ext(1.7L), -5}, {ext(1.7L), ext(1.7L), -5}, {-ext(1.7L), ext(1.7L), 2}, {ext(1.7L), ext(1.7L), 2},
        {-ext(1.7L), ext(0.3L), 5},  {ext(1.7L), ext(0.3L), 5},  {-ext(1.7L), -ext(1.7L), 5}, {ext(1.7L), -ext(1.7L), 5},
        {-ext(1.7L), -ext(1.7L), -5}, {ext(1.7L), -ext(1.7L), -5}, {-ext(1.7L), ext(1.7L), 5}, {ext(1.7L), ext(1.7L), 5},
    };
    for (int v = 0; v < SCENE_VERTEX_COUNT; ++v) {
        // Steps from x to y and z as if they were an array, which relies on the three being
        // adjacent 6-byte values, as the 18-byte `Point3` requires.
        const Real48* xyz = &scene_data.vertex_table[v].x;
        for (int a = 0; a < 3; ++a) {
            extended got = W(xyz[a]);
            extended d = want[v][a];
            // Within half a unit of the 40-bit significand of the decimal.
            extended half_unit = scaled(1.0, exponent_of(d) - 40);
            // For 1.7 the exponent is 0, so the bound is 2^-40, about 9.1e-13; for 0.3 it is -2
            // and the bound is 2^-42, about 2.3e-13. The integers pass with a difference of zero.
            EXPECT_LE(abs_of(got - d), half_unit) << "vertex " << v + 1 << " axis " << a;
            EXPECT_EQ(sign_of(got), sign_of(d));
        }
    }
    // The rounding shows in the thirteenth digit.
    EXPECT_NEAR(double(W(scene_data.vertex_table[1].x)), 1.7000000000007, 5e-14);
    // The tolerance is smaller than the rounding error itself, so a coordinate kept at higher
    // precision, as plain 0.3, would fail here.
    EXPECT_NEAR(double(W(scene_data.vertex_table[4].y)), 0.3000000000002, 5e-14);
    EXPECT_GT(W(scene_data.vertex_table[1].x), ext(1.7L));
    EXPECT_GT(W(scene_data.vertex_table[4].y), ext(0.3L));
    // Integers are exact.
    EXPECT_EQ(W(scene_data.vertex_table[0].z), -5.0);
    EXPECT_EQ(W(scene_data.vertex_table[2].z), 2.0);
    EXPECT_EQ(W(scene_data.vertex_table[4].z), 5.0);
}

TEST_F(SceneDataTest, PolygonTable)
{
    struct Want {
        int16_t corners[4];
        uint8_t texture_id;
    } want[SCENE_POLYGON_COUNT] = {
        {{1, 2, 3, 4}, 1}, {{3, 4, 5, 6}, 1}, {{5, 6, 7, 8}, 2},  {{7, 8, 9, 10}, 1},
        {{1, 11, 9, 7}, 3}, {{2, 12, 10, 8}, 3}, {{1, 2, 9, 10}, 1},
    };
    for (int p = 0; p < SCENE_POLYGON_COUNT; ++p) {
        // The unary plus in the corner check makes an int copy, because the assertion macro takes
        // its arguments by reference and a packed 16-bit field may be misaligned. The texture id
        // is a single byte and can be passed directly.
        const PolygonRecord& r = scene_data.polygon_table[p];
        // The record is packed: its corners are compared as copies.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(+r.corner_index[k], want[p].corners[k]) << "polygon " << p + 1;
        EXPECT_EQ(r.texture_id, want[p].texture_id) << "polygon " << p + 1;
        // The run-time fields start as zero bytes.
        TextureFrame zero{};
        // Comparing bytes is stricter than comparing values: a field that merely reads as zero
        // would not pass.
        EXPECT_EQ(std::memcmp(&r.frame, &zero, sizeof zero), 0) << "polygon " << p + 1;
    }
}

// Corner 4 lies opposite corner 1: the corners form a rectangle with the
// edges 1-2 and 1-3, so an outline taken as 1, 2, 4, 3 goes round it.
TEST_F(SceneDataTest, EveryPolygonIsARectangleWithCornerFourOppositeCornerOne)
{
    // k counts from 0, but the stored corner indices count from 1, hence the subtraction.
    auto corner = [](const PolygonRecord& r, int k) {
        const Point3& p = scene_data.vertex_table[r.corner_index[k] - 1];
        return std::array<extended, 3>{W(p.x), W(p.y), W(p.z)};
    };
    for (int p = 0; p < SCENE_POLYGON_COUNT; ++p) {
        const PolygonRecord& r = scene_data.polygon_table[p];
        auto c1 = corner(r, 0), c2 = corner(r, 1), c3 = corner(r, 2), c4 = corner(r, 3);
        extended dot = 0;
        for (int a = 0; a < 3; ++a) {
            // Exact equality is fair here, since equal decimals were rounded to the same stored
            // value and these sums of 40-bit significands fit the 64-bit one. On polygon 1 the x
            // axis gives 1.7 + (-1.7) - (-1.7) = 1.7.
            EXPECT_EQ(c4[a], c2[a] + c3[a] - c1[a]) << "polygon " << p + 1 << " axis " << a;
            dot += (c2[a] - c1[a]) * (c3[a] - c1[a]);
        }
        // The equality above proves only a parallelogram; perpendicular edges at corner 1 make it
        // a rectangle. For polygon 1 the edges are (3.4, 0, 0) and (0, 0, 7), whose product is 0.
        EXPECT_NEAR(double(dot), 0.0, 1e-9) << "polygon " << p + 1;
    }
    // corner_index 1 is the first stored vertex.
    EXPECT_EQ(std::memcmp(&scene_data.vertex_table[0],
                          &scene_data.vertex_table[scene_data.polygon_table[0].corner_index[0] - 1],
                          sizeof(Point3)),
              0);
}

TEST_F(SceneDataTest, CheckerQuarters)
{
    const uint8_t* t = scene_data.checker_texture;
    ASSERT_EQ(t[0], 10);
    ASSERT_EQ(t[1], 10);
    for (int row = 0; row < 10; ++row)
        for (int col = 0; col < 10; ++col) {
            // Colour 1 fills the top-left and bottom-right quarters, colour 2 the other two: cell
            // 2,7 is 2 and cell 7,7 is 1.
            uint8_t want = (row < 5 && col < 5) || (row >= 5 && col >= 5) ? 1 : 2;
            EXPECT_EQ(texel(t, row, col), want) << row << "," << col;
        }
}

TEST_F(SceneDataTest, DotsAtTheirPlaces)
{
    const uint8_t* t = scene_data.dots_texture;
    ASSERT_EQ(t[0], 10);
    ASSERT_EQ(t[1], 10);
    // Pairs are row, then column. Every cell is checked against the set, so a stray dot fails as
    // surely as a missing one.
    const std::set<std::pair<int, int>> dots = {{0, 4}, {1, 1}, {1, 7}, {2, 3}, {3, 5},
                                                {4, 6}, {5, 2}, {5, 5}, {5, 8}, {7, 5},
                                                {8, 2}, {9, 4}, {9, 7}};
    for (int row = 0; row < 10; ++row)
        for (int col = 0; col < 10; ++col)
            EXPECT_EQ(texel(t, row, col), dots.count({row, col}) ? 6 : 1) << row << "," << col;
}

TEST_F(SceneDataTest, LetteringStaysInItsLinesAndSpans)
{
    const uint8_t* t = scene_data.lettering_texture;
    ASSERT_EQ(t[0], 32);
    ASSERT_EQ(t[1], 20);
    int lit = 0, background = 0;
    for (int row = 0; row < 20; ++row)
        for (int col = 0; col < 32; ++col) {
            uint8_t c = texel(t, row, col);
            ASSERT_TRUE(c == 3 || c == 6) << row << "," << col;
            (c == 3 ? lit : background)++;
        }
    // The two counts add up to 32 * 20 = 640 cells, and together they catch a cell flipped inside
    // a line, which the span checks below could miss.
    EXPECT_EQ(lit, 129);
    EXPECT_EQ(background, 511);

    // These rows separate the three 5-row lines, which occupy rows 1-5, 7-11 and 13-17.
    for (int row : {0, 6, 12, 18, 19})
        for (int col = 0; col < 32; ++col) EXPECT_EQ(texel(t, row, col), 6) << row << "," << col;
    for (int row = 0; row < 20; ++row)
        for (int col : {0, 1, 2, 30, 31}) EXPECT_EQ(texel(t, row, col), 6) << row << "," << col;

    struct Line {
        int first_row, first_col, last_col;
    } lines[] = {{1, 3, 29}, {7, 8, 23}, {13, 4, 28}};
    for (const Line& line : lines) {
        // Both start outside the columns, so the first lit cell replaces them; a line with none
        // would keep 32 and -1 and fail.
        int lo = 32, hi = -1;
        for (int row = line.first_row; row < line.first_row + 5; ++row) {
            int in_row = 0;
            for (int col = 0; col < 32; ++col)
                if (texel(t, row, col) == 3) {
                    lo = std::min(lo, col);
                    hi = std::max(hi, col);
                    ++in_row;
                }
            EXPECT_GT(in_row, 0) << "row " << row << " of a 5-row line is empty";
        }
        EXPECT_EQ(lo, line.first_col) << "line at row " << line.first_row;
        EXPECT_EQ(hi, line.last_col) << "line at row " << line.first_row;
    }
}

TEST_F(SceneDataTest, TextureIdSelectsByTableNotByStorageOrder)
{
    // Storage order is checker, dots, lettering, yet id 2 selects the lettering and id 3 the dots.
    // Indexing the textures by position would swap them.
    EXPECT_EQ(texture_for_id(1), scene_data.checker_texture);
    EXPECT_EQ(texture_for_id(2), scene_data.lettering_texture);
    EXPECT_EQ(texture_for_id(3), scene_data.dots_texture);
    // Ids outside 1 to 3 give a null pointer, so a caller must check before reading the header.
    for (int id : {0, 4, 7, 255}) EXPECT_EQ(texture_for_id(uint8_t(id)), nullptr) << id;
}

TEST_F(SceneDataTest, ResetPutsTheRunTimeFieldsBackToZero)
{
    SceneData before;
    std::memcpy(&before, &scene_data, sizeof before);
    // A nonzero fill makes each frame differ from the snapshot, so a reset that left any of them
    // alone would show. The whole structure is compared afterwards, which also catches a reset
    // that disturbs the constant tables.
    for (PolygonRecord& r : scene_data.polygon_table)
        std::memset(&r.frame, 0x5A, sizeof r.frame);
    reset_scene_data();
    EXPECT_EQ(std::memcmp(&before, &scene_data, sizeof before), 0);
}

}  // namespace
}  // namespace rv
