/*
 * Turns the source lines of one output line into the lines a kernel packs, and owns the work
 * memory this takes. PrepareRow passes pointers from stage to stage: matrix conversion, clamp and
 * average of two chroma rows, then decimation. A stage that does not apply leaves them alone, so
 * the result may point into the caller's planes or into scratch lines that the next row
 * overwrites.
 */
#include "transform/formatters/PlanesPipeline.h"

#include <cstring>

namespace avci {

bool Planes10Scratch::Allocate(uint32_t width) {
  // Rounded up to a multiple of 8 samples plus 8 spare: width 1440 gives 1448 luma and 728 chroma
  // words.
  const uint32_t luma = ((width + 7u) & ~7u) + 8u;
  const uint32_t chroma = ((width / 2u + 7u) & ~7u) + 8u;
  // Indexed by the line enum, so its order must follow kConvY, kSpareY and kDecY, the three
  // full-width lines.
  static const bool isLuma[kCount] = {true, false, false, false, false, true,
                                      false, false, true, false, false};
  uint64_t words = 0;
  for (bool l : isLuma) words += l ? luma : chroma;
  AlignedBuffer fresh;
  if (!fresh.Allocate(words * 2u)) return false;
  block_.Swap(fresh);  // the old block goes with `fresh`
  uint16_t* p = reinterpret_cast<uint16_t*>(block_.data());
  for (int i = 0; i < kCount; ++i) {
    lines_[i] = p;
    p += isLuma[i] ? luma : chroma;
  }
  width_ = width;
  return true;
}

void PackedTarget::Clear(const RasterFrame& f, RowPos p, uint32_t bytes) {
  std::memset(Target(f, p), 0, bytes);
}

uint32_t ReducedLines422(uint32_t rows, uint32_t d, const PackPolicy& p) {
  // Halves twice, rounding up the second time: 6 rows give 2 lines here, but 1 by plain division.
  if (d == 4 && !p.quarterRowsByFour) return (rows / 2 + 1) / 2;
  return rows / d;
}

int32_t PrepareRow(const PipelineContext& c, SourceRow r, bool convertInPlace, uint32_t d,
                   PackInput& out) {
  const Formatter& f = *c.f;
  const Planes10Scratch& s = *c.scratch;
  const uint32_t w = f.width;
  if (f.matrixConversion) {
    if (convertInPlace) {
      // Overwrites the caller's planes, so r still points at the right rows; formatting the same
      // rows again would convert them twice.
      uint16_t* y = const_cast<uint16_t*>(r.y);
      uint16_t* cb = const_cast<uint16_t*>(r.cbA);
      uint16_t* cr = const_cast<uint16_t*>(r.crA);
      if (c.convert(c.member, y, cb, cr, y, cb, cr)) return kFmtConvertFailed;
    } else if (r.cbB) {
      // The luma goes with the later chroma row; the earlier row is
      // converted on its own (its chroma does not depend on the luma).
      if (c.convert(c.member, r.y, r.cbB, r.crB, s.Line(s.kConvY), s.Line(s.kConvCbB),
                    s.Line(s.kConvCrB)))
        return kFmtConvertFailed;
      // The luma result goes to kSpareY and is not read, which keeps kConvY from the first
      // conversion intact.
      if (c.convert(c.member, r.y, r.cbA, r.crA, s.Line(s.kSpareY), s.Line(s.kConvCbA),
                    s.Line(s.kConvCrA)))
        return kFmtConvertFailed;
      r = {s.Line(s.kConvY), s.Line(s.kConvCbA), s.Line(s.kConvCrA), s.Line(s.kConvCbB),
           s.Line(s.kConvCrB)};
    } else {
      if (c.convert(c.member, r.y, r.cbA, r.crA, s.Line(s.kConvY), s.Line(s.kConvCbA),
                    s.Line(s.kConvCrA)))
        return kFmtConvertFailed;
      r = {s.Line(s.kConvY), s.Line(s.kConvCbA), s.Line(s.kConvCrA), nullptr, nullptr};
    }
  }
  const uint16_t* y = r.y;
  const uint16_t* cb = r.cbA;
  const uint16_t* cr = r.crA;
  if (r.cbB) {
    if (c.policy.ClampsInput() && !c.policy.averageBeforeClamp) {
      // Both rows of an average are clamped first (the kernel clamps the rest).
      const uint16_t lo = c.policy.inLo, hi = c.policy.inHi;
      // After a matrix conversion source and destination are the same line, so the clamp kernel
      // must work in place.
      c.clamp(r.cbA, s.Line(s.kConvCbA), w / 2, lo, hi);
      c.clamp(r.crA, s.Line(s.kConvCrA), w / 2, lo, hi);
      c.clamp(r.cbB, s.Line(s.kConvCbB), w / 2, lo, hi);
      c.clamp(r.crB, s.Line(s.kConvCrB), w / 2, lo, hi);
      r = {r.y, s.Line(s.kConvCbA), s.Line(s.kConvCrA), s.Line(s.kConvCbB), s.Line(s.kConvCrB)};
    }
    c.average(r.cbA, r.cbB, s.Line(s.kAvgCb), w / 2);
    c.average(r.crA, r.crB, s.Line(s.kAvgCr), w / 2);
    cb = s.Line(s.kAvgCb);
    cr = s.Line(s.kAvgCr);
  }
  uint32_t pairs = w / 2;
  if (d > 1) {
    // Whole pairs only: width 1446 at divisor 4 gives 361 samples, hence 180 pairs, and the odd
    // sample is dropped.
    pairs = (w / d) / 2;
    uint16_t* dy = s.Line(s.kDecY);
    uint16_t* dcb = s.Line(s.kDecCb);
    uint16_t* dcr = s.Line(s.kDecCr);
    for (uint32_t i = 0; i < 2 * pairs; ++i) dy[i] = y[d * i];
    for (uint32_t m = 0; m < pairs; ++m) {
      dcb[m] = cb[d * m];
      dcr[m] = cr[d * m];
    }
    y = dy;
    cb = dcb;
    cr = dcr;
  }
  out = {y, cb, cr, pairs};
  return kFmtOk;
}

}  // namespace avci
