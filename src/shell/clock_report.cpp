// clock_report.cpp - time of day in hundredths, the frame rate and its report line
#include "shell/clock_report.h"

#include <cfenv>
#include <string_view>

#include "pc/pc.h"
#include "scene/program_state.h"

namespace rv {

Real48 frame_count;
Real48 start_time;

// "éffrayent" with é as code page 437 byte 82h; the blank at the end is part
// of the message.
const char FRAME_RATE_MESSAGE[] =
    "Bon ben c'est pas les images par secondes qui \x82" "ffrayent: ";
static_assert(sizeof FRAME_RATE_MESSAGE - 1 == 57);

namespace {

constexpr int FORMATTED_LENGTH = 23;
constexpr extended HUNDREDTHS_PER_DAY = 8640000.0;

Real48 time_to_hundredths(const TimeOfDay& t)
{
    // Every partial sum is an integer below 2^24, so each step is exact.
    extended sum = extended(t.hour) * 360000.0;
    sum = sum + extended(t.minute) * 6000.0;
    sum = sum + extended(int32_t(t.second) * 100);
    sum = sum + extended(t.hundredths);
    return N(sum);
}

// Elapsed hundredths between two readings of the time of day. A run across
// midnight sees the clock restart at 0, so a negative difference gets a day
// back; a run shorter than one tick is counted as one tick, the clock's
// resolution, so that the rate is never a division by zero.
extended elapsed_hundredths(Real48 now, Real48 start)
{
    extended elapsed = W(now) - W(start);
    if (elapsed < 0) elapsed = elapsed + HUNDREDTHS_PER_DAY;
    if (elapsed == 0) elapsed = 1.0;
    return elapsed;
}

// ---- the exponent form ----

// Restores the caller's rounding after the formatting ran with its own.
struct RoundingScope {
    int saved = std::fegetround();
    RoundingScope() { std::fesetround(FE_TONEAREST); }
    ~RoundingScope() { std::fesetround(saved); }
};

// The power of two of a normal number.
int unbiased_exponent(ExtendedBits x)
{
    return (x.sign_exponent & EXTENDED_EXPONENT_MASK) - EXTENDED_BIAS;
}

// 10^n for 0 <= n <= 27, built by exact multiplications (5^27 < 2^64).
extended exact_power_of_ten(int n)
{
    extended p = 1.0;
    for (int i = 0; i < n; ++i) p = p * 10.0;
    return p;
}

// v * 10^n rounded once to the 64-bit significand, ties to even, for the n
// beyond 27 where 10^n itself is not exact: the exact product is formed in
// integers (up to 64 + 131 bits) and rounded here.
extended scale_up_rounded_once(extended v, int n)
{
    constexpr int LIMBS = 8;  // 256 bits
    uint32_t p[LIMBS] = {};
    // v = significand / 2^64 * 2^exponent, a normal number (a widened 6-byte
    // real): its bits.
    const ExtendedBits vb = to_ext_bits(v);
    const int exponent = unbiased_exponent(vb) + 1;
    const uint64_t significand = vb.significand;
    p[0] = uint32_t(significand);
    p[1] = uint32_t(significand >> 32);
    for (int i = 0; i < n; ++i) {  // times 5, n times; the 2^n goes to the exponent
        uint64_t carry = 0;
        for (uint32_t& limb : p) {
            uint64_t t = uint64_t(limb) * 5 + carry;
            limb = uint32_t(t);
            carry = t >> 32;
        }
    }
    int top = LIMBS - 1;
    while (p[top] == 0) --top;
    int bits = top * 32 + (32 - __builtin_clz(p[top]));
    int shift = bits - 64;  // at least 64 + 2n - n bits, so shift > 0
    auto bit = [&](int i) { return (p[i / 32] >> (i % 32)) & 1u; };
    uint64_t q = 0;
    for (int i = bits - 1; i >= shift; --i) q = q << 1 | bit(i);
    bool half = bit(shift - 1);
    bool rest = false;
    for (int i = 0; i < shift - 1 && !rest; ++i) rest = bit(i);
    if (half && (rest || (q & 1))) {
        if (++q == 0) {  // carried out of 64 bits
            q = uint64_t(1) << 63;
            ++shift;
        }
    }
    // q * 2^(exponent - 64 + n + shift), q's top bit set.
    return from_ext_bits({q, uint16_t(exponent - 64 + n + shift + 63 + EXTENDED_BIAS)});
}

// y = v * 10^n, or v / 10^-n, rounded once: the scaling of significant_digits.
extended scale_by_power_of_ten(extended v, int n)
{
    if (n < 0) return v / exact_power_of_ten(-n);
    if (n <= 27) return v * exact_power_of_ten(n);
    return scale_up_rounded_once(v, n);
}

int floor_div(int a, int b)
{
    int q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// d1..d15 of v (v > 0) and its decimal exponent.
void significant_digits(extended v, char digits[15], int& k)
{
    int b = unbiased_exponent(to_ext_bits(v));
    k = floor_div(b * 19728, 65536);
    extended y = round_integral(scale_by_power_of_ten(v, 17 - k));
    if (y >= 1000000000000000000.0) {
        y = y / 10.0;
        k = k + 1;
    }
    uint64_t whole = uint64_t(int64_t(round_integral(y)));
    char d[18];
    for (int i = 17; i >= 0; --i) {
        d[i] = char('0' + whole % 10);
        whole /= 10;
    }
    round_decimal_digits(d, digits, k);
}

}  // namespace

void round_decimal_digits(const char d18[18], char d15[15], int& k)
{
    for (int i = 0; i < 15; ++i) d15[i] = d18[i];
    if (d18[15] < '5') return;  // d17 and d18 are not looked at
    int i = 14;
    while (i >= 0 && d15[i] == '9') d15[i--] = '0';
    if (i >= 0) {
        ++d15[i];
    } else {
        d15[0] = '1';  // all fifteen were 9
        k = k + 1;
    }
}

Real48 clock_hundredths()
{
    return time_to_hundredths(get_time());
}

void compute_frame_rate()
{
    extended frames = W(frame_count) * 100.0;
    extended elapsed = elapsed_hundredths(clock_hundredths(), start_time);
    frame_count = N(fdiv(frames, elapsed));
}

void write_report_line()
{
    char rate[FORMATTED_LENGTH + 1];
    format_real_default(frame_count, rate);
    con_write(std::string_view(FRAME_RATE_MESSAGE, sizeof FRAME_RATE_MESSAGE - 1));
    con_write(std::string_view(rate, FORMATTED_LENGTH));
    con_line_end();
}

void format_real_default(Real48 value, char out[24])
{
    RoundingScope nearest;
    extended x = W(value);
    bool negative = x < 0;
    extended v = negative ? -x : x;
    char digits[15];
    int k = 0;
    if (v == 0) {
        for (char& d : digits) d = '0';
    } else {
        significant_digits(v, digits, k);
    }
    out[0] = negative ? '-' : ' ';
    out[1] = digits[0];
    out[2] = '.';
    for (int i = 1; i < 15; ++i) out[2 + i] = digits[i];
    out[17] = 'E';
    out[18] = k < 0 ? '-' : '+';
    int magnitude = k < 0 ? -k : k;
    for (int i = 22; i >= 19; --i) {
        out[i] = char('0' + magnitude % 10);
        magnitude /= 10;
    }
    out[FORMATTED_LENGTH] = '\0';
}

}  // namespace rv
