// Spelling 6-byte reals by their bytes in tests, and showing them.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>

#include "scene/real48.h"

namespace rv::test {

inline Real48 bytes(std::initializer_list<int> v)
{
    Real48 r{};
    int i = 0;
    for (int b : v) r.b[i++] = uint8_t(b);
    return r;
}

inline std::string hex(const Real48& r)
{
    char s[20];
    std::snprintf(s, sizeof s, "%02X %02X %02X %02X %02X %02X", r.b[0], r.b[1], r.b[2], r.b[3],
                  r.b[4], r.b[5]);
    return s;
}

}  // namespace rv::test
