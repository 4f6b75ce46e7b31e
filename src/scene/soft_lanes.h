// soft_lanes.h - soft_chain.h's sums, differences, products and narrowing on
// eight values at once, in AVX-512 lanes
//
// Lanes is eight SoftParts side by side, and what each operation gives in a
// lane is exactly what the scalar operation gives for that lane's operands:
// the scalar chains are the reference, and a test compares the two on a
// million operand sets per operation. The lanes take only the common case,
// with no branch on any one lane's data: a sum or difference whose upper
// half is not zero, a product or a quotient of two numbers, a narrowing to
// an ordinary value. A lane outside it (a deep cancellation, a zero factor,
// divisor or dividend, a value that is not ordinary) is marked in `refused`
// and carries some value of its own, and the mark goes on to everything
// made from it: the caller evaluates those eight pixels again with the
// scalar chains.
//
// Only a file built for AVX-512 (F, CD and DQ) includes this, and only on a
// processor that has them (lanes_supported) are its routines called.
#pragma once

// GCC 12 takes the undefined source operand of the shift intrinsics for an
// uninitialised value of ours where it inlines them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include <cstddef>
#include <cstdint>

#include "scene/soft_chain.h"

#if !defined(__AVX512F__) || !defined(__AVX512CD__) || !defined(__AVX512DQ__)
#error "soft_lanes.h is for a file built for AVX-512 F, CD and DQ"
#endif

namespace rv::lanes {

constexpr int LANES = 8;

// Eight values' fields, each in 64-bit lanes: sign 0 or EXTENDED_SIGN.
struct Lanes {
    __m512i m, exponent, sign;
    __mmask8 refused;
};

// An exact result before its rounding, as SoftExact, in lanes.
struct LanesExact {
    __m512i sign, exponent, hi, lo;
    __mmask8 refused;
};

[[gnu::always_inline]] inline __m512i all(uint64_t v)
{
    return _mm512_set1_epi64(int64_t(v));
}

[[gnu::always_inline]] inline Lanes all(SoftParts x)
{
    return Lanes{all(x.m), all(uint64_t(int64_t(x.exponent))), all(x.sign), 0};
}

// 1 in the lanes of mask, added to x.
[[gnu::always_inline]] inline __m512i plus_one(__m512i x, __mmask8 mask)
{
    return _mm512_mask_add_epi64(x, mask, x, all(1));
}

// The 64-bit words of the first four (or the last four) of eight
// SoftParts, two to a value, that the lanes of mask hold.
[[gnu::always_inline]] inline __mmask8 words_of_lanes(__mmask8 mask, int half)
{
    const unsigned four = unsigned(mask) >> (4 * half) & 15;
    unsigned words = 0;
    for (int i = 0; i < 4; ++i) words |= (four >> i & 1) * (3u << (2 * i));
    return __mmask8(words);
}

// Eight SoftParts from memory (x[0..7]), and back, only those of the lanes
// of mask (no other is read or written): the fields of each value are two
// 64-bit words, m and exponent with the sign above it. The other lanes are
// zeros.
[[gnu::always_inline]] inline Lanes load(const SoftParts* x, __mmask8 mask = 0xFF)
{
    static_assert(sizeof(SoftParts) == 16 && offsetof(SoftParts, exponent) == 8 &&
                  offsetof(SoftParts, sign) == 12);
    const __m512i low = _mm512_maskz_loadu_epi64(words_of_lanes(mask, 0), x);
    const __m512i high = _mm512_maskz_loadu_epi64(words_of_lanes(mask, 1), x + 4);
    const __m512i evens = _mm512_set_epi64(14, 12, 10, 8, 6, 4, 2, 0);
    const __m512i m = _mm512_permutex2var_epi64(low, evens, high);
    const __m512i word = _mm512_permutex2var_epi64(low, _mm512_add_epi64(evens, all(1)), high);
    // The exponent sign-extended from its 32 bits; the sign's two bytes
    // followed by padding, which is masked off.
    return Lanes{m, _mm512_srai_epi64(_mm512_slli_epi64(word, 32), 32),
                 _mm512_and_si512(_mm512_srli_epi64(word, 32), all(EXTENDED_SIGN)), 0};
}

[[gnu::always_inline]] inline void store(SoftParts* x, const Lanes& v, __mmask8 mask = 0xFF)
{
    const __m512i word = _mm512_or_si512(_mm512_and_si512(v.exponent, all(0xFFFF'FFFFu)),
                                         _mm512_slli_epi64(v.sign, 32));
    const __m512i low = _mm512_set_epi64(11, 3, 10, 2, 9, 1, 8, 0);
    const __m512i high = _mm512_set_epi64(15, 7, 14, 6, 13, 5, 12, 4);
    _mm512_mask_storeu_epi64(x, words_of_lanes(mask, 0), _mm512_permutex2var_epi64(v.m, low, word));
    _mm512_mask_storeu_epi64(x + 4, words_of_lanes(mask, 1),
                             _mm512_permutex2var_epi64(v.m, high, word));
}

// Rounded to hi's 64 bits to nearest even, as soft::Rounding, the carry out
// of hi (1.000... one binade up) included.
struct Rounding {
    [[gnu::always_inline]] Lanes operator()(const LanesExact& x) const
    {
        const __m512i part = _mm512_add_epi64(all(soft::HALF - 1), _mm512_and_si512(x.hi, all(1)));
        const __mmask8 up = _mm512_cmplt_epu64_mask(_mm512_add_epi64(x.lo, part), x.lo);
        const __m512i m = plus_one(x.hi, up);
        const __mmask8 carried = _mm512_cmplt_epu64_mask(m, x.hi);
        return Lanes{_mm512_mask_mov_epi64(m, carried, all(EXTENDED_INTEGER_BIT)),
                     plus_one(x.exponent, carried), x.sign, x.refused};
    }
};

// The store rule after the rounding, as soft::Narrowing: the double's bits,
// and the value taken apart as the next stage reads it. A lane whose value
// is not ordinary, or whose rounding carries out of the 40 bits, is refused.
struct Narrowing {
    __m512i& bits;

    [[gnu::always_inline]] Lanes operator()(const LanesExact& x) const
    {
        constexpr uint64_t FIRST_DROPPED = uint64_t(1) << 23;
        const __m512i part = _mm512_add_epi64(all(soft::HALF - 1), _mm512_and_si512(x.hi, all(1)));
        const __mmask8 up = _mm512_cmplt_epu64_mask(_mm512_add_epi64(x.lo, part), x.lo);
        const __m512i sum = plus_one(_mm512_add_epi64(x.hi, all(FIRST_DROPPED)), up);
        const __mmask8 carried = _mm512_cmplt_epu64_mask(sum, x.hi);
        const __m512i m = _mm512_and_si512(sum, all(~(2 * FIRST_DROPPED - 1)));
        const __m512i biased = _mm512_add_epi64(x.exponent, all(uint64_t(1023 - EXTENDED_BIAS)));
        const __m512i b = _mm512_or_si512(
            _mm512_slli_epi64(x.sign, 48),
            _mm512_add_epi64(_mm512_slli_epi64(_mm512_sub_epi64(biased, all(1)), DOUBLE_FRACTION_BITS),
                             _mm512_srli_epi64(m, 11)));
        const __mmask8 zero = _mm512_cmpeq_epi64_mask(x.hi, _mm512_setzero_si512());
        const __mmask8 ordinary =
            _mm512_cmplt_epu64_mask(_mm512_sub_epi64(biased, all(DOUBLE_EXPONENT_LOW)),
                                    all(DOUBLE_EXPONENT_HIGH - DOUBLE_EXPONENT_LOW));
        bits = _mm512_maskz_mov_epi64(__mmask8(~zero), b);
        return Lanes{m, x.exponent, _mm512_maskz_mov_epi64(__mmask8(~zero), x.sign),
                     __mmask8(x.refused | carried | (~zero & ~ordinary))};
    }
};

// The smaller operand's bits below the larger one's last place where they
// lie 64 or more binades apart, as add_exact takes them: shifted by d - 64,
// whatever falls off folded into bit 0, all of it from 128 binades on (a
// zero, thousands of binades below every number, gives 0).
[[gnu::always_inline]] inline __m512i far_below(__m512i small_m, __m512i d)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i k = _mm512_sub_epi64(d, all(64));
    const __m512i fallen = _mm512_sllv_epi64(small_m, _mm512_sub_epi64(all(64), k));
    const __mmask8 beyond = _mm512_cmpge_epu64_mask(d, all(128));
    const __mmask8 sticky = _mm512_mask_cmpneq_epi64_mask(__mmask8(~beyond), fallen, zero) |
                            _mm512_mask_cmpneq_epi64_mask(beyond, small_m, zero);
    const __m512i kept = _mm512_srlv_epi64(small_m, k);
    return _mm512_mask_or_epi64(kept, sticky, kept, all(1));
}

// a + b (b's sign turned by flip_b), finished by out: the larger exponent
// first, the smaller operand aligned to it on 64-bit halves, the sum carried
// one binade up or the difference renormalised by its leading zeros. A
// difference whose upper half is zero is refused.
template <typename Out>
[[gnu::always_inline]] inline Lanes add_then(const Lanes& a, const Lanes& b, Out out,
                                             uint16_t flip_b = 0)
{
    const __m512i sb = _mm512_xor_si512(b.sign, all(flip_b));
    const __mmask8 swap = _mm512_cmplt_epi64_mask(a.exponent, b.exponent);
    const __m512i big_m = _mm512_mask_blend_epi64(swap, a.m, b.m);
    const __m512i small_m = _mm512_mask_blend_epi64(swap, b.m, a.m);
    const __m512i big_e = _mm512_max_epi64(a.exponent, b.exponent);
    const __m512i d = _mm512_abs_epi64(_mm512_sub_epi64(a.exponent, b.exponent));
    const __m512i big_s = _mm512_mask_blend_epi64(swap, a.sign, sb);
    const __m512i small_s = _mm512_mask_blend_epi64(swap, sb, a.sign);
    const __mmask8 refused = a.refused | b.refused;
    const __m512i bh = _mm512_srlv_epi64(small_m, d);  // 0 from 64 binades apart
    __m512i bl = _mm512_sllv_epi64(_mm512_add_epi64(small_m, small_m), _mm512_sub_epi64(all(63), d));
    const __mmask8 far = _mm512_cmpge_epu64_mask(d, all(64));
    if (far != 0) [[unlikely]]
        bl = _mm512_mask_mov_epi64(bl, far, far_below(small_m, d));
    const __mmask8 same = _mm512_cmpeq_epi64_mask(a.sign, sb);

    const auto sum = [&] [[gnu::always_inline]] () {
        const __m512i total = _mm512_add_epi64(big_m, bh);
        const __mmask8 carried = _mm512_cmplt_epu64_mask(total, big_m);
        // One binade up: the bit shifted out joins lo, whose own last bit
        // stays as a sticky bit.
        const __m512i up_lo = _mm512_or_si512(
            _mm512_or_si512(_mm512_slli_epi64(total, 63), _mm512_srli_epi64(bl, 1)),
            _mm512_and_si512(bl, all(1)));
        return LanesExact{big_s, plus_one(big_e, carried),
                          _mm512_mask_mov_epi64(total, carried,
                                                _mm512_or_si512(_mm512_srli_epi64(total, 1),
                                                                all(EXTENDED_INTEGER_BIT))),
                          _mm512_mask_mov_epi64(bl, carried, up_lo), refused};
    };
    const auto difference = [&] [[gnu::always_inline]] () {
        const __m512i lo = _mm512_sub_epi64(_mm512_setzero_si512(), bl);
        const __m512i taken =
            plus_one(bh, _mm512_cmpneq_epi64_mask(bl, _mm512_setzero_si512()));
        const __mmask8 borrowed = _mm512_cmplt_epu64_mask(big_m, taken);
        __m512i hi = _mm512_sub_epi64(big_m, taken);
        hi = _mm512_mask_sub_epi64(hi, borrowed, _mm512_setzero_si512(), hi);
        const __m512i shift = _mm512_lzcnt_epi64(hi);
        const __m512i brought =
            _mm512_srlv_epi64(_mm512_srli_epi64(lo, 1), _mm512_sub_epi64(all(63), shift));
        return LanesExact{_mm512_mask_blend_epi64(borrowed, big_s, small_s),
                          _mm512_sub_epi64(big_e, shift),
                          _mm512_or_si512(_mm512_sllv_epi64(hi, shift), brought),
                          _mm512_sllv_epi64(lo, shift),
                          __mmask8(refused | _mm512_cmpeq_epi64_mask(hi, _mm512_setzero_si512()))};
    };
    // Neighbouring pixels' signs agree more often than not.
    if (same == 0xFF) return out(sum());
    if (same == 0) return out(difference());
    // A difference's refusal (its upper half zero) holds only in the lanes
    // that take the difference: x + x is no cancellation.
    const LanesExact s = sum(), t = difference();
    return out(LanesExact{_mm512_mask_blend_epi64(same, t.sign, s.sign),
                          _mm512_mask_blend_epi64(same, t.exponent, s.exponent),
                          _mm512_mask_blend_epi64(same, t.hi, s.hi),
                          _mm512_mask_blend_epi64(same, t.lo, s.lo),
                          __mmask8(s.refused | (t.refused & ~same))});
}

[[gnu::always_inline]] inline Lanes negated(const Lanes& x)
{
    return Lanes{x.m, x.exponent, _mm512_xor_si512(x.sign, all(EXTENDED_SIGN)), x.refused};
}

template <typename Out>
[[gnu::always_inline]] inline Lanes subtract_then(const Lanes& a, const Lanes& b, Out out)
{
    return add_then(a, b, out, EXTENDED_SIGN);
}

// The 128-bit product of each lane's a and b, from 32-bit pieces.
struct Wide {
    __m512i hi, lo;
};

[[gnu::always_inline]] inline Wide product(__m512i a, __m512i b)
{
    const __m512i low32 = all(0xFFFF'FFFFu);
    const __m512i a1 = _mm512_srli_epi64(a, 32), b1 = _mm512_srli_epi64(b, 32);
    const __m512i p00 = _mm512_mul_epu32(a, b), p01 = _mm512_mul_epu32(a, b1);
    const __m512i p10 = _mm512_mul_epu32(a1, b), p11 = _mm512_mul_epu32(a1, b1);
    const __m512i middle = _mm512_add_epi64(
        _mm512_add_epi64(_mm512_srli_epi64(p00, 32), _mm512_and_si512(p01, low32)),
        _mm512_and_si512(p10, low32));
    return Wide{_mm512_add_epi64(_mm512_add_epi64(p11, _mm512_srli_epi64(p01, 32)),
                                 _mm512_add_epi64(_mm512_srli_epi64(p10, 32), _mm512_srli_epi64(middle, 32))),
                _mm512_or_si512(_mm512_slli_epi64(middle, 32), _mm512_and_si512(p00, low32))};
}

// x - y, and x + y, on 128 bits.
[[gnu::always_inline]] inline Wide minus(const Wide& x, const Wide& y)
{
    const __mmask8 borrow = _mm512_cmplt_epu64_mask(x.lo, y.lo);
    return Wide{_mm512_mask_sub_epi64(_mm512_sub_epi64(x.hi, y.hi), borrow,
                                      _mm512_sub_epi64(x.hi, y.hi), all(1)),
                _mm512_sub_epi64(x.lo, y.lo)};
}

[[gnu::always_inline]] inline Wide plus(const Wide& x, __m512i y, __mmask8 mask)
{
    const __m512i lo = _mm512_add_epi64(x.lo, y);
    const __mmask8 carry = _mm512_cmplt_epu64_mask(lo, x.lo);
    return Wide{_mm512_mask_add_epi64(x.hi, mask & carry, x.hi, all(1)),
                _mm512_mask_mov_epi64(x.lo, mask, lo)};
}

// a * b, normalised by one place where the product's top bit is clear. A
// zero operand (the product's upper half zero) is refused.
template <typename Out>
[[gnu::always_inline]] inline Lanes multiply_then(const Lanes& a, const Lanes& b, Out out)
{
    const Wide p = product(a.m, b.m);
    const __m512i below = _mm512_xor_si512(_mm512_srli_epi64(p.hi, 63), all(1));
    const __m512i exponent = _mm512_sub_epi64(
        _mm512_add_epi64(a.exponent, b.exponent), _mm512_add_epi64(below, all(EXTENDED_BIAS - 1)));
    const __mmask8 zero = _mm512_cmpeq_epi64_mask(p.hi, _mm512_setzero_si512());
    return out(LanesExact{_mm512_xor_si512(a.sign, b.sign), exponent,
                          _mm512_or_si512(_mm512_sllv_epi64(p.hi, below),
                                          _mm512_and_si512(_mm512_srli_epi64(p.lo, 63), below)),
                          _mm512_sllv_epi64(p.lo, below), __mmask8(a.refused | b.refused | zero)});
}

// a / b, as soft::divide_then for two numbers: the quotient q of
// N = a.m * 2^63 (a.m >= b.m) or a.m * 2^64 by b.m, which fills 64 bits,
// and the code of its rest. The lanes have no integer division: q is
// estimated in doubles, a little below, the rest N - q*b.m formed exactly,
// its own quotient estimated and added, and the result moved by one either
// way. The rest is then checked to lie in [0, b.m), which makes q the exact
// quotient whatever the estimates were; a lane where it does not, or with
// a zero operand, is refused.
template <typename Out>
[[gnu::always_inline]] inline Lanes divide_then(const Lanes& a, const Lanes& b, Out out)
{
    const __m512i zero = _mm512_setzero_si512();
    const __mmask8 at_least_one = _mm512_cmpge_epu64_mask(a.m, b.m);
    const Wide n{_mm512_mask_srli_epi64(a.m, at_least_one, a.m, 1),
                 _mm512_maskz_slli_epi64(at_least_one, a.m, 63)};
    // The double nearest a.m times the reciprocal of the one nearest b.m
    // (one division for both estimates) is within a few parts in 2^53 of
    // a.m / b.m, so q lies less than 2^15 above the estimate.
    const __m512d reciprocal = _mm512_div_pd(_mm512_set1_pd(1.0), _mm512_cvtepu64_pd(b.m));
    const __m512d scale = _mm512_mask_blend_pd(at_least_one, _mm512_set1_pd(0x1p64), _mm512_set1_pd(0x1p63));
    const __m512d estimate = _mm512_sub_pd(
        _mm512_mul_pd(_mm512_mul_pd(_mm512_cvtepu64_pd(a.m), reciprocal), scale),
        _mm512_set1_pd(0x1p14));
    __m512i q = _mm512_cvttpd_epu64(estimate);
    Wide rest = minus(n, product(q, b.m));
    // The rest's quotient, below 2^16 or so where the estimate was as it
    // should be.
    const __m512d rest_d = _mm512_add_pd(_mm512_mul_pd(_mm512_cvtepu64_pd(rest.hi), _mm512_set1_pd(0x1p64)),
                                         _mm512_cvtepu64_pd(rest.lo));
    const __m512i more = _mm512_cvttpd_epu64(_mm512_mul_pd(rest_d, reciprocal));
    q = _mm512_add_epi64(q, more);
    rest = minus(rest, product(more, b.m));
    // Below zero: one less; b.m or more: one more.
    const __mmask8 negative = _mm512_cmplt_epi64_mask(rest.hi, zero);
    rest = plus(rest, b.m, negative);
    q = _mm512_mask_sub_epi64(q, negative, q, all(1));
    const __mmask8 over = _mm512_cmpeq_epi64_mask(rest.hi, zero) & _mm512_cmpge_epu64_mask(rest.lo, b.m);
    rest = Wide{rest.hi, _mm512_mask_sub_epi64(rest.lo, over, rest.lo, b.m)};
    q = _mm512_mask_add_epi64(q, over, q, all(1));
    const __mmask8 exact = _mm512_cmpeq_epi64_mask(rest.hi, zero) & _mm512_cmplt_epu64_mask(rest.lo, b.m);
    // The rest's code, as divide_exact makes it: half a unit and more sets
    // the top bit, a rest that is neither zero nor exactly a half bit 0.
    const __m512i r = rest.lo, other = _mm512_sub_epi64(b.m, r);
    const __m512i code = _mm512_or_si512(
        _mm512_maskz_mov_epi64(_mm512_cmpge_epu64_mask(r, other), all(EXTENDED_INTEGER_BIT)),
        _mm512_maskz_mov_epi64(_mm512_cmpneq_epi64_mask(r, zero) & _mm512_cmpneq_epi64_mask(r, other),
                               all(1)));
    const __m512i biased = _mm512_add_epi64(_mm512_sub_epi64(a.exponent, b.exponent), all(EXTENDED_BIAS));
    const __m512i exponent = _mm512_mask_sub_epi64(biased, __mmask8(~at_least_one), biased, all(1));
    const __mmask8 zeros = _mm512_cmpeq_epi64_mask(a.m, zero) | _mm512_cmpeq_epi64_mask(b.m, zero);
    return out(LanesExact{_mm512_xor_si512(a.sign, b.sign), exponent, q, code,
                          __mmask8(a.refused | b.refused | zeros | ~exact)});
}

[[gnu::always_inline]] inline Lanes add(const Lanes& a, const Lanes& b)
{
    return add_then(a, b, Rounding{});
}

[[gnu::always_inline]] inline Lanes subtract(const Lanes& a, const Lanes& b)
{
    return subtract_then(a, b, Rounding{});
}

[[gnu::always_inline]] inline Lanes multiply(const Lanes& a, const Lanes& b)
{
    return multiply_then(a, b, Rounding{});
}

// The lanes make every product from all four pieces.
[[gnu::always_inline]] inline Lanes multiply_by_integer(const Lanes& a, const Lanes& b)
{
    return multiply(a, b);
}

// A value already rounded, finished by out, as the scalar chains' finished.
template <typename Out>
[[gnu::always_inline]] inline Lanes finished(const Lanes& x, Out out)
{
    return out(LanesExact{x.sign, x.exponent, x.m, _mm512_setzero_si512(), x.refused});
}

}  // namespace rv::lanes
