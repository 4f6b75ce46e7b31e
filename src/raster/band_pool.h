// band_pool.h - the threads that draw a frame's rows in bands
//
// The calling thread draws band 0 itself; bands 1..n-1 go to threads kept
// for the whole run, each of which sets the working format's control word
// (64-bit precision, rounding to nearest, exceptions masked) before its first
// band, as the program's own thread does at start-up. A build without threads
// (the one-thread page) always draws on one.
#pragma once

#include <functional>

namespace rv {

// How many threads draw (--threads): 1 is the one program thread, 0 the
// processor count up to DEFAULT_MOST_DRAWING_THREADS.
constexpr int DEFAULT_MOST_DRAWING_THREADS = 8;
constexpr int MOST_DRAWING_THREADS = 64;
void set_drawing_threads(int n);
int drawing_threads();

// Runs band(k) for k = 0..bands-1, band 0 on the calling thread and the rest
// on the pool's threads, and returns when all have. bands is at most
// drawing_threads(). An exception a band throws is the band's to catch.
void run_bands(int bands, const std::function<void(int)>& band);

// run_bands in two halves, so that the calling thread can do other work
// while the pool's threads start on bands 1..bands-1: start_bands wakes
// them, finish_bands draws band 0 and waits for the rest. band must live
// until finish_bands returns, which must follow every start_bands.
void start_bands(int bands, const std::function<void(int)>& band);
void finish_bands();

// What a band does while it waits for another's work of the same frame:
// gives the processor away for a moment.
void yield_to_other_bands();

// Ends the pool's threads (they start again on the next run_bands).
void stop_band_pool();

}  // namespace rv
