// frame_bench.cpp - the cost of a frame and of one pixel's plane solve, on the
// reference and the fast pixel path side by side
//
//   ./build/bench/frame_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// A frame is what the frame loop does apart from showing it and reading keys:
// depth_clear, render_scene, clearing back_buffer. Counters:
//   frame          time per frame        fps            frames per second
//   pixel_works    plane solves per frame
//   per_pixel_work frame time divided by its plane solves (clear included)
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "geometry/clipping.h"
#include "geometry/pipeline.h"
#include "pc/xms.h"
#include "raster/depth_buffer.h"
#include "raster/depth_fast.h"
#include "raster/span_fast.h"
#include "scene/scene_data.h"
#include "shell/controls.h"
#include "scene/program_state.h"
#include "shell/program.h"

namespace {

using namespace rv;

uint8_t picture[SCREEN_BYTES];
Point3 camera_space[SCENE_VERTEX_COUNT];

// The program's start-up, without the screens and the clock.
void set_up_scene()
{
    static bool done = false;
    if (done) return;
    done = true;
    set_working_precision();
    xms_reset();
    xms_init();
    depth_handle = xms_alloc(XMS_BLOCK_KB);
    back_buffer = picture;
    centre_x = 160;
    centre_y = 100;
    set_projection_scales();
    point_scene_tables(camera_space);
}

void reset_camera()
{
    camera = CameraState{};
}

ShortString key(const char* code, int length)
{
    ShortString s;
    s.length = uint8_t(length);
    std::memcpy(s.text, code, size_t(length));
    return s;
}

// A fixed walk: looking round, moving up to the far wall, tilting, stepping
// out through the right wall (its near side cut by the near plane) and
// looking back in, backing out through the near wall, rising and sinking,
// and walking back in to the start, so that it can be repeated.
std::vector<ShortString> camera_path()
{
    const ShortString none{};
    const ShortString up = key("\0\x48", 2), down = key("\0\x50", 2);
    const ShortString left = key("\0\x4B", 2), right = key("\0\x4D", 2);
    const ShortString forward = key("f", 1), back = key("v", 1);
    const ShortString rise = key("g", 1), sink = key("b", 1);
    const ShortString side_out = key("\0\x51", 2), side_in = key("\0\x53", 2);
    struct Leg {
        ShortString keys;
        int frames;
    };
    const Leg legs[] = {
        {none, 2},      {left, 36},    {right, 36}, {forward, 10}, {up, 12},
        {down, 24},     {up, 12},      {side_out, 4}, {left, 18},  {right, 36},
        {left, 18},     {side_in, 4},  {back, 40},  {rise, 6},     {sink, 6},
        {none, 2},      {forward, 30},
    };
    std::vector<ShortString> path;
    for (const Leg& leg : legs)
        for (int i = 0; i < leg.frames; ++i) path.push_back(leg.keys);
    return path;
}

void draw_frame()
{
    depth_clear();
    render_scene();
    std::memset(back_buffer, 0, SCREEN_BYTES);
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

void BM_start_view(benchmark::State& state)
{
    set_up_scene();
    raster_path = path_of(state);
    reset_camera();
    const uint64_t solves_before = plane_solve_count;
    uint64_t frames = 0;
    for (auto _ : state) {
        draw_frame();
        ++frames;
    }
    report(state, frames, plane_solve_count - solves_before);
    label(state);
    raster_path = RasterPath::FAST;
}

void BM_camera_path(benchmark::State& state)
{
    set_up_scene();
    raster_path = path_of(state);
    const std::vector<ShortString> path = camera_path();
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
    label(state);
    raster_path = RasterPath::FAST;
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
BENCHMARK(BM_depth_clear)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_depth_read_write)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
