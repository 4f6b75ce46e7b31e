// span_stages_x87.cpp - the fast path's row stages on the x87 format
//
// A stage narrows its pixels' values in two passes over the row: round53 in
// the stage's loop, the integer half for the whole row at once. Every value
// narrowed so is zero or far above 2^-960: a sum of products of at most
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

// Where a stage puts its values' narrowings in progress, and their bits.
struct StageOut {
    uint64_t* bits;
    double* rounded;
    double* rest;
};

// The stage's values into bits; the stage's second value (m2) has arrays of
// its own for the narrowings in progress.
StageOut stage_out(FastPolygon& p, uint64_t* bits)
{
    return StageOut{bits, p.rounded, p.rest};
}

StageOut second_stage_out(FastPolygon& p, uint64_t* bits)
{
    return StageOut{bits, p.rounded2, p.rest2};
}

void put(const StageOut& out, int x, extended v)
{
    const Round53 r = round53(v);
    out.rounded[x] = r.d;
    out.rest[x] = r.rest;
}

void finish(FastPolygon& p, int xa, int xb, const StageOut& out)
{
    finish_rounded_narrowings(out.rounded + xa, out.rest + xa, out.bits + xa, p.unusual + xa,
                              xb - xa + 1);
}

}  // namespace

bool narrow_to_bits(extended x, uint64_t& bits)
{
    return finish_narrowing(split40(x), bits);
}

// The x87 forms the products of k1 and k2 in every row: the operations cost
// less than reading their 10-byte results back.
void stage_column(FastPolygon&, int) {}

void solve_m(FastPolygon& p, int xa, int xb, extended py)
{
    // A row on the screen is below 2^8, so these are exact in a double too.
    const StageValue bz_py = StageValue(p.bz * py);
    const StageValue oz_py = StageValue(p.oz * py);
    const StageOut m1 = stage_out(p, p.m1), m2 = second_stage_out(p, p.m2);
    for (int x = xa; x <= xb; ++x) {
        p.unusual[x] = p.column_unusual[x];
        put(m1, x, m_value(p, p.k1[x], py, bz_py, p.cy_bz));
        put(m2, x, m_value(p, p.k2[x], py, oz_py, p.cy_oz));
    }
    finish(p, xa, xb, m1);
    finish(p, xa, xb, m2);
}

void solve_t(FastPolygon& p, int xa, int xb)
{
    const StageOut t = stage_out(p, p.t);
    for (int x = xa; x <= xb; ++x) put(t, x, t_value(p, x, widen_bits(p.m1[x]), widen_bits(p.m2[x])));
    finish(p, xa, xb, t);
}

void solve_s(FastPolygon& p, int xa, int xb)
{
    const StageOut s = stage_out(p, p.s);
    for (int x = xa; x <= xb; ++x) put(s, x, s_value(p, x, widen_bits(p.t[x])));
    finish(p, xa, xb, s);
}

void solve_depth(FastPolygon& p, int xa, int xb)
{
    const StageOut depth = stage_out(p, p.depth);
    for (int x = xa; x <= xb; ++x)
        put(depth, x, depth_value(p, widen_bits(p.s[x]), widen_bits(p.t[x])));
    finish(p, xa, xb, depth);
}

}  // namespace rv
