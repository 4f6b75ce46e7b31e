#include <gtest/gtest.h>

#include <cmath>

#include "scene/real48.h"

namespace rv {
namespace {

Real48 bytes(std::initializer_list<int> v)
{
    Real48 r{};
    int i = 0;
    for (int b : v) r.b[i++] = uint8_t(b);
    return r;
}

struct ByteCase {
    long double value;
    Real48 stored;
};

TEST(Real48, ByteTableRoundTrips)
{
    const ByteCase cases[] = {
        {0.0L, bytes({0, 0, 0, 0, 0, 0})},
        {1.0L, bytes({0x81, 0, 0, 0, 0, 0})},
        {-1.0L, bytes({0x81, 0, 0, 0, 0, 0x80})},
        {12.5L, bytes({0x84, 0, 0, 0, 0, 0x48})},
        {100.0L, bytes({0x87, 0, 0, 0, 0, 0x48})},
        {1.0L / 10.0L, bytes({0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C})},
        {1.0L / 3.0L, bytes({0x7F, 0xAB, 0xAA, 0xAA, 0xAA, 0x2A})},
        {0.0001L, bytes({0x73, 0xE2, 0x58, 0x17, 0xB7, 0x51})},
        {-2147483648.0L, bytes({0xA0, 0, 0, 0, 0, 0x80})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(extended_to_real48(c.value), c.stored) << double(c.value);
        Real48 again = extended_to_real48(real48_to_extended(c.stored));
        EXPECT_EQ(again, c.stored) << double(c.value);
    }
}

TEST(Real48, TiesGoAwayFromZero)
{
    long double x = 1.0L + std::ldexp(1.0L, -40);
    EXPECT_EQ(extended_to_real48(x), bytes({0x81, 1, 0, 0, 0, 0}));
    EXPECT_EQ(extended_to_real48(-x), bytes({0x81, 1, 0, 0, 0, 0x80}));
}

TEST(Real48, DivisionByZeroIsFatal)
{
    try {
        (void)fdiv(1.0L, 0.0L);
        FAIL() << "no stop";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.code, 200);
    }
}

}  // namespace
}  // namespace rv
