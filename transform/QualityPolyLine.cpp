// The plain quality resampler: the reference arithmetic of the 10-bit line
// filters, the 8-bit line filters and ProcessLines.
#include <algorithm>
#include <cstring>

#include "formats/DataFormats.h"
#include "transform/Formatter.h"
#include "transform/OutputGeometry.h"
#include "transform/Resampler.h"
#include "transform/ResamplerInternal.h"

using avci::rs::Clamp;
using avci::rs::FilterLinePlain;
using avci::rs::Requant;
using avci::rs::Round13;

namespace avci {
namespace rs {

// The reference filter over the padded line: m outputs, 4r each (signed).
void FilterLinePlain(const ResampleDescriptor* d, const int16_t* padded, int32_t m, int16_t* out,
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

}  // namespace rs
}  // namespace avci

uint32_t CBaseQualityPolyLine::ResampleLine(int16_t* source, int16_t* target, uint32_t plane,
                                            const ResampleDescriptor* d, uint32_t /*mode*/) {
  int32_t n, m;
  if (!LineSetup(source, target, plane, d, n, m)) return initialised ? kRsBadArgument : kRsNotOffered;
  const int32_t off = removeOffset == 1 ? 512 : 0;
  for (int32_t i = 0; i < n; ++i) source[i] = int16_t(Requant(source[i] - off));
  FilterLinePlain(d, PadLine(source, n, d, m), m, target, true);
  return kRsOk;
}

uint32_t CBaseQualityPolyLine::ResampleLineKeep(const int16_t* source, int16_t* target,
                                                uint32_t plane, const ResampleDescriptor* d,
                                                uint32_t /*mode*/) {
  int32_t n, m;
  if (!LineSetup(source, target, plane, d, n, m)) return initialised ? kRsBadArgument : kRsNotOffered;
  const int32_t off = removeOffset == 1 ? 512 : 0;
  int16_t* line = paddedLine_ + d->pad;
  for (int32_t i = 0; i < n; ++i) line[i] = int16_t(Requant(source[i] - off));
  FilterLinePlain(d, PadEdges(n, d, m), m, target, true);
  return kRsOk;
}

uint32_t CBaseQualityPolyLine::ResampleLineSigned(int16_t* source, int16_t* target,
                                                  uint32_t plane, const ResampleDescriptor* d,
                                                  uint32_t /*mode*/) {
  int32_t n, m;
  if (!LineSetup(source, target, plane, d, n, m)) return initialised ? kRsBadArgument : kRsNotOffered;
  for (int32_t i = 0; i < n; ++i) source[i] = int16_t(Requant(source[i]));
  FilterLinePlain(d, PadLine(source, n, d, m), m, target, false);
  return kRsOk;
}

// ---- 8-bit line filters ----------------------------------------------------

void CBaseQualityPolyLine::Sums(const ResampleDescriptor* d, const int16_t* padded,
                                int32_t groupStride, int32_t m, int32_t* acc) const {
  for (int32_t k = 0; k < m; ++k) {
    const int32_t ph = k % d->phases;
    const int16_t* s = padded + (k / d->phases) * groupStride + d->tapStart[ph];
    const int32_t* coef = d->coef + d->coefStart[ph];
    int32_t sum = 0;
    for (int32_t t = 0; t < d->tapCount[ph]; ++t) sum += s[t] * coef[t];
    acc[k] = sum;
  }
}

namespace avci {
namespace rs {
// One finished byte of an 8-bit filter (shared with the SIMD tails).
uint8_t FinishByte(int kind, int32_t acc) {
  switch (kind) {
    case 0: return uint8_t(Clamp(Round13(acc), -127, 126) + 128);
    case 1: return uint8_t(Clamp(Round13(acc), -128, 127) + 128);
    case 2: return uint8_t(Clamp((acc + 1024) >> 11, 0, 255));
    case 3: return uint8_t(Clamp((acc + 512) >> 10, 0, 255));
    default: return uint8_t(Clamp((acc + 256) >> 9, 0, 255));
  }
}
}  // namespace rs
}  // namespace avci

void CBaseQualityPolyLine::Finish(Finish8 kind, const int32_t* acc, int32_t m,
                                  uint8_t* out) const {
  for (int32_t k = 0; k < m; ++k) out[k] = avci::rs::FinishByte(int(kind), acc[k]);
}

uint32_t CBaseQualityPolyLine::Filter8(const uint8_t* source, uint8_t* target, uint32_t plane,
                                       const ResampleDescriptor* d, Finish8 kind) {
  const bool stuffed = kind == Finish8::kShift9;
  int32_t n, m;
  const int32_t stride = d ? (stuffed ? d->step + 3 : d->step) : 1;
  if (!Line8Setup(source, target, plane, d, stride, n, m))
    return initialised ? kRsBadArgument : kRsNotOffered;
  int16_t* p = paddedLine_;
  const int32_t pad = d->pad;
  const int32_t reach = ((m / d->phases) - 1) * stride + 32;
  int32_t len = 0;
  if (stuffed) {
    // Three zeros, then pad entries of the first byte, the bytes, and edge
    // entries of the last byte as far as the taps reach, each entry a byte
    // and three zeros.
    auto entry = [&](uint8_t v) {
      p[len] = v;
      p[len + 1] = p[len + 2] = p[len + 3] = 0;
      len += 4;
    };
    p[0] = p[1] = p[2] = 0;
    len = 3;
    for (int32_t i = 0; i < pad; ++i) entry(source[0]);
    for (int32_t i = 0; i < n; ++i) entry(source[i]);
    for (int32_t i = 0; i < pad + 1 || len < reach; ++i) entry(source[n - 1]);
  } else {
    // Centred bytes in the 10-bit domain (the decimating form clamps as the
    // 10-bit input does), or the bytes themselves.
    auto convert = [kind](uint8_t x) -> int16_t {
      if (kind == Finish8::kCentredUp) return int16_t(4 * x - 512);
      if (kind == Finish8::kCentredDown) return int16_t(Clamp(4 * x - 512, -508, 507));
      return int16_t(x);
    };
    const int16_t first = convert(source[0]), last = convert(source[n - 1]);
    for (int32_t i = 0; i < pad; ++i) p[len++] = first;
    for (int32_t i = 0; i < n; ++i) p[len++] = convert(source[i]);
    for (int32_t i = 0; i < pad + 1 || len < reach; ++i) p[len++] = last;
  }
  Sums(d, p, stride, m, accLine_);
  Finish(kind, accLine_, m, target);
  return kRsOk;
}

uint32_t CBaseQualityPolyLine::ResampleLine8Up(const uint8_t* source, uint8_t* target,
                                               uint32_t plane, const ResampleDescriptor* d,
                                               uint32_t /*mode*/) {
  return Filter8(source, target, plane, d, Finish8::kCentredUp);
}
uint32_t CBaseQualityPolyLine::ResampleLine8Down(const uint8_t* source, uint8_t* target,
                                                 uint32_t plane, const ResampleDescriptor* d,
                                                 uint32_t /*mode*/) {
  return Filter8(source, target, plane, d, Finish8::kCentredDown);
}
uint32_t CBaseQualityPolyLine::ResampleLine8Q11(const uint8_t* source, uint8_t* target,
                                                uint32_t plane, const ResampleDescriptor* d) {
  return Filter8(source, target, plane, d, Finish8::kShift11);
}
uint32_t CBaseQualityPolyLine::ResampleLine8Q9(const uint8_t* source, uint8_t* target,
                                               uint32_t plane, const ResampleDescriptor* d) {
  return Filter8(source, target, plane, d, Finish8::kShift9);
}
uint32_t CBaseQualityPolyLine::Decimate2To1(const uint8_t* source, uint8_t* target,
                                            uint32_t plane) {
  return Filter8(source, target, plane, &avci::rs::HalfBandDecimator, Finish8::kShift11);
}
uint32_t CBaseQualityPolyLine::Interpolate1To2(const uint8_t* source, uint8_t* target,
                                               uint32_t plane) {
  return Filter8(source, target, plane, &avci::rs::HalfInterpolator, Finish8::kShift10);
}

// ---- ProcessLines ------------------------------------------------------------

uint32_t CBaseQualityPolyLine::ProcessLines(const void* sourcePlanes, void* targetPlanes,
                                            CDCTOutputFormatter* formatter,
                                            const LineRange* range) {
  if (!sourcePlanes || !range) return kRsBadArgument;
  if (!initialised || !planarLines_) return kRsNotOffered;
  if (range->rangeStart < 0 || range->rangeLength < 0 ||
      int64_t(range->rangeStart) + range->rangeLength > sourceHeight)
    return kRsBadArgument;
  outputBase = range->outputBase;
  const PlacementRules rules = Rules();
  const int16_t* source = static_cast<const int16_t*>(sourcePlanes);
  const size_t sw = size_t(sourceWidth), ow = size_t(outputWidth), h = size_t(sourceHeight);
  const int16_t* srcY = source;
  const int16_t* srcC1 = source + sw * h;
  const int16_t* srcC2 = srcC1 + (sw / 2) * h;
  int16_t* lineY = planarLines_;
  int16_t* lineC1 = lineY + ow + rules.workLineGap;
  int16_t* lineC2 = lineC1 + ow / 2 + rules.workLineGap;
  int16_t* copy = lineC2 + ow / 2;  // the resampled source line (the planes are const)
  auto run = [&](bool signedLine, const int16_t* src, size_t n, int16_t* dst, uint32_t plane,
                 const ResampleDescriptor* d) {
    std::memcpy(copy, src, n * sizeof(int16_t));
    return signedLine ? ResampleLineSigned(copy, dst, plane, d, ratioMode)
                      : ResampleLine(copy, dst, plane, d, ratioMode);
  };
  const int32_t end = range->rangeStart + range->rangeLength;

  if (upSampling != 1) {
    if (!targetPlanes) return kRsBadArgument;
    int16_t* tY = static_cast<int16_t*>(targetPlanes);
    int16_t* tC1 = tY + ow * h;
    int16_t* tC2 = tC1 + (ow / 2) * h;
    for (int32_t L = range->rangeStart; L < end; ++L) {
      run(true, srcY + L * sw, sw, tY + L * ow, 1, downFilters[0]);
      run(true, srcC1 + L * (sw / 2), sw / 2, tC1 + L * (ow / 2), 3, downFilters[1]);
      run(true, srcC2 + L * (sw / 2), sw / 2, tC2 + L * (ow / 2), 2, downFilters[1]);
    }
    return kRsOk;
  }
  if (!formatter || !range->outputBase) return kRsBadArgument;

  // A host pitch is taken only when positive (a negative one would place
  // lines before the buffer).
  int64_t pitch = lineBytes;
  if (pitch <= 0) pitch = avci::ResamplerRowBytes(componentType, colorSpace, uint32_t(ow), rules.v210PerPixelWidth);
  const int64_t fieldLines =
      rules.outputHeightField && outputHeight != 0 && fieldGap <= 0 ? outputHeight : sourceHeight;
  int64_t fieldOffset = fieldLines * pitch / 2 + (fieldGap > 0 ? fieldGap : 0);
  bool alternate = false, secondFirst = false;
  if (fieldHandling == 0) {
    if (DfFieldsInterleaved(fieldOrder)) {
      pitch *= 2;
      fieldOffset = 0;
    }
  } else if (fieldHandling == 1) {
    if (DfFirstFieldFirst(fieldOrder)) alternate = true;
    else if (DfSecondFieldFirst(fieldOrder)) alternate = secondFirst = true;
    else if (fieldOrder == kDfOrderFirstFieldOnly || fieldOrder == kDfOrderSecondFieldOnly) {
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
      const int64_t planeTerm = rules.quarterFieldFiveFourths ? fieldTerm * 5 / 4 : fieldTerm;
      placement.auxOutput1 = range->quarterPlaneBase + avci::SplitLsbOffset(row * pitch) + planeTerm;
      placement.auxOutput2 = range->outputBase + row * pitch + planeTerm;
    } else {
      placement.auxOutput1 =
          range->outputBase + avci::SplitLsbOffset(row * pitch) + fieldTerm + (second ? quarterField : 0);
      placement.auxOutput2 = line + quarterField * (second ? 2 : 1);
    }
    formatter->FormatPlanes(lineY, lineC1, lineC2, line, 0, 1, &placement);
    if (alternate) second = !second;
  }
  return kRsOk;
}
