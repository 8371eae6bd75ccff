#include "transform/formatters/yuv/Yuv8BitSource.h"

#include "transform/formatters/yuv/YuvUcharFormatter.h"
#include "transform/formatters/yuv/YuvUshort106Formatter.h"

namespace avci {

namespace {
constexpr Row8Stages kNoStages{};
// 4:2:2 planes: the raw rows converted, then the whole 32-pixel groups clamped.
constexpr Row8Stages kRaw422Groups = With<Row8Stages>([](auto& s) {
  s.lo = 1, s.hi = 254, s.clampAt = Clamp8At::kAfterConvert, s.clampGroup = 32;
  s.convertAt = Convert8At::kRaw;
});
constexpr Row8Stages kOutClamped = With<Row8Stages>([](auto& s) {
  s.lo = 1, s.hi = 254, s.clampAt = Clamp8At::kAfterConvert, s.convertAt = Convert8At::kAfterMean;
});
constexpr Row8Stages kInClamped = With<Row8Stages>([](auto& s) {
  s.lo = 1, s.hi = 254, s.clampAt = Clamp8At::kBeforeMean, s.convertAt = Convert8At::kAfterMean;
});
constexpr Row8Stages kExactMean = With<Row8Stages>([](auto& s) { s.exactMean = true; });
}  // namespace

// YUV_UCHAR.
const Planes8Policy kUcharPlanes8Plain {};  // the defaults
const Planes8Policy kUcharPlanes8Simd = With<Planes8Policy>([](auto& p) {
  p.fieldPass = true;
  p.oneRowAtStart = true;
  p.reduced = true;
  p.rows422 = kRaw422Groups, p.rows420 = kOutClamped;
});
const Lines8Policy kUcharLines8Plain = With<Lines8Policy>([](auto& p) {
  p.bandFlags = false;
  p.reduced = true;
  p.rows422 = p.rows420 = kNoStages;
  p.sourceRowsAtPitch = true;
});
const Lines8Policy kUcharLines8Simd = With<Lines8Policy>([](auto& p) {
  p.reduced = true;
  p.rows422 = p.rows420 = kOutClamped;
  p.otherOrder = 2;
});

// YUV_USHORT_10_6.
const Planes8Policy kUshort106Planes8Plain = With<Planes8Policy>([](auto& p) { p.offered = false; });
const Planes8Policy kUshort106Planes8Simd = With<Planes8Policy>([](auto& p) {
  p.fieldPass = true;
  p.unknownChroma = kFmtLayoutNotHandled;
  p.rows422 = kRaw422Groups, p.rows420 = kInClamped;
});
const Lines8Policy kUshort106Lines8Plain = With<Lines8Policy>([](auto& p) {
  p.bandFlags = false;
  p.rows420 = kExactMean;
});
const Lines8Policy kUshort106Lines8Simd = With<Lines8Policy>([](auto& p) {
  p.rows422 = p.rows420 = kInClamped;
  p.otherOrder = 2;
});

Row8Kernels Yuv8Kernels(YuvRaster r, Isa isa) {
  return r == YuvRaster::kUchar ? Kernels8<UcharRaster>(isa) : Kernels8<Ushort106Raster>(isa);
}

}  // namespace avci

AVCI_8BIT_SOURCE_BODIES(CBaseDCTOutputFormatter_YUV_UCHAR, avci::UcharRaster, false,
                        avci::kUcharPlanes8Plain, avci::kUcharLines8Plain)
AVCI_8BIT_SOURCE_BODIES(COptDCTOutputFormatter_YUV_UCHAR, avci::UcharRaster, true,
                        avci::kUcharPlanes8Simd, avci::kUcharLines8Simd)
AVCI_8BIT_SOURCE_BODIES(CBaseDCTOutputFormatterYUV_USHORT_10_6, avci::Ushort106Raster, false,
                        avci::kUshort106Planes8Plain, avci::kUshort106Lines8Plain)
AVCI_8BIT_SOURCE_BODIES(COptDCTOutputFormatterYUV_USHORT_10_6, avci::Ushort106Raster, true,
                        avci::kUshort106Planes8Simd, avci::kUshort106Lines8Simd)
