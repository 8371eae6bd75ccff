/*
 * Reduces the time marks recorded during decoding to a printed table of medians. Frame by frame,
 * the marks are cleared, the frame is decoded, and its marks are copied, sorted by time and boiled
 * down to a map of named figures. The maps are then pooled by name, so each median covers the
 * frames that have that figure. The marks live in one shared recorder, so nothing else should
 * decode between the clearing and the reading. Without AVCI_TIMELINE only an empty function
 * remains.
 */
#include "EngineTimeline.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numeric>
#include <vector>

#include "platform/Timeline.h"

#if AVCI_TIMELINE
namespace {

// Signed microseconds from a to b, both in nanoseconds. The smaller is subtracted from the larger
// because an unsigned difference would wrap: (1500, 4000) gives 2.5 and (4000, 1500) gives -2.5.
double Us(uint64_t a, uint64_t b) { return b >= a ? (b - a) * 1e-3 : -((a - b) * 1e-3); }

// Takes a copy because it sorts. With an even count it returns the upper of the two middle values:
// 3 for {1, 2, 3, 4}.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Indexed by the stage number that the stage marks carry; the five-element arrays in Analyse use
// the same index.
const char* kStageNames[] = {"core", "resample", "assign", "format", "scan_stage"};

struct FrameFigures {
  std::map<std::string, double> value;            // us
  std::map<int, double> slice;                    // slice index -> us
  std::map<int, std::vector<double>> laneSlices;  // lane -> its slices' us
};

// The figures of one frame's marks (sorted by time).
FrameFigures Analyse(const std::vector<TimelineEvent>& ev, int lanes) {
  FrameFigures f;
  // In these times 0 stands for "mark not seen".
  uint64_t t0 = 0, scanEnd = 0, frameEnd = 0;
  uint64_t stageBegin[5] = {}, stageEnd[5] = {};
  // The stage now open, or -1 between stages. Job, run and band marks carry no stage of their own,
  // so they are charged to the one open at their time; this is why the marks must come in sorted.
  int stage = -1;
  // Per stage: first worker entry, last worker exit, first and last job
  // start by the dispatcher, busy time (sum over runs).
  uint64_t firstRun[5] = {}, lastRunEnd[5] = {}, firstStart[5] = {}, lastStart[5] = {}, lastCollect[5] = {};
  double busy[5] = {};
  std::map<int, uint64_t> runOpen, sliceOpen, bandOpen;
  std::map<int, int> bandOf;
  double sliceMax = 0, sliceSum = 0, lastSliceBegin = 0, v_takeBacks = 0;
  uint64_t lastSliceEnd = 0;
  int slices = 0;
  double bandMax[5] = {}, bandSum[5] = {};
  int bandCount[5] = {};
  for (const TimelineEvent& e : ev) {
    switch (e.kind) {
      case kTlFrameBegin: t0 = e.ns; break;
      case kTlScanEnd: scanEnd = e.ns; break;
      case kTlFrameEnd: frameEnd = e.ns; break;
      case kTlTakeBack: v_takeBacks += 1; break;
      case kTlStageBegin: stage = e.arg; stageBegin[stage] = e.ns; break;
      case kTlStageEnd: stageEnd[e.arg] = e.ns; stage = -1; break;
      case kTlJobStart:
        if (stage >= 0) {
          if (!firstStart[stage]) firstStart[stage] = e.ns;
          lastStart[stage] = e.ns;
        }
        break;
      case kTlJobCollect:
        if (stage >= 0) lastCollect[stage] = e.ns;
        break;
      case kTlRunBegin:
        runOpen[e.lane] = e.ns;
        if (stage >= 0 && !firstRun[stage]) firstRun[stage] = e.ns;
        break;
      case kTlRunEnd:
        if (stage >= 0) {
          lastRunEnd[stage] = std::max(lastRunEnd[stage], e.ns);
          // Open runs are kept per lane, so this pairs each end with the latest begin on the same
          // lane.
          busy[stage] += Us(runOpen[e.lane], e.ns);
        }
        break;
      case kTlSliceBegin:
        sliceOpen[e.arg] = e.ns;
        // Slice starts are measured from the start of stage 0. Negative slice numbers stay out of
        // the figures here and at the slice's end.
        if (e.arg >= 0) lastSliceBegin = std::max(lastSliceBegin, Us(stageBegin[0], e.ns));
        break;
      case kTlSliceEnd: {
        const double d = Us(sliceOpen[e.arg], e.ns);
        if (e.arg >= 0) {
          lastSliceEnd = std::max(lastSliceEnd, e.ns);
          f.slice[e.arg] = d;
          f.laneSlices[e.lane].push_back(d);
          sliceMax = std::max(sliceMax, d);
          sliceSum += d;
          ++slices;
        }
        break;
      }
      // A claim ends the lane's previous band and, unless its argument is negative, opens the
      // next. Claims of 0, 1 and -1 at 10, 25 and 45 us give bands of 15 and 20 us: mean 17.5,
      // maximum 20.
      case kTlBandClaim:
        if (stage >= 0) {
          auto it = bandOpen.find(e.lane);
          if (it != bandOpen.end()) {
            const double d = Us(it->second, e.ns);
            bandMax[stage] = std::max(bandMax[stage], d);
            bandSum[stage] += d;
            ++bandCount[stage];
            bandOpen.erase(it);
          }
          if (e.arg >= 0) bandOpen[e.lane] = e.ns;
        }
        break;
    }
  }
  auto& v = f.value;
  v["take_backs"] = v_takeBacks;
  v["frame"] = Us(t0, frameEnd);
  v["scan"] = Us(t0, scanEnd);
  v["scan->core"] = Us(scanEnd, stageBegin[0]);
  for (int s = 0; s < 5; ++s) {
    if (!stageBegin[s]) continue;
    const std::string n = kStageNames[s];
    v[n + ".span"] = Us(stageBegin[s], stageEnd[s]);
    // A stage whose bands were all done early hands out no job.
    if (s == kTlAssign || !firstStart[s]) continue;
    v[n + ".first_start"] = Us(stageBegin[s], firstStart[s]);
    v[n + ".last_start"] = Us(stageBegin[s], lastStart[s]);
    v[n + ".first_run"] = Us(stageBegin[s], firstRun[s]);
    v[n + ".last_run_end"] = Us(stageBegin[s], lastRunEnd[s]);
    v[n + ".end_after_last_run"] = Us(lastRunEnd[s], stageEnd[s]);
    v[n + ".last_collect_to_end"] = Us(lastCollect[s], stageEnd[s]);
    // The busy time an average lane had, to hold against the span: 12000 us over 4 lanes is 3000,
    // so a span of 3600 leaves 600 us idle per lane.
    v[n + ".busy/lanes"] = busy[s] / lanes;
    if (bandCount[s]) {
      v[n + ".band_mean"] = bandSum[s] / bandCount[s];
      v[n + ".band_max"] = bandMax[s];
    }
  }
  // The hand-off is taken from the nearest earlier stage that ran: if assign is missing, the
  // figure becomes "resample->format". Stage 4 has no part in this chain.
  for (int s = 1; s < 4; ++s) {
    int p = s - 1;
    while (p >= 0 && !stageBegin[p]) --p;
    if (stageBegin[s] && p >= 0) v[std::string(kStageNames[p]) + "->" + kStageNames[s]] = Us(stageEnd[p], stageBegin[s]);
  }
  // Also keeps the mean below from dividing by zero.
  if (slices) {
    // What follows the core: from the last slice's end to the frame's.
    if (frameEnd) v["after_last_slice"] = Us(lastSliceEnd, frameEnd);
    v["slice_max"] = sliceMax;
    v["slice_last_begin"] = lastSliceBegin;
    v["slice_mean"] = sliceSum / slices;
    v["slice_sum/lanes"] = sliceSum / lanes;
  }
  return f;
}

// Times are relative to the first mark. kNames follows the numeric order of the mark kinds, so a
// new kind needs its name at the same position; a kind past the end prints "?".
void PrintFrame(const std::vector<TimelineEvent>& ev) {
  static const char* kNames[] = {"frame_begin", "scan_end",  "stage_begin", "stage_end",
                                 "job_start",   "collect",   "run_begin",   "run_end",
                                 "slice_begin", "slice_end", "band_claim",  "frame_end",
                                 "take_back"};
  const uint64_t t0 = ev.empty() ? 0 : ev.front().ns;
  for (const TimelineEvent& e : ev)
    std::fprintf(stderr, "  %9.1f us  lane %3d  %-12s %d\n", Us(t0, e.ns), e.lane,
                 e.kind < sizeof kNames / sizeof kNames[0] ? kNames[e.kind] : "?", e.arg);
}

}  // namespace

void ReportEngineTimeline(const std::string& label, size_t frames, int lanes,
                          const std::function<void(size_t)>& decode) {
  const char* want = std::getenv("AVCI_TIMELINE_REPORT");
  // Any value switches the medians on; only "full" and "worst" add a single frame's marks.
  if (want == nullptr || frames == 0) return;
  std::vector<FrameFigures> all;
  std::vector<TimelineEvent> shown;
  const size_t showFrame = frames / 2;
  size_t shownFrame = 0;
  double worstBegin = 0;
  for (size_t i = 0; i < frames; ++i) {
    TimelineClear();
    decode(i);
    const TimelineEvent* e = nullptr;
    const size_t n = TimelineRead(&e);
    std::vector<TimelineEvent> ev(e, e + n);
    // Stable, so marks with equal times keep the order in which they were read, and Analyse does
    // not see them swapped.
    std::stable_sort(ev.begin(), ev.end(), [](const TimelineEvent& a, const TimelineEvent& b) { return a.ns < b.ns; });
    all.push_back(Analyse(ev, lanes));
    // "full": the middle frame; "worst": the frame whose last slice began latest.
    const bool worst = std::string(want) == "worst";
    // Starting from 0 with >= means the first frame is always taken, so there is a frame to print;
    // on a tie the later one wins.
    if (worst ? all.back().value["slice_last_begin"] >= worstBegin : i == showFrame) {
      shown = ev;
      shownFrame = i;
      worstBegin = all.back().value["slice_last_begin"];
    }
  }
  std::fprintf(stderr, "timeline %s, %zu frames (medians, us)\n", label.c_str(), frames);
  std::map<std::string, std::vector<double>> values;
  std::map<int, std::vector<double>> slices, byLane;
  for (const FrameFigures& f : all) {
    for (const auto& kv : f.value) values[kv.first].push_back(kv.second);
    for (const auto& kv : f.slice) slices[kv.first].push_back(kv.second);
    // Pools every slice a lane decoded in all frames, whichever slice it was, to show up a slow
    // lane.
    for (const auto& kv : f.laneSlices) byLane[kv.first].insert(byLane[kv.first].end(), kv.second.begin(), kv.second.end());
  }
  for (const auto& kv : values) {
    std::vector<double> v = kv.second;
    std::sort(v.begin(), v.end());
    // Entries exist only through push_back, so v is never empty. With 120 values the median, p10
    // and p90 are the sorted elements 60, 12 and 108.
    std::fprintf(stderr, "  %-28s %9.1f  (p10 %.1f, p90 %.1f, mean %.1f)\n", kv.first.c_str(), v[v.size() / 2],
                 v[v.size() / 10], v[v.size() * 9 / 10], std::accumulate(v.begin(), v.end(), 0.0) / v.size());
  }
  std::fprintf(stderr, "  slice durations:");
  for (const auto& kv : slices) std::fprintf(stderr, " %d:%.0f", kv.first, Median(kv.second));
  std::fprintf(stderr, "\n  slice durations by lane:");
  for (const auto& kv : byLane) std::fprintf(stderr, " %d:%.0f", kv.first, Median(kv.second));
  std::fprintf(stderr, "\n");
  if (std::string(want) == "full" || std::string(want) == "worst") {
    std::fprintf(stderr, " frame %zu:\n", shownFrame);
    PrintFrame(shown);
  }
}
#else
// Lets callers call it without a condition of their own.
void ReportEngineTimeline(const std::string&, size_t, int, const std::function<void(size_t)>&) {}
#endif
