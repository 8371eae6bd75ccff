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
  // Output k uses phase k % phases and reads from a group start that moves on by step samples
  // after each full set of phases. With 4 phases and a step of 3, output 9 has phase 1 and a group
  // offset of 6, so its taps begin at 6 + tapStart[1].
  for (int32_t k = 0; k < m; ++k) {
    const int32_t ph = k % d->phases;
    const int32_t g = (k / d->phases) * d->step;
    const int32_t c = d->tapCount[ph];
    // A phase without taps keeps r at 0, which comes out as 512 with the offset restored and as 0
    // in signed form.
    int32_t r = 0;
    if (c > 0) {
      const int16_t* s = padded + g + d->tapStart[ph];
      const int32_t* coef = d->coef + d->coefStart[ph];
      int32_t acc = 0;
      for (int32_t t = 0; t < c; ++t) acc += s[t] * coef[t];
      r = Round13(acc);
    }
    // The result is clamped to 8 bits before scaling, so outputs move in steps of 4. For r = 127,
    // v is 508, which becomes 504 + 512 = 1016 restored or 507 signed; r = -128 gives 4 or -508.
    const int32_t v = 4 * Clamp(r, -128, 127);
    out[k] = int16_t(restoreOffset ? Clamp(v, -508, 504) + 512 : Clamp(v, -508, 507));
  }
}

}  // namespace rs
}  // namespace avci

// Works in place: the source line is overwritten with its offset-free, requantised samples, so a
// caller that still needs the line must pass a copy, as ProcessLines does.
uint32_t CBaseQualityPolyLine::ResampleLine(int16_t* source, int16_t* target, uint32_t plane,
                                            const ResampleDescriptor* d, uint32_t /*mode*/) {
  int32_t n, m;
  // LineSetup must come first: it sets n and m, and d is not read until it has accepted the
  // arguments. A refusal is reported as not offered before initialisation and as a bad argument
  // after it.
  if (!LineSetup(source, target, plane, d, n, m)) return initialised ? kRsBadArgument : kRsNotOffered;
  const int32_t off = removeOffset == 1 ? 512 : 0;
  for (int32_t i = 0; i < n; ++i) source[i] = int16_t(Requant(source[i] - off));
  FilterLinePlain(d, PadLine(source, n, d, m), m, target, true);
  return kRsOk;
}

// Gives the source line the same treatment as ResampleLine but leaves it untouched: the converted
// samples go straight into the padded work line.
uint32_t CBaseQualityPolyLine::ResampleLineKeep(const int16_t* source, int16_t* target,
                                                uint32_t plane, const ResampleDescriptor* d,
                                                uint32_t /*mode*/) {
  int32_t n, m;
  if (!LineSetup(source, target, plane, d, n, m)) return initialised ? kRsBadArgument : kRsNotOffered;
  const int32_t off = removeOffset == 1 ? 512 : 0;
  // The samples start pad positions into the work line, leaving room on the left for the edge
  // samples; PadEdges then has only the two ends to fill.
  int16_t* line = paddedLine_ + d->pad;
  for (int32_t i = 0; i < n; ++i) line[i] = int16_t(Requant(source[i] - off));
  FilterLinePlain(d, PadEdges(n, d, m), m, target, true);
  return kRsOk;
}

// For samples already centred on zero: removeOffset is ignored, no offset is added back, and the
// outputs stay within -508..507. The source line is overwritten here too.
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
  // The same phase walk as FilterLinePlain, but the raw sums are kept so that Finish can round
  // them by kind. The group stride is a parameter because a zero-stuffed line moves further per
  // group than d->step says.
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
  // The case numbers are the values of Finish8, which Finish casts to int, so reordering that enum
  // would silently change the arithmetic. Cases 0 and 1 add 128 to undo the centring, giving
  // 1..254 and 0..255. The others add half a unit before shifting: in case 2 a sum of 3000 gives
  // 4024 >> 11 = 1.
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
  // Only the kShift9 form stuffs three zeros after each byte. Its group stride is therefore step +
  // 3: a step of 1 becomes 4 positions, exactly one stuffed entry.
  const bool stuffed = kind == Finish8::kShift9;
  int32_t n, m;
  // A null d gets a stride of 1 here so that it is not dereferenced before Line8Setup has seen it.
  const int32_t stride = d ? (stuffed ? d->step + 3 : d->step) : 1;
  if (!Line8Setup(source, target, plane, d, stride, n, m))
    return initialised ? kRsBadArgument : kRsNotOffered;
  int16_t* p = paddedLine_;
  const int32_t pad = d->pad;
  // Start of the last group of phases plus 32 positions, the least length the padded line is
  // given. For 360 outputs, one phase and a stride of 2 this is 359 * 2 + 32 = 750; both tail
  // loops below repeat the last byte until len gets there.
  const int32_t reach = ((m / d->phases) - 1) * stride + 32;
  int32_t len = 0;
  if (stuffed) {
    // The pad entries are three zeros, the first byte and three zeros; each
    // byte of the line is the byte and three zeros; then entries of the
    // last byte and three zeros, pad + 1 of them and more as far as the taps
    // reach: 4n + 11 pad + 4 positions at least.
    auto entry = [&](uint8_t v) {
      p[len] = v;
      p[len + 1] = p[len + 2] = p[len + 3] = 0;
      len += 4;
    };
    // Each left pad entry takes 7 positions, so the first real byte lies at 7 * pad. With pad 2
    // and 4 bytes the line is 14 + 16 + 12 = 42 positions, unless reach asks for more.
    for (int32_t i = 0; i < pad; ++i) {
      p[len] = p[len + 1] = p[len + 2] = 0;
      len += 3;
      entry(source[0]);
    }
    for (int32_t i = 0; i < n; ++i) entry(source[i]);
    for (int32_t i = 0; i < pad + 1 || len < reach; ++i) entry(source[n - 1]);
  } else {
    // Centred bytes in the 10-bit domain (the decimating form clamps as the
    // 10-bit input does), or the bytes themselves.
    auto convert = [kind](uint8_t x) -> int16_t {
      // Byte 128 maps to 0. The ends 0 and 255 map to -512 and 508 in the up form, and to -508 and
      // 507 in the down form.
      if (kind == Finish8::kCentredUp) return int16_t(4 * x - 512);
      if (kind == Finish8::kCentredDown) return int16_t(Clamp(4 * x - 512, -508, 507));
      return int16_t(x);
    };
    const int16_t first = convert(source[0]), last = convert(source[n - 1]);
    for (int32_t i = 0; i < pad; ++i) p[len++] = first;
    for (int32_t i = 0; i < n; ++i) p[len++] = convert(source[i]);
    for (int32_t i = 0; i < pad + 1 || len < reach; ++i) p[len++] = last;
  }
  // The sums start at the very beginning of the padded line, so tapStart counts from the first pad
  // position, not from the first real byte.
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
// Uses the built-in half-band descriptor, so the caller supplies none; the bytes are filtered
// uncentred, as in ResampleLine8Q11.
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
  // Null arguments are refused even before initialisation is checked. The range test adds in 64
  // bits, so a large start plus length cannot wrap past the height check. An empty range passes it
  // and processes no line.
  if (!sourcePlanes || !range) return kRsBadArgument;
  if (!initialised || !planarLines_) return kRsNotOffered;
  if (range->rangeStart < 0 || range->rangeLength < 0 ||
      int64_t(range->rangeStart) + range->rangeLength > sourceHeight)
    return kRsBadArgument;
  outputBase = range->outputBase;
  const PlacementRules rules = Rules();
  const int16_t* source = static_cast<const int16_t*>(sourcePlanes);
  const size_t sw = size_t(sourceWidth), ow = size_t(outputWidth), h = size_t(sourceHeight);
  // The planes lie back to back and are sized by the whole source height, not by the range. For
  // 1440 x 1080 the first chroma plane starts at sample 1555200 and the second at 2332800.
  const int16_t* srcY = source;
  const int16_t* srcC1 = source + sw * h;
  const int16_t* srcC2 = srcC1 + (sw / 2) * h;
  // One allocation holds all work lines: luma, two half-width chroma lines with a gap before each,
  // then the source copy. For 1440 to 1920 samples that takes 1920 + 960 + 960 + 1440 = 5280
  // samples plus two gaps.
  int16_t* lineY = planarLines_;
  int16_t* lineC1 = lineY + ow + rules.workLineGap;
  int16_t* lineC2 = lineC1 + ow / 2 + rules.workLineGap;
  int16_t* copy = lineC2 + ow / 2;  // the resampled source line (the planes are const)
  // The three lines of source line L into the work lines; the first line
  // operation that refuses stops the call with its code. A refusal depends
  // on the configuration alone, so it comes on the range's first line,
  // before anything is written.
  auto resampleLine = [&](int32_t L, bool signedLines, const ResampleDescriptor* const d[2]) {
    // The second chroma plane is processed as plane 2 and the first as plane 3. Source and
    // destination are listed in the same order, so each plane still lands in its own work line;
    // changing one list alone would swap the chroma.
    const int16_t* src[3] = {srcY + L * sw, srcC2 + L * (sw / 2), srcC1 + L * (sw / 2)};
    int16_t* dst[3] = {lineY, lineC2, lineC1};
    const size_t n[3] = {sw, sw / 2, sw / 2};
    const uint32_t plane[3] = {1, 2, 3};
    for (int i = 0; i < 3; ++i) {
      std::memcpy(copy, src[i], n[i] * sizeof(int16_t));
      const uint32_t rc =
          signedLines ? ResampleLineSigned(copy, dst[i], plane[i], d[i == 0 ? 0 : 1], ratioMode)
                      : ResampleLine(copy, dst[i], plane[i], d[i == 0 ? 0 : 1], ratioMode);
      if (rc != kRsOk) return rc;
    }
    return uint32_t(kRsOk);
  };
  const int32_t end = range->rangeStart + range->rangeLength;

  // This path writes signed planar samples and uses neither the formatter nor outputBase. The
  // target planes keep the source height and take the output width.
  if (upSampling != 1) {
    if (!targetPlanes) return kRsBadArgument;
    int16_t* tY = static_cast<int16_t*>(targetPlanes);
    int16_t* tC1 = tY + ow * h;
    int16_t* tC2 = tC1 + (ow / 2) * h;
    // Each line goes through the work lines, so that a refused line
    // operation leaves the target planes as they were.
    for (int32_t L = range->rangeStart; L < end; ++L) {
      const uint32_t rc = resampleLine(L, true, downFilters);
      if (rc != kRsOk) return rc;
      std::memcpy(tY + L * ow, lineY, ow * sizeof(int16_t));
      std::memcpy(tC1 + L * (ow / 2), lineC1, (ow / 2) * sizeof(int16_t));
      std::memcpy(tC2 + L * (ow / 2), lineC2, (ow / 2) * sizeof(int16_t));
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
  // Distance to the second field area: half the lines plus a positive gap. 1080 lines at a pitch
  // of 3840 give 2073600 bytes.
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
  // Size of one area's quarter plane, taken after the field handling because it needs the final
  // pitch. Two fields of 540 lines at 3840 give 518400 bytes each.
  const int64_t quarterField = int64_t(alternate ? sourceHeight / 2 : sourceHeight) * pitch / 4;
  bool second = secondFirst;
  OutputPlacement placement;
  for (int32_t L = range->rangeStart; L < end; ++L) {
    const uint32_t rc = resampleLine(L, false, upFilters);
    if (rc != kRsOk) return rc;
    const int64_t row = alternate ? L / 2 : L;
    const int64_t fieldTerm = second ? fieldOffset : 0;
    uint8_t* line = range->outputBase + row * pitch + fieldTerm;
    if (range->quarterPlaneBase) {
      // Five fourths of the field offset leaves room for the first field's lines and a quarter
      // plane beside them: 2073600 becomes 2592000. Both planes move by the same distance.
      const int64_t planeTerm = rules.quarterFieldFiveFourths ? fieldTerm * 5 / 4 : fieldTerm;
      placement.auxOutput1 = range->quarterPlaneBase + avci::SplitLsbOffset(row * pitch) + planeTerm;
      placement.auxOutput2 = range->outputBase + row * pitch + planeTerm;
    } else {
      // In a combined buffer each field area is its quarter plane followed by its full plane. The
      // second area therefore starts one quarter plane later, at 2073600 + 518400 = 2592000, and
      // its full plane another 518400 on, at 3110400.
      placement.auxOutput1 =
          range->outputBase + avci::SplitLsbOffset(row * pitch) + fieldTerm + (second ? quarterField : 0);
      placement.auxOutput2 = line + quarterField * (second ? 2 : 1);
    }
    // The address already includes row and field, so the formatter is given a single line numbered
    // 0. A refusal ends the call, and lines formatted earlier stay written.
    if (formatter->FormatPlanes(lineY, lineC1, lineC2, line, 0, 1, &placement) != kFmtOk)
      return kRsFormatterRefused;
    if (alternate) second = !second;
  }
  return kRsOk;
}
