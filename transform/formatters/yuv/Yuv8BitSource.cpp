#include "transform/formatters/yuv/Yuv8BitSource.h"

#include "transform/formatters/yuv/YuvRasters10.h"
#include "transform/formatters/yuv/YuvUcharFormatter.h"
#include "transform/formatters/yuv/YuvUshort106Formatter.h"

namespace avci {

// YUV_UCHAR.
const Planes8Policy kUcharPlanes8Plain{};  // the defaults
const Planes8Policy kUcharPlanes8Simd = With(FieldPass8(kRaw422Groups, kOutClamped), [](auto& p) {
  p.oneRowAtStart = true;
  p.reduced = true;
});
const Lines8Policy kUcharLines8Plain = With<Lines8Policy>([](auto& p) {
  p.bandFlags = false;
  p.reduced = true;
  p.sourceRowsAtPitch = true;
});
const Lines8Policy kUcharLines8Simd = With(SimdLines8(kOutClamped), [](auto& p) { p.reduced = true; });

// YUV_USHORT_10_6.
const Planes8Policy kUshort106Planes8Plain = With<Planes8Policy>([](auto& p) { p.offered = false; });
const Planes8Policy kUshort106Planes8Simd = With(FieldPass8(kRaw422Groups, kInClamped), [](auto& p) {
  p.unknownChroma = kFmtLayoutNotHandled;
});
const Lines8Policy kUshort106Lines8Plain = With(kWholeFieldsExactMean, [](auto& p) { p.sourceRowsAtPitch = true; });
const Lines8Policy kUshort106Lines8Simd = SimdLines8(kInClamped);

Row8Kernels Yuv8Kernels(YuvRaster r, Isa isa) {
  return r == YuvRaster::kUchar ? Kernels8<UcharRaster>(isa) : Kernels8<Ushort106Raster>(isa);
}

}  // namespace avci

// The slot table of every class that declares AVCI_8BIT_SOURCE_OPS, one
// row a class: the raster whose kernels pack its rows, SIMD or plain, and
// the records of its FormatPlanes and FormatLumaChromaLines slots (the
// _10BitIn classes inherit FormatLumaChromaLines). A FormatPlanes record
// that is not offered answers 3 whatever the state; every other slot
// answers -1 before Initialize.
// clang-format off
AVCI_8BIT_SOURCE_BODIES(CBaseDCTOutputFormatter_YUV_UCHAR,      avci::UcharRaster,     false, avci::kUcharPlanes8Plain,     avci::kUcharLines8Plain)
AVCI_8BIT_SOURCE_BODIES(COptDCTOutputFormatter_YUV_UCHAR,       avci::UcharRaster,     true,  avci::kUcharPlanes8Simd,      avci::kUcharLines8Simd)
AVCI_8BIT_SOURCE_BODIES(CBaseDCTOutputFormatterYUV_USHORT_10_6, avci::Ushort106Raster, false, avci::kUshort106Planes8Plain, avci::kUshort106Lines8Plain)
AVCI_8BIT_SOURCE_BODIES(COptDCTOutputFormatterYUV_USHORT_10_6,  avci::Ushort106Raster, true,  avci::kUshort106Planes8Simd,  avci::kUshort106Lines8Simd)
AVCI_8BIT_SOURCE_BODIES(CBaseDCTOutputFormatterYUV_USHORT_2_14, avci::Fixed214Raster,  false, avci::kFixed214Planes8Plain,  avci::kFixed214Lines8Plain)
AVCI_8BIT_SOURCE_BODIES(COptDCTOutputFormatterYUV_USHORT_2_14,  avci::Fixed214Raster,  true,  avci::kFixed214Planes8Simd,   avci::kFixed214Lines8Simd)
AVCI_8BIT_SOURCE_BODIES(CBaseDCTOutputFormatterYUV_FLOAT,       avci::FloatRaster,     false, avci::kFloatPlanes8,          avci::kFloatLines8Plain)
AVCI_8BIT_SOURCE_BODIES(COptDCTOutputFormatter_YUV_FLOAT,       avci::FloatRaster,     true,  avci::kFloatPlanes8,          avci::kFloatLines8Simd)
AVCI_8BIT_SOURCE_BODIES(CBaseDCTOutputFormatterYUV_V210,        avci::V210Raster,      false, avci::kV210Planes8Plain,      avci::kV210Lines8Plain)
AVCI_8BIT_SOURCE_BODIES(COptDCTOutputFormatterYUV_V210,         avci::V210Raster,      true,  avci::kV210Planes8Simd,       avci::kV210Lines8Simd)
AVCI_8BIT_SOURCE_BODIES(CBaseOutputFormatter_YUV_10Bit_2_8,     avci::UcharRaster,     false, avci::kSplitPlanes8Plain,     avci::kSplitLines8Plain)
AVCI_8BIT_SOURCE_BODIES(COptOutputFormatter_YUV_10Bit_2_8,      avci::UcharRaster,     true,  avci::kSplitPlanes8Simd,      avci::kSplitLines8Simd)
// clang-format on
