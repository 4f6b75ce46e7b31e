// format_compare.cpp - the software working format against the x87, operation
// by operation
#include "format_compare.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "scene/real48.h"
#include "scene/soft_extended.h"

namespace rv::compare {

// Feeds the same raw 80-bit operands to the software arithmetic and to the host's x87, and reports
// a difference in the result bits. run drives it: OperandSource::next draws a pair from a seeded
// generator, agrees passes it to agrees_inner, which converts the bits to both formats, performs
// the operation twice and compares encodings rather than values. A mismatch travels back as false
// plus an optional text. Apart from the generator inside each OperandSource nothing is kept
// between pairs, but the calling thread must have set the x87 environment first.
static_assert(sizeof(long double) >= 10 && __LDBL_MANT_DIG__ == 64,
              "the comparison needs the x87 80-bit long double");

namespace {

// Builds the number by copying its ten bytes, significand at offset 0 and sign with exponent at
// offset 8. No arithmetic conversion is involved, so not-a-numbers and encodings the x87 refuses
// arrive as given.
long double x87_of(ExtendedBits b)
{
    long double x = 0;
    std::memcpy(&x, &b.significand, 8);
    std::memcpy(reinterpret_cast<char*>(&x) + 8, &b.sign_exponent, 2);
    return x;
}

// Copies only the ten bytes that carry the value. A long double is stored in more bytes than that,
// and the padding may hold anything, so it must stay out of the comparison.
ExtendedBits bits_of_x87(long double x)
{
    ExtendedBits b;
    std::memcpy(&b.significand, &x, 8);
    std::memcpy(&b.sign_exponent, reinterpret_cast<const char*>(&x) + 8, 2);
    return b;
}

// The x87's own conversions toward zero: an out-of-range value gives the
// integer indefinite, which C++'s casts leave undefined.
int32_t x87_to_int32(long double x)
{
    int32_t r;
    // fisttp truncates whatever the rounding mode is, so the control word need not change. It also
    // pops the x87 stack; the "st" clobber tells the compiler so, and without it the compiler's
    // idea of the stack would be off by one.
    __asm__("fisttpl %0" : "=m"(r) : "t"(x) : "st");
    return r;
}

int64_t x87_to_int64(long double x)
{
    int64_t r;
    __asm__("fisttpll %0" : "=m"(r) : "t"(x) : "st");
    return r;
}

std::string hex64(uint64_t v)
{
    char s[20];
    std::snprintf(s, sizeof s, "%016llX", static_cast<unsigned long long>(v));
    return s;
}

// The result is false on each path, so that a comparison can record its text and fail in one
// return statement. A null why drops the text.
bool differ(const std::string& what, std::string* why)
{
    if (why) *why = what;
    return false;
}

// Equality here is equality of encodings: zeros of different sign differ, and two identical
// not-a-numbers agree, where a floating-point == would say the opposite in both cases.
bool same_bits(ExtendedBits soft, ExtendedBits x87, std::string* why)
{
    if (soft == x87) return true;
    return differ("soft " + describe(soft) + ", x87 " + describe(x87), why);
}

bool same_word(uint64_t soft, uint64_t x87, std::string* why)
{
    if (soft == x87) return true;
    return differ("soft " + hex64(soft) + ", x87 " + hex64(x87), why);
}

// The six relations and unorderedness as bits.
template <typename T>
uint64_t relations(T a, T b)
{
    // Packing the answers into one word lets a single comparison cover them all. For x87 operands,
    // a less than b gives 0x0B (<, <=, !=), equal gives 0x16 (<=, ==, >=), and unordered gives
    // 0x48: only != holds, and bit 6 is set because neither < nor >= does.
    return uint64_t(a < b) | uint64_t(a <= b) << 1 | uint64_t(a == b) << 2 |
           uint64_t(a != b) << 3 | uint64_t(a >= b) << 4 | uint64_t(a > b) << 5 |
           uint64_t(!(a < b) && !(a >= b)) << 6;
}

// Does one operation in both formats. The text put in why holds only the two results; agrees adds
// the operation and operands. The switch has no default, so a value outside the enumeration
// reaches the final differ and counts as a mismatch.
bool agrees_inner(Operation op, ExtendedBits ab, ExtendedBits bb, std::string* why)
{
    const SoftExtended sa = soft_of_bits(ab), sb = soft_of_bits(bb);
    const long double xa = x87_of(ab), xb = x87_of(bb);
    switch (op) {
    case Operation::ADD: return same_bits(bits_of(sa + sb), bits_of_x87(xa + xb), why);
    case Operation::SUBTRACT: return same_bits(bits_of(sa - sb), bits_of_x87(xa - xb), why);
    case Operation::MULTIPLY: return same_bits(bits_of(sa * sb), bits_of_x87(xa * xb), why);
    case Operation::DIVIDE: return same_bits(bits_of(sa / sb), bits_of_x87(xa / xb), why);
    case Operation::SQUARE_ROOT: return same_bits(bits_of(sqrt(sa)), bits_of_x87(std::sqrt(xa)), why);
    case Operation::COMPARE: return same_word(relations(sa, sb), relations(xa, xb), why);
    case Operation::NEGATE: return same_bits(bits_of(-sa), bits_of_x87(-xa), why);
    case Operation::TO_DOUBLE:
        // The doubles are compared as 64-bit patterns, so the sign of a zero and the payload of a
        // not-a-number count too.
        return same_word(std::bit_cast<uint64_t>(double(sa)),
                         std::bit_cast<uint64_t>(double(xa)), why);
    case Operation::FROM_DOUBLE: {
        const double d = std::bit_cast<double>(ab.significand);
        return same_bits(bits_of(SoftExtended(d)), bits_of_x87((long double)d), why);
    }
    case Operation::FROM_INTEGER: {
        const int32_t n32 = int32_t(uint32_t(ab.significand));
        const int64_t n64 = int64_t(ab.significand);
        // Both widths are tested from one operand. && stops at the first failure, so why describes
        // the 32-bit difference if there is one and the 64-bit check cannot overwrite it.
        return same_bits(bits_of(SoftExtended(n32)), bits_of_x87((long double)n32), why) &&
               same_bits(bits_of(SoftExtended(n64)), bits_of_x87((long double)n64), why);
    }
    case Operation::ROUND_INTEGRAL:
        // rintl follows the current rounding mode, so this case relies on round to nearest having
        // been set: 2.5 then goes to 2, the even neighbour.
        return same_bits(bits_of(rint(sa)), bits_of_x87(std::rintl(xa)), why);
    case Operation::TRUNCATE_INTEGRAL:
        return same_bits(bits_of(trunc(sa)), bits_of_x87(std::truncl(xa)), why);
    case Operation::TO_INTEGER:
        // Going through uint32_t keeps the sign from spreading into the upper half of the word, so
        // -1 is shown as 00000000FFFFFFFF.
        return same_word(uint32_t(int32_t(sa)), uint32_t(x87_to_int32(xa)), why) &&
               same_word(uint64_t(int64_t(sa)), uint64_t(x87_to_int64(xa)), why);
    }
    return differ("unknown operation", why);
}

// The biased exponent has to fit its 15 bits, since nothing is masked here: a larger or negative
// sum would spill into the sign. Callers whose exponent could leave the normal range pass it
// through clamp_unbiased.
ExtendedBits make(bool negative, int unbiased, uint64_t significand)
{
    return ExtendedBits{significand,
                        uint16_t((negative ? EXTENDED_SIGN : 0) | (unbiased + EXTENDED_BIAS))};
}

int unbiased_of(ExtendedBits x)
{
    return (x.sign_exponent & EXTENDED_EXPONENT_MASK) - EXTENDED_BIAS;
}

// The x87 format stores the leading 1 of the significand explicitly. Normal numbers need it set,
// which is why the generators keep applying | TOP after masking or adding.
constexpr uint64_t TOP = EXTENDED_INTEGER_BIT;
constexpr uint64_t ALL_ONES = ~uint64_t(0);

// Exponents that keep a value a normal number.
constexpr int MIN_UNBIASED = 1 - EXTENDED_BIAS;
// 0x7FFE is the largest exponent field of a finite number; 0x7FFF is kept for infinities and
// not-a-numbers.
constexpr int MAX_UNBIASED = 0x7FFE - EXTENDED_BIAS;

int clamp_unbiased(int u)
{
    return u < MIN_UNBIASED ? MIN_UNBIASED : u > MAX_UNBIASED ? MAX_UNBIASED : u;
}

// The program's constants, by their bits: 0, 1/2, 1, 10, 100, 6000, 360000,
// 8640000, and the turn and move steps.
constexpr ExtendedBits CONSTANTS[] = {
    {0, 0},
    {TOP, 0x3FFE},
    {TOP, 0x3FFF},
    {0xA000'0000'0000'0000, 0x4002},
    {0xC800'0000'0000'0000, 0x4005},
    {0xBB80'0000'0000'0000, 0x400B},
    {0xAFC8'0000'0000'0000, 0x4011},
    {0x83D6'0000'0000'0000, 0x4016},
    {0xB2B8'C257'3A24'3ADA, 0x3FFB},
    {0xCCCC'CCCC'CCCC'CCCD, 0x3FFC},
};

}  // namespace

const char* operation_name(Operation op)
{
    switch (op) {
    case Operation::ADD: return "add";
    case Operation::SUBTRACT: return "subtract";
    case Operation::MULTIPLY: return "multiply";
    case Operation::DIVIDE: return "divide";
    case Operation::SQUARE_ROOT: return "square_root";
    case Operation::COMPARE: return "compare";
    case Operation::TO_DOUBLE: return "to_double";
    case Operation::FROM_DOUBLE: return "from_double";
    case Operation::FROM_INTEGER: return "from_integer";
    case Operation::ROUND_INTEGRAL: return "round_integral";
    case Operation::TRUNCATE_INTEGRAL: return "truncate_integral";
    case Operation::TO_INTEGER: return "to_integer";
    case Operation::NEGATE: return "negate";
    }
    return "?";
}

// The setting belongs to the calling thread, and neither run nor agrees makes it, so each thread
// that compares has to call this beforehand.
bool set_x87_working_environment()
{
    // 64-bit precision, round to nearest, every exception masked: the
    // program's own setting.
    return set_working_precision();
}

// Sign and exponent come first, then the significand, in hexadecimal: 1 is 3FFF:8000000000000000
// and -1 is BFFF:8000000000000000.
std::string describe(ExtendedBits x)
{
    char s[40];
    std::snprintf(s, sizeof s, "%04X:%016llX", unsigned(x.sign_exponent),
                  static_cast<unsigned long long>(x.significand));
    return s;
}

// why is written only on a difference and keeps its old content otherwise. With a null why the
// detail is not collected either.
bool agrees(Operation op, ExtendedBits a, ExtendedBits b, std::string* why)
{
    std::string detail;
    if (agrees_inner(op, a, b, why ? &detail : nullptr)) return true;
    if (why) *why = std::string(operation_name(op)) + "(" + describe(a) + ", " + describe(b) +
                    "): " + detail;
    return false;
}

// ---- operands ----

ExtendedBits OperandSource::normal(int low, int high)
{
    // Both ends are included: -400 and 400 give below(801), 0 to 800, and so exponents -400 to
    // 400. high must not be less than low.
    const int u = low + int(below(uint64_t(high - low + 1)));
    return make(bits() & 1, clamp_unbiased(u), bits() | TOP);
}

ExtendedBits OperandSource::program_value()
{
    // Three draws in ten give a widened real, one each a 32-bit integer, a 16-bit integer and a
    // constant, and the remaining four a full 64-bit significand with a moderate exponent.
    switch (below(10)) {
    case 0:
    case 1:
    case 2: {
        // A widened 6-byte real: exponent byte 1..255, 39 fraction bits.
        const int e = 1 + int(below(255));
        // An exponent byte of 129 stands for 2^0, so the range is 2^-128 to 2^126. The 39 fraction
        // bits land in bits 24 to 62, just under the integer bit, leaving the low 24 bits zero as
        // widening does.
        return make(bits() & 1, e - 129, TOP | (bits() & ((uint64_t(1) << 39) - 1)) << 24);
    }
    case 3: return bits_of_x87((long double)int32_t(bits()));
    case 4: return bits_of_x87((long double)int16_t(bits()));
    case 5: {
        ExtendedBits c = CONSTANTS[below(std::size(CONSTANTS))];
        // Flipping the bit works for zero too and yields a negative zero.
        if (bits() & 1) c.sign_exponent ^= EXTENDED_SIGN;
        return c;
    }
    default: return normal(-400, 400);
    }
}

ExtendedBits OperandSource::arbitrary_value()
{
    // Field 0 holds zeros and denormals, 1 to 3 the smallest normals, 0x7FFC to 0x7FFE the
    // largest, and 0x7FFF infinities and not-a-numbers.
    static constexpr uint16_t EDGE_EXPONENTS[] = {0, 1, 2, 3, 0x7FFC, 0x7FFD, 0x7FFE, 0x7FFF};
    static constexpr uint64_t EDGE_SIGNIFICANDS[] = {
        0, 1, TOP, TOP | 1, ALL_ONES, TOP >> 1, ALL_ONES >> 1, 0xC000'0000'0000'0000,
        0x8000'0000'0000'0001, 0x4000'0000'0000'0001};
    uint64_t s = bits();
    uint16_t se = uint16_t(bits());
    // Random bits, an edge exponent, an edge significand, or both edges. Where the integer bit is
    // not forced, about half of the random significands lack it, which reaches the encodings the
    // x87 refuses; the default case forces it and so gives mostly normal numbers.
    switch (below(5)) {
    case 0: break;
    case 1: se = uint16_t((se & EXTENDED_SIGN) | EDGE_EXPONENTS[below(std::size(EDGE_EXPONENTS))]); break;
    case 2: s = EDGE_SIGNIFICANDS[below(std::size(EDGE_SIGNIFICANDS))]; break;
    case 3:
        se = uint16_t((se & EXTENDED_SIGN) | EDGE_EXPONENTS[below(std::size(EDGE_EXPONENTS))]);
        s = EDGE_SIGNIFICANDS[below(std::size(EDGE_SIGNIFICANDS))];
        break;
    default: s |= TOP; break;
    }
    return ExtendedBits{s, se};
}

// Values at the 6-byte store rule's limits: around 2^-128 and 2^127, with the
// first dropped bit (bit 23) set or clear and the bits below it zero or not,
// and the top 40 bits all ones (the carry into the exponent) or not.
ExtendedBits OperandSource::near_store_limits()
{
    static constexpr int EXPONENTS[] = {-130, -129, -128, -127, -126, 124, 125, 126, 127, 128};
    // A third of the draws spread over -128 to 124, the rest sit on the limits. At 126, with the
    // top 40 bits all ones and bit 23 set, rounding up carries to 2^127, past the largest exponent
    // a widened real has.
    const int u = below(3) == 0 ? int(below(253)) - 128 : EXPONENTS[below(std::size(EXPONENTS))];
    uint64_t top40 = below(3) == 0 ? ALL_ONES : bits();
    uint64_t s = (top40 & ~((uint64_t(1) << 24) - 1)) | TOP;
    if (bits() & 1) s |= uint64_t(1) << 23;
    // With bit 23 set, zeros below it make an exact half of the last kept place, and any bit below
    // it makes more than half.
    switch (below(3)) {
    case 0: break;
    case 1: s |= bits() & ((uint64_t(1) << 23) - 1); break;
    default: s |= 1; break;
    }
    return make(bits() & 1, u, s);
}

OperandPair OperandSource::add_edge()
{
    // Around 64 the smaller operand slips below the last place of the larger one and affects only
    // the rounding; small differences are where cancellation happens.
    static constexpr int DIFFERENCES[] = {0, 1, 2, 3, 62, 63, 64, 65, 66, 67, 126, 127, 128, 129};
    ExtendedBits a = below(4) == 0 ? near_store_limits() : normal(-300, 300);
    switch (below(4)) {
    case 0: a.significand = ALL_ONES - below(4); break;  // carries
    case 1: a.significand = TOP + below(4); break;       // binade bottom: borrows
    default: break;
    }
    // Near the ends of the format now and then: overflow by a carry,
    // denormal results of a cancellation.
    int ua = unbiased_of(a);
    switch (below(10)) {
    case 0: ua = MAX_UNBIASED - int(below(3)); break;
    case 1: ua = MIN_UNBIASED + int(below(70)); break;
    default: break;
    }
    // ua minus d is the second exponent, so a is the operand of larger or equal exponent until the
    // swap below.
    const int d = below(2) == 0 ? DIFFERENCES[below(std::size(DIFFERENCES))] : int(below(140));
    uint64_t sb;
    switch (below(7)) {
    case 0: sb = TOP; break;  // half a unit of a's last place at d = 64: a tie
    case 1: sb = TOP | 1; break;
    case 2: sb = ALL_ONES; break;
    case 3: sb = a.significand; break;  // cancellation
    case 4: sb = a.significand ^ (bits() & 0xFF); break;
    // Adds -8 to 7. If that borrows through the integer bit, | TOP makes the significand normal
    // again.
    case 5: sb = (a.significand + (bits() & 0xF) - 8) | TOP; break;
    default: sb = bits() | TOP; break;
    }
    const int ub = ua - d;
    ExtendedBits x = make(a.sign_exponent & EXTENDED_SIGN, ua, a.significand);
    ExtendedBits y = make(bits() & 1, clamp_unbiased(ub), sb);
    // Puts the larger exponent on either side, which matters for subtraction and for any alignment
    // step that treats its operands differently.
    if (bits() & 1) std::swap(x, y);
    return {x, y};
}

OperandPair OperandSource::multiply_edge()
{
    switch (below(6)) {
    case 0: {
        // Significands of k and 65 - k (or 66 - k) bits: a product of 65 or
        // 66 bits, an exact tie or a carry past it.
        const int k = 1 + int(below(64));
        // Two odd factors have an odd product. When it is 65 bits long, exactly one bit, a 1, lies
        // beyond the 64 that are kept: an exact tie.
        int j = 65 - k + int(below(2));
        j = j < 1 ? 1 : j > 64 ? 64 : j;
        auto with_bits = [&](int n) {
            // Gives an odd n-bit number, moved up until its top bit is the integer bit; n = 3
            // gives 5 or 7 shifted by 61. n = 64 is taken apart because shifting a 64-bit value by
            // 64 is undefined.
            uint64_t v = n == 64 ? bits() : bits() & ((uint64_t(1) << n) - 1);
            v |= uint64_t(1) << (n - 1) | 1;
            return v << (64 - n);
        };
        return {make(bits() & 1, int(below(200)) - 100, with_bits(k)),
                make(bits() & 1, int(below(200)) - 100, with_bits(j))};
    }
    case 1: {
        // Factors near one and near two.
        auto near = [&]() { return bits() & 1 ? ALL_ONES - below(1 << 20) : TOP + below(1 << 20); };
        return {make(bits() & 1, int(below(20)) - 10, near()),
                make(bits() & 1, int(below(20)) - 10, bits() & 1 ? near() : bits() | TOP)};
    }
    case 2: {
        // Products at the ends of the format: overflow, gradual underflow.
        const int ua = int(below(16000));
        const bool high = bits() & 1;
        const int ub = high ? MAX_UNBIASED - ua + int(below(4)) - 2
                            : MIN_UNBIASED - ua - int(below(70)) + 2;
        return {make(bits() & 1, ua, bits() | TOP), make(bits() & 1, clamp_unbiased(ub), bits() | TOP)};
    }
    case 3: {
        // Products next to 2^127, which round up into the next binade.
        const uint64_t ma = bits() | TOP;
        uint64_t r;
        // ma is at least 2^63, so the quotient fits 64 bits. Stepping it by -1, 0 or 1 puts the
        // product on either side of 2^127, and | TOP below repairs a step that leaves the normal
        // range.
        const uint64_t mb = divide_128_by_64((uint128(1) << 127) - 1, ma, r) + below(3) - 1;
        return {make(bits() & 1, int(below(200)) - 100, ma),
                make(bits() & 1, int(below(200)) - 100, mb | TOP)};
    }
    case 4: return {near_store_limits(), program_value()};
    default: return {normal(-200, 200), normal(-200, 200)};
    }
}

OperandPair OperandSource::divide_edge()
{
    switch (below(5)) {
    case 0: {
        // a = b * (q + 1/2), its top 64 bits: a quotient within a few units of
        // a tie of its 64-bit rounding.
        const uint64_t mb = bits() | TOP;
        const uint64_t q = bits() | TOP;
        const uint128 t = multiply_64x64(q, mb);
        const uint128 twice = t << 1;
        const uint128 low = twice + mb;
        // b * (2q + 1) can need 129 bits. The lost top bit shows either as bit 127 of t, shifted
        // out by the doubling, or as a wrap in the addition.
        const bool carry = (t >> 127) != 0 || low < twice;
        uint64_t ma;
        if (carry) {
            // The carry is bit 128 of the true value, so it becomes the integer bit and the 63
            // bits beneath it come from low.
            ma = TOP | uint64_t(low >> 65);
        } else {
            const int shift = leading_zeros_128(low);
            ma = uint64_t((low << shift) >> 64);
        }
        ma += below(5) - 2;
        ma |= TOP;
        return {make(bits() & 1, int(below(400)) - 200, ma),
                make(bits() & 1, int(below(400)) - 200, mb)};
    }
    case 1: {
        // Equal and neighbouring significands.
        const uint64_t m = bits() | TOP;
        // Equal significands divide to an exact power of two; neighbours give quotients just above
        // or below one.
        return {make(bits() & 1, int(below(100)) - 50, m),
                make(bits() & 1, int(below(100)) - 50, (m + below(3) - 1) | TOP)};
    }
    case 2: {
        // Quotients at the ends of the format.
        const int ua = int(below(16000)) * (bits() & 1 ? 1 : -1);
        const bool high = bits() & 1;
        const int ub = high ? ua - MAX_UNBIASED + int(below(4)) - 2
                            : ua - MIN_UNBIASED + int(below(70)) - 2;
        return {make(bits() & 1, clamp_unbiased(ua), bits() | TOP),
                make(bits() & 1, clamp_unbiased(ub), bits() | TOP)};
    }
    case 3: return {near_store_limits(), program_value()};
    default: return {program_value(), near_store_limits()};
    }
}

OperandPair OperandSource::square_root_edge()
{
    switch (below(4)) {
    case 0: {
        // (r + 1/2)^2 for a 64-bit r, to 64 bits: a root near a tie.
        const uint64_t r = bits() | TOP;
        // This is (r + 1/2)^2 less 1/4. Even for the largest r it stays below 2^128, so nothing is
        // lost.
        const uint128 sq = multiply_64x64(r, r) + r;
        // The sum is at least 2^126, so its top bit is bit 127 or 126, and the shift is chosen to
        // bring it to the integer bit.
        uint64_t m = (sq >> 127) ? uint64_t(sq >> 64) : uint64_t(sq >> 63);
        m = (m + below(5) - 2) | TOP;
        return {make(false, int(below(600)) - 300, m), {}};
    }
    case 1: {
        // Exact squares.
        const uint64_t r = (bits() >> 32) | 1;
        const uint64_t sq = r * r;
        const int shift = std::countl_zero(sq);
        return {make(false, int(below(600)) - 300, sq << shift), {}};
    }
    // Unlike the two cases above, this and the next can produce negative operands, whose root is
    // invalid.
    case 2: return {near_store_limits(), {}};
    default: return {arbitrary_value(), {}};
    }
}

ExtendedBits OperandSource::to_double_edge()
{
    int u;
    switch (below(4)) {
    case 0: u = int(below(2201)) - 1100; break;
    case 1: u = -1022 - int(below(70)); break;  // the double's denormals
    case 2: u = 1023 + int(below(3)) - 1; break;
    default: u = int(below(801)) - 400; break;
    }
    // The bits a double keeps end above bit p: a tie, or next to one, there.
    const int dropped = u >= -1022 ? 11 : 11 + (-1022 - u);
    uint64_t s = bits() | TOP;
    if (dropped < 64 && below(4) != 0) {
        // half is the highest dropped bit. The dropped part is cleared, then set to exactly half,
        // one less, one more, or all ones; one time in four the random bits stay instead.
        const uint64_t half = uint64_t(1) << (dropped - 1);
        s &= ~((half << 1) - 1);
        switch (below(4)) {
        case 0: s |= half; break;
        case 1: s |= half - 1; break;
        case 2: s |= half + 1; break;
        default: s |= (half << 1) - 1; break;
        }
        s |= TOP;
    }
    // Rounding all ones up carries through the whole significand into the exponent; at u = 1023
    // that turns the double into infinity.
    if (below(8) == 0) s = ALL_ONES;
    return make(bits() & 1, u, s);
}

ExtendedBits OperandSource::integral_edge()
{
    // A third of the draws lie around 2^31, the limit of int32. The others run from 2^-3 to 2^66,
    // so they cover values below one and pass the limit of int64.
    const int u = below(3) == 0 ? 29 + int(below(5)) : int(below(70)) - 3;
    uint64_t s = bits() | TOP;
    // Bits below the binary point. At u = 1 there are 62, and half is bit 61: TOP with that bit is
    // 2.5, a tie. Values below one or without fraction bits keep their random significand.
    const int fraction_bits = 63 - u;
    if (fraction_bits > 0 && fraction_bits < 64) {
        const uint64_t half = uint64_t(1) << (fraction_bits - 1);
        s &= ~((half << 1) - 1);
        switch (below(6)) {
        case 0: break;
        case 1: s |= half; break;
        case 2: s |= half + 1; break;
        case 3: s |= half - 1; break;
        case 4: s |= (half << 1) - 1; break;
        default: s |= bits() & ((half << 1) - 1); break;
        }
        s |= TOP;
    }
    return make(bits() & 1, u, s);
}

OperandPair OperandSource::edge_pair(Operation op)
{
    switch (op) {
    case Operation::ADD:
    case Operation::SUBTRACT: return add_edge();
    case Operation::MULTIPLY: return multiply_edge();
    case Operation::DIVIDE: return divide_edge();
    case Operation::SQUARE_ROOT: return square_root_edge();
    case Operation::COMPARE: {
        // Equal, neighbouring, of other sign, zeros of both signs.
        ExtendedBits a = below(2) ? program_value() : arbitrary_value();
        ExtendedBits b = a;
        switch (below(4)) {
        case 0: break;
        // The step is not normalised, so it may wrap or clear the integer bit; comparison has to
        // cope with such encodings as well.
        case 1: b.significand += below(3) - 1; break;
        case 2: b.sign_exponent ^= EXTENDED_SIGN; break;
        default: b.sign_exponent = uint16_t(b.sign_exponent + below(3) - 1); break;
        }
        return {a, b};
    }
    case Operation::TO_DOUBLE: return {to_double_edge(), {}};
    case Operation::FROM_DOUBLE: {
        // Every class of double: zeros, denormals, normals, infinities, NaNs.
        static constexpr uint64_t EXPONENTS[] = {0, 1, 0x3FF, 0x7FE, 0x7FF};
        uint64_t d = bits();
        // Sign and fraction stay random while the 11 exponent bits are replaced.
        if (below(2)) d = (d & ~(uint64_t(0x7FF) << 52)) | EXPONENTS[below(std::size(EXPONENTS))] << 52;
        // Keeps sign and exponent and at most the two lowest fraction bits. With exponent 0 that
        // is a zero or one of the smallest denormals, with 0x7FF an infinity or a not-a-number.
        if (below(4) == 0) d &= ~((uint64_t(1) << 52) - 1) | below(4);
        return {{d, 0}, {}};
    }
    case Operation::FROM_INTEGER: {
        static constexpr uint64_t VALUES[] = {0, 1, ALL_ONES, TOP, TOP - 1, 0x8000'0000,
                                              0x7FFF'FFFF, 0xFFFF'FFFF'8000'0000};
        // The random shift gives integers of every length, where plain random bits would nearly
        // all be close to 64 bits long.
        uint64_t n = below(2) ? VALUES[below(std::size(VALUES))] : bits() >> below(64);
        if (bits() & 1) n = 0 - n;
        return {{n, 0}, {}};
    }
    case Operation::ROUND_INTEGRAL:
    case Operation::TRUNCATE_INTEGRAL:
    case Operation::TO_INTEGER: return {integral_edge(), {}};
    case Operation::NEGATE: return {arbitrary_value(), {}};
    }
    return {program_value(), program_value()};
}

OperandPair OperandSource::next(Operation op)
{
    // Four draws in ten come from the program's range, four from the operation's edges and two
    // from arbitrary bits.
    const uint64_t kind = below(10);
    if (kind < 4) {
        // The operand has to be a double's bit pattern here, so the program value is narrowed
        // first; the sign_exponent field is not read by this operation.
        if (op == Operation::FROM_DOUBLE) {
            const ExtendedBits v = program_value();
            return {{std::bit_cast<uint64_t>(double(x87_of(v))), 0}, {}};
        }
        if (op == Operation::FROM_INTEGER) return {{bits() >> below(64), 0}, {}};
        return {program_value(), program_value()};
    }
    if (kind < 8) return edge_pair(op);
    return {arbitrary_value(), below(2) ? arbitrary_value() : program_value()};
}

RunResult run(Operation op, uint64_t count, uint64_t seed)
{
    OperandSource source(seed);
    RunResult result;
    std::string why;
    for (uint64_t i = 0; i < count; ++i) {
        const OperandPair p = source.next(op);
        ++result.compared;
        // The text is requested only until one is stored, so later mismatches are counted without
        // it. agrees puts the operation's name in it, so it is never empty after a difference.
        if (!agrees(op, p.a, p.b, result.first_mismatch.empty() ? &why : nullptr)) {
            if (result.mismatches++ == 0) result.first_mismatch = why;
        }
    }
    return result;
}

}  // namespace rv::compare
