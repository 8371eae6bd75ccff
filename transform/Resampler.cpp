#include "transform/Resampler.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "transform/Formatter.h"

namespace {

constexpr int32_t kPadSlack = 64;  // samples behind the furthest tap a group can reach

inline int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Rounds half away from zero.
inline int32_t Requant(int32_t x) {
  x = Clamp(x, -508, 507);
  int32_t q = x >= 0 ? (x + 2) >> 2 : -((2 - x) >> 2);
  return 4 * Clamp(q, -128, 127);
}
inline int32_t Round13(int32_t acc) {
  return acc >= 0 ? (acc + 4096) >> 13 : -((4096 - acc) >> 13);
}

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

}  // namespace

namespace avci {
// Shared with the SIMD file.
int32_t RequantSample(int32_t x) { return Requant(x); }
int32_t RoundFilterSum(int32_t acc) { return Round13(acc); }
}  // namespace avci

CResampler::~CResampler() { FreeBuffers(); }

void CResampler::FreeBuffers() {
  std::free(paddedLine_);
  std::free(accLine_);
  std::free(planarLines_);
  paddedLine_ = nullptr;
  accLine_ = nullptr;
  planarLines_ = nullptr;
  paddedLength_ = 0;
}

uint32_t CResampler::Initialize(const ResamplerConfig* c) {
  if (!c) return kRsBadArgument;
  const ResampleDescriptor* up[2];
  const ResampleDescriptor* down[2];
  switch (c->ratioMode) {
    case 1:
    case 3:
      up[0] = up[1] = &ResampleFilter3To4;
      down[0] = down[1] = &ResampleFilter4To3;
      break;
    case 2:
      up[0] = &ResampleFilter2To3Luma;
      up[1] = &ResampleFilter2To3Chroma;
      down[0] = &ResampleFilter3To2Luma;
      down[1] = &ResampleFilter3To2Chroma;
      break;
    case 4:
      up[0] = up[1] = &ResampleFilter1To4;
      down[0] = down[1] = &ResampleFilter4To1;
      break;
    default:
      return kRsNotOffered;
  }
  const uint32_t sw = c->sourceWidth, ow = c->targetWidth;
  if (sw < 2 || sw > uint32_t(kMaxWidth) || ow < 2 || ow > uint32_t(kMaxWidth))
    return kRsBadArgument;
  // The padded line covers the furthest tap of any group that yields one of
  // the ow outputs (a group steps at most 8 inputs per output).
  const int32_t padded = 16 + int32_t(std::max(sw, 8 * ow + 8)) + kPadSlack;
  const size_t planar = size_t(ow) + 2 * size_t(ow / 2) + size_t(sw) + 64;
  int16_t* newPadded = static_cast<int16_t*>(std::malloc(size_t(padded) * sizeof(int16_t)));
  int32_t* newAcc = static_cast<int32_t*>(std::malloc((size_t(ow) + 16) * sizeof(int32_t)));
  int16_t* newPlanar = static_cast<int16_t*>(std::malloc(planar * sizeof(int16_t)));
  if (!newPadded || !newAcc || !newPlanar) {
    std::free(newPadded);
    std::free(newAcc);
    std::free(newPlanar);
    return kRsBadArgument;
  }
  FreeBuffers();
  paddedLine_ = newPadded;
  paddedLength_ = padded;
  accLine_ = newAcc;
  planarLines_ = newPlanar;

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
  initialised = 1;
  return kRsOk;
}

bool CResampler::LineSetup(const int16_t* source, const int16_t* target, uint32_t plane,
                           const ResampleDescriptor* d, int32_t& n, int32_t& m) const {
  if (!initialised || !upFilters[0] || !paddedLine_ || !source || !target || !d) return false;
  if (!DescriptorSane(d)) return false;
  n = plane == 1 ? sourceWidth : sourceWidth / 2;
  m = plane == 1 ? outputWidth : outputWidth / 2;
  const int32_t groups = (m + d->phases - 1) / d->phases;
  const int32_t need = d->pad + std::max(n, groups * d->step) + 32;
  return n >= 1 && need <= paddedLength_;
}

const int16_t* CResampler::PadLine(const int16_t* src, int32_t n, const ResampleDescriptor* d,
                                   int32_t m) const {
  int16_t* p = paddedLine_;
  const int32_t pad = d->pad;
  // A group's taps start at most 16 and run at most 16 samples past its
  // first input (DescriptorSane), so no tap reads at or beyond
  // groups x step + 32; LineSetup has checked that this fits the buffer.
  const int32_t groups = (m + d->phases - 1) / d->phases;
  const int32_t reach = std::min(paddedLength_, pad + std::max(n, groups * d->step) + 32);
  std::fill(p, p + pad, src[0]);
  std::memcpy(p + pad, src, size_t(n) * sizeof(int16_t));
  if (pad + n < reach) std::fill(p + pad + n, p + reach, src[n - 1]);
  return p;
}

namespace {

// The reference filter over the padded line: m outputs, 4r each (signed).
void FilterPlain(const ResampleDescriptor* d, const int16_t* padded, int32_t m, int16_t* out,
                 bool restoreOffset) {
  for (int32_t k = 0; k < m; ++k) {
    const int32_t ph = k % d->phases;
    const int32_t g = (k / d->phases) * d->step;
    const int32_t c = d->tapCount[ph];
    int32_t r = 0;
    if (c > 0) {
      const int16_t* s = padded + g + d->tapStart[ph];
      const int32_t* coef = d->coef + d->coefStart[ph];
      int32_t acc = 0;
      for (int32_t t = 0; t < c; ++t) acc += s[t] * coef[t];
      r = Round13(acc);
    }
    const int32_t v = 4 * Clamp(r, -128, 127);
    out[k] = int16_t(restoreOffset ? Clamp(v, -508, 504) + 512 : Clamp(v, -508, 507));
  }
}

}  // namespace

uint32_t CBaseQualityPolyLine::ResampleLine(int16_t* source, int16_t* target, uint32_t plane,
                                            const ResampleDescriptor* d, uint32_t /*mode*/) {
  int32_t n, m;
  if (!LineSetup(source, target, plane, d, n, m)) return initialised ? kRsBadArgument : kRsNotOffered;
  const int32_t off = removeOffset == 1 ? 512 : 0;
  for (int32_t i = 0; i < n; ++i) source[i] = int16_t(Requant(source[i] - off));
  FilterPlain(d, PadLine(source, n, d, m), m, target, true);
  return kRsOk;
}

uint32_t CBaseQualityPolyLine::ResampleLineSigned(int16_t* source, int16_t* target,
                                                  uint32_t plane, const ResampleDescriptor* d,
                                                  uint32_t /*mode*/) {
  int32_t n, m;
  if (!LineSetup(source, target, plane, d, n, m)) return initialised ? kRsBadArgument : kRsNotOffered;
  for (int32_t i = 0; i < n; ++i) source[i] = int16_t(Requant(source[i]));
  FilterPlain(d, PadLine(source, n, d, m), m, target, false);
  return kRsOk;
}

uint32_t CResampler::ProcessLines(const int16_t* source, int16_t* target,
                                  CDCTOutputFormatter* formatter, const LineRange* range) {
  if (!source || !range) return kRsBadArgument;
  if (!initialised || !planarLines_) return kRsNotOffered;
  if (range->rangeStart < 0 || range->rangeLength < 0 ||
      int64_t(range->rangeStart) + range->rangeLength > sourceHeight)
    return kRsBadArgument;
  outputBase = range->outputBase;
  const size_t sw = size_t(sourceWidth), ow = size_t(outputWidth), h = size_t(sourceHeight);
  const int16_t* srcY = source;
  const int16_t* srcC1 = source + sw * h;
  const int16_t* srcC2 = srcC1 + (sw / 2) * h;
  int16_t* lineY = planarLines_;
  int16_t* lineC1 = lineY + ow;
  int16_t* lineC2 = lineC1 + ow / 2;
  int16_t* copy = lineC2 + ow / 2;  // the resampled source line (the planes are const)
  auto run = [&](bool signedLine, const int16_t* src, size_t n, int16_t* dst, uint32_t plane,
                 const ResampleDescriptor* d) {
    std::memcpy(copy, src, n * sizeof(int16_t));
    return signedLine ? ResampleLineSigned(copy, dst, plane, d, ratioMode)
                      : ResampleLine(copy, dst, plane, d, ratioMode);
  };
  const int32_t end = range->rangeStart + range->rangeLength;

  if (upSampling != 1) {
    if (!target) return kRsBadArgument;
    int16_t* tY = target;
    int16_t* tC1 = target + ow * h;
    int16_t* tC2 = tC1 + (ow / 2) * h;
    for (int32_t L = range->rangeStart; L < end; ++L) {
      run(true, srcY + L * sw, sw, tY + L * ow, 1, downFilters[0]);
      run(true, srcC1 + L * (sw / 2), sw / 2, tC1 + L * (ow / 2), 3, downFilters[1]);
      run(true, srcC2 + L * (sw / 2), sw / 2, tC2 + L * (ow / 2), 2, downFilters[1]);
    }
    return kRsOk;
  }
  if (!formatter || !range->outputBase) return kRsBadArgument;

  int64_t pitch = lineBytes;
  if (pitch == 0) {
    const int64_t perPixel = (colorSpace == 8 || colorSpace == 4) ? 2 : 4;
    const int64_t comp = (componentType == 1 || componentType == 64) ? 1
                         : componentType == 32                      ? 4
                                                                    : 2;
    pitch = componentType == 1024 ? int64_t(ow) * 8 / 3 : int64_t(ow) * perPixel * comp;
  }
  int64_t fieldOffset = int64_t(sourceHeight) * pitch / 2 + (fieldGap > 0 ? fieldGap : 0);
  bool alternate = false, secondFirst = false;
  if (fieldHandling == 0) {
    if (fieldOrder == 1 || fieldOrder == 2 || fieldOrder == 64) {
      pitch *= 2;
      fieldOffset = 0;
    }
  } else if (fieldHandling == 1) {
    if (fieldOrder == 4 || fieldOrder == 128) alternate = true;
    else if (fieldOrder == 8 || fieldOrder == 256) alternate = secondFirst = true;
    else if (fieldOrder == 16 || fieldOrder == 32) {
      alternate = true;
      fieldOffset = 0;
    }
  }
  const int64_t quarterField = int64_t(alternate ? sourceHeight / 2 : sourceHeight) * pitch / 4;
  bool second = secondFirst;
  OutputPlacement placement;
  for (int32_t L = range->rangeStart; L < end; ++L) {
    run(false, srcY + L * sw, sw, lineY, 1, upFilters[0]);
    run(false, srcC2 + L * (sw / 2), sw / 2, lineC2, 2, upFilters[1]);
    run(false, srcC1 + L * (sw / 2), sw / 2, lineC1, 3, upFilters[1]);
    const int64_t row = alternate ? L / 2 : L;
    const int64_t fieldTerm = second ? fieldOffset : 0;
    uint8_t* line = range->outputBase + row * pitch + fieldTerm;
    if (range->quarterPlaneBase) {
      placement.auxOutput1 = range->quarterPlaneBase + row * pitch / 4 + fieldTerm;
      placement.auxOutput2 = line;
    } else {
      placement.auxOutput1 =
          range->outputBase + row * pitch / 4 + fieldTerm + (second ? quarterField : 0);
      placement.auxOutput2 = line + quarterField * (second ? 2 : 1);
    }
    formatter->FormatPlanes(lineY, lineC1, lineC2, line, 0, 1, &placement);
    if (alternate) second = !second;
  }
  return kRsOk;
}
