#include "transform/formatters/yuv/Yuv8BitSource.h"

#include "transform/formatters/yuv/YuvUcharFormatter.h"
#include "transform/formatters/yuv/YuvUshort106Formatter.h"

namespace avci {

namespace {
constexpr Row8Stages kNoStages{};
// 4:2:2 planes: the raw rows converted, then the whole 32-pixel groups clamped.
constexpr Row8Stages kRaw422Groups{1, 254, Clamp8At::kAfterConvert, 32, false, Convert8At::kRaw};
constexpr Row8Stages kOutClamped{1, 254, Clamp8At::kAfterConvert, 0, false, Convert8At::kAfterMean};
constexpr Row8Stages kInClamped{1, 254, Clamp8At::kBeforeMean, 0, false, Convert8At::kAfterMean};
constexpr Row8Stages kExactMean{0, 255, Clamp8At::kNone, 0, true, Convert8At::kNone};
}  // namespace

const Planes8Policy kUcharPlanes8Plain{true, false, false, 0, false, kNoStages, kNoStages};
const Planes8Policy kUcharPlanes8Simd{true, true, true, 0, true, kRaw422Groups, kOutClamped};
const Planes8Policy kUshort106Planes8Plain{false, false, false, 0, false, kNoStages, kNoStages};
const Planes8Policy kUshort106Planes8Simd{true, true, false, kFmtLayoutNotHandled, false,
                                          kRaw422Groups, kInClamped};

const Lines8Policy kUcharLines8Plain{false, true, kNoStages, kNoStages};
const Lines8Policy kUcharLines8Simd{true, true, kOutClamped, kOutClamped};
const Lines8Policy kUshort106Lines8Plain{false, false, kNoStages, kExactMean};
const Lines8Policy kUshort106Lines8Simd{true, false, kInClamped, kInClamped};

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
