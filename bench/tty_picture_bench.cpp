// The cost of turning a picture into terminal output: every cell changed
// (the worst frame) and no cell changed, at several terminal sizes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "host/tty/tty_picture.h"
#include "pc/pc.h"

namespace {

// Makes one 320 by 200 picture of colour numbers: bands three pixels wide, the same on both rows
// of each pair. At x 10, y 4, shift 0 gives 3 + 14 = 17 and shift 160 gives 56 + 14 = 70.
std::vector<uint8_t> pattern(int shift)
{
    std::vector<uint8_t> d(rv::SCREEN_BYTES);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) d[size_t(y * 320 + x)] = uint8_t(((x + shift) / 3 + y / 2 * 7) % 256);
    return d;
}

void encode(benchmark::State& state, bool changing, rv::ColourDepth depth)
{
    rv::PictureLayout layout = rv::picture_layout(int(state.range(0)), int(state.range(1)));
    rv::TtyOutput output;
    output.depth = depth;
    const rv::TtyDrawing drawing = rv::make_tty_drawing(output, rv::open_tty_charset("UTF-8"));
    // A shift of 160 moves every pixel's value by 53 or 54 modulo 256, so no pixel matches between
    // the two frames; without it they are identical.
    std::vector<uint8_t> frames[2] = {pattern(0), pattern(changing ? 160 : 0)};
    // Kept outside the loop, so that each encode gets the state left by the one before.
    rv::ShownPicture shown;
    std::string out;
    size_t bytes = 0;
    int i = 0;
    for (auto _ : state) {
        // Clearing normally keeps the string's capacity, so later rounds seldom pay for
        // allocation.
        out.clear();
        rv::encode_picture(frames[i++ & 1].data(), layout, drawing, shown, out);
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(bytes));
}

void all_cells_truecolour(benchmark::State& s) { encode(s, true, rv::ColourDepth::TRUECOLOUR); }
void all_cells_256(benchmark::State& s) { encode(s, true, rv::ColourDepth::COLOURS_256); }
void no_cell(benchmark::State& s) { encode(s, false, rv::ColourDepth::TRUECOLOUR); }

}  // namespace

BENCHMARK(all_cells_truecolour)->Args({80, 25})->Args({160, 50})->Args({320, 120});
BENCHMARK(all_cells_256)->Args({80, 25})->Args({160, 50})->Args({320, 120});
BENCHMARK(no_cell)->Args({80, 25})->Args({320, 120});
BENCHMARK_MAIN();
