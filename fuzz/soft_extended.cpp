// Fuzzes the software working format against the x87: the input's first ten
// bytes are an 80-bit operand a in the x87 memory layout (significand, then
// sign and exponent), the next ten an operand b (zero-padded), and every
// operation runs on them in both formats; the results must agree bit for bit.
// Arbitrary bytes reach every class of the format, encodings the x87 refuses
// included.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "format_compare.h"

namespace {

rv::ExtendedBits operand(const uint8_t* p)
{
    rv::ExtendedBits x;
    std::memcpy(&x.significand, p, 8);
    std::memcpy(&x.sign_exponent, p + 8, 2);
    return x;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!rv::compare::set_x87_working_environment()) {
        std::fprintf(stderr, "soft_extended fuzz: cannot set the x87 working environment\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t in[20] = {};
    std::memcpy(in, data, size < sizeof in ? size : sizeof in);
    const rv::ExtendedBits a = operand(in), b = operand(in + 10);
    for (rv::compare::Operation op : rv::compare::ALL_OPERATIONS) {
        std::string why;
        if (!rv::compare::agrees(op, a, b, &why)) {
            std::fprintf(stderr, "soft_extended fuzz: %s\n", why.c_str());
            std::abort();
        }
    }
    return 0;
}
