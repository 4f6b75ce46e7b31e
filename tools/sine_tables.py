#!/usr/bin/env python3
"""Writes src/scene/sine_tables.cpp: the bits of 2/pi and of pi/2 that the
sine and cosine of the working format reduce and scale their arguments with.

    tools/sine_tables.py > src/scene/sine_tables.cpp

2/pi to 281 words covers every finite argument at the widest evaluation; pi/2
to 25 words covers that evaluation's reduced argument."""
import mpmath

TWO_OVER_PI_WORDS = 281
PI_OVER_2_WORDS = 25

mpmath.mp.prec = 64 * (TWO_OVER_PI_WORDS + 4)


def fraction_words(value, count):
    """The first count 64-bit words after the binary point, truncated."""
    scaled = int(mpmath.floor(mpmath.ldexp(value - mpmath.floor(value), 64 * count)))
    return [(scaled >> (64 * (count - 1 - i))) & (2**64 - 1) for i in range(count)]


def table(name, words):
    lines = [f"const uint64_t {name}[{len(words)}] = {{"]
    for i in range(0, len(words), 4):
        lines.append("    " + " ".join(f"0x{w:016X}," for w in words[i:i + 4]))
    lines.append("};")
    return "\n".join(lines)


print("""// sine_tables.cpp - written by tools/sine_tables.py, do not edit.
//
// Bits after the binary point, most significant word first, truncated.

#include "scene/sine_tables.h"

namespace rv {
""")
print(table("TWO_OVER_PI_BITS", fraction_words(2 / mpmath.pi, TWO_OVER_PI_WORDS)))
print()
print("// pi/2 = 1 + these bits.")
print(table("PI_OVER_2_BITS", fraction_words(mpmath.pi / 2, PI_OVER_2_WORDS)))
print("""
}  // namespace rv""")
