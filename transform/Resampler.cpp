// The resampler base: configuration, work buffers, descriptor checks and the
// edge padding every quality filter uses.
#include "transform/Resampler.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "transform/ResamplerInternal.h"

namespace {

bool DescriptorSane(const ResampleDescriptor* d) {
  if (d->phases < 1 || d->phases > 11 || d->step < 1 || d->step > 8 || d->pad < 0 ||
      d->pad > 16)
    return false;
  for (int p = 0; p < d->phases; ++p) {
    if (d->tapStart[p] < 0 || d->tapStart[p] > 16 || d->tapCount[p] < 0 ||
        d->tapCount[p] > 16 || d->coefStart[p] < 0 || d->coefStart[p] + d->tapCount[p] > 64)
      return false;
  }
  return true;
}

// A group's taps start at most 16 and run at most 16 samples past its first
// position (DescriptorSane): nothing is read at or beyond this many samples
// past the last group's position.
constexpr int32_t kTapReach = 32;

}  // namespace

CResampler::~CResampler() { FreeBuffers(); }

void CResampler::FreeBuffers() {
  std::free(paddedLine_);
  std::free(accLine_);
  std::free(planarLines_);
  paddedLine_ = nullptr;
  accLine_ = nullptr;
  planarLines_ = nullptr;
  paddedLength_ = 0;
  accLength_ = 0;
  for (int i = 0; i < 3; ++i) {
    std::free(line8_[i]);
    line8_[i] = nullptr;
    line8Capacity_[i] = 0;
  }
}

uint32_t CResampler::Initialize(const ResamplerConfig* c) {
  if (!c) return kRsBadArgument;
  const ResampleDescriptor* up[2];
  const ResampleDescriptor* down[2];
  const int16_t* table = nullptr;
  int32_t tablePhases = 0;
  switch (c->ratioMode) {
    case 1:
    case 3:
      up[0] = up[1] = &ResampleFilter3To4;
      down[0] = down[1] = &ResampleFilter4To3;
      table = DraftTable4Phase;
      tablePhases = 4;
      break;
    case 2:
      up[0] = &ResampleFilter2To3Luma;
      up[1] = &ResampleFilter2To3Chroma;
      down[0] = &ResampleFilter3To2Luma;
      down[1] = &ResampleFilter3To2Chroma;
      table = DraftTable3Phase;
      tablePhases = 3;
      break;
    case 4:
      up[0] = up[1] = &ResampleFilter1To4;
      down[0] = down[1] = &ResampleFilter4To1;
      break;
    default:
      return kRsNotOffered;
  }
  const uint32_t sw = c->sourceWidth, ow = c->targetWidth;
  if (sw < 1 || sw > uint32_t(kMaxWidth) || ow < 1 || ow > uint32_t(kMaxWidth))
    return kRsBadArgument;
  // The padded line covers the furthest tap of any group that yields one of
  // the ow outputs of a 10-bit line (a group steps at most 8 inputs per
  // output) and the zero-stuffed copy of an 8-bit line (4 positions per
  // sample plus the edge entries).
  const int32_t padded = 16 + int32_t(std::max(4 * sw + 256, 8 * ow + 8)) + kTapReach + 32;
  const int32_t acc = int32_t(std::max(ow, 4 * sw)) + 64;
  const size_t planar = size_t(ow) + 2 * size_t(ow / 2) + size_t(sw) + 96;
  // The draft streams write at most ceil(outputs / inputs) <= 4 samples per
  // call (outputs is at most a table's 4 phases) and make at most n + 4
  // calls per luma line, n / 2 + 6 per chroma line.
  // The SIMD draft form writes 960 luma and 480 chroma samples whatever the
  // width: the lines are never smaller than 1,968 and 1,008 bytes.
  const int32_t line8[3] = {std::max(4 * (int32_t(sw) + 4) + 64, 1968),
                            std::max(4 * (int32_t(sw) / 2 + 6) + 64, 1008),
                            std::max(4 * (int32_t(sw) / 2 + 6) + 64, 1008)};
  int16_t* newPadded = static_cast<int16_t*>(std::malloc(size_t(padded) * sizeof(int16_t)));
  int32_t* newAcc = static_cast<int32_t*>(std::malloc(size_t(acc) * sizeof(int32_t)));
  int16_t* newPlanar = static_cast<int16_t*>(std::malloc(planar * sizeof(int16_t)));
  uint8_t* newLine8[3];
  bool ok = newPadded && newAcc && newPlanar;
  for (int i = 0; i < 3; ++i) {
    newLine8[i] = static_cast<uint8_t*>(std::calloc(size_t(line8[i]), 1));
    ok = ok && newLine8[i];
  }
  if (!ok) {
    std::free(newPadded);
    std::free(newAcc);
    std::free(newPlanar);
    for (uint8_t* p : newLine8) std::free(p);
    return kRsBadArgument;
  }
  FreeBuffers();
  paddedLine_ = newPadded;
  paddedLength_ = padded;
  accLine_ = newAcc;
  accLength_ = acc;
  planarLines_ = newPlanar;
  for (int i = 0; i < 3; ++i) {
    line8_[i] = newLine8[i];
    line8Capacity_[i] = line8[i];
  }

  upSampling = c->direction;
  sourceWidth = int32_t(sw);
  reserved = c->reserved0;
  sourceHeight = int32_t(c->sourceHeight);
  resolution = int32_t(c->resolution);
  componentType = c->componentType;
  colorSpace = c->colourSpace;
  lineBytes = int32_t(c->outputLineBytes);
  fieldGap = int32_t(c->fieldGap);
  ratioMode = c->ratioMode;
  outputWidth = int32_t(ow);
  outputHeight = int32_t(c->targetHeight);
  fieldOrder = c->fieldOrder;
  outputsPerGroup = int32_t(c->outputSamples);
  inputsPerGroup = int32_t(c->inputSamples);
  filterGain = int32_t(c->filterGain);
  fieldHandling = c->option1;
  removeOffset = c->option2;
  draftTaps = c->option3;
  upFilters[0] = up[0];
  upFilters[1] = up[1];
  downFilters[0] = down[0];
  downFilters[1] = down[1];
  // The draft table serves reduced resolution only; otherwise it stays as it
  // was.
  if (table && (resolution == 2 || resolution == 4)) {
    draftTable = table;
    draftPhases = tablePhases;
  }
  initialised = 1;
  return kRsOk;
}

bool CResampler::LineSetup(const void* source, const void* target, uint32_t plane,
                           const ResampleDescriptor* d, int32_t& n, int32_t& m) const {
  if (!initialised || !upFilters[0] || !paddedLine_ || !source || !target || !d) return false;
  if (!DescriptorSane(d)) return false;
  n = plane == 1 ? sourceWidth : sourceWidth / 2;
  m = plane == 1 ? outputWidth : outputWidth / 2;
  const int32_t groups = (m + d->phases - 1) / d->phases;
  const int32_t need = d->pad + std::max(n, groups * d->step) + kTapReach;
  return n >= 1 && m >= 1 && need <= paddedLength_ && groups * d->phases + 8 <= accLength_;
}

bool CResampler::Line8Setup(const void* source, const void* target, uint32_t plane,
                            const ResampleDescriptor* d, int32_t groupStride, int32_t& n,
                            int32_t& m) const {
  if (!initialised || !upFilters[0] || !paddedLine_ || !source || !target || !d) return false;
  if (!DescriptorSane(d)) return false;
  n = plane == 1 ? sourceWidth : sourceWidth / 2;
  if (n < 1) return false;
  const int32_t groups = (n + d->step - 1) / d->step;
  m = groups * d->phases;
  // The stuffed copy holds 7 pad + 4 n + 4 (pad + 1) positions.
  const int32_t content = std::max(d->pad + n + d->pad + 1, 4 * n + 11 * d->pad + 4);
  // The stuffed copy's edge entries end at most one entry past the reach.
  const int32_t reach = (groups - 1) * groupStride + kTapReach + 4;
  return std::max(content, reach) <= paddedLength_ && m + 8 <= accLength_;
}

const int16_t* CResampler::PadLine(const int16_t* src, int32_t n, const ResampleDescriptor* d,
                                   int32_t m) const {
  std::memcpy(paddedLine_ + d->pad, src, size_t(n) * sizeof(int16_t));
  return PadEdges(n, d, m);
}

const int16_t* CResampler::PadEdges(int32_t n, const ResampleDescriptor* d, int32_t m) const {
  int16_t* p = paddedLine_;
  const int32_t pad = d->pad;
  const int32_t groups = (m + d->phases - 1) / d->phases;
  const int32_t reach = std::min(paddedLength_, pad + std::max(n, groups * d->step) + kTapReach);
  std::fill(p, p + pad, p[pad]);
  if (pad + n < reach) std::fill(p + pad + n, p + reach, p[pad + n - 1]);
  return p;
}

// What a class does not offer.
uint32_t CResampler::ProcessLines(const void*, void*, CDCTOutputFormatter*, const LineRange*) {
  return kRsNotOffered;
}
uint32_t CResampler::ResampleLineDraft(int16_t*, int32_t, int32_t, int32_t*, int32_t*, int32_t,
                                       const uint8_t**, uint8_t**, int32_t, const int16_t*,
                                       int32_t, int32_t*) {
  return kRsNotOffered;
}
uint32_t CResampler::ResampleLine8Up(const uint8_t*, uint8_t*, uint32_t,
                                     const ResampleDescriptor*, uint32_t) {
  return kRsNotOffered;
}
uint32_t CResampler::ResampleBlockDraft(const uint8_t*, uint8_t*, uint32_t) {
  return kRsNotOffered;
}
uint32_t CResampler::ResampleLine8Down(const uint8_t*, uint8_t*, uint32_t,
                                       const ResampleDescriptor*, uint32_t) {
  return kRsNotOffered;
}
uint32_t CResampler::ResampleLine8Q11(const uint8_t*, uint8_t*, uint32_t,
                                      const ResampleDescriptor*) {
  return kRsNotOffered;
}
uint32_t CResampler::ResampleLine8Q9(const uint8_t*, uint8_t*, uint32_t,
                                     const ResampleDescriptor*) {
  return kRsNotOffered;
}
uint32_t CResampler::Decimate2To1(const uint8_t*, uint8_t*, uint32_t) { return kRsNotOffered; }
uint32_t CResampler::Interpolate1To2(const uint8_t*, uint8_t*, uint32_t) { return kRsNotOffered; }
uint32_t CResampler::ResampleLineKeep(const int16_t*, int16_t*, uint32_t, const ResampleDescriptor*,
                                      uint32_t) {
  return kRsNotOffered;
}
