/*
 * Stretches bands on lanes that have finished decoding while other slices are still running.
 * Attach sets up the band table for a lane build, Arm computes each band's slice mask for the
 * frame, and SliceDecoded, run by several lanes at once, claims bands through their atomic marks
 * and stretches them. Attach and Arm write plain fields that the lanes read, so neither may
 * overlap a running core stage.
 */
#include "EarlyResample.h"

#include <new>

#include "H264Resampler.h"

bool EarlyResample::Attach(ResampleJobData* const* r, int32_t n, H264Resampler* const* lanesResamplers,
                           int32_t laneCount) {
  delete[] need;
  need = nullptr;
  armed = false;
  records = r;
  resamplers = lanesResamplers;
  lanes = laneCount;
  bands = r != nullptr && lanesResamplers != nullptr && n > 0 ? n : 0;
  if (bands == 0) return true;
  need = new (std::nothrow) uint32_t[static_cast<size_t>(bands)];
  // With zero bands Arm returns at once and never touches the null table.
  if (need == nullptr) bands = 0;
  return need != nullptr;
}

void EarlyResample::Arm(bool on, const uint32_t* first, const uint32_t* end, int32_t slices, uint32_t mbWidth,
                        uint32_t bandsPerUnitRow) {
  armed = false;
  if (bands == 0) return;
  for (int32_t k = 0; k < bands; ++k) records[k]->early.store(0, std::memory_order_relaxed);
  early.store(0, std::memory_order_relaxed);
  decoded.store(0, std::memory_order_relaxed);
  if (!on || slices < 2 || slices > lanes || slices > kMaxSlices || mbWidth == 0 || bandsPerUnitRow == 0) return;
  for (int32_t k = 0; k < bands; ++k) {
    // The units whose macroblocks write the band's rows.
    const uint32_t row = static_cast<uint32_t>(k) / bandsPerUnitRow;
    const uint32_t u0 = row * mbWidth;
    const uint32_t u1 = u0 + mbWidth;
    uint32_t mask = 0;
    for (int32_t s = 0; s < slices; ++s)
      if (first[s] < u1 && end[s] > u0) mask |= 1u << s;
    // Rows no slice covers (a short picture's padding) wait for them all.
    need[k] = mask != 0 ? mask : ~0u >> (32 - slices);
  }
  for (int32_t s = 0; s < slices; ++s) {
    // Only where the search begins: with 120 units per row and 2 bands per unit row, a slice
    // starting at unit 1200 begins at band 20.
    const int32_t k = static_cast<int32_t>(first[s] / mbWidth * bandsPerUnitRow);
    firstBands[s] = k < bands ? k : 0;
  }
  all = slices == 32 ? ~0u : (1u << slices) - 1;
  armed = true;
}

void EarlyResample::SliceDecoded(int32_t lane, int32_t sliceIndex) {
  if (!armed || sliceIndex < 0 || sliceIndex >= kMaxSlices || lane < 0 || lane >= lanes) return;
  H264Resampler* resampler = resamplers[lane];
  if (resampler == nullptr) return;
  uint32_t done = decoded.fetch_or(1u << sliceIndex, std::memory_order_acq_rel) | (1u << sliceIndex);
  // The bands this slice finished first: their rows are still in the
  // lane's caches.
  const int32_t start = firstBands[sliceIndex];
  for (;;) {
    // Once every slice has ended the stage takes over: all lanes share what
    // is left.
    if (done == all) return;
    ResampleJobData* band = nullptr;
    for (int32_t i = 0; i < bands && band == nullptr; ++i) {
      const int32_t k = (start + i) % bands;
      ResampleJobData* r = records[k];
      if ((need[k] & done) != need[k] || r->early.load(std::memory_order_relaxed) != 0) continue;
      // The lane that swaps out the 0 owns the band; a lane that loses the race goes on to the
      // next one.
      if (r->early.exchange(1, std::memory_order_relaxed) == 0) band = r;
    }
    if (band == nullptr) return;
    band->result = resampler->ResampleBand(*band);
    early.fetch_add(1, std::memory_order_relaxed);
    // Slices that ended during the stretch may have made more bands ready or completed the mask.
    done = decoded.load(std::memory_order_acquire);
  }
}
