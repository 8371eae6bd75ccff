// Fused stretching and formatting: with a stretched picture each formatting
// band of the first field (with its twin of the second field, over the same
// rows) stretches the decoded rows it reads into its lane's window lines and
// formats them from there. The stretched rows stay in the lane's caches,
// the stretched picture is never written whole and read back, and the
// decoded rows are read without being written (the requantised samples stay
// in the resampler's work line).
//
// A 4:2:0 formatting band reads the 32 frame rows of its row bands and, for
// its chroma rows, the chroma row above and the one below them; the window
// holds exactly those rows, cut at the picture's edges.
#include <algorithm>

#include "H264IFrameDecoderEngine.h"
#include "H264OutputFormatter.h"
#include "H264Resampler.h"
#include "formats/CompInfo.h"

namespace {
constexpr int32_t kBandRows = 32;        // frame rows of a 4:2:0 formatting band
constexpr int32_t kChromaBeside = 1;     // chroma rows read on either side of them
}  // namespace

int32_t H264IFrameDecoderEngine::SetFusedStretch(bool fused) {
  fuseStretch = fused;
  return lanesBuilt > 0 ? RegisterJobs(lanesBuilt) : 0;
}

bool H264IFrameDecoderEngine::ArrangeFusedBands(int32_t lanes) {
  fusedBands = false;
  for (int32_t k = 0; k < formatBands; ++k) {
    formatJobData[k]->window = StretchWindow();
    formatJobData[k]->twin = nullptr;
    formatJobData[k]->queue = nullptr;
  }
  for (int32_t i = 0; i < lanes; ++i) {
    outputFormatters[i]->stretcher = nullptr;
    if (resamplers != nullptr) resamplers[i]->SizeWindow(0, 0);
  }
  if (!fuseStretch || noResample != 0 || lumaChromaRatio != 4 || resamplers == nullptr ||
      resampleTarget == nullptr || fieldsPerFrame < 1 || formatBands % fieldsPerFrame != 0)
    return true;
  const int32_t fieldBands = formatBands / fieldsPerFrame;
  const int32_t rows = static_cast<int32_t>(lumaRows);
  const int32_t chroma = static_cast<int32_t>(chromaRows);
  // Every band of a field holds rows (else the bands stay staged).
  if (fieldBands < 1 || (fieldBands - 1) * kBandRows >= rows || (fieldBands - 1) * kBandRows / 2 >= chroma)
    return true;
  const int32_t chromaWindow = kBandRows / 2 + 2 * kChromaBeside;
  for (int32_t i = 0; i < lanes; ++i)
    if (!resamplers[i]->SizeWindow(kBandRows, chromaWindow)) return false;
  const size_t W = compInfo->codedWidth;
  const size_t R = width;
  for (int32_t j = 0; j < fieldBands; ++j) {
    const int32_t y0 = j * kBandRows;
    const int32_t y1 = std::min(y0 + kBandRows, rows);
    const int32_t c0 = std::max(j * kBandRows / 2 - kChromaBeside, 0);
    const int32_t c1 = std::min((j + 1) * kBandRows / 2 + kChromaBeside, chroma);
    FormatJobData* band = formatJobData[j];
    StretchWindow& w = band->window;
    w.sourceY = planeY + y0 * W;
    w.sourceCb = planeCb + c0 * (W / 2);
    w.sourceCr = planeCr + c0 * (W / 2);
    w.originY = resampleTarget + y0 * R;
    w.originCb = resampleTarget + targetLumaSamples + c0 * (R / 2);
    w.originCr = resampleTarget + targetLumaSamples + targetChromaSamples + c0 * (R / 2);
    w.lumaRows = y1 - y0;
    w.chromaRows = c1 - c0;
    band->twin = fieldsPerFrame == 2 ? formatJobData[fieldBands + j] : nullptr;
  }
  for (int32_t i = 0; i < lanes; ++i) outputFormatters[i]->stretcher = resamplers[i];
  fusedBands = true;
  return true;
}
