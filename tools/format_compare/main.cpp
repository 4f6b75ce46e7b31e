// format_compare - the software working format against the x87 on many
// operands: every operation on COUNT operand pairs (default 10^8), split over
// THREADS threads with seeds derived from SEED.
//
//   format_compare [COUNT] [SEED] [THREADS]
//
// Prints, per operation, the pairs compared, the differences and the first
// one found; exits with 1 when any operation differs.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "format_compare.h"

namespace {

using namespace rv::compare;

struct Total {
    RunResult result;
    double seconds = 0;
};

Total run_split(Operation op, uint64_t count, uint64_t seed, unsigned threads)
{
    std::vector<RunResult> parts(threads);
    std::vector<std::thread> workers;
    const auto start = std::chrono::steady_clock::now();
    for (unsigned t = 0; t < threads; ++t) {
        const uint64_t share = count / threads + (t < count % threads ? 1 : 0);
        const uint64_t part_seed = seed * 1000003 + uint64_t(op) * 131 + t;
        workers.emplace_back([&parts, t, op, share, part_seed] {
            // The control word belongs to each thread.
            set_x87_working_environment();
            parts[t] = run(op, share, part_seed);
        });
    }
    for (std::thread& w : workers) w.join();
    Total total;
    total.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const RunResult& p : parts) {
        total.result.compared += p.compared;
        total.result.mismatches += p.mismatches;
        if (total.result.first_mismatch.empty()) total.result.first_mismatch = p.first_mismatch;
    }
    return total;
}

}  // namespace

int main(int argc, char** argv)
{
    const uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000000;
    const uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    unsigned threads = argc > 3 ? unsigned(std::strtoul(argv[3], nullptr, 10))
                                : std::thread::hardware_concurrency();
    if (threads == 0) threads = 1;
    if (!set_x87_working_environment()) {
        std::fprintf(stderr, "format_compare: cannot set the x87 working environment\n");
        return 2;
    }
    bool all_agree = true;
    double seconds = 0;
    for (Operation op : ALL_OPERATIONS) {
        const Total t = run_split(op, count, seed, threads);
        seconds += t.seconds;
        std::printf("%-18s %12" PRIu64 " compared %10" PRIu64 " differ  %7.2f s%s%s\n",
                    operation_name(op), t.result.compared, t.result.mismatches, t.seconds,
                    t.result.mismatches ? "  first: " : "", t.result.first_mismatch.c_str());
        all_agree = all_agree && t.result.mismatches == 0;
    }
    std::printf("%s, %.1f s on %u threads, seed %" PRIu64 "\n",
                all_agree ? "all operations agree" : "DIFFERENCES FOUND", seconds, threads, seed);
    return all_agree ? 0 : 1;
}
