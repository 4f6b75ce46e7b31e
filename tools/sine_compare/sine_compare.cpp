// sine_compare - the C library's sinl and cosl against the program's sine and
// cosine on every angle reachable from 0 by up to N turn steps either way.
//
//   build/tools/sine_compare/sine_compare [N]     (default 20000)
//
// Prints the number of angles, how many of them have a different sine, a
// different cosine, either, and the first such angle in each direction. Only
// the x87 build has the C library's long double functions to compare with.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "scene/sine_cosine.h"
#include "shell/controls.h"

namespace {

struct Counts {
    int angles = 0;
    int sin_differs = 0;
    int cos_differs = 0;
    int either = 0;
};

void count(rv::Real48 angle, Counts& c, int step, int& first)
{
    const long double a = rv::W(angle);
    const rv::ExtendedSineCosine sc = rv::sin_cos_ext(a);
    const bool s = sc.sin_v != sinl(a), k = sc.cos_v != cosl(a);
    ++c.angles;
    c.sin_differs += s;
    c.cos_differs += k;
    c.either += s || k;
    if ((s || k) && first < 0) first = step;
}

}  // namespace

int main(int argc, char** argv)
{
    const int steps = argc > 1 ? std::atoi(argv[1]) : 20000;
    Counts c;
    int first[2] = {-1, -1};
    count(rv::Real48{}, c, 0, first[0]);
    for (int direction = 0; direction < 2; ++direction) {
        rv::Real48 a{};
        for (int i = 1; i <= steps; ++i) {
            a = direction ? rv::N(rv::W(a) - rv::TURN_STEP) : rv::N(rv::W(a) + rv::TURN_STEP);
            count(a, c, i, first[direction]);
        }
    }
    std::printf("%d angles (0 and %d steps either way): sine differs on %d, cosine on %d, "
                "either on %d; first after %d steps up, %d steps down\n",
                c.angles, steps, c.sin_differs, c.cos_differs, c.either, first[0], first[1]);
    return 0;
}
