/*
 * Claims a slot in a fixed array with an atomic counter, then fills it with a steady-clock time,
 * the kind, the calling thread's lane and the argument.
 */
#include "Timeline.h"

#if AVCI_TIMELINE
#include <atomic>
#include <chrono>

namespace {
constexpr size_t kTimelineSlots = 1u << 20;
TimelineEvent gEvents[kTimelineSlots];
std::atomic<size_t> gCount{0};
thread_local int16_t tLane = -1;
}  // namespace

void TimelineMark(TimelineKind kind, int32_t arg) {
  const size_t slot = gCount.fetch_add(1, std::memory_order_relaxed);
  if (slot >= kTimelineSlots) return;
  const auto t = std::chrono::steady_clock::now().time_since_epoch();
  gEvents[slot] = {static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(t).count()),
                   kind, tLane, arg};
}

void TimelineSetLane(int32_t lane) { tLane = static_cast<int16_t>(lane); }

void TimelineClear() { gCount.store(0, std::memory_order_relaxed); }

size_t TimelineRead(const TimelineEvent** events) {
  *events = gEvents;
  // The counter keeps rising while marks are being dropped, so it is capped here at the array's
  // 1048576 entries.
  const size_t n = gCount.load(std::memory_order_relaxed);
  return n < kTimelineSlots ? n : kTimelineSlots;
}
#endif
