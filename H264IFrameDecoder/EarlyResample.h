// Resampling bands while the core stage still runs. The slowest of a
// frame's slices ends well after the others, and the lanes that finished
// first would wait for it. With a lane for every slice, a lane whose slice
// is decoded stretches the bands whose rows are all decoded (every slice
// that writes them has ended), one band at a time until the last slice has
// ended; the resampling stage then does the bands left over. Every band is
// stretched exactly once, by a lane's own resampler, and keeps its result.
#pragma once
#include <atomic>
#include <cstdint>

#include "EngineJobData.h"
#include "H264CoreDecoder.h"

class H264Resampler;

class EarlyResample : public ISliceFollowUp {
 public:
  static constexpr int32_t kMaxSlices = 32;
  EarlyResample() = default;
  ~EarlyResample() override { delete[] need; }
  EarlyResample(const EarlyResample&) = delete;
  EarlyResample& operator=(const EarlyResample&) = delete;

  // The band records and the lanes' resamplers of a lane build (lanes
  // resamplers; null records or resamplers: never armed). False when the
  // band table cannot be allocated.
  bool Attach(ResampleJobData* const* records, int32_t bands, H264Resampler* const* resamplers, int32_t lanes);
  // Before a frame's core stage, on the dispatching thread: clears every
  // band's early mark and, when on and there are no more slices than lanes,
  // arms the frame. Slice s covers the first_mb_in_slice units
  // [first[s], end[s]); a unit row is mbWidth units and holds
  // bandsPerUnitRow bands (2 for macroblock pairs, else 1).
  void Arm(bool on, const uint32_t* first, const uint32_t* end, int32_t slices, uint32_t mbWidth,
           uint32_t bandsPerUnitRow);
  bool Armed() const { return armed; }
  // On the lane's thread, after the lane decoded slice sliceIndex whole.
  void SliceDecoded(int32_t lane, int32_t sliceIndex) override;
  // Bands stretched early in the last frame (read after the core stage).
  int32_t EarlyBands() const { return early.load(std::memory_order_relaxed); }

 private:
  ResampleJobData* const* records = nullptr;
  H264Resampler* const* resamplers = nullptr;
  int32_t bands = 0;
  int32_t lanes = 0;
  uint32_t* need = nullptr;        // per band: the slices whose rows it holds (bit s)
  int32_t firstBands[kMaxSlices] = {};  // per slice: the band of its first unit
  uint32_t all = 0;                // every slice of the frame
  bool armed = false;
  std::atomic<uint32_t> decoded{0};  // slices decoded whole (bit s)
  std::atomic<int32_t> early{0};
};
