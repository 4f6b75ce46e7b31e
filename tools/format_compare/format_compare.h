// format_compare.h - the software working format against the x87, operation
// by operation (x86-64 only: the x87 is the reference)
//
// Every operation the program uses is run on the same operands in
// SoftExtended and in the host's long double, and the results compared bit
// for bit (all 80 bits, not-a-numbers included). The operands come from a
// seeded source that mixes three kinds:
//
// - the program's range: widened 6-byte reals, 16- and 32-bit integers, the
//   built-in constants, and products and quotients of such (64-bit
//   significands, exponents within a few hundred);
// - the edges of each operation: exact ties and near-ties of the rounding,
//   carries into the exponent, cancellation, binade edges, the limits of the
//   6-byte store rule, gradual underflow and overflow;
// - arbitrary bits: every class of the format, encodings the x87 refuses
//   included.
//
// The tests run it on a million operands per operation, the tool on as many
// as it is told; the fuzz target compares single operands given as bytes.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "scene/extended_bits.h"

namespace rv::compare {

enum class Operation : uint8_t {
    ADD,
    SUBTRACT,
    MULTIPLY,
    DIVIDE,
    SQUARE_ROOT,
    COMPARE,       // <, <=, ==, !=, >=, > and whether unordered
    TO_DOUBLE,
    FROM_DOUBLE,   // the first operand's low 64 bits as a double
    FROM_INTEGER,  // the first operand's significand as int32 and as int64
    ROUND_INTEGRAL,
    TRUNCATE_INTEGRAL,
    TO_INTEGER,    // toward zero, as int32 and int64
    NEGATE,
};

constexpr Operation ALL_OPERATIONS[] = {
    Operation::ADD,          Operation::SUBTRACT,       Operation::MULTIPLY,
    Operation::DIVIDE,       Operation::SQUARE_ROOT,    Operation::COMPARE,
    Operation::TO_DOUBLE,    Operation::FROM_DOUBLE,    Operation::FROM_INTEGER,
    Operation::ROUND_INTEGRAL, Operation::TRUNCATE_INTEGRAL, Operation::TO_INTEGER,
    Operation::NEGATE,
};

const char* operation_name(Operation op);

// Sets the x87 to 64-bit precision and rounding to nearest, the working
// environment; false if it does not take.
bool set_x87_working_environment();

// Runs op on a and b (b unused by the one-operand operations) in both
// formats. False on a difference, described in why.
bool agrees(Operation op, ExtendedBits a, ExtendedBits b, std::string* why = nullptr);

struct OperandPair {
    ExtendedBits a, b;
};

class OperandSource {
public:
    explicit OperandSource(uint64_t seed) : rng_(seed) {}
    OperandPair next(Operation op);

    // The single kinds, for tests that want one of them.
    ExtendedBits program_value();
    ExtendedBits arbitrary_value();
    OperandPair edge_pair(Operation op);

private:
    uint64_t bits() { return rng_(); }
    uint64_t below(uint64_t n) { return rng_() % n; }
    ExtendedBits normal(int unbiased_low, int unbiased_high);
    ExtendedBits near_store_limits();
    OperandPair add_edge();
    OperandPair multiply_edge();
    OperandPair divide_edge();
    OperandPair square_root_edge();
    ExtendedBits to_double_edge();
    ExtendedBits integral_edge();
    std::mt19937_64 rng_;
};

struct RunResult {
    uint64_t compared = 0;
    uint64_t mismatches = 0;
    std::string first_mismatch;  // empty when none
};

// count operand pairs from OperandSource(seed) through op.
RunResult run(Operation op, uint64_t count, uint64_t seed);

std::string describe(ExtendedBits x);

}  // namespace rv::compare
