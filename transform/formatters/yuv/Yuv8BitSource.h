// The 8-bit-source operations of the packed YCbCr families (YUV_UCHAR,
// YUV_USHORT_10_6) as policy records of the 8-bit row pipeline
// (Planes8Pipeline.h). The plain class of a raster run with the SIMD
// record and the plain kernels gives the SIMD class's bytes.
#pragma once
#include "transform/formatters/Planes8Pipeline.h"
#include "transform/formatters/yuv/YuvPacked.h"

namespace avci {

// The stage lists the records share (Row8Stages).
// 4:2:2 planes: the raw rows converted, then the whole 32-pixel groups
// clamped to 1..254 (kRaw422Groups: the tail as it is; kRaw422Tail255: the
// tail to 1..255).
inline constexpr Row8Stages kRaw422Groups = With<Row8Stages>([](auto& s) {
  s.lo = 1, s.hi = 254, s.clampAt = Clamp8At::kAfterConvert, s.clampGroup = 32;
  s.convertAt = Convert8At::kRaw;
});
inline constexpr Row8Stages kRaw422Tail255 = With<Row8Stages>([](auto& s) {
  s = kRaw422Groups;
  s.tailLo = 1, s.tailHi = 255;
});
// Converted after the mean, then clamped to 1..254 (the output).
inline constexpr Row8Stages kOutClamped = With<Row8Stages>([](auto& s) {
  s.lo = 1, s.hi = 254, s.clampAt = Clamp8At::kAfterConvert, s.convertAt = Convert8At::kAfterMean;
});
// Clamped to 1..254 before the mean (the input), converted after it.
inline constexpr Row8Stages kInClamped = With<Row8Stages>([](auto& s) {
  s.lo = 1, s.hi = 254, s.clampAt = Clamp8At::kBeforeMean, s.convertAt = Convert8At::kAfterMean;
});
// The rounded mean clamped to 1..254, then converted.
inline constexpr Row8Stages kMeanClampConvert = With<Row8Stages>([](auto& s) {
  s.lo = 1, s.hi = 254, s.clampAt = Clamp8At::kBeforeConvert, s.convertAt = Convert8At::kAfterMean;
});
inline constexpr Row8Stages kRawConvert = With<Row8Stages>([](auto& s) { s.convertAt = Convert8At::kRaw; });
inline constexpr Row8Stages kConvertAfterMean = With<Row8Stages>([](auto& s) { s.convertAt = Convert8At::kAfterMean; });
inline constexpr Row8Stages kExactMean = With<Row8Stages>([](auto& s) { s.exactMean = true; });  // the half step kept

// The rules several classes share: the SIMD FormatPlanes takes a field's
// rows with its 4:2:2 and 4:2:0 stages; the SIMD line operation one stage
// list for both chroma codes and the order of code 2 for a component order
// other than 1 and 2; the plain line operation of the word rasters takes
// every call as a whole field and keeps the half step of a chroma mean.
constexpr Planes8Policy FieldPass8(Row8Stages rows422, Row8Stages rows420) {
  Planes8Policy p{};
  p.fieldPass = true;
  p.rows422 = rows422, p.rows420 = rows420;
  return p;
}
constexpr Lines8Policy SimdLines8(Row8Stages rows) {
  Lines8Policy p{};
  p.rows422 = p.rows420 = rows;
  p.otherOrder = 2;
  return p;
}
inline constexpr Lines8Policy kWholeFieldsExactMean = With<Lines8Policy>([](auto& p) {
  p.bandFlags = false;
  p.rows420 = kExactMean;
});

// FormatPlanes of the 8-bit classes.
//   YUV_UCHAR plain: consecutive rows at the pitch, packed as 4:2:2, no
//     clamp or conversion. SIMD: a field's rows (row 2 x (firstLine + i),
//     lineStep pitches apart; a one-row call row 0), 4:2:0 at divisors 1, 2
//     and 4, conversion of the raw 4:2:2 rows or after the 4:2:0 mean, then
//     1..254 (4:2:2: the whole 32-pixel groups only).
//   YUV_USHORT_10_6 plain: not offered (3). SIMD: a field's rows, 4:2:0 at
//     full resolution with the inputs clamped to 1..254 before the mean and
//     the conversion after it; 12 for another chroma code.
extern const Planes8Policy kUcharPlanes8Plain, kUcharPlanes8Simd;
extern const Planes8Policy kUshort106Planes8Plain, kUshort106Planes8Simd;

// FormatLumaChromaLines (every class of the family; the _10BitIn classes
// inherit it). Plain: no clamp or conversion, every call a whole field
// (both band flags; a progressive second field's first line reads the
// first-band flag, Lines8Policy); YUV_USHORT_10_6 keeps the half step of a
// chroma mean; the source rows lie at the caller's stride, not at the width
// (YUV_UCHAR: luma rows S d / 2 bytes apart; YUV_USHORT_10_6: S / 4).
// SIMD: the band flags, the conversion after the mean, the order of code 2
// for a component order other than 1 and 2; YUV_UCHAR clamps the output to
// 1..254, YUV_USHORT_10_6 the input.
extern const Lines8Policy kUcharLines8Plain, kUcharLines8Simd;
extern const Lines8Policy kUshort106Lines8Plain, kUshort106Lines8Simd;

// YUV_USHORT_2_14, YUV_FLOAT, YUV_V210 and YUV_10Bit_2_8 (Yuv8BitSourceRasters10.cpp).
extern const Planes8Policy kFixed214Planes8Plain, kFixed214Planes8Simd, kFloatPlanes8;
extern const Lines8Policy kFixed214Lines8Plain, kFixed214Lines8Simd;
extern const Lines8Policy kFloatLines8Plain, kFloatLines8Simd;
extern const Planes8Policy kV210Planes8Plain, kV210Planes8Simd;
extern const Lines8Policy kV210Lines8Plain, kV210Lines8Simd;
// YUV_10Bit_2_8 (the YUV_UCHAR kernels: its 8-bit rows are packed bytes).
extern const Planes8Policy kSplitPlanes8Plain, kSplitPlanes8Simd;
extern const Lines8Policy kSplitLines8Plain, kSplitLines8Simd;

// The pack and conversion kernels of a raster at an instruction-set level:
// the raster's pack with its plain policy (the 8-bit stages do the clamps).
template <class R>
Row8Kernels Kernels8(Isa isa) {
  static_assert(R::kDesc.pixelsPerGroup % 2 == 0, "kernel groups of whole pixel pairs");
  return Row8Kernels{R::kKernels.For(isa).pack, R::kPlainPolicy, R::kDesc.pixelsPerGroup / 2,
                     R::kDesc.bytesPerGroup, isa == Isa::kPlain ? ConvertLine8Plain : ConvertLine8Sse2};
}
Row8Kernels Yuv8Kernels(YuvRaster r, Isa isa);

// The two 8-bit-source bodies of a class of raster R (ready tested first;
// a class that does not offer 8-bit planes answers 3 whatever its state).
template <class R>
int32_t Planes8Body(CDCTOutputFormatter& f, const Planes8Policy& p, bool simd, const void* y,
                    const void* cb, const void* cr, uint8_t* dst, uint32_t firstLine,
                    uint32_t rows, const OutputPlacement* placement) {
  if (!p.offered) return kFmtNotOffered;
  if (!f.ready) return kFmtNotReady;
  return FormatPlanes8(f, p, Kernels8<R>(simd ? ProcessorIsa() : Isa::kPlain),
                       R::kDesc.componentType, static_cast<const uint8_t*>(y),
                       static_cast<const uint8_t*>(cb), static_cast<const uint8_t*>(cr), dst,
                       firstLine, rows, placement);
}
template <class R>
int32_t Lines8Body(CDCTOutputFormatter& f, const Lines8Policy& p, bool simd,
                   const uint8_t* luma, const uint8_t* chroma, uint8_t* dst, uint32_t rows,
                   const OutputPlacement* placement) {
  if (!f.ready) return kFmtNotReady;
  return FormatLumaChromaLines8(f, p, Kernels8<R>(simd ? ProcessorIsa() : Isa::kPlain),
                                R::kDesc.componentType, luma, chroma, dst, rows, placement);
}

}  // namespace avci

// The FormatPlanes and FormatLumaChromaLines members of a class over the
// bodies above.
#define AVCI_8BIT_SOURCE_BODIES(Class, R, simd, planes, lines)                                   \
  int32_t Class::FormatPlanes(const void* y, const void* cb, const void* cr, uint8_t* dst,      \
                              uint32_t firstLine, uint32_t rows,                                \
                              const OutputPlacement* placement) {                               \
    return avci::Planes8Body<R>(*this, planes, simd, y, cb, cr, dst, firstLine, rows,          \
                                placement);                                                     \
  }                                                                                             \
  int32_t Class::FormatLumaChromaLines(const uint8_t* luma, const uint8_t* chroma, uint8_t* dst, \
                                       uint64_t, uint32_t rows,                                 \
                                       const OutputPlacement* placement) {                      \
    return avci::Lines8Body<R>(*this, lines, simd, luma, chroma, dst, rows, placement);         \
  }
