// An opt-in record of when the stages of a frame and the jobs of a stage
// start and end, and on which thread: built only with AVCI_TIMELINE (the
// CMake option of that name); without it every mark compiles to nothing.
// Marks go to one process-wide array, a slot claimed per mark; a full array
// drops further marks. Read it while no mark is being made.
#pragma once
#include <cstddef>
#include <cstdint>

enum TimelineKind : uint16_t {
  kTlFrameBegin,
  kTlScanEnd,
  kTlStageBegin,    // arg: stage (TimelineStage)
  kTlStageEnd,      // arg: stage
  kTlJobStart,      // dispatcher hands a job to worker (lane) arg
  kTlJobCollect,    // dispatcher collects worker arg's job
  kTlRunBegin,      // a worker enters a job
  kTlRunEnd,        // a worker leaves a job
  kTlSliceBegin,    // arg: slice index (-2, -1: SEI units)
  kTlSliceEnd,
  kTlBandClaim,     // arg: band index claimed (-1: none left)
  kTlFrameEnd,
  kTlTakeBack,      // the dispatcher takes back worker arg's untaken job
};

enum TimelineStage : int32_t { kTlCore = 0, kTlResample = 1, kTlAssign = 2, kTlFormat = 3, kTlScan = 4 };

struct TimelineEvent {
  uint64_t ns;      // steady clock
  uint16_t kind;    // TimelineKind
  int16_t lane;     // worker index of the marking thread, -1 for others
  int32_t arg;
};

#if AVCI_TIMELINE
void TimelineMark(TimelineKind kind, int32_t arg);
void TimelineSetLane(int32_t lane);
// Forgets every mark.
void TimelineClear();
// The marks made since the last clear, in slot order (not always time order).
size_t TimelineRead(const TimelineEvent** events);
#define AVCI_TIMELINE_MARK(kind, arg) TimelineMark(kind, arg)
#define AVCI_TIMELINE_LANE(lane) TimelineSetLane(lane)
#else
#define AVCI_TIMELINE_MARK(kind, arg) ((void)0)
#define AVCI_TIMELINE_LANE(lane) ((void)0)
#endif
