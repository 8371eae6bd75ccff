// The 8-bit-source operations of YUV_USHORT_2_14 as policy records of the
// 8-bit row pipeline (Planes8Pipeline.h):
//   plain FormatPlanes: consecutive rows at the pitch, as 4:2:2, no clamp;
//   SIMD FormatPlanes: a field's rows; 4:2:2 converts the raw rows, clamps
//     the whole 32-pixel groups to 1..254 and the tail to 1..255; 4:2:0
//     takes the rounded mean, clamps to 1..254 and converts after that, the
//     band's last line by the interior rule;
//   plain FormatLumaChromaLines: whole fields, exact chroma means;
//   SIMD FormatLumaChromaLines: the rounded mean, 1..254, then the
//     conversion, the band's last line by the interior rule.
// and of YUV_FLOAT, whose 8-bit classes offer no 8-bit planes (3):
//   plain FormatLumaChromaLines: whole fields, exact chroma means;
//   SIMD FormatLumaChromaLines: the band flags, the rounded mean, the
//     conversion after it, no clamp.
// and of YUV_V210 (no clamp, rounded means; each row cleared to the pitch
// except by the plain FormatPlanes; a divisor other than 1 writes nothing
// on the 4:2:0 planes of the SIMD FormatPlanes and in the plain line
// operation):
//   plain FormatPlanes: consecutive rows as 4:2:2;
//   SIMD FormatPlanes: a field's rows, the raw 4:2:2 rows converted, 4:2:0
//     converted after the mean;
//   plain FormatLumaChromaLines: whole fields;
//   SIMD FormatLumaChromaLines: the band flags, converted after the mean.
// and of YUV_10Bit_2_8, which writes 4:2:2 planes into its split planes
// (the samples as MSB bytes, zero LSB bytes) and 4:2:0 planes and luma /
// chroma lines as packed 8-bit 4:2:2 (the YUV_UCHAR rows at full size):
//   plain FormatPlanes: consecutive rows, no clamp; plain line operation:
//     whole fields, no clamp;
//   SIMD FormatPlanes: a field's rows, 4:2:2 as the YUV_UCHAR SIMD rows
//     (raw conversion, whole 32-pixel groups clamped), 4:2:0 converted after
//     the mean and clamped to 1..254, the packed rows of any order but 1
//     Cb first; SIMD line operation likewise.
#include "transform/formatters/yuv/YuvPacked.h"
#include "transform/formatters/yuv/Yuv8BitSource.h"
#include "transform/formatters/yuv/YuvRasters10.h"

namespace avci {
namespace {
constexpr Row8Stages kNone{};
constexpr Row8Stages kRaw422{1, 254, Clamp8At::kAfterConvert, 32, false, Convert8At::kRaw, 1, 255};
constexpr Row8Stages kMeanClampConvert{1, 254, Clamp8At::kBeforeConvert, 0, false,
                                       Convert8At::kAfterMean};
constexpr Row8Stages kRaw422Unclamped{1, 254, Clamp8At::kAfterConvert, 32, false, Convert8At::kRaw};
constexpr Row8Stages kOutClamped{1, 254, Clamp8At::kAfterConvert, 0, false, Convert8At::kAfterMean};
constexpr Row8Stages kRawConvert{0, 255, Clamp8At::kNone, 0, false, Convert8At::kRaw};
constexpr Row8Stages kConvertAfterMean{0, 255, Clamp8At::kNone, 0, false, Convert8At::kAfterMean};
constexpr Row8Stages kExact{0, 255, Clamp8At::kNone, 0, true, Convert8At::kNone};
}  // namespace

const Planes8Policy kFixed214Planes8Plain{true, false, false, 0, false, kNone, kNone};
const Planes8Policy kFixed214Planes8Simd{true, true, false, 0, false, kRaw422, kMeanClampConvert,
                                         false};
const Lines8Policy kFixed214Lines8Plain{false, false, kNone, kExact};
const Lines8Policy kFixed214Lines8Simd{true, false, kMeanClampConvert, kMeanClampConvert, false};

const Planes8Policy kV210Planes8Plain{true, false, false, 0, false, kNone, kNone};
const Planes8Policy kV210Planes8Simd{true, true, false, 0, false, kRawConvert, kConvertAfterMean,
                                     true, true, true};
const Lines8Policy kV210Lines8Plain{false, false, kNone, kNone, true, true, true};
const Lines8Policy kV210Lines8Simd{true, false, kConvertAfterMean, kConvertAfterMean, true, true};

const Planes8Policy kSplitPlanes8Plain{true, false, false, 0, false, kNone, kNone, true, false, false, true};
// The SIMD class's packed 8-bit rows take any order but 1 as Cb first.
const Planes8Policy kSplitPlanes8Simd = WithCbFirstFallback(
    Planes8Policy{true, true, false, 0, false, kRaw422Unclamped, kOutClamped, true, false, false, true});
const Lines8Policy kSplitLines8Plain{false, false, kNone, kNone};
const Lines8Policy kSplitLines8Simd = WithCbFirstFallback(Lines8Policy{true, false, kOutClamped, kOutClamped});

const Planes8Policy kFloatPlanes8{false, false, false, 0, false, kNone, kNone};
const Lines8Policy kFloatLines8Plain{false, false, kNone, kExact};
const Lines8Policy kFloatLines8Simd{true, false, kConvertAfterMean, kConvertAfterMean};

}  // namespace avci

AVCI_8BIT_SOURCE_BODIES(CBaseDCTOutputFormatterYUV_USHORT_2_14, avci::Fixed214Raster, false,
                        avci::kFixed214Planes8Plain, avci::kFixed214Lines8Plain)
AVCI_8BIT_SOURCE_BODIES(COptDCTOutputFormatterYUV_USHORT_2_14, avci::Fixed214Raster, true,
                        avci::kFixed214Planes8Simd, avci::kFixed214Lines8Simd)
AVCI_8BIT_SOURCE_BODIES(CBaseDCTOutputFormatterYUV_FLOAT, avci::FloatRaster, false,
                        avci::kFloatPlanes8, avci::kFloatLines8Plain)
AVCI_8BIT_SOURCE_BODIES(COptDCTOutputFormatter_YUV_FLOAT, avci::FloatRaster, true,
                        avci::kFloatPlanes8, avci::kFloatLines8Simd)
AVCI_8BIT_SOURCE_BODIES(CBaseDCTOutputFormatterYUV_V210, avci::V210Raster, false,
                        avci::kV210Planes8Plain, avci::kV210Lines8Plain)
AVCI_8BIT_SOURCE_BODIES(COptDCTOutputFormatterYUV_V210, avci::V210Raster, true,
                        avci::kV210Planes8Simd, avci::kV210Lines8Simd)
AVCI_8BIT_SOURCE_BODIES(CBaseOutputFormatter_YUV_10Bit_2_8, avci::UcharRaster, false,
                        avci::kSplitPlanes8Plain, avci::kSplitLines8Plain)
AVCI_8BIT_SOURCE_BODIES(COptOutputFormatter_YUV_10Bit_2_8, avci::UcharRaster, true,
                        avci::kSplitPlanes8Simd, avci::kSplitLines8Simd)
