// Watching for a condition for a short while before sleeping on it: the
// pool's workers and dispatcher, and lanes waiting for rows to format.
#pragma once
#include <emmintrin.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "ThreadForeman.h"

// Watches until done(), pausing and offering the processor to other threads
// every kYieldPauses pauses. Stops watching after kWatchUs unless *held is
// set (and then after heldUs, when that is not 0), and at once when a yield
// kept the processor away for longer than kBusyYieldUs: other threads want
// it, and then sleeping serves them and the watcher better than watching.
// Whether done() came true.
template <class Done>
bool SpinUntil(Done done, const std::atomic<uint32_t>* held, uint32_t heldUs = 0) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  for (;;) {
    for (uint32_t i = 0; i < kYieldPauses; ++i) {
      if (done()) return true;
      _mm_pause();
    }
    const Clock::time_point before = Clock::now();
    std::this_thread::yield();
    const Clock::time_point after = Clock::now();
    if (after - before > std::chrono::microseconds(kBusyYieldUs)) break;
    if (after - start > std::chrono::microseconds(kWatchUs) &&
        (held == nullptr || held->load(std::memory_order_relaxed) == 0 ||
         (heldUs != 0 && after - start > std::chrono::microseconds(heldUs))))
      break;
  }
  return done();
}
