// Band work while the core stage still runs. The slowest of a frame's
// slices ends well after the others, and the lanes that finished first
// would wait for it. With a lane for every slice, a lane whose slice is
// decoded takes bands whose input is ready, one at a time, until the last
// slice has ended: resampling bands whose rows are all decoded (every slice
// that writes them has ended), then formatting bands whose rows and the
// rows beside them are decoded (and stretched, when a stage of its own
// stretches the picture; fused bands stretch their rows themselves). The
// stages then share out the bands left over. Every band is done exactly
// once, by a lane's own handler, and keeps its own result.
#pragma once
#include <atomic>
#include <cstdint>

#include "EngineJobData.h"
#include "H264CoreDecoder.h"

class H264Resampler;
class H264OutputFormatter;

class EarlyBands : public ISliceFollowUp {
 public:
  static constexpr int32_t kMaxSlices = 32;
  EarlyBands() = default;
  ~EarlyBands() override;
  EarlyBands(const EarlyBands&) = delete;
  EarlyBands& operator=(const EarlyBands&) = delete;

  // What the stages of a lane build work on. rowBands: the decoded picture's
  // 16-row bands. resample: one record per row band, with the lanes'
  // resamplers (null when the picture is not stretched). format: the
  // formatting records (fields blocks of them, each of rowsPerFormatBand
  // / 16 row bands) with the lanes' formatters; with fused bands only the
  // first field's block is taken, each band with its twin of the other
  // field (H264OutputFormatter::RunBand). False when the tables cannot be
  // allocated (nothing is then armed).
  struct Stages {
    int32_t rowBands = 0;
    ResampleJobData* const* resample = nullptr;
    H264Resampler* const* resamplers = nullptr;
    FormatJobData* const* format = nullptr;
    int32_t formatBands = 0;
    int32_t formatFields = 1;
    int32_t rowBandsPerFormatBand = 1;
    // Row bands a format band reads on either side of its own: 1 when its
    // chroma lines average the rows of the bands beside (4:2:0 pictures),
    // 0 when it reads its own rows alone.
    int32_t formatMargin = 1;
    H264OutputFormatter* const* formatters = nullptr;
    int32_t lanes = 0;
    bool fused = false;
  };
  bool Attach(const Stages& stages);
  void Detach() { Attach(Stages()); }
  // Before a frame's core stage, on the dispatching thread, with the band
  // records filled: clears every band's early mark and, when there are no
  // more slices than lanes, arms the frame for the stages asked for. Slice
  // s covers the first_mb_in_slice units [first[s], end[s]); a unit row is
  // mbWidth units and holds bandsPerUnitRow row bands (2 for macroblock
  // pairs, else 1).
  void Arm(bool resample, bool format, const uint32_t* first, const uint32_t* end, int32_t slices,
           uint32_t mbWidth, uint32_t bandsPerUnitRow);
  bool Armed() const { return armed; }
  // Fused bands are formatting bands stretched as they are formatted: they
  // wait for their decoded rows and the rows beside them, and pass
  // resample false here. On the lane's thread, after the lane decoded slice
  // sliceIndex whole.
  void SliceDecoded(int32_t lane, int32_t sliceIndex) override;
  // Bands done early in the last frame (read after the core stage).
  int32_t EarlyResampled() const { return resampled.load(std::memory_order_relaxed); }
  int32_t EarlyFormatted() const { return formatted.load(std::memory_order_relaxed); }

 private:
  bool RowBandReady(int32_t k, uint32_t done) const;
  bool FormatBandReady(int32_t k, uint32_t done) const;
  ResampleJobData* ClaimResampleBand(int32_t start, uint32_t done);
  FormatJobData* ClaimFormatBand(int32_t start, uint32_t done);

  Stages stages;
  uint32_t* need = nullptr;       // per row band: the slices whose rows it holds (bit s)
  int32_t* formatRange = nullptr;  // per format band: its first and last row band
  int32_t formatClaims = 0;        // the format bands lanes take (the first field's when fused)
  int32_t firstBands[kMaxSlices] = {};  // per slice: the row band of its first unit
  uint32_t all = 0;                     // every slice of the frame
  bool armed = false;
  bool resampleArmed = false;
  bool formatArmed = false;
  std::atomic<uint32_t> decoded{0};  // slices decoded whole (bit s)
  std::atomic<int32_t> resampled{0};
  std::atomic<int32_t> formatted{0};
};
