// Key scripts read line by line: time per line, and the memory a script of
// many lines costs while it is read (it must not grow with the script).
//
//   build/bench/key_script_bench
// The counter peak_rss_growth_mb is how far the process's peak resident size
// rose while the script was checked and read through; it stays near 0 for 10
// million lines (the whole script held in memory took about 680 MB).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "host/key_script.h"

namespace {

long peak_rss_kb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A script of n lines, a camera walk's kind of keys.
std::string write_script(long n)
{
    std::string path = (std::filesystem::temp_directory_path() /
                        ("roomview-key_script_bench-" + std::to_string(getpid()))).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    const char* lines[] = {"left f\n", "\n", "up\n", "#0 #30 escape\n", "right v g\n"};
    for (long i = 0; i < n; ++i) std::fputs(lines[i % 5], f);
    std::fclose(f);
    return path;
}

void BM_ReadScript(benchmark::State& state)
{
    const long n = state.range(0);
    const std::string path = write_script(n);
    const long before = peak_rss_kb();
    long lines = 0;
    for (auto _ : state) {
        rv::KeyScriptReader reader;
        std::string error;
        if (!reader.open(path, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        rv::KeyLine keys;
        while (reader.next(keys, error) == rv::KeyScriptReader::Next::LINE) ++lines;
        benchmark::DoNotOptimize(keys);
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(lines);
    state.counters["peak_rss_growth_mb"] = double(peak_rss_kb() - before) / 1024.0;
}

BENCHMARK(BM_ReadScript)->Arg(10000)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
