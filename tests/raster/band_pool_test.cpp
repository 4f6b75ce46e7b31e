// band_pool_test.cpp - the drawing threads: every band of a run is done
// when run_bands returns, also on the run that starts more threads
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "raster/band_pool.h"

namespace rv {
namespace {

class BandPoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_drawing_threads(MOST_DRAWING_THREADS);
        if (drawing_threads() < 2) GTEST_SKIP() << "this build draws on one thread";
    }
    void TearDown() override
    {
        stop_band_pool();
        set_drawing_threads(1);
    }
};

// Runs that start threads (more bands than the last run had) and runs that
// do not: run_bands returns once every band is done. A thread started for a
// run wakes while the last run is still the current one, and must wait for
// its own (the race is narrow; this is the contract, not a trap for it).
TEST_F(BandPoolTest, EveryBandIsDoneWhenARunReturnsAlsoWhenItStartsThreads)
{
    std::vector<std::atomic<int>> done(16);
    const std::function<void(int)> band = [&](int k) {
        if (k > 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
        done[size_t(k)].fetch_add(1);
    };
    for (int round = 0; round < 5; ++round) {
        stop_band_pool();
        for (int bands = 2; bands <= 16; ++bands) {
            for (auto& d : done) d.store(0);
            run_bands(bands, band);
            for (int k = 0; k < bands; ++k)
                ASSERT_EQ(done[size_t(k)].load(), 1) << "round " << round << ", band " << k << " of " << bands;
        }
    }
}

}  // namespace
}  // namespace rv
