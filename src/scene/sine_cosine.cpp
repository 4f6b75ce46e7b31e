// sine_cosine.cpp - correctly rounded sine and cosine on the 80-bit image
//
// Everything here is integer arithmetic on unsigned fixed-point numbers of
// 64-bit words, so the result does not depend on the processor, the compiler
// or a maths library. An evaluation with F = 64 n fraction bits goes:
//
// 1. Reduction. |x| < 1 is used as it is. Otherwise y = |x| * 2/pi is formed
//    exactly from the 64-bit significand and a window of the bits of 2/pi
//    (sine_tables.cpp), dropping the bits of 2/pi whose products are
//    multiples of 4 and keeping G = 2F bits after the point: truncating the
//    window and the product leaves y short by less than 1.5 * 2^-G. The
//    integer part of y mod 4 is the quadrant k; with f its fraction, the
//    reduced argument is r = f pi/2, or (1 - f) pi/2 below quadrant k + 1
//    when f >= 1/2, so |r| <= pi/4 and its error is below 4 * 2^-G. r is
//    then normalised, |r| = u 2^-s with u in [1/2, 1), keeping F bits of u.
//    When s > G - F - 8 (the argument lies too close to a multiple of pi/2 for
//    G bits) the evaluation gives up and a wider one follows. Otherwise u is
//    within 2 units of its last bit (one ulp = 2^-F).
// 2. Series. With z = r^2 = u^2 2^-2s (within 7 ulp; z < 1),
//    sin r = u 2^-s S(z), S(z) = sum (-z)^j c(2j+1), and
//    cos r = C(z), C(z) = sum (-z)^j c(2j), c(k) = 1/k!, each by Horner's
//    rule up to the term j = J, with (2J+2)! >= 2^F so that the first omitted
//    term is below 1 ulp. The c(k) are made once, by repeated division at
//    the widest width, and are within 2 ulp at any width. Every partial
//    value T of a step T' = c - z T lies in [0, 1]; a step adds the error of
//    c (2 ulp), the truncated product (1) and z's error times T, so after J
//    steps the error is below 2 + 3J + 7 (1/2 + 1/24 + ...) < 3J + 6 ulp, and
//    3J + 7 with the omitted term. u S adds u's error (2) and a truncation
//    (1). Both values lie in [0.42, 1], so E = 3J + 10 ulp bounds either
//    result's error (J = 24 at F = 192: 82 ulp, below 2^-185).
// 3. Rounding. The result is rounded to 64 bits at its value minus and plus
//    E. When both give the same number, so does the exact value, which
//    lies between them: that is the correctly rounded result. Otherwise the
//    evaluation is repeated with F = 384, then 768. The sine and cosine of a
//    nonzero rational number are irrational, so the exact value is never on a
//    boundary itself, and each widening moves the error away from it.
//
// The first evaluation (F = 192) settles all but a vanishing share of
// arguments: it fails only when the exact value lies within about 2^-184 of
// a rounding boundary relative to its size. For the widest one to fail, a
// sine would have to agree with a 65-bit number to some 760 bits; among the
// 2^80 finite arguments the closest approach expected is near 150 bits, so
// the widest result is returned as it stands.
//
// Arguments below 2^-32 in size are answered directly: there sin x and
// cos x differ from x and 1 by less than a quarter of their last bit.

#include "scene/sine_cosine.h"

#include <algorithm>
#include <array>
#include <bit>

#include "scene/sine_tables.h"
#include "scene/wide_int.h"

namespace rv {

namespace {

constexpr int WIDEST_FRACTION_WORDS = 12;
constexpr int MAX_WORDS = 2 * WIDEST_FRACTION_WORDS;  // the reduction's G = 2F
constexpr int EVALUATION_WIDTHS[] = {3, 6, WIDEST_FRACTION_WORDS};
constexpr int EXPONENT_BIAS = 16383;
constexpr uint64_t TOP_BIT = uint64_t(1) << 63;
constexpr ExtendedBits DEFAULT_NAN = {0xC000000000000000u, 0xFFFF};
constexpr ExtendedBits ONE_BITS = {TOP_BIT, EXPONENT_BIAS};

using u128 = uint128;

// Unsigned fixed point: w[0] is the integer part, w[1..n] the fraction, most
// significant word first.
struct Fixed {
    int n;
    uint64_t w[MAX_WORDS + 1];
};

Fixed fixed_zero(int n)
{
    Fixed a;
    a.n = n;
    std::fill(a.w, a.w + MAX_WORDS + 1, 0);
    return a;
}

// Adds v at word k of a most-significant-first array, carrying upwards.
void add_at(uint64_t* words, int k, uint64_t v)
{
    while (v != 0 && k >= 0) {
        const uint64_t old = words[k];
        words[k] = old + v;
        v = words[k] < old ? 1 : 0;
        --k;
    }
}

// a * b, everything below the last fraction word dropped (less than 1 ulp).
// Schoolbook, least significant row and column first.
Fixed mul(const Fixed& a, const Fixed& b)
{
    const int n = a.n;
    uint64_t acc[2 * MAX_WORDS + 3];  // acc[k + 1] is the word of weight 2^(-64 k)
    std::fill(acc + n + 1, acc + 2 * n + 3, 0);  // row n's; the rows above write their top word
    for (int i = n; i >= 0; --i) {
        uint64_t carry = 0;
        for (int j = n; j >= 0; --j) {
            const u128 t = u128(a.w[i]) * b.w[j] + acc[i + j + 1] + carry;
            acc[i + j + 1] = uint64_t(t);
            carry = uint64_t(t >> 64);
        }
        acc[i] = carry;
    }
    Fixed r = fixed_zero(n);
    std::copy(acc + 1, acc + n + 2, r.w);
    return r;
}


// a / d, truncated (less than 1 ulp).
void div_word(Fixed& a, uint64_t d)
{
    uint64_t rem = 0;
    for (int k = 0; k <= a.n; ++k) a.w[k] = divide_128_by_64(u128(rem) << 64 | a.w[k], d, rem);
}

// 1 - a, for a <= 1.
Fixed one_minus(const Fixed& a)
{
    Fixed r = fixed_zero(a.n);
    uint64_t borrow = 0;
    for (int k = a.n; k >= 0; --k) {
        const uint64_t top = k == 0 ? 1 : 0;
        const u128 sub = u128(a.w[k]) + borrow;
        r.w[k] = top - uint64_t(sub);
        borrow = u128(top) < sub ? 1 : 0;
    }
    return r;
}

Fixed plus_ulps(Fixed a, uint64_t ulps)
{
    add_at(a.w, a.n, ulps);
    return a;
}

Fixed minus_ulps(Fixed a, uint64_t ulps)
{
    for (int k = a.n; k >= 0 && ulps != 0; --k) {
        const uint64_t old = a.w[k];
        a.w[k] = old - ulps;
        ulps = old < ulps ? 1 : 0;
    }
    return a;
}

int leading_zeros(const Fixed& a)
{
    for (int k = 0; k <= a.n; ++k)
        if (a.w[k] != 0) return 64 * k + std::countl_zero(a.w[k]);
    return 64 * (a.n + 1);
}

// The 64 bits from bit index i on, counting from the top of w[0]; zeros past
// the end.
uint64_t bits_from(const Fixed& a, int i)
{
    const int k = i / 64, off = i % 64;
    const uint64_t hi = k <= a.n ? a.w[k] : 0;
    const uint64_t lo = k + 1 <= a.n ? a.w[k + 1] : 0;
    return off == 0 ? hi : hi << off | lo >> (64 - off);
}

bool any_bits_from(const Fixed& a, int i)
{
    const int k0 = i / 64;
    if (k0 > a.n) return false;
    if (a.w[k0] << (i % 64) != 0) return true;
    for (int k = k0 + 1; k <= a.n; ++k)
        if (a.w[k] != 0) return true;
    return false;
}

void shift_left(Fixed& a, int bits)
{
    for (int k = 0; k <= a.n; ++k) a.w[k] = bits_from(a, 64 * k + bits);
}

void shift_right(Fixed& a, int bits)
{
    const int words = bits / 64, off = bits % 64;
    for (int k = a.n; k >= 0; --k) {
        const uint64_t hi = k - words >= 0 ? a.w[k - words] : 0;
        const uint64_t higher = k - words - 1 >= 0 ? a.w[k - words - 1] : 0;
        a.w[k] = off == 0 ? hi : hi >> off | higher << (64 - off);
    }
}

Fixed narrowed(const Fixed& a, int n)
{
    Fixed r = fixed_zero(n);
    std::copy(a.w, a.w + n + 1, r.w);
    return r;
}

// The angle as k pi/2 + r, r = +-u 2^-s.
struct Reduced {
    Fixed u;
    int s;
    int quadrant;
    bool below;  // r is negative
};

// 64 bits from bit offset off of a least-significant-first integer of len words.
uint64_t integer_bits(const uint64_t* p, int len, int off)
{
    const int k = off / 64, sh = off % 64;
    const uint64_t lo = k < len ? p[k] : 0;
    const uint64_t hi = k + 1 < len ? p[k + 1] : 0;
    return sh == 0 ? lo : lo >> sh | hi << (64 - sh);
}

// y = m 2^q 2/pi mod 4 with G bits after the point, short by less than
// 1.5 * 2^-G: the integer part in w[0].
Fixed times_two_over_pi(uint64_t m, int q, int nfg)
{
    const int g_bits = 64 * nfg;
    // Bits b_i of 2/pi (b_1 just after the point) with i <= q - 2 give
    // multiples of 4; the window starts at the word holding b_(q-1).
    const int first = q >= 2 ? q - 1 : 1;
    const int w0 = (first - 1) / 64;
    // The window ends where the rest adds less than 2^-(G+1): sigma >= G + 65.
    const int nw = (g_bits + 65 + q - 64 * w0 + 63) / 64;
    uint64_t p[MAX_WORDS + 6] = {};
    uint64_t carry = 0;
    for (int i = 0; i < nw; ++i) {
        const u128 t = u128(m) * TWO_OVER_PI_BITS[w0 + nw - 1 - i] + carry;
        p[i] = uint64_t(t);
        carry = uint64_t(t >> 64);
    }
    p[nw] = carry;
    const int sigma = 64 * (w0 + nw) - q;  // y = p 2^-sigma
    Fixed y = fixed_zero(nfg);
    for (int k = 0; k <= nfg; ++k) y.w[k] = integer_bits(p, nw + 1, sigma - 64 * k);
    return y;
}

// |x| = m 2^(e-63), e >= 0. False when the reduced argument is too small for
// this width.
bool reduce(uint64_t m, int e, int nf, Reduced& out)
{
    const int nfg = 2 * nf;
    Fixed y = times_two_over_pi(m, e - 63, nfg);
    out.quadrant = int(y.w[0] & 3);
    y.w[0] = 0;
    out.below = (y.w[1] & TOP_BIT) != 0;
    Fixed g = out.below ? one_minus(y) : y;
    if (out.below) out.quadrant = (out.quadrant + 1) & 3;
    Fixed half_pi = fixed_zero(nfg);
    half_pi.w[0] = 1;
    std::copy(PI_OVER_2_BITS, PI_OVER_2_BITS + nfg, half_pi.w + 1);
    Fixed r = mul(g, half_pi);
    const int s = leading_zeros(r) - 64;
    if (s > 64 * (nfg - nf) - 8) return false;
    shift_left(r, s);
    out.u = narrowed(r, nf);
    out.s = s;
    return true;
}

// J with (2J + 2)! >= 2^F: the first omitted term of either series is below
// 1 ulp, as z < 1.
constexpr int series_terms(int f_bits)
{
    int log2_lower = 0, k = 1;
    while (log2_lower < f_bits) {
        ++k;
        log2_lower += std::bit_width(unsigned(k)) - 1;
    }
    return (k - 1) / 2;
}

constexpr int WIDEST_TERMS = series_terms(64 * WIDEST_FRACTION_WORDS);
constexpr int COEFFICIENT_COUNT = 2 * WIDEST_TERMS + 2;

// 1/k!, k = 0 .. 2J + 1 of the widest evaluation, made once by repeated
// division at that width: each within 2 of its last bit, and within 1.01 ulp
// of a narrower width once truncated to it.
struct Coefficients {
    Fixed inverse_factorial[COEFFICIENT_COUNT];
};

Coefficients make_coefficients()
{
    Coefficients c;
    Fixed f = fixed_zero(WIDEST_FRACTION_WORDS);
    f.w[0] = 1;
    for (int k = 0; k < COEFFICIENT_COUNT; ++k) {
        if (k > 1) div_word(f, uint64_t(k));
        c.inverse_factorial[k] = f;
    }
    return c;
}

const Coefficients& coefficients()
{
    static const Coefficients c = make_coefficients();
    return c;
}

// c - p, with c of the widest width truncated to p's.
Fixed coefficient_minus(const Fixed& c, const Fixed& p)
{
    Fixed r = fixed_zero(p.n);
    uint64_t borrow = 0;
    for (int k = p.n; k >= 0; --k) {
        const u128 sub = u128(p.w[k]) + borrow;
        r.w[k] = c.w[k] - uint64_t(sub);
        borrow = u128(c.w[k]) < sub ? 1 : 0;
    }
    return r;
}

// sum (-z)^j c(2j + first), j = 0 .. J, by Horner's rule.
Fixed series(const Fixed& z, int terms, int first)
{
    const Fixed* c = coefficients().inverse_factorial;
    Fixed t = narrowed(c[2 * terms + first], z.n);
    for (int j = terms - 1; j >= 0; --j) t = coefficient_minus(c[2 * j + first], mul(z, t));
    return t;
}

// a 2^-s rounded to 64 bits, to nearest even: significand and exponent.
struct Rounded {
    uint64_t significand;
    int exponent;
    bool operator==(const Rounded&) const = default;
};

Rounded round_scaled(const Fixed& a, int s)
{
    const int lead = leading_zeros(a);
    Rounded r{bits_from(a, lead), 63 - lead - s};
    const bool half = (bits_from(a, lead + 64) & TOP_BIT) != 0;
    if (half && (any_bits_from(a, lead + 65) || (r.significand & 1))) {
        if (++r.significand == 0) {
            r.significand = TOP_BIT;
            ++r.exponent;
        }
    }
    return r;
}

constexpr auto SERIES_TERMS = [] {
    std::array<int, WIDEST_FRACTION_WORDS + 1> t{};
    for (int nf = 1; nf <= WIDEST_FRACTION_WORDS; ++nf) t[nf] = series_terms(64 * nf);
    return t;
}();

struct Outcome {
    ExtendedBits value;
    bool decided;
};

Outcome rounded_result(const Fixed& a, int s, bool negative, uint64_t error_ulps)
{
    const Rounded mid = round_scaled(a, s);
    const bool decided = round_scaled(minus_ulps(a, error_ulps), s) ==
                         round_scaled(plus_ulps(a, error_ulps), s);
    const uint16_t se = uint16_t((negative ? 0x8000 : 0) | (mid.exponent + EXPONENT_BIAS));
    return {{mid.significand, se}, decided};
}

SineCosineTrial evaluate(uint64_t m, int e, bool negative, int nf)
{
    Reduced red;
    if (e < 0) {
        red.u = fixed_zero(nf);
        red.u.w[1] = m;
        red.s = -(e + 1);
        red.quadrant = 0;
        red.below = false;
    } else if (!reduce(m, e, nf, red)) {
        return {DEFAULT_NAN, DEFAULT_NAN, false, false};
    }
    Fixed z = mul(red.u, red.u);
    if (2 * red.s >= 64 * (nf + 1))
        z = fixed_zero(nf);
    else
        shift_right(z, 2 * red.s);
    const int terms = SERIES_TERMS[nf];
    const Fixed sin_r = mul(red.u, series(z, terms, 1));  // sin |r| = sin_r 2^-s
    const Fixed cos_r = series(z, terms, 0);              // cos |r| = cos_r
    const uint64_t bound = 3 * uint64_t(terms) + 10;

    // sin and cos of k pi/2 + r, r = +-|r|: which one, and its sign.
    const bool r_neg = red.below;
    Outcome sin_o, cos_o;
    switch (red.quadrant) {
    case 0:
        sin_o = rounded_result(sin_r, red.s, r_neg != negative, bound);
        cos_o = rounded_result(cos_r, 0, false, bound);
        break;
    case 1:
        sin_o = rounded_result(cos_r, 0, negative, bound);
        cos_o = rounded_result(sin_r, red.s, !r_neg, bound);
        break;
    case 2:
        sin_o = rounded_result(sin_r, red.s, !r_neg != negative, bound);
        cos_o = rounded_result(cos_r, 0, true, bound);
        break;
    default:
        sin_o = rounded_result(cos_r, 0, !negative, bound);
        cos_o = rounded_result(sin_r, red.s, r_neg, bound);
        break;
    }
    return {sin_o.value, cos_o.value, sin_o.decided, cos_o.decided};
}

// The cases that need no evaluation: NaN, infinity, unnormal, zero, denormal
// and |x| < 2^-32.
bool answer_directly(ExtendedBits x, SineCosineTrial& out)
{
    const int biased = x.sign_exponent & 0x7FFF;
    const bool integer_bit = (x.significand & TOP_BIT) != 0;
    if (biased == 0x7FFF || (biased != 0 && !integer_bit)) {
        out = {DEFAULT_NAN, DEFAULT_NAN, true, true};
        return true;
    }
    if (biased - EXPONENT_BIAS < -32) {
        out = {x, ONE_BITS, true, true};
        return true;
    }
    return false;
}

}  // namespace

SineCosineTrial sine_cosine_trial(ExtendedBits x, int fraction_words)
{
    SineCosineTrial out;
    if (answer_directly(x, out)) return out;
    const int nf = std::clamp(fraction_words, 1, WIDEST_FRACTION_WORDS);
    return evaluate(x.significand, (x.sign_exponent & 0x7FFF) - EXPONENT_BIAS,
                    (x.sign_exponent & 0x8000) != 0, nf);
}

// Each result is taken from the first width that decides it.
namespace {

SineCosine evaluate_sin_cos(ExtendedBits x)
{
    SineCosine r{};
    bool sin_done = false, cos_done = false;
    for (int nf : EVALUATION_WIDTHS) {
        const SineCosineTrial t = sine_cosine_trial(x, nf);
        if (!sin_done) r.sin_v = t.sin_v;
        if (!cos_done) r.cos_v = t.cos_v;
        sin_done = sin_done || t.sin_decided;
        cos_done = cos_done || t.cos_decided;
        if (sin_done && cos_done) break;
    }
    return r;
}

// The last few arguments and their results, per thread: a frame asks for the
// camera's two angles, which most frames share with the frame before.
struct RecentSineCosine {
    static constexpr int SIZE = 4;
    ExtendedBits argument[SIZE]{};
    SineCosine result[SIZE]{};
    int used = 0, next = 0;
};

}  // namespace

SineCosine sin_cos_bits(ExtendedBits x)
{
    thread_local RecentSineCosine recent;
    for (int k = 0; k < recent.used; ++k)
        if (recent.argument[k].significand == x.significand &&
            recent.argument[k].sign_exponent == x.sign_exponent)
            return recent.result[k];
    const SineCosine r = evaluate_sin_cos(x);
    recent.argument[recent.next] = x;
    recent.result[recent.next] = r;
    recent.next = (recent.next + 1) % RecentSineCosine::SIZE;
    recent.used = std::min(recent.used + 1, RecentSineCosine::SIZE);
    return r;
}

ExtendedBits sin_bits(ExtendedBits x) { return sin_cos_bits(x).sin_v; }

ExtendedBits cos_bits(ExtendedBits x) { return sin_cos_bits(x).cos_v; }

}  // namespace rv
