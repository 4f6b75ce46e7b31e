// sine_cosine.h - sine and cosine of the working format, correctly rounded
#pragma once

#include "scene/working_format.h"

namespace rv {

// The exact sine and cosine rounded to a 64-bit significand, to nearest even,
// for every finite argument; an infinity, a NaN or an unnormal gives the
// default NaN. Integers only, so every build gives the same bits.
ExtendedBits sin_bits(ExtendedBits x);
ExtendedBits cos_bits(ExtendedBits x);

// Both at once, for the price of one.
struct SineCosine {
    ExtendedBits sin_v;
    ExtendedBits cos_v;
};
SineCosine sin_cos_bits(ExtendedBits x);

// One evaluation in fixed point with the given number of 64-bit fraction
// words (1 to 12). A result is the correctly rounded one when its decided flag
// is set: the error bound then keeps the exact value on the same side of every
// rounding boundary. sin_bits and cos_bits widen until it is set.
struct SineCosineTrial {
    ExtendedBits sin_v;
    ExtendedBits cos_v;
    bool sin_decided;
    bool cos_decided;
};
SineCosineTrial sine_cosine_trial(ExtendedBits x, int fraction_words);

struct ExtendedSineCosine {
    extended sin_v;
    extended cos_v;
};
inline ExtendedSineCosine sin_cos_ext(extended a)
{
    const SineCosine sc = sin_cos_bits(to_ext_bits(a));
    return {from_ext_bits(sc.sin_v), from_ext_bits(sc.cos_v)};
}

}  // namespace rv
