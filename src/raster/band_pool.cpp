// band_pool.cpp - the drawing threads: started once, woken for every frame's
// bands, each with the working format's control word of its own
#include "raster/band_pool.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <stdexcept>

#include "scene/real48.h"

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define ROOMVIEW_DRAWING_THREADS 0
#else
#define ROOMVIEW_DRAWING_THREADS 1
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>
#if !defined(_WIN32)
#include <pthread.h>
#include <signal.h>
#endif
#endif

namespace rv {

namespace {

int asked_threads = 1;

}  // namespace

void set_drawing_threads(int n)
{
    asked_threads = std::clamp(n, 0, MOST_DRAWING_THREADS);
}

#if !ROOMVIEW_DRAWING_THREADS

int drawing_threads()
{
    return 1;
}

namespace {

const std::function<void(int)>* started_band = nullptr;
int started_bands = 0;

}  // namespace

void run_bands(int bands, const std::function<void(int)>& band)
{
    for (int k = 0; k < bands; ++k) band(k);
}

void start_bands(int bands, const std::function<void(int)>& band)
{
    started_band = &band;
    started_bands = bands;
}

void finish_bands()
{
    const int bands = started_bands;
    started_bands = 0;
    if (bands >= 1) run_bands(bands, *started_band);
}

void yield_to_other_bands() {}

void stop_band_pool() {}

#else

int drawing_threads()
{
    if (asked_threads > 0) return asked_threads;
    const int processors = int(std::max(1u, std::thread::hardware_concurrency()));
    return std::min(processors, DEFAULT_MOST_DRAWING_THREADS);
}

namespace {

// One frame's bands: a generation number wakes the threads, each takes its
// own band and counts itself done.
struct Pool {
    std::mutex mutex;
    std::condition_variable wake, done;
    std::vector<std::thread> threads;
    const std::function<void(int)>* band = nullptr;
    int bands = 0;
    std::atomic<uint64_t> generation = 0;
    std::atomic<int> running = 0;
    bool stopping = false;

    // Joins the threads, which wait for the next frame; also at the program's
    // end, where a thread still running would end it abnormally.
    void stop()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread& t : threads) t.join();
        threads.clear();
        std::lock_guard lock(mutex);
        stopping = false;
    }
    ~Pool() { stop(); }
};

Pool pool;

// Frames follow one another within a fraction of a millisecond: a thread
// that has just finished looks for the next one (giving the processor away
// meanwhile) for this long before it sleeps, which costs far more to undo.
constexpr auto SPIN = std::chrono::microseconds(200);

template <typename Ready>
bool spin_until(Ready ready)
{
    const auto end = std::chrono::steady_clock::now() + SPIN;
    do {
        if (ready()) return true;
        std::this_thread::yield();
    } while (std::chrono::steady_clock::now() < end);
    return ready();
}

// seen: the generation of the last frame before the thread was started,
// which is not its to draw.
void serve(int index, uint64_t seen)
{
    // The control word is per thread: set it as the program's thread has it.
    set_working_precision();
    for (;;) {
        const std::function<void(int)>* band;
        int bands;
        spin_until([&] { return pool.generation.load() != seen; });
        {
            std::unique_lock lock(pool.mutex);
            pool.wake.wait(lock, [&] { return pool.stopping || pool.generation.load() != seen; });
            if (pool.stopping) return;
            seen = pool.generation.load();
            band = pool.band;
            bands = pool.bands;
        }
        if (index < bands) (*band)(index);
        if (pool.running.fetch_sub(1) == 1) {
            std::lock_guard lock(pool.mutex);
            pool.done.notify_one();
        }
    }
}

// Threads 1..count-1, started with every signal blocked, so that a stop
// signal always reaches the program's thread, which acts on it.
void start_threads(int count)
{
#if !defined(_WIN32)
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
#endif
    // A thread started now must not take the last frame's generation, still
    // current, for a frame of its own: it would count itself done in it.
    const uint64_t current = pool.generation.load();
    for (int i = int(pool.threads.size()) + 1; i < count; ++i) pool.threads.emplace_back(serve, i, current);
#if !defined(_WIN32)
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
#endif
}

}  // namespace

namespace {

// The band function and count of the bands started, 0 when none are.
const std::function<void(int)>* started_band = nullptr;
int started_bands = 0;

}  // namespace

void start_bands(int bands, const std::function<void(int)>& band)
{
    started_band = &band;
    started_bands = bands;
    if (bands <= 1) return;
    if (int(pool.threads.size()) + 1 < bands) start_threads(bands);
    {
        std::lock_guard lock(pool.mutex);
        pool.band = &band;
        pool.bands = bands;
        pool.running = int(pool.threads.size());
        ++pool.generation;
    }
    pool.wake.notify_all();
}

void finish_bands()
{
    const int bands = started_bands;
    started_bands = 0;
    if (bands < 1) return;
    std::exception_ptr thrown;
    try {
        (*started_band)(0);
    } catch (...) {
        thrown = std::current_exception();
    }
    if (bands > 1 && !spin_until([] { return pool.running.load() == 0; })) {
        std::unique_lock lock(pool.mutex);
        pool.done.wait(lock, [] { return pool.running.load() == 0; });
    }
    if (thrown) std::rethrow_exception(thrown);
}

void run_bands(int bands, const std::function<void(int)>& band)
{
    start_bands(bands, band);
    finish_bands();
}

void yield_to_other_bands()
{
    std::this_thread::yield();
}

void stop_band_pool()
{
    pool.stop();
}

#endif

}  // namespace rv
