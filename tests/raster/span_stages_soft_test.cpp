// The software format's row stages made for a polygon's zeros against the
// same stages with every operation made: for each pattern of zero
// components of the texture frame, random frames and rows over the whole
// screen width give the same t, s, depth and unusual marks, rows whose
// divisor is zero on every column included. The columns solved on the
// chains against the same operations as extended values.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include "raster/span_fast.h"
#include "raster/span_stages.h"
#include "scene/program_state.h"
#include "scene/scene_data.h"
#include "support/room_setup.h"

#if ROOMVIEW_SOFT_WORKING_FORMAT

namespace rv {
namespace {

// The frame components each pattern bit makes zero: A.z, B.z, O.z, A.y, B.y
// (SY*A.y and SY*B.y are zero exactly when A.y and B.y are), B.x (with B.z,
// every column's k1).
Real48* zeroed_component(TextureFrame& f, int bit)
{
    switch (bit) {
    case 0: return &f.axis_s.z;
    case 1: return &f.axis_t.z;
    case 2: return &f.origin.z;
    case 3: return &f.axis_s.y;
    case 4: return &f.axis_t.y;
    default: return &f.axis_t.x;
    }
}

constexpr int ZERO_BITS = 6;

class SoftStagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        picture_.assign(SCREEN_BYTES, 0);
        ASSERT_TRUE(test::start_room(picture_.data(), camera_space_));
    }
    void TearDown() override { test::stop_room(); }

    // Components of many bits or of few (axes along a grid), either sign.
    Real48 component(bool short_fraction, double range)
    {
        std::uniform_real_distribution<double> u(-range, range);
        if (!short_fraction) return N(u(rng_));
        return N(extended(int32_t(std::lround(u(rng_) * 8))) / 8.0);
    }

    TextureFrame frame(unsigned pattern)
    {
        const bool short_fraction = rng_() % 2 == 0;
        TextureFrame f;
        Real48* r = &f.axis_s.x;
        for (int i = 0; i < 9; ++i) r[i] = component(short_fraction, i < 6 ? 1.5 : 6.0);
        for (int bit = 0; bit < ZERO_BITS; ++bit)
            if (pattern >> bit & 1) *zeroed_component(f, bit) = Real48{};
        return f;
    }

    // Rows y of the polygon begun on frame, every column of the screen, on
    // both stage functions: the same values and marks.
    void expect_same_rows(const TextureFrame& frame, std::initializer_list<int> rows,
                          const std::string& what)
    {
        const TextureImage texture{};
        fast_begin_polygon(*special_, frame, texture);
        fast_solve_columns(*special_, 0, SCREEN_WIDTH - 1);
        std::memcpy(static_cast<void*>(general_.get()), special_.get(), sizeof(FastPolygon));
        for (int y : rows) {
            solve_stages(*special_, 0, SCREEN_WIDTH - 1, extended(y));
            solve_stages_without_zeros(*general_, 0, SCREEN_WIDTH - 1, extended(y));
            for (int x = 0; x < SCREEN_WIDTH; ++x) {
                const std::string at = what + " at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
                ASSERT_EQ(special_->unusual[x], general_->unusual[x]) << at;
                unusual_ += general_->unusual[x];
                ++pixels_;
                ASSERT_EQ(special_->t[x], general_->t[x]) << at << ": t";
                ASSERT_EQ(special_->s[x], general_->s[x]) << at << ": s";
                ASSERT_EQ(special_->depth[x], general_->depth[x]) << at << ": depth";
            }
        }
    }

    std::mt19937 rng_{2401u};
    std::unique_ptr<FastPolygon> special_ = std::make_unique<FastPolygon>();
    std::unique_ptr<FastPolygon> general_ = std::make_unique<FastPolygon>();
    uint64_t unusual_ = 0, pixels_ = 0, compared_ = 0;

private:
    std::vector<uint8_t> picture_;
    Point3 camera_space_[SCENE_VERTEX_COUNT];
};

TEST_F(SoftStagesTest, EveryZeroPatternGivesTheGeneralChainsValues)
{
    const int centre = int(view.centre_y);
    for (unsigned pattern = 0; pattern < 1u << ZERO_BITS; ++pattern) {
        for (int i = 0; i < 40; ++i) {
            const TextureFrame f = frame(pattern);
            std::uniform_int_distribution<int> row(0, SCREEN_HEIGHT - 1);
            // Row 0 makes py and its products zero; the centre row cy*z.
            expect_same_rows(f, {0, centre, row(rng_), row(rng_), SCREEN_HEIGHT - 1},
                             "pattern " + std::to_string(pattern) + ", frame " + std::to_string(i));
            if (HasFatalFailure()) return;
        }
    }
    // The ordinary pixels were the rule, the unusual ones exercised.
    EXPECT_GT(unusual_, 0u);
    EXPECT_LT(unusual_, pixels_ / 4);
}

// A centre row of 0 makes the products with cy zero on every row, as row 0
// makes the products with py: neither is taken for what the zero pattern
// leaves non-zero.
TEST_F(SoftStagesTest, ACentreRowOfZeroGivesTheGeneralChainsValues)
{
    const int16_t centre = view.centre_y;
    view.centre_y = 0;
    for (unsigned pattern = 0; pattern < 1u << ZERO_BITS; ++pattern) {
        for (int i = 0; i < 8; ++i) {
            std::uniform_int_distribution<int> row(1, SCREEN_HEIGHT - 1);
            expect_same_rows(frame(pattern), {0, row(rng_), SCREEN_HEIGHT - 1},
                             "pattern " + std::to_string(pattern) + ", frame " + std::to_string(i));
            if (HasFatalFailure()) break;
        }
        if (HasFatalFailure()) break;
    }
    view.centre_y = centre;
}

// With A.z and A.y zero, t's divisor is (B.z*py - cy*B.z) - SY*B.y on every
// column, and its numerator SY*O.y - (O.z*py - cy*O.z): on the centre row,
// or on every row where B.z is zero too, the divisor is -SY*B.y. A zero B.y
// leaves each pixel of such a row without a plane point; a B.y near the
// bottom of the 6-byte range makes t too large for it (and with B.z zero
// the depth, O.z, ordinary). Either way each pixel of the row is unusual.
TEST_F(SoftStagesTest, RowsWhoseDivisorIsZeroOrTinyOnEveryColumn)
{
    const int centre = int(view.centre_y);
    for (int i = 0; i < 24; ++i) {
        const bool tiny = i % 3 != 0, bz_zero = i % 3 == 2;
        TextureFrame f = frame(0b01001 | (tiny ? 0 : 0b10000) | (bz_zero ? 0b00010 : 0));
        while (!bz_zero && f.axis_t.z == Real48{}) f.axis_t.z = component(false, 1.5);
        if (tiny) {
            f.axis_t.y = N(i % 2 == 0 ? 0x1p-127 : -0x1p-127);
            f.origin.y = N(5.0);
        }
        // The centre row last: its marks are looked at below.
        expect_same_rows(f, {centre - 1, centre + 1, centre}, "frame " + std::to_string(i));
        if (HasFatalFailure()) return;
        for (int x = 0; x < SCREEN_WIDTH; ++x) ASSERT_EQ(special_->unusual[x], 1u) << i << ", " << x;
    }
}

// Columns whose pixels are left to the extended values among the columns
// on the chains: a column refused for the chains but holding values they
// accept gives the same bits and marks either way, wherever it lies in the
// row's range. The stages' arrays start as garbage, so that a pixel no walk
// reaches, or one reached twice with the wrong values, shows.
TEST_F(SoftStagesTest, RefusedColumnsAmongTheChainsOnesGiveTheSameValues)
{
    struct Layout {
        const char* name;
        bool (*refused)(int x, int xa, int xb);
    };
    const Layout layouts[] = {
        {"none", [](int, int, int) { return false; }},
        {"first", [](int x, int xa, int) { return x == xa; }},
        {"last", [](int x, int, int xb) { return x == xb; }},
        {"first two and last two", [](int x, int xa, int xb) { return x <= xa + 1 || x >= xb - 1; }},
        {"one in the middle", [](int x, int xa, int xb) { return x == (xa + xb) / 2; }},
        {"every third", [](int x, int, int) { return x % 3 == 0; }},
        {"all but one", [](int x, int xa, int) { return x != xa + 5; }},
        {"all", [](int, int, int) { return true; }},
    };
    // Patterns of every walk: m1 and m2 by pixel or by row, t and the depth by
    // row, k1 zero on every column.
    const unsigned patterns[] = {0, 2, 8, 10, 24, 1, 3, 9, 27, 34, 42, 43, 58};
    const std::pair<int, int> ranges[] = {{0, SCREEN_WIDTH - 1}, {37, 291}, {150, 157}, {200, 200}};
    const TextureImage texture{};
    for (unsigned pattern : patterns) {
        for (int i = 0; i < 6; ++i) {
            const TextureFrame f = frame(pattern);
            fast_begin_polygon(*general_, f, texture);
            fast_solve_columns(*general_, 0, SCREEN_WIDTH - 1);
            for (const Layout& layout : layouts) {
                for (auto [xa, xb] : ranges) {
                    std::memcpy(static_cast<void*>(special_.get()), general_.get(), sizeof(FastPolygon));
                    for (uint64_t* a : {special_->m1, special_->m2, special_->t, special_->s,
                                        special_->depth, special_->unusual})
                        std::memset(a, 0x5a, sizeof special_->t);
                    for (int x = xa; x <= xb; ++x)
                        if (layout.refused(x, xa, xb)) special_->column_parts[x] = false;
                    const int y = int(rng_() % SCREEN_HEIGHT);
                    solve_stages(*special_, xa, xb, extended(y));
                    solve_stages(*general_, xa, xb, extended(y));
                    for (int x = xa; x <= xb; ++x) {
                        const std::string at = "pattern " + std::to_string(pattern) + ", " + layout.name +
                                               ", columns " + std::to_string(xa) + ".." + std::to_string(xb) +
                                               " at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
                        ASSERT_EQ(special_->unusual[x], general_->unusual[x]) << at;
                        // An unusual pixel's values are the reference's to make.
                        if (general_->unusual[x] != 0) continue;
                        ASSERT_EQ(special_->t[x], general_->t[x]) << at << ": t";
                        ASSERT_EQ(special_->s[x], general_->s[x]) << at << ": s";
                        ASSERT_EQ(special_->depth[x], general_->depth[x]) << at << ": depth";
                        ++compared_;
                    }
                    // Nothing outside the range is touched.
                    if (xa > 0) {
                        ASSERT_EQ(special_->unusual[xa - 1], 0x5a5a5a5a5a5a5a5au);
                    }
                    if (xb < SCREEN_WIDTH - 1) {
                        ASSERT_EQ(special_->t[xb + 1], 0x5a5a5a5a5a5a5a5au);
                    }
                }
            }
        }
    }
    // Most pixels were ordinary and so compared.
    EXPECT_GT(compared_, 13u * 6 * 8 * (SCREEN_WIDTH + 255 + 8 + 1) / 2);
}

ExtendedBits bits_of_parts(SoftParts x)
{
    return bits_of(soft::packed(x));
}

// Every zero pattern, frames whose den is zero on every column (A zero) or
// near the centre one only (A.x zero, A.z tiny, k1 and k2 huge beside it,
// or one of them zero throughout).
TEST_F(SoftStagesTest, ColumnsOnTheChainsGiveTheExtendedValues)
{
    const TextureImage texture{};
    int quick = 0, refused = 0;
    for (int i = 0; i < 32 * 12; ++i) {
        TextureFrame f = frame(unsigned(i % 64));
        if (i % 12 == 10) f.axis_s = Point3{};
        if (i % 12 >= 8 && i % 12 != 10) {
            f.axis_s.x = Real48{};
            f.axis_s.z = N(i % 12 == 11 ? 0x1p-100 : 0x1p-120);
        }
        // k1's numerator or k2's zero: the other one alone too large for the
        // 6-byte range near the centre column.
        if (i % 12 == 8) f.axis_t.x = f.axis_t.z = Real48{};
        if (i % 12 == 9) f.origin.x = f.origin.z = Real48{};
        fast_begin_polygon(*special_, f, texture);
        fast_begin_polygon(*general_, f, texture);
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            const std::string at = "frame " + std::to_string(i) + ", column " + std::to_string(x);
            solve_column_in_working_format(*general_, x);
            if (!solve_column_quickly(*special_, x)) {
                ++refused;
                continue;
            }
            ++quick;
            const FastPolygon &a = *special_, &b = *general_;
            ASSERT_EQ(bits_of(a.k1[x]), bits_of(b.k1[x])) << at;
            ASSERT_EQ(bits_of(a.k2[x]), bits_of(b.k2[x])) << at;
            ASSERT_EQ(a.column_unusual[x], b.column_unusual[x]) << at;
            ASSERT_EQ(a.column_parts[x], b.column_parts[x]) << at;
            for (const auto column : {&PolygonColumns::k1_parts, &PolygonColumns::k2_parts,
                                      &PolygonColumns::az_k1, &PolygonColumns::az_k1_cy,
                                      &PolygonColumns::az_k2, &PolygonColumns::az_k2_cy,
                                      &PolygonColumns::sy_ay_k1, &PolygonColumns::t_num_k2})
                ASSERT_EQ(bits_of_parts((a.*column)[x]), bits_of_parts((b.*column)[x])) << at;
        }
    }
    // Most columns were solved on the chains, and the refusals exercised.
    EXPECT_GT(quick, 10 * refused);
    EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace rv

#endif
