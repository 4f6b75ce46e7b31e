// The sine and cosine of every build against the fingerprint of MPFR's values
// (support/sine_cosine_digest.h): the reachable turn angles and random 6-byte
// reals, with the store rule and the turn step of this build's working format.
#include <gtest/gtest.h>

#include "scene/sine_cosine.h"
#include "support/sine_cosine_digest.h"

namespace rv {
namespace {

TEST(TurnSineCosine, EveryReachableAngleAndRandomRealsGiveTheCorrectlyRoundedValues)
{
    uint64_t h = test::FNV1A64_OFFSET;
    for (const Real48& a : test::digest_arguments()) {
        const SineCosine sc = sin_cos_bits(to_ext_bits(W(a)));
        h = test::digest_add(test::digest_add(h, sc.sin_v), sc.cos_v);
    }
    EXPECT_EQ(h, test::SINE_COSINE_DIGEST);
}

}  // namespace
}  // namespace rv
