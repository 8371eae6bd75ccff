/*
 * Lets a lane that has finished its slice take resampling and formatting bands while other slices
 * are still being decoded. Attach builds the tables that last for a lane build; Arm resets the
 * marks and works out, per frame, which slices each row band waits for. SliceDecoded then sets its
 * slice's bit in the shared mask and loops: claim a ready band, run it, reload the mask. Arm must
 * have returned before a lane reports a slice, since the tables it fills are plain memory read
 * without a lock.
 */
#include "EarlyBands.h"

#include <new>

#include "H264OutputFormatter.h"
#include "H264Resampler.h"

namespace {
// A resampling band's early mark: claimed by a lane, then stretched.
constexpr uint8_t kClaimed = 1;
constexpr uint8_t kStretched = 2;
}  // namespace

EarlyBands::~EarlyBands() {
  delete[] need;
  delete[] formatRange;
}

bool EarlyBands::Attach(const Stages& s) {
  delete[] need;
  delete[] formatRange;
  need = nullptr;
  formatRange = nullptr;
  armed = false;
  // Stays empty until both tables exist, so that after a failed allocation Arm has no bands to
  // walk and arms nothing.
  stages = Stages();
  formatClaims = 0;
  if (s.rowBands <= 0 || s.lanes <= 0) return true;
  need = new (std::nothrow) uint32_t[static_cast<size_t>(s.rowBands)];
  if (need == nullptr) return false;
  if (s.format != nullptr && s.formatBands > 0) {
    formatRange = new (std::nothrow) int32_t[2 * static_cast<size_t>(s.formatBands)];
    if (formatRange == nullptr) return false;
    // A format band reads its own row bands and, for vertical chroma
    // filtering, the rows next to them: the margin's row bands on either
    // side.
    const int32_t fieldBands = s.formatBands / (s.formatFields > 1 ? s.formatFields : 1);
    const int32_t margin = s.formatMargin > 0 ? s.formatMargin : 0;
    for (int32_t k = 0; k < s.formatBands; ++k) {
      const int32_t j = fieldBands > 0 ? k % fieldBands : k;
      // With 2 row bands per format band, margin 1 and 68 row bands, band 0 gets -1..2, clamped to
      // 0..2, and band 33 gets 65..68, clamped to 65..67. Among 68 format bands in two fields,
      // band 34 has j = 0 and so the range of band 0.
      const int32_t lo = j * s.rowBandsPerFormatBand - margin;
      const int32_t hi = (j + 1) * s.rowBandsPerFormatBand - 1 + margin;
      formatRange[2 * k] = lo < 0 ? 0 : lo;
      formatRange[2 * k + 1] = hi >= s.rowBands ? s.rowBands - 1 : hi;
    }
  }
  stages = s;
  formatClaims = s.fused ? s.formatBands / (s.formatFields > 1 ? s.formatFields : 1) : s.formatBands;
  return true;
}

void EarlyBands::Arm(bool resample, bool format, const uint32_t* first, const uint32_t* end, int32_t slices,
                     uint32_t mbWidth, uint32_t bandsPerUnitRow) {
  armed = false;
  resampleArmed = resample && stages.resample != nullptr && stages.resamplers != nullptr;
  formatArmed = format && formatRange != nullptr && stages.formatters != nullptr;
  // The marks are cleared ahead of the returns below, so a frame that is not armed also starts
  // with no band marked.
  if (stages.resample != nullptr)
    for (int32_t k = 0; k < stages.rowBands; ++k) stages.resample[k]->early.store(0, std::memory_order_relaxed);
  if (stages.format != nullptr)
    for (int32_t k = 0; k < stages.formatBands; ++k) stages.format[k]->early.store(0, std::memory_order_relaxed);
  resampled.store(0, std::memory_order_relaxed);
  formatted.store(0, std::memory_order_relaxed);
  decoded.store(0, std::memory_order_relaxed);
  if (need == nullptr || (!resampleArmed && !formatArmed)) return;
  if (slices < 2 || slices > stages.lanes || slices > kMaxSlices || mbWidth == 0 || bandsPerUnitRow == 0) return;
  // Shifting a 32-bit value by 32 is undefined, hence the separate case; 3 slices give binary 111.
  all = slices == 32 ? ~0u : (1u << slices) - 1;
  for (int32_t k = 0; k < stages.rowBands; ++k) {
    // The units whose macroblocks write the band's rows.
    const uint32_t u0 = static_cast<uint32_t>(k) / bandsPerUnitRow * mbWidth;
    // With mbWidth 120 and one band per unit row, band 8 covers units 960 to 1079; slices [0,
    // 1000) and [1000, 2040) both overlap it, so its mask is 3.
    const uint32_t u1 = u0 + mbWidth;
    uint32_t mask = 0;
    for (int32_t s = 0; s < slices; ++s)
      if (first[s] < u1 && end[s] > u0) mask |= 1u << s;
    // Rows no slice covers wait for every slice.
    need[k] = mask != 0 ? mask : all;
  }
  for (int32_t s = 0; s < slices; ++s) {
    const int32_t k = static_cast<int32_t>(first[s] / mbWidth * bandsPerUnitRow);
    firstBands[s] = k < stages.rowBands ? k : 0;
  }
  armed = true;
}

bool EarlyBands::RowBandReady(int32_t k, uint32_t done) const {
  // The acquire pairs with the release store in SliceDecoded and makes the stretched samples
  // visible; a band that is only claimed is still being written and does not count.
  if (resampleArmed) return stages.resample[k]->early.load(std::memory_order_acquire) == kStretched;
  return (need[k] & done) == need[k];
}

bool EarlyBands::FormatBandReady(int32_t k, uint32_t done) const {
  for (int32_t j = formatRange[2 * k]; j <= formatRange[2 * k + 1]; ++j)
    if (!RowBandReady(j, done)) return false;
  return true;
}

ResampleJobData* EarlyBands::ClaimResampleBand(int32_t start, uint32_t done) {
  for (int32_t i = 0; i < stages.rowBands; ++i) {
    const int32_t k = (start + i) % stages.rowBands;
    ResampleJobData* r = stages.resample[k];
    if ((need[k] & done) != need[k] || r->early.load(std::memory_order_relaxed) != 0) continue;
    // Two lanes can both pass the load above; the exchange lets one of them see 0 and own the
    // band. Relaxed order is enough, as the decoded rows became visible through the acquire on the
    // slice mask.
    if (r->early.exchange(kClaimed, std::memory_order_relaxed) == 0) return r;
  }
  return nullptr;
}

FormatJobData* EarlyBands::ClaimFormatBand(int32_t start, uint32_t done) {
  for (int32_t i = 0; i < formatClaims; ++i) {
    const int32_t k = (start + i) % formatClaims;
    FormatJobData* f = stages.format[k];
    if (f->early.load(std::memory_order_relaxed) != 0 || !FormatBandReady(k, done)) continue;
    if (f->early.exchange(1, std::memory_order_relaxed) == 0) return f;
  }
  return nullptr;
}

void EarlyBands::SliceDecoded(int32_t lane, int32_t sliceIndex) {
  if (!armed || sliceIndex < 0 || sliceIndex >= kMaxSlices || lane < 0 || lane >= stages.lanes) return;
  H264Resampler* resampler = resampleArmed ? stages.resamplers[lane] : nullptr;
  H264OutputFormatter* formatter = formatArmed ? stages.formatters[lane] : nullptr;
  // fetch_or returns the mask from before this slice, so the bit is added again. The release half
  // publishes this slice's rows, the acquire half shows those of the slices already in the mask.
  uint32_t done = decoded.fetch_or(1u << sliceIndex, std::memory_order_acq_rel) | (1u << sliceIndex);
  // This slice's own rows first: they are still in the lane's caches.
  const int32_t start = firstBands[sliceIndex];
  const int32_t formatStart = start / stages.rowBandsPerFormatBand;
  // Once every slice has ended the stages take over and all lanes share
  // what is left.
  while (done != all) {
    if (resampler != nullptr) {
      // Stretching goes first because it can make formatting bands ready; those are tried once no
      // row band can be claimed.
      if (ResampleJobData* band = ClaimResampleBand(start, done)) {
        band->result = resampler->ResampleBand(*band);
        band->early.store(kStretched, std::memory_order_release);
        resampled.fetch_add(1, std::memory_order_relaxed);
        done = decoded.load(std::memory_order_acquire);
        continue;
      }
    }
    FormatJobData* band = formatter != nullptr ? ClaimFormatBand(formatStart, done) : nullptr;
    // The lane does not wait: bands not ready yet fall to a lane whose slice ends later, or to the
    // stages.
    if (band == nullptr) return;
    band->result = formatter->RunBand(*band);
    formatted.fetch_add(1, std::memory_order_relaxed);
    done = decoded.load(std::memory_order_acquire);
  }
}
