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
  const bool uchar = r == YuvRaster::kUchar;
  const KernelSet<YuvKernels>& set = uchar ? UcharRaster::kKernels : Ushort106Raster::kKernels;
  return Row8Kernels{set.For(isa).pack,
                     uchar ? UcharRaster::kPlainPolicy : Ushort106Raster::kPlainPolicy,
                     uchar ? UcharRaster::kDesc.bytesPerGroup : Ushort106Raster::kDesc.bytesPerGroup,
                     isa == Isa::kPlain ? ConvertLine8Plain : ConvertLine8Sse2};
}

namespace {

template <class R>
int32_t Planes8(CDCTOutputFormatter& f, const Planes8Policy& p, YuvRaster raster, bool simd,
                const void* y, const void* cb, const void* cr, uint8_t* dst, uint32_t firstLine,
                uint32_t rows, const OutputPlacement* placement) {
  if (!p.offered) return kFmtNotOffered;
  if (!f.ready) return kFmtNotReady;
  return FormatPlanes8(f, p, Yuv8Kernels(raster, simd ? ProcessorIsa() : Isa::kPlain),
                       R::kDesc.componentType, static_cast<const uint8_t*>(y),
                       static_cast<const uint8_t*>(cb), static_cast<const uint8_t*>(cr), dst,
                       firstLine, rows, placement);
}

template <class R>
int32_t Lines8(CDCTOutputFormatter& f, const Lines8Policy& p, YuvRaster raster, bool simd,
               const uint8_t* luma, const uint8_t* chroma, uint8_t* dst, uint32_t rows,
               const OutputPlacement* placement) {
  if (!f.ready) return kFmtNotReady;
  return FormatLumaChromaLines8(f, p, Yuv8Kernels(raster, simd ? ProcessorIsa() : Isa::kPlain),
                                R::kDesc.componentType, luma, chroma, dst, rows, placement);
}

}  // namespace
}  // namespace avci

using avci::YuvRaster;

#define AVCI_YUV8_BODIES(Class, R, raster, simd, planes, lines)                                  \
  int32_t Class::FormatPlanes(const void* y, const void* cb, const void* cr, uint8_t* dst,      \
                              uint32_t firstLine, uint32_t rows,                                \
                              const OutputPlacement* placement) {                               \
    return avci::Planes8<R>(*this, planes, raster, simd, y, cb, cr, dst, firstLine, rows,      \
                            placement);                                                         \
  }                                                                                             \
  int32_t Class::FormatLumaChromaLines(const uint8_t* luma, const uint8_t* chroma, uint8_t* dst, \
                                       uint64_t, uint32_t rows,                                 \
                                       const OutputPlacement* placement) {                      \
    return avci::Lines8<R>(*this, lines, raster, simd, luma, chroma, dst, rows, placement);     \
  }

AVCI_YUV8_BODIES(CBaseDCTOutputFormatter_YUV_UCHAR, avci::UcharRaster, YuvRaster::kUchar, false,
                 avci::kUcharPlanes8Plain, avci::kUcharLines8Plain)
AVCI_YUV8_BODIES(COptDCTOutputFormatter_YUV_UCHAR, avci::UcharRaster, YuvRaster::kUchar, true,
                 avci::kUcharPlanes8Simd, avci::kUcharLines8Simd)
AVCI_YUV8_BODIES(CBaseDCTOutputFormatterYUV_USHORT_10_6, avci::Ushort106Raster,
                 YuvRaster::kUshort106, false, avci::kUshort106Planes8Plain,
                 avci::kUshort106Lines8Plain)
AVCI_YUV8_BODIES(COptDCTOutputFormatterYUV_USHORT_10_6, avci::Ushort106Raster,
                 YuvRaster::kUshort106, true, avci::kUshort106Planes8Simd,
                 avci::kUshort106Lines8Simd)
#undef AVCI_YUV8_BODIES
