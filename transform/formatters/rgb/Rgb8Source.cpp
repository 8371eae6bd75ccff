/*
 * Turns calls for 8-bit planes or interleaved chroma lines into one row-kernel call for each
 * output row. The two formatter methods at the end choose a policy and a kernel from the raster,
 * the SIMD form and the processor, and pass both to FormatPlanesRgb8 or FormatLinesRgb8. Those
 * refuse unsuitable calls before writing a pixel, derive the output pitch and the source steps,
 * and walk the rows. For 4:2:0 a Rows420 plan names the one or two chroma rows of each line. A
 * policy's offered flag must be tested before its kernel is called, as the kernel can be null.
 */
#include "transform/formatters/rgb/Rgb8Source.h"

#include <cstddef>

#include "transform/OutputGeometry.h"
#include "transform/formatters/BandPlan.h"
#include "transform/formatters/Planes8Pipeline.h"
#include "transform/formatters/rgb/RgbFormatters.h"

namespace avci {

namespace {

constexpr uint16_t SimdAlpha(RgbRaster r) {
  // This is full opacity in each raster's own scale; 16384 is 1.0 in 2.14.
  return r == RgbRaster::kUchar ? 255 : r == RgbRaster::kUshort214 ? 16384 : 65535;
}
// These are the two rasters whose plainPlane and plainLine entries in Rgb8KernelsFor are not null;
// the lists must stay in step.
constexpr bool HasPlainForm(RgbRaster r) { return r == RgbRaster::kUchar || r == RgbRaster::kUshort214; }

// The pitch of a call: the row stride, for 0 the RGB writers' line of the
// description's order (OutputGeometry.h: three components for 0x40 and
// 0x80); 0 when it is below the bytes a row writes (always four components).
int64_t Pitch(const Formatter& f, RgbRaster r, uint32_t written) {
  const int64_t P = f.rowStride ? int64_t(f.rowStride)
                                : RgbClassRowBytes(RgbComponentType(r), f.componentOrder, f.width);
  // A stride of 399 for 100 RGB_UCHAR pixels, which need 400 bytes, gives 0, and the callers
  // answer that with kFmtBadGeometry.
  return P < int64_t(written) * RgbBytesPerPixel(r) ? 0 : P;
}

// The 4:2:0 rows of a call (the 8-bit pipeline's line count): output line j
// takes luma row 2j and the chroma rows of the 10-bit schedule, which reads
// the row before a progressive second pass on its first band too (its
// pointers are one chroma row on, so that row is the plane's row 0).
struct Rows420 {
  uint32_t lines;
  bool progressive, second, firstBand, lastBand;
  // Without bandFlags the call counts as both first and last band, that is, as a whole picture,
  // whatever the placement says.
  Rows420(const OutputPlacement& pl, uint32_t rows, bool bandFlags)
      : progressive(pl.progressive == 1),
        second(pl.fieldIndex != 0),
        firstBand(!bandFlags || pl.firstBand != 0),
        lastBand(!bandFlags || pl.lastBand != 0) {
    // The line count depends on progressive, so it is set after the initializers; At relies on it
    // in turn.
    lines = Lines8For420(rows, 1, progressive);
  }
  ChromaRows At(uint32_t j) const {
    return ChromaFor420(j, lines, 1, progressive, second, firstBand, lastBand);
  }
};

inline const uint8_t* RowAt(const uint8_t* p, int64_t row, int64_t bytes) {
  return p + std::ptrdiff_t(row * bytes);
}

// The byte distances of a call's source rows: luma and 4:2:2 chroma per
// output row, 4:2:0 chroma per progressive plane row and per field row.
struct SourceSteps {
  int64_t luma, chroma422, chromaProgressive, chromaField;
  // The chroma row of a 4:2:0 schedule entry (field rows are plane rows 2m).
  int64_t Chroma420(int32_t row, bool progressive) const {
    // Field entries are even plane rows, so halving them loses nothing. The two steps are separate
    // values because they need not agree: with kW16Short and a width of 48 they are 16 and 48, so
    // row 2 lies at byte 32 or at byte 48.
    return progressive ? row * chromaProgressive : int64_t(row / 2) * chromaField;
  }
};

// Luma advances two picture rows per output row, which is why its steps are twice a row. P is the
// output pitch, so the two pitch-based layouts tie the source steps to the destination.
SourceSteps StepsOf(Rgb8SourceRows rows, uint32_t w, int64_t P) {
  const int64_t w16 = w & ~15u;
  switch (rows) {
    case Rgb8SourceRows::kW16: return {2 * w16, w16, w / 2, w};
    case Rgb8SourceRows::kW16Short: return {2 * w16, w16, 16 * (w / 32), w16};
    // At a tight pitch this equals kLines: a width of 100 with P = 400 gives 200, 200, 100, 200. A
    // padded pitch widens the source steps too, so P = 512 makes the luma step 256.
    case Rgb8SourceRows::kPitchBytes: return {2 * (P / 4), 2 * (P / 4), P / 4, 2 * (P / 4)};
    case Rgb8SourceRows::kPitchWords: return {P >> 2, P >> 2, P >> 3, P >> 2};
    case Rgb8SourceRows::kLines: return {2 * int64_t(w), 2 * int64_t(w), w, 2 * int64_t(w)};
    case Rgb8SourceRows::kWidth: break;
  }
  return {2 * int64_t(w), w, w / 2, w};
}

// The description's height bounds a call only when it is given.
inline bool Within(uint16_t height, bool fits) { return height == 0 || fits; }

}  // namespace

Rgb8PlanesPolicy Rgb8PlanesPolicyFor(RgbRaster r, bool simd) {
  Rgb8PlanesPolicy p{};
  // A SIMD class offers planes for every raster, a plain class only where a plain kernel exists.
  p.offered = simd || HasPlainForm(r);
  p.rows = Rgb8SourceRows::kWidth;
  if (!simd) {
    // RGB_UCHAR: the chroma code is not read, the line size is 4 * width.
    p.readsChromaCode = r != RgbRaster::kUchar;
    // A value of 0 means that the call leaves the formatter's lineElements as it is.
    p.lineSizePerPixel = r == RgbRaster::kUchar ? 4 : 0;
    return p;
  }
  const bool uchar = r == RgbRaster::kUchar;
  // From here on the policy is for SIMD classes, whose calls go through the placement and may be
  // 4:2:0; the plain form returned above without this flag.
  p.fieldPass = true;
  p.otherAs420 = uchar;
  p.strictOrder = !uchar;
  p.alpha = SimdAlpha(r);
  if (!uchar) p.rows = r == RgbRaster::kShort ? Rgb8SourceRows::kW16Short : Rgb8SourceRows::kW16;
  // RGB_SHORT updates the line size only for 4:2:2 calls, so a 4:2:0 call keeps the value stored
  // earlier.
  if (r == RgbRaster::kShort) {
    p.lineSizePerPixel = 2;
    p.lineSizeOn422 = true;
  }
  if (r == RgbRaster::kUshort214) p.lineSizePerPixel = 8;
  return p;
}

Rgb8LinesPolicy Rgb8LinesPolicyFor(RgbRaster r, bool simd) {
  // The plain classes step through the source by the output pitch, the SIMD classes by the width.
  if (!simd)
    return {HasPlainForm(r), false, false,
            r == RgbRaster::kUchar ? Rgb8SourceRows::kPitchBytes : Rgb8SourceRows::kPitchWords, 0};
  return {true, true, r == RgbRaster::kUchar, Rgb8SourceRows::kLines, SimdAlpha(r)};
}

Rgb8RowFn Rgb8PlanesKernel(RgbRaster r, bool simd, Isa isa) {
  const Rgb8Kernels& k = Rgb8KernelsFor(r);
  // This is null for rasters without a plain form; FormatPlanesRgb8 returns on the offered flag
  // before it would call it.
  if (!simd) return k.plainPlane;
  return isa == Isa::kPlain ? k.planeModel : k.plane;
}

// streams is written on every call and must not be null. It reports that the streaming kernel was
// chosen, even if unaligned rows later make it use ordinary stores.
Rgb8RowFn Rgb8LinesKernel(RgbRaster r, bool simd, Isa isa, bool* streams) {
  const Rgb8Kernels& k = Rgb8KernelsFor(r);
  *streams = simd && isa != Isa::kPlain;
  if (!simd) return k.plainLine;
  return isa == Isa::kPlain ? k.lineModel : k.line;
}

int32_t FormatPlanesRgb8(CDCTOutputFormatter& f, RgbRaster raster, const Rgb8PlanesPolicy& p,
                         Rgb8RowFn kernel, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                         uint8_t* dst, uint32_t firstRow, uint32_t rows,
                         const OutputPlacement* placement) {
  if (!p.offered) return kFmtNotOffered;
  if (!f.ready) return kFmtNotReady;
  if (!y || !cb || !cr || !dst) return kFmtNullPointer;
  const uint32_t w = f.width;
  // The line size is stored ahead of the width, pitch and layout checks, so a call that those
  // refuse has still changed lineElements.
  if (p.lineSizePerPixel && (!p.lineSizeOn422 || f.chromaSubsampling == 1))
    f.lineElements = w * uint32_t(p.lineSizePerPixel);
  if (w & 1u) return kFmtOddWidth;
  const int64_t P = Pitch(f, raster, w);
  if (!P) return kFmtBadGeometry;
  if (p.strictOrder && f.componentOrder != 4 && f.componentOrder != 8) return kFmtNotOffered;
  // Any order other than 8 is passed on as 4, so the kernels see just these two codes.
  const Rgb8Params params{&RgbCoefficientsFor(f.rgbMatrix), nullptr, f.componentOrder == 8 ? 8u : 4u,
                          p.alpha};
  // The plain form ignores firstRow and placement, which may be null here. It reads tightly packed
  // planes, luma rows of w bytes and chroma rows of w / 2, and writes every output line.
  if (!p.fieldPass) {
    if (p.readsChromaCode && f.chromaSubsampling != 1) return kFmtLayoutNotHandled;
    if (!Within(f.height, RowsFit(0, rows, f.height))) return kFmtBadGeometry;
    const size_t cw = w / 2;
    for (uint32_t r = 0; r < rows; ++r)
      kernel({y + size_t(r) * w, cb + size_t(r) * cw, cr + size_t(r) * cw, nullptr, nullptr},
             dst + int64_t(r) * P, w, params);
    return kFmtOk;
  }
  const uint32_t code = f.chromaSubsampling;
  // Code 1 is handled as 4:2:2 and 256 as 4:2:0; with otherAs420 every remaining code is taken as
  // 4:2:0 as well.
  const bool is420 = code == 256 || (p.otherAs420 && code != 1);
  if (code != 1 && !is420) return kFmtLayoutNotHandled;
  if (!placement) return kFmtNullPointer;
  const uint32_t L = placement->lineStep;
  if (L != 1 && L != 2) return kFmtBadFieldOrder;
  const SourceSteps s = StepsOf(p.rows, w, P);
  if (!is420) {
    if (!Within(f.height, FieldPassFits(firstRow, rows, L, f.height))) return kFmtBadGeometry;
    for (uint32_t n = 0; n < rows; ++n) {
      // firstRow moves only the source. The output starts at dst, so the caller passes the address
      // of the band's first line: with L = 2, row n = 3 is written at dst + 6 * P.
      const int64_t src = int64_t(firstRow) + n;
      kernel({RowAt(y, src, s.luma), RowAt(cb, src, s.chroma422), RowAt(cr, src, s.chroma422), nullptr, nullptr},
             dst + int64_t(n) * L * P, w, params);
    }
    return kFmtOk;
  }
  const Rows420 plan(*placement, rows, true);
  // Two limits apply: the source is read two rows at a time and the output is written L lines
  // apart, and both must stay within the height.
  if (!Within(f.height, LinesFit(plan.lines, 2, f.height) && LinesFit(plan.lines, L, f.height)))
    return kFmtBadGeometry;
  for (uint32_t j = 0; j < plan.lines; ++j) {
    const ChromaRows ch = plan.At(j);
    // Here a and b are byte offsets, valid for both chroma planes; b is used only when the
    // schedule asks for a mean of two rows.
    const int64_t a = s.Chroma420(ch.a, plan.progressive), b = s.Chroma420(ch.b, plan.progressive);
    const Rgb8Row row{RowAt(y, j, s.luma), cb + a, cr + a, ch.averaged ? cb + b : nullptr,
                      ch.averaged ? cr + b : nullptr};
    kernel(row, dst + int64_t(j) * L * P, w, params);
  }
  return kFmtOk;
}

int32_t FormatLinesRgb8(const CDCTOutputFormatter& f, RgbRaster raster, const Rgb8LinesPolicy& p,
                        Rgb8RowFn kernel, bool streams, const uint8_t* luma, const uint8_t* chroma,
                        uint8_t* dst, uint32_t rows, const OutputPlacement* placement) {
  if (!p.offered) return kFmtNotOffered;
  if (!f.ready) return kFmtNotReady;
  if (!luma || !chroma || !dst || !placement) return kFmtNullPointer;
  // This check keeps the matrix lookups below from quietly falling back to row 1.
  if (f.matrixSelector >= kRgb8MatrixRows) return kFmtNotOffered;
  const uint32_t code = f.chromaSubsampling;
  const bool is420 = code == 256 || (p.otherAs420 && code != 1);
  if (code != 1 && !is420) return kFmtLayoutNotHandled;
  if (f.width & 1u) return kFmtOddWidth;
  const uint32_t n = f.width;  // pixels of a row
  const int64_t P = Pitch(f, raster, n);
  if (!P) return kFmtBadGeometry;
  const uint32_t L = placement->lineStep;
  if (L != 1 && L != 2) return kFmtBadFieldOrder;
  Rgb8Params params{nullptr, nullptr, 0, p.alpha};
  if (p.simd) {
    params.k = &Rgb8LineMatrix(f.matrixSelector);
    params.order = f.componentOrder == 8 ? 8u : 4u;
  } else {
    params.m = Rgb8PlainMatrix(f.matrixSelector);
    // The default differs between the two forms: an order that is neither 4 nor 8 gives B G R A
    // here but A R G B in the SIMD branch.
    params.order = f.componentOrder == 4 ? 4u : 8u;
  }
  const SourceSteps s = StepsOf(p.rows, n, P);
  // Band flags count only for the SIMD form; the plain form treats every call as a whole picture.
  const Rows420 plan(*placement, rows, p.simd);
  // A second progressive pass of one row on the last band has no row of
  // its own to take (its only row would take the chroma row before the call).
  const bool noRow = p.simd && plan.progressive && plan.second && plan.lastBand && rows < 2;
  // With noRow the count is 0, so the loop below does not run and the call still returns kFmtOk
  // without writing.
  const uint32_t lines = !is420 ? rows : noRow ? 0 : plan.lines;
  // Luma and chroma rows 2r (2j) read, lines L apart written.
  if (!Within(f.height, LinesFit(lines, 2, f.height) && LinesFit(lines, L, f.height)))
    return kFmtBadGeometry;
  if (!is420) {
    for (uint32_t r = 0; r < rows; ++r)
      kernel({RowAt(luma, r, s.luma), RowAt(chroma, r, s.chroma422), nullptr, nullptr, nullptr},
             dst + int64_t(r) * L * P, n, params);
  } else {
    for (uint32_t j = 0; j < lines; ++j) {
      const ChromaRows ch = plan.At(j);
      // The chroma is interleaved, so cr and cr2 stay null and the second row of a mean travels in
      // cb2 alone.
      kernel({RowAt(luma, j, s.luma), chroma + s.Chroma420(ch.a, plan.progressive), nullptr,
              ch.averaged ? chroma + s.Chroma420(ch.b, plan.progressive) : nullptr, nullptr},
             dst + int64_t(j) * L * P, n, params);
    }
  }
  // One fence after the last row covers the whole call; the early returns above come before any
  // store and need none.
  if (streams) Rgb8StoreFence();
  return kFmtOk;
}

}  // namespace avci

namespace avci {

template <RgbRaster R, bool Simd>
int32_t RgbFormatter<R, Simd>::FormatPlanes(const void* y, const void* cb, const void* cr, uint8_t* dst,
                                            uint32_t firstLine, uint32_t rows,
                                            const OutputPlacement* placement) {
  // The kernel is looked up again on each call and may be null at this point, which is harmless
  // because it is only called after the offered check.
  return FormatPlanesRgb8(*this, R, Rgb8PlanesPolicyFor(R, Simd), Rgb8PlanesKernel(R, Simd, ProcessorIsa()),
                          static_cast<const uint8_t*>(y), static_cast<const uint8_t*>(cb),
                          static_cast<const uint8_t*>(cr), dst, firstLine, rows, placement);
}

template <RgbRaster R, bool Simd>
int32_t RgbFormatter<R, Simd>::FormatLumaChromaLines(const uint8_t* luma, const uint8_t* chroma, uint8_t* dst,
                                                     uint64_t, uint32_t rows,
                                                     const OutputPlacement* placement) {
  // The unnamed 64-bit argument has no effect on the result.
  bool streams = false;
  const Rgb8RowFn k = Rgb8LinesKernel(R, Simd, ProcessorIsa(), &streams);
  return FormatLinesRgb8(*this, R, Rgb8LinesPolicyFor(R, Simd), k, streams, luma, chroma, dst, rows, placement);
}

// The two method bodies above are defined only in this source, so each raster is instantiated
// here, with and without SIMD, for callers elsewhere to link against.
template class RgbFormatter<RgbRaster::kUchar, false>;
template class RgbFormatter<RgbRaster::kUchar, true>;
template class RgbFormatter<RgbRaster::kShort, false>;
template class RgbFormatter<RgbRaster::kShort, true>;
template class RgbFormatter<RgbRaster::kUshort106, false>;
template class RgbFormatter<RgbRaster::kUshort106, true>;
template class RgbFormatter<RgbRaster::kUshort214, false>;
template class RgbFormatter<RgbRaster::kUshort214, true>;

}  // namespace avci
