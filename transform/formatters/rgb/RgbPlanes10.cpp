/*
 * Chooses the row kernels and constants for each raster and runs them over a band of planar 10-bit
 * rows. A policy record carries that choice into FormatPlanesRgb, which checks the call, works out
 * where each output row lies and makes one kernel call a row. Full-resolution chroma goes straight
 * from the planes to the kernel, while 4:2:0 rows may first be averaged into the two scratch
 * lines. The scratch must therefore have been allocated for at least the formatter's width before
 * any band is converted.
 */
#include "transform/formatters/rgb/RgbPlanes10.h"

#include "transform/OutputGeometry.h"
#include "transform/formatters/BandPlan.h"
#include "transform/formatters/LineKernels.h"

namespace avci {

RgbFormPolicy RgbPlainPolicy(RgbRaster r) {
  const RgbLineKernels& k = RgbKernelsFor(r);
  // The mean function and this flag must agree: AverageRows16 returns words already scaled by 64,
  // and the flag stops the kernel from scaling them again.
  const bool mean16 = r == RgbRaster::kShort;
  // RGB_UCHAR answers 0 for a chroma code it does not handle, as its
  // 4:2:2 / 4:2:0 contract says; the word rasters refuse it.
  const int32_t unknown = r == RgbRaster::kUchar ? kFmtOk : kFmtLayoutNotHandled;
  return {k.plain422, k.plain420, 0, mean16 ? AverageRows16 : AveragePlain, mean16, false, false, unknown};
}

// The SIMD classes: the group conversion and the means by level, the plain
// forms (the model) below SSE2, SSE2 above (SSE4.1 adds nothing).
static RgbFormPolicy SimdPolicyAt(RgbRaster r, bool sse2) {
  const RgbLineKernels& k = RgbKernelsFor(r);
  const RgbLineFn line = sse2 ? k.simd : k.model;
  // 16384 is also what MapWords gives kUshort214 for luma 940 with neutral chroma, so full alpha
  // equals nominal white there. The kUchar value has to fit a byte because it is packed with the
  // components.
  const uint16_t alpha = r == RgbRaster::kUchar      ? 255
                         : r == RgbRaster::kUshort214 ? 16384
                                                      : 65535;
  const bool mean16 = r == RgbRaster::kUchar;
  const RgbMeanFn mean = mean16 ? (sse2 ? AverageRows16Sse2 : AverageRows16) : (sse2 ? AverageSse2 : AveragePlain);
  return {line, line, alpha, mean, mean16, true, r == RgbRaster::kUchar, kFmtLayoutNotHandled};
}

// On a plain processor this equals RgbModelPolicy, and since the SSE2 kernels match the model, the
// output does not depend on the processor.
RgbFormPolicy RgbSimdPolicy(RgbRaster r) { return SimdPolicyAt(r, ProcessorIsa() != Isa::kPlain); }
RgbFormPolicy RgbModelPolicy(RgbRaster r) { return SimdPolicyAt(r, false); }

bool RgbScratch::Allocate(uint32_t width) {
  // Half the width rounded up to a multiple of 8, plus 8 spare words: width 1000 gives 500, then
  // 504, then 512 words a line, 2048 bytes for both.
  const uint32_t words = ((width / 2u + 7u) & ~7u) + 8u;
  // Allocating into a separate buffer leaves the old lines and width usable when the request
  // fails.
  AlignedBuffer fresh;
  if (!fresh.Allocate(size_t(words) * 2u * 2u)) return false;
  block_.Swap(fresh);
  lines_[0] = reinterpret_cast<uint16_t*>(block_.data());
  lines_[1] = lines_[0] + words;
  width_ = width;
  return true;
}

// The line pointers point into the block, so they and the width have to change hands together with
// it.
void RgbScratch::Swap(RgbScratch& o) {
  block_.Swap(o.block_);
  for (int i = 0; i < 2; ++i) {
    uint16_t* t = lines_[i];
    lines_[i] = o.lines_[i];
    o.lines_[i] = t;
  }
  const uint32_t w = width_;
  width_ = o.width_;
  o.width_ = w;
}

int32_t FormatPlanesRgb(Formatter& f, RgbRaster raster, const RgbFormPolicy& policy,
                        const RgbScratch& scratch, const uint16_t* y, const uint16_t* cb,
                        const uint16_t* cr, uint8_t* dst, uint32_t firstRow, uint32_t rows,
                        const OutputPlacement* placement) {
  if (!y || !cb || !cr || !dst) return kFmtNullPointer;
  const uint32_t w = f.width;
  f.lineElements = w * RgbBytesPerPixel(raster);
  if (rows >= 2 && !IsLayoutCode(f.fieldOrder)) return kFmtBadFieldOrder;
  if (f.rowStride) f.lineElements = f.rowStride;
  // Each chroma row holds w / 2 samples, one for every pixel pair, so an odd width has no matching
  // row length.
  if (w & 1u) return kFmtOddWidth;
  // Every pixel these classes write has four components (order 8 asks for
  // them); the derived pitch is the RGB writers' line of the description's
  // order, which holds three for 0x40 and 0x80 (refused).
  const int64_t rowBytes = OutputRowBytes(RgbComponentType(raster), 2, 8, w);
  const int64_t P = f.rowStride ? int64_t(f.rowStride)
                                : RgbClassRowBytes(RgbComponentType(raster), f.componentOrder, w);
  // The scratch width is tested for 4:2:2 as well, although only averaged 4:2:0 rows use the
  // lines; an unallocated scratch has width 0 and fails for any real width.
  if (P < rowBytes || scratch.width() < w) return kFmtBadGeometry;
  // SimdLine treats every order but 8 as 4, so other orders have to be stopped here.
  if (policy.strictOrder && f.componentOrder != 4 && f.componentOrder != 8) return kFmtNotOffered;
  RgbLineParams params{&RgbCoefficientsFor(f.rgbMatrix), f.componentOrder, policy.alpha, false};
  const size_t cw = w / 2;

  if (f.chromaSubsampling == 1) {
    BandPlan plan;
    if (!PlanFullResolution422(f.fieldOrder, rows, firstRow, P, plan)) return kFmtBadFieldOrder;
    if (!RowsFit(firstRow, rows, f.height)) return kFmtBadGeometry;
    const int64_t second = SecondFieldAreaBytes(0, f.height, f.fieldOrder, P, f.secondFieldOffset);
    for (uint32_t r = 0; r < rows; ++r) {
      // Source rows are counted from the start of the band and lie w luma or cw chroma words
      // apart; firstRow affects only the destination. Rows of the second area are moved by its
      // byte distance.
      const RowPos pos = plan.Row(r);
      policy.line422(y + size_t(r) * w, cb + r * cw, cr + r * cw,
                     dst + (pos.area ? second : 0) + pos.offset, w, params);
    }
    return kFmtOk;
  }
  if (f.chromaSubsampling != 256 && !policy.otherAs420) return policy.unknownChroma;
  // Only the 4:2:0 path reads the placement, so a null one is accepted for 4:2:2.
  if (!placement) return kFmtNullPointer;
  const uint32_t L = placement->lineStep;
  if (L != 1 && L != 2) return kFmtBadFieldOrder;
  const uint32_t n = rows & ~1u;
  if (n < 2) return kFmtOk;
  if (!LinesFit(n, 2, f.height) || !LinesFit(n, L, f.height)) return kFmtBadGeometry;
  const bool progressive = placement->progressive == 1, second = placement->fieldIndex != 0;
  uint16_t* mb = scratch.Line(0);
  uint16_t* mr = scratch.Line(1);
  for (uint32_t j = 0; j < n; ++j) {
    const ChromaRows ch = ChromaFor420(j, n, 1, progressive, second, placement->firstBand != 0,
                                       placement->lastBand != 0);
    const uint16_t* ub = cb + ptrdiff_t(ch.a) * ptrdiff_t(cw);
    const uint16_t* vr = cr + ptrdiff_t(ch.a) * ptrdiff_t(cw);
    // Reset on every row, because an earlier averaged row may have set it; a direct 10-bit row
    // would then miss its scaling by 64.
    params.chroma16 = false;
    if (ch.averaged) {
      const uint16_t* ub2 = cb + ptrdiff_t(ch.b) * ptrdiff_t(cw);
      const uint16_t* vr2 = cr + ptrdiff_t(ch.b) * ptrdiff_t(cw);
      // The means go to scratch so the source planes stay unchanged. With mean16, samples 512 and
      // 513 give 32800; otherwise they give 513, which the kernel scales to 32832.
      policy.mean(ub, ub2, mb, uint32_t(cw));
      policy.mean(vr, vr2, mr, uint32_t(cw));
      ub = mb;
      vr = mr;
      params.chroma16 = policy.mean16;
    }
    // No field offset is added, so dst must already point at the first row of this field. With L =
    // 2 the rows between are left untouched.
    policy.line420(y + size_t(LumaRow420(j, 1)) * w, ub, vr, dst + int64_t(j) * L * P, w, params);
  }
  return kFmtOk;
}

}  // namespace avci
