// span_chains.h - the software format's row stages as chains of operations,
// written once for one pixel's values (SoftParts) and for eight pixels' in
// vector lanes (soft_lanes.h)
//
// Each chain is a stage's expression with what a zero operand of its
// polygon makes of it left out (ZeroPattern); the operations it names are
// found for the values' own type, and Out finishes its last one (rounded,
// or rounded and narrowed).
#pragma once

#include "scene/soft_chain.h"

namespace rv {

// The row's values every pixel's chains read: py and its products, and the
// products of cy, for m1 and m2; SY*B.y for t's divisor and SY*O.y for its
// numerator where SY*A.y is zero; the z components for the depth. ok is
// cleared when one of them is not a value a chain accepts.
struct RowParts {
    SoftParts py, bz_py, oz_py, cy_bz, cy_oz, sy_by, sy_oy, az, bz, oz;
    bool ok;
};

// The polygon's values that may be zero, each a bit of a row's pattern. An
// operation with an operand that is exactly zero gives the other operand
// (a sum) or a zero (a product), and a zero's sign reaches no stored value
// (the store makes every zero +0, and a non-zero result never depends on
// it): so a chain that leaves out what a zero makes of it gives the same
// bits. A zero A.z makes m1 and m2 the same on the whole row; with a zero
// SY*A.y too, t and the depth are. With B.x and B.z zero (B along y), so is
// every k1's numerator: k1 is zero on every column the chains take (a zero
// den refuses the column), and so are m1 and the products with k1.
enum ZeroPattern : unsigned {
    AZ_ZERO = 1,   // A.z: A.z*k1, A.z*k2, those times cy, A.z*s
    BZ_ZERO = 2,   // B.z: B.z*py, cy*B.z, B.z*t
    OZ_ZERO = 4,   // O.z: O.z*py, cy*O.z, the depth's last term
    AY_ZERO = 8,   // SY*A.y: SY*A.y*k1, and t's numerator before m2 is SY*O.y
    BY_ZERO = 16,  // SY*B.y
    K1_ZERO = 32,  // k1, with B.z: m1, SY*A.y*k1, t*k1; t's divisor is -SY*B.y
    ZERO_PATTERNS = 64,
};

// The stages a pattern leaves to each pixel: m1 and m2 are the same for the
// whole row where A.z is zero, and t and the depth too where SY*A.y is also.
constexpr bool m_by_row(unsigned z)
{
    return z & AZ_ZERO;
}

constexpr bool t_by_row(unsigned z)
{
    return (z & AZ_ZERO) && (z & AY_ZERO);
}

// The pattern whose chains a pattern takes: K1 comes only with B.z zero, so
// a K1 bit without BZ (which no polygon has) is left out.
constexpr unsigned chain_pattern(unsigned z)
{
    return (z & K1_ZERO) && !(z & BZ_ZERO) ? z & ~K1_ZERO : z;
}

namespace chains {

// A value already rounded to 64 bits, finished by out: what an addition of
// a zero hands on.
template <typename Out>
[[gnu::always_inline]] inline SoftParts finished(SoftParts x, Out out)
{
    return out(x.sign, x.exponent, x.m, 0);
}

// m = (((A.z*k)*py + z*py) - (A.z*k)*cy) - cy*z, without what a zero A.z or
// z makes of it. py is the row's number.
template <bool A_ZERO, bool Z_ZERO, typename P, typename Out>
[[gnu::always_inline]] inline P m_chain(P az_k, P py, P z_py, P az_k_cy, P cy_z, Out out)
{
    using namespace soft;
    if constexpr (A_ZERO && Z_ZERO)
        return finished(P{}, out);
    else if constexpr (A_ZERO)
        return subtract_then(z_py, cy_z, out);
    else if constexpr (Z_ZERO)
        return subtract_then(multiply_by_integer(az_k, py), az_k_cy, out);
    else
        return subtract_then(subtract(add(multiply_by_integer(az_k, py), z_py), az_k_cy), cy_z, out);
}

// s = t*k1 + k2; k2 itself where k1 is zero.
template <bool K1, typename P, typename Out>
[[gnu::always_inline]] inline P s_chain(P t, P k1, P k2, Out out)
{
    using namespace soft;
    if constexpr (K1)
        return finished(k2, out);
    else
        return add_then(multiply(t, k1), k2, out);
}

// t's numerator and divisor, (SY*A.y*k2 + SY*O.y) - m2 and
// (m1 - SY*A.y*k1) - SY*B.y, without what a zero SY*A.y or SY*B.y makes of
// them; where k1 is zero, m1 - SY*A.y*k1 is a zero's difference with a
// zero, and the divisor -SY*B.y.
template <typename P>
struct TOperands {
    P numerator, divisor;
};

template <bool AY, bool BY, bool K1, typename P>
[[gnu::always_inline]] inline TOperands<P> t_operands(P num_k2, P m1, P m2, P sy_ay_k1, P sy_by)
{
    using namespace soft;
    P divisor;
    if constexpr (K1 && !BY) {
        divisor = negated(sy_by);
    } else {
        P first;
        if constexpr (AY || K1)
            first = m1;
        else
            first = subtract(m1, sy_ay_k1);
        if constexpr (BY)
            divisor = first;
        else
            divisor = subtract(first, sy_by);
    }
    return TOperands<P>{subtract(num_k2, m2), divisor};
}

// The depth, (A.z*s + B.z*t) + O.z.
template <bool AZ, bool BZ, bool OZ, typename P, typename Out>
[[gnu::always_inline]] inline P depth_chain(P az, P bz, P oz, P s, P t, Out out)
{
    using namespace soft;
    // Both products zero: O.z alone (a sum with a zero is the other
    // operand, exactly).
    if constexpr (AZ && BZ) {
        return OZ ? finished(P{}, out) : finished(oz, out);
    } else {
        P sum;
        if constexpr (AZ)
            sum = multiply(bz, t);
        else if constexpr (BZ)
            sum = multiply(az, s);
        else
            sum = add(multiply(az, s), multiply(bz, t));
        if constexpr (OZ)
            return finished(sum, out);
        else
            return add_then(sum, oz, out);
    }
}

}  // namespace chains

}  // namespace rv
