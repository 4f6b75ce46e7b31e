// frame_bench.cpp - the cost of a frame and of one pixel's plane solve, on the
// reference and the fast pixel path side by side
//
//   ./build/bench/frame_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// A frame is what the frame loop does apart from showing it and reading keys:
// render_frame (depth_clear, render_scene), clearing back_buffer. Counters:
//   frame          time per frame        fps            frames per second
//   pixel_works    plane solves per frame
//   per_pixel_work frame time divided by its plane solves (clear included)
// The _threads benchmarks draw the fast path in bands on that many threads
// (wall time); BM_speed_up gives the speed-up of that many threads over
// one, the two drawn in turns of a few frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "geometry/view.h"
#include "geometry/pipeline.h"
#include "pc/xms.h"
#include "raster/band_pool.h"
#include "raster/depth_buffer.h"
#include "raster/depth_fast.h"
#include "raster/span_fast.h"
#include "scene/program_state.h"
#include "scene/scene_data.h"
#include "shell/controls.h"
#include "shell/program.h"
#include "support/room_setup.h"

namespace {

using namespace rv;

// On a cache line, as the program's own picture (heap_alloc).
alignas(64) uint8_t picture[SCREEN_BYTES];
Point3 camera_space[SCENE_VERTEX_COUNT];

// The program's start-up, without the screens and the clock, once.
void set_up_scene()
{
    static bool done = false;
    if (done) return;
    done = true;
    if (!test::start_room(picture, camera_space)) std::abort();
}

void reset_camera()
{
    camera = CameraState{};
}

void draw_frame()
{
    render_frame(camera, scene_tables);
    std::memset(frame_target.back_buffer, 0, SCREEN_BYTES);
}

void report(benchmark::State& state, uint64_t frames, uint64_t solves)
{
    using benchmark::Counter;
    state.counters["frame"] = Counter(double(frames), Counter::kIsRate | Counter::kInvert);
    state.counters["fps"] = Counter(double(frames), Counter::kIsRate);
    state.counters["pixel_works"] = Counter(double(solves) / double(frames));
    state.counters["per_pixel_work"] =
        Counter(double(solves), Counter::kIsRate | Counter::kInvert);
}

RasterPath path_of(const benchmark::State& state)
{
    return state.range(0) == 0 ? RasterPath::REFERENCE : RasterPath::FAST;
}

void label(benchmark::State& state)
{
    state.SetLabel(path_of(state) == RasterPath::REFERENCE ? "reference" : "fast");
}

// The start view drawn again and again, and the camera walk from its start,
// each reported by frames and pixel works.
void draw_start_view(benchmark::State& state)
{
    reset_camera();
    const uint64_t solves_before = plane_solve_count;
    uint64_t frames = 0;
    for (auto _ : state) {
        draw_frame();
        ++frames;
    }
    report(state, frames, plane_solve_count - solves_before);
}

void walk_camera_path(benchmark::State& state)
{
    const std::vector<ShortString> path = test::camera_path();
    const uint64_t solves_before = plane_solve_count;
    uint64_t frames = 0;
    for (auto _ : state) {
        reset_camera();
        for (const ShortString& keys : path) {
            draw_frame();
            apply_controls(keys, camera);
        }
        frames += path.size();
    }
    report(state, frames, plane_solve_count - solves_before);
}

void BM_start_view(benchmark::State& state)
{
    set_up_scene();
    raster_path = path_of(state);
    draw_start_view(state);
    label(state);
    raster_path = RasterPath::FAST;
}

void BM_camera_path(benchmark::State& state)
{
    set_up_scene();
    raster_path = path_of(state);
    walk_camera_path(state);
    label(state);
    raster_path = RasterPath::FAST;
}

// The fast path drawn by state.range(0) threads in bands.
void BM_start_view_threads(benchmark::State& state)
{
    set_up_scene();
    set_drawing_threads(int(state.range(0)));
    raster_path = RasterPath::FAST;
    draw_start_view(state);
    set_drawing_threads(1);
}

void BM_camera_path_threads(benchmark::State& state)
{
    set_up_scene();
    set_drawing_threads(int(state.range(0)));
    raster_path = RasterPath::FAST;
    walk_camera_path(state);
    set_drawing_threads(1);
}

// The speed-up of state.range(1) threads over one: the same frames drawn on
// one thread and then on the many, in turns of a few frames, so that a
// processor that changes speed from one moment to the next (as a shared
// machine's do) slows both alike. A turn begins with a frame not timed, so
// that the pool's threads are awake as they are in a run. range(0): 0 the
// start view, 1 the camera walk.
constexpr int FRAMES_A_TURN = 16;

// Frames from..to-1 of the walk (keys empty: the start view) on threads,
// timed, after one not timed; the camera is left where the turn ends.
double timed_turn(int threads, const std::vector<ShortString>& keys, size_t from, size_t to)
{
    set_drawing_threads(threads);
    draw_frame();
    const auto start = std::chrono::steady_clock::now();
    for (size_t k = from; k < to; ++k) {
        draw_frame();
        if (!keys.empty()) apply_controls(keys[k], camera);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_speed_up(benchmark::State& state)
{
    set_up_scene();
    raster_path = RasterPath::FAST;
    const bool walk = state.range(0) != 0;
    const int threads = int(state.range(1));
    const std::vector<ShortString> keys = walk ? test::camera_path() : std::vector<ShortString>{};
    const size_t frames_a_round = walk ? keys.size() : 256;
    double one = 0, many = 0;
    uint64_t frames = 0;
    for (auto _ : state) {
        const double before = one + many;
        reset_camera();
        for (size_t k = 0; k < frames_a_round; k += FRAMES_A_TURN) {
            const size_t to = std::min(frames_a_round, k + FRAMES_A_TURN);
            const CameraState at = camera;
            one += timed_turn(1, keys, k, to);
            camera = at;
            many += timed_turn(threads, keys, k, to);
            frames += to - k;
        }
        state.SetIterationTime(one + many - before);
    }
    set_drawing_threads(1);
    state.counters["speed_up"] = one / many;
    state.counters["frame_one_us"] = one / double(frames) * 1e6;
    state.counters["frame_many_us"] = many / double(frames) * 1e6;
    state.SetLabel(walk ? "camera walk" : "start view");
}

void BM_depth_clear(benchmark::State& state)
{
    set_up_scene();
    for (auto _ : state) depth_clear();
    state.counters["per_entry"] =
        benchmark::Counter(double(state.iterations()) * SCREEN_BYTES,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One depth read and one depth write per entry, row after row, as the fast
// path makes them.
void BM_depth_read_write(benchmark::State& state)
{
    set_up_scene();
    uint64_t sum = 0;
    for (auto _ : state) {
        for (int y = 0; y < SCREEN_HEIGHT; ++y) {
            const DepthMoveEnds ends = depth_move_ends();
            for (int x = 0; x < SCREEN_WIDTH; ++x) {
                const uint64_t v = depth_read_fast(ends, x, y);
                depth_write_fast(ends, x, y, v + 1);
                sum += v;
            }
        }
    }
    benchmark::DoNotOptimize(sum);
    state.counters["per_entry"] =
        benchmark::Counter(double(state.iterations()) * SCREEN_BYTES,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_start_view)->ArgName("fast")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_camera_path)->ArgName("fast")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_start_view_threads)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(15)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_camera_path_threads)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(15)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_speed_up)->ArgNames({"walk", "threads"})->ArgsProduct({{0, 1}, {2, 4, 8, 15}})
    ->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_depth_clear)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_depth_read_write)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
