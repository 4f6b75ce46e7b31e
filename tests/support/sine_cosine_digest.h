// sine_cosine_digest.h - one fingerprint of the sine and cosine on the
// arguments that matter, so that a build without MPFR (the aarch64 one) is
// held to the values MPFR gives on x86-64
//
// The arguments are every angle the turn keys reach from 0 in up to 20,000
// steps either way (each step one working-format addition or subtraction of
// the turn step, narrowed when stored) and 100,000 random 6-byte reals over
// the whole exponent range. The fingerprint is the FNV-1a hash of the 10-byte
// images of each argument's sine, then cosine, in order. test_sine_cosine
// checks SINE_COSINE_DIGEST against MPFR's values; the shell tests check it
// against the program's on every build.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "scene/extended_bits.h"
#include "scene/real48.h"
#include "shell/controls.h"
#include "support/fnv1a.h"

namespace rv::test {

constexpr uint64_t SINE_COSINE_DIGEST = 0xBADC6C1E0AEE6EEDu;

constexpr int DIGEST_TURNS = 20000;
constexpr int DIGEST_RANDOM = 100000;

inline std::vector<Real48> digest_arguments()
{
    std::vector<Real48> args;
    args.push_back(Real48{});
    for (bool subtract : {false, true}) {
        Real48 a{};
        for (int i = 0; i < DIGEST_TURNS; ++i) {
            a = subtract ? N(W(a) - TURN_STEP) : N(W(a) + TURN_STEP);
            args.push_back(a);
        }
    }
    std::mt19937_64 rng(36);
    for (int i = 0; i < DIGEST_RANDOM; ++i) {
        Real48 r;
        const uint64_t bits = rng();
        for (int k = 0; k < 6; ++k) r.b[k] = uint8_t(bits >> (8 * k));
        if (r.b[0] == 0) r.b[0] = 1;
        args.push_back(r);
    }
    return args;
}

// Adds one 80-bit image, significand then sign and exponent, low bytes first.
inline uint64_t digest_add(uint64_t h, ExtendedBits v)
{
    uint8_t bytes[10];
    for (int k = 0; k < 8; ++k) bytes[k] = uint8_t(v.significand >> (8 * k));
    bytes[8] = uint8_t(v.sign_exponent);
    bytes[9] = uint8_t(v.sign_exponent >> 8);
    return fnv1a64(bytes, 10, h);
}

}  // namespace rv::test
