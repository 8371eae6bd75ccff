// The job data records of the resampling and formatting stages and the
// parameter blocks handed once per lane build to every resampler and
// formatter handler. The slice stage's record is SliceDescriptor.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "EngineRecords.h"
#include "platform/Timeline.h"

// The bands of one stage split into runs, one job per run. A job takes the
// bands of its own run first and then helps the runs that are still behind,
// so that a job that starts late (its worker woken last) costs the stage
// only the bands the others have not done meanwhile. Every band is claimed
// exactly once. The counters are reset by the engine before each stage;
// the stage's hand-over orders the reset before every claim.
//
// When lanes did some bands early, the engine lists the bands left before
// the stage (Leave) and the runs split that list instead, so that every
// job starts on a band still to do and claims none that is done.
template <class Record>
struct BandQueue {
  static constexpr int32_t kMaxRuns = 16;
  struct alignas(64) Run {
    std::atomic<int32_t> next{0};
    int32_t first = 0;  // first band (of one field) of the run, or of the list
    int32_t count = 0;  // bands of the run, over every field
    int32_t wholeFirst = 0;  // the run over every band
    int32_t wholeCount = 0;
  };
  Record* const* records = nullptr;
  int32_t fields = 1;     // 2: a run takes the same bands of both fields
  int32_t fieldBands = 0;  // bands of one field
  int32_t runCount = 0;
  std::vector<int32_t> left;  // the bands left, in order (sized for every band)
  bool listed = false;        // the runs split left
  Run runs[kMaxRuns];

  void Reset() {
    for (int32_t r = 0; r < runCount; ++r) runs[r].next.store(0, std::memory_order_relaxed);
  }
  // The runs over the first n bands of left, or over every band when n is
  // every band (nothing was done before the stage).
  void Leave(int32_t n) {
    listed = n < static_cast<int32_t>(left.size());
    for (int32_t r = 0; r < runCount; ++r) {
      Run& run = runs[r];
      if (!listed) {
        run.first = run.wholeFirst;
        run.count = run.wholeCount;
        continue;
      }
      run.first = static_cast<int32_t>(static_cast<int64_t>(r) * n / runCount);
      run.count = static_cast<int32_t>(static_cast<int64_t>(r + 1) * n / runCount) - run.first;
    }
  }
  // The next unclaimed band, from run home first; null when none is left.
  Record* Claim(int32_t home) {
    for (int32_t q = 0; q < runCount; ++q) {
      Run& run = runs[(home + q) % runCount];
      if (run.next.load(std::memory_order_relaxed) >= run.count) continue;
      const int32_t o = run.next.fetch_add(1, std::memory_order_relaxed);
      if (o >= run.count) continue;
      const int32_t half = run.count / 2;
      const int32_t k = listed       ? left[static_cast<size_t>(run.first + o)]
                        : fields != 2 ? run.first + o
                        : o < half    ? run.first + o
                                      : fieldBands + run.first + (o - half);
      AVCI_TIMELINE_MARK(kTlBandClaim, k);
      return records[k];
    }
    AVCI_TIMELINE_MARK(kTlBandClaim, -1);
    return nullptr;
  }
};

// Runs the bands of one band job: with a band queue, every band the queue
// hands out (the job's own run first, then what other runs have left);
// without one, the job's own band (DoneEarly, found with the record type,
// tells which were done before the stage). Each band keeps its result in `result`;
// the job's result is the first failure among its bands.
template <typename Record, typename Work>
int32_t RunBands(Record* job, Work&& work) {
  BandQueue<Record>* queue = job->queue;
  const int32_t home = job->home;
  if (queue != nullptr) job = queue->Claim(home);
  int32_t result = 0;
  while (job != nullptr) {
    // A band done before the stage began keeps the result it has.
    if (!DoneEarly(*job)) job->result = work(*job);
    if (result == 0) result = job->result;
    job = queue != nullptr ? queue->Claim(home) : nullptr;
  }
  return result;
}

// One band of decoded rows to stretch horizontally.
struct ResampleJobData {
  int32_t rows;       // luma rows of the band: 16, or the short last band's rows
  int16_t* sourceY;   // first coded row of the band in each plane (the
  int16_t* sourceCb;  // resampler requantises its source lines in place)
  int16_t* sourceCr;
  int16_t* targetY;   // first stretched row of the band in each plane
  int16_t* targetCb;
  int16_t* targetCr;
  int32_t result = 0;  // the band's own result, read in band order
  // Non-zero: stretched during the core stage (result set then); the stage
  // skips it.
  std::atomic<uint8_t> early{0};
  // On the first band of each run: the stage's band queue and the run's
  // index (the job takes its bands from there); null on every other band.
  BandQueue<ResampleJobData>* queue = nullptr;
  int32_t home = 0;
};

// The stretched rows one band of the fused stage reads (its rows and the
// chroma rows beside them): stretched from the decoded planes into its
// lane's window lines and formatted from there, so that the stretched
// picture is never written whole. The band's plane pointers still name the
// rows as they would lie in the stretched planes; origin is where the
// window's first row would lie, and a pointer's distance from it is its
// place in the window.
struct StretchWindow {
  int16_t* sourceY = nullptr;  // first decoded row of the window in each plane
  int16_t* sourceCb = nullptr;  // (read only: the decoded rows are kept)
  int16_t* sourceCr = nullptr;
  const int16_t* originY = nullptr;
  const int16_t* originCb = nullptr;
  const int16_t* originCr = nullptr;
  int32_t lumaRows = 0;  // 0: the band is formatted from the planes
  int32_t chromaRows = 0;
};

// One band of output lines to format.
struct FormatJobData {
  uint8_t* output;         // first output byte of the band
  const int16_t* planeY;   // first row of the band in each plane
  const int16_t* planeCb;
  const int16_t* planeCr;
  uint32_t rows;           // luma rows of the band (of one field for 4:2:0 field passes)
  OutputPlacement* placement;  // the band's own placement, owned by the record
  int32_t result = 0;  // the band's own result, read in band order
  // 1: formatted during the core stage (result set then); the stage skips it.
  std::atomic<uint8_t> early{0};
  // On the first band of each run: the stage's band queue and the run's
  // index; each band is still formatted by a call of its own.
  BandQueue<FormatJobData>* queue = nullptr;
  int32_t home = 0;
  // Fused bands: the rows to stretch, and the band of the other field over
  // the same rows (formatted from the same window, its result and early mark
  // set with this band's; null with one field).
  StretchWindow window;
  FormatJobData* twin = nullptr;
};

// Whether a band was done before its stage began (its result is kept).
inline bool DoneEarly(const ResampleJobData& band) { return band.early.load(std::memory_order_relaxed) != 0; }
inline bool DoneEarly(const FormatJobData& band) { return band.early.load(std::memory_order_relaxed) != 0; }

struct FormatterJobParams {
  uint32_t fieldsPerFrame;
};

struct ResamplerJobParams {
  uint32_t sourceLineLength;  // luma samples per coded line
  uint32_t targetLineLength;  // luma samples per stretched line
  uint32_t lumaChromaRatio;   // 4 for 4:2:0, 2 for 4:2:2
  const ResampleDescriptor* lumaFilter;
  const ResampleDescriptor* chromaFilter;
  ResamplerConfig config;     // its ratioMode is the mode of every line
};
