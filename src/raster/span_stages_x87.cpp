// span_stages_x87.cpp - the fast path's row stages on the x87 format
//
// A stage narrows its pixels' values in two passes over the row: the x87
// stores each value to a double in the stage's loop, and the integer finish
// runs over the row's doubles at once (on this format the x87's stores must
// be read back from memory, which costs far less after its loop than within
// it). The remainder of a double, which the finish needs only on a midpoint,
// is formed for those few values alone, from the value computed again. Every
// value narrowed so is zero or far above 2^-960: a sum of products of at most
// three 6-byte values and screen coordinates (nonzero ones about 2^-450 or
// more), or, for t, the quotient of two such with a divisor below 2^400.
#include "raster/span_stages.h"

#include "scene/real48_fast.h"

namespace rv {

namespace {

extended widen_bits(uint64_t bits)
{
    return extended(double_of_bits(bits));
}

// The finish of the doubles d[xa..xb] into bits, value(x) giving the working
// value of column x again.
template <typename Value>
void finish(FastPolygon& p, int xa, int xb, const double* d, uint64_t* bits, Value value)
{
    finish_narrowings(d + xa, bits + xa, p.unusual + xa, xb - xa + 1,
                      [&](int i) { return value(xa + i); });
}

}  // namespace

bool narrow_to_bits(extended x, uint64_t& bits)
{
    return finish_narrowing(split40(x), bits);
}

// The x87 forms the products of k1 and k2 in every row: the operations cost
// less than reading their 10-byte results back.
void stage_column(FastPolygon&, int) {}

// solve_column's extended values are the x87's own operations already.
bool solve_column_quickly(FastPolygon&, int) { return false; }

void solve_m(FastPolygon& p, int xa, int xb, extended py)
{
    // A row on the screen is below 2^8, so these are exact in a double too.
    const StageValue bz_py = StageValue(p.bz * py);
    const StageValue oz_py = StageValue(p.oz * py);
    const auto m1 = [&](int x) { return m_value(p, p.k1[x], py, bz_py, p.cy_bz); };
    const auto m2 = [&](int x) { return m_value(p, p.k2[x], py, oz_py, p.cy_oz); };
    for (int x = xa; x <= xb; ++x) {
        p.unusual[x] = p.column_unusual[x];
        p.rounded[x] = double(m1(x));
        p.rounded2[x] = double(m2(x));
    }
    finish(p, xa, xb, p.rounded, p.m1, m1);
    finish(p, xa, xb, p.rounded2, p.m2, m2);
}

void solve_t(FastPolygon& p, int xa, int xb)
{
    const auto t = [&](int x) { return t_value(p, x, widen_bits(p.m1[x]), widen_bits(p.m2[x])); };
    for (int x = xa; x <= xb; ++x) p.rounded[x] = double(t(x));
    finish(p, xa, xb, p.rounded, p.t, t);
}

void solve_s(FastPolygon& p, int xa, int xb)
{
    const auto s = [&](int x) { return s_value(p, x, widen_bits(p.t[x])); };
    for (int x = xa; x <= xb; ++x) p.rounded[x] = double(s(x));
    finish(p, xa, xb, p.rounded, p.s, s);
}

void solve_depth(FastPolygon& p, int xa, int xb)
{
    const auto depth = [&](int x) { return depth_value(p, widen_bits(p.s[x]), widen_bits(p.t[x])); };
    for (int x = xa; x <= xb; ++x) p.rounded[x] = double(depth(x));
    finish(p, xa, xb, p.rounded, p.depth, depth);
}

void solve_stages(FastPolygon& p, int xa, int xb, extended py)
{
    solve_m(p, xa, xb, py);
    solve_t(p, xa, xb);
    solve_s(p, xa, xb);
    solve_depth(p, xa, xb);
}

}  // namespace rv
