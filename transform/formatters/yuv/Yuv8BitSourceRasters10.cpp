// The 8-bit-source operations of YUV_USHORT_2_14 as policy records of the
// 8-bit row pipeline (Planes8Pipeline.h):
//   plain FormatPlanes: consecutive rows at the pitch, as 4:2:2, no clamp,
//     no field of the object written;
//   SIMD FormatPlanes: a field's rows; 4:2:2 converts the raw rows, clamps
//     the whole 32-pixel groups to 1..254 and the tail to 1..255; 4:2:0
//     takes the rounded mean, clamps to 1..254 and converts after that, the
//     band's last line by the interior rule;
//   plain FormatLumaChromaLines: whole fields, exact chroma means;
//   SIMD FormatLumaChromaLines: the rounded mean, 1..254, then the
//     conversion, the band's last line by the interior rule, the order of
//     code 2 for a component order other than 1 and 2.
// and of YUV_FLOAT, whose 8-bit classes offer no 8-bit planes (3):
//   plain FormatLumaChromaLines: whole fields, exact chroma means;
//   SIMD FormatLumaChromaLines: the band flags, the rounded mean, the
//     conversion after it, no clamp, the order of code 2 for a component
//     order other than 1 and 2.
// and of YUV_V210 (no clamp, rounded means; a divisor other than 1 writes
// nothing on the 4:2:0 planes of the SIMD FormatPlanes and in the plain line
// operation):
//   plain FormatPlanes: consecutive rows as 4:2:2, one line apart whatever
//     the row stride (a nonzero stride below the line is refused, as
//     everywhere), the rest of each row left as it was;
//   SIMD FormatPlanes: a field's rows, each cleared to the pitch, a stride
//     of 0 set to the line and kept; the raw 4:2:2 rows converted for any
//     nonzero flag, 4:2:0 converted after the mean;
//   plain FormatLumaChromaLines: whole fields, rows one line apart, a row
//     that ends in a partial group cleared to the end of the line;
//   SIMD FormatLumaChromaLines: the band flags, each row cleared to the
//     pitch, converted after the mean.
// and of YUV_10Bit_2_8, which writes 4:2:2 planes into its split planes
// (the samples as MSB bytes, zero LSB bytes) and 4:2:0 planes and luma /
// chroma lines as packed 8-bit 4:2:2 (the YUV_UCHAR rows at full size):
//   plain FormatPlanes: consecutive rows, no clamp, the row bytes not
//     written (nor by the SIMD class); plain line operation: whole fields,
//     no clamp;
//   SIMD FormatPlanes: a field's rows, 4:2:2 as the YUV_UCHAR SIMD rows
//     (raw conversion, whole 32-pixel groups clamped), 4:2:0 converted after
//     the mean and clamped to 1..254, the packed rows of any order but 1
//     Cb first; SIMD line operation likewise.
#include "transform/formatters/yuv/YuvPacked.h"
#include "transform/formatters/yuv/Yuv8BitSource.h"
#include "transform/formatters/yuv/YuvRasters10.h"

// The classes' slots over these records: the table in Yuv8BitSource.cpp.
// (Whole fields: both band flags, save the first-band rule of a progressive
// second field's first line, Lines8Policy in Planes8Pipeline.h.)

namespace avci {

// YUV_USHORT_2_14.
const Planes8Policy kFixed214Planes8Plain = With<Planes8Policy>([](auto& p) { p.storesLineElements = false; });
const Planes8Policy kFixed214Planes8Simd = With(FieldPass8(kRaw422Tail255, kMeanClampConvert), [](auto& p) {
  p.lastBandRule = false;
});
const Lines8Policy kFixed214Lines8Plain = kWholeFieldsExactMean;
const Lines8Policy kFixed214Lines8Simd = With(SimdLines8(kMeanClampConvert), [](auto& p) { p.lastBandRule = false; });

// YUV_V210.
const Planes8Policy kV210Planes8Plain = With<Planes8Policy>([](auto& p) {
  p.pitchIsLine = true;  // rows a line apart, the row rest kept
});
const Planes8Policy kV210Planes8Simd = With(FieldPass8(kRawConvert, kConvertAfterMean), [](auto& p) {
  p.convert422AnyFlag = true;
  p.rowRest = RowRest::kClearedToPitch;
  p.reducedRefused = true;
  p.storesLineElements = false;
  p.storesDerivedPitch = true;
});
const Lines8Policy kV210Lines8Plain = With<Lines8Policy>([](auto& p) {
  p.bandFlags = false;
  p.pitchIsLine = true;
  p.rowRest = RowRest::kClearedAfterPartial;
  p.reducedRefused = true;
});
const Lines8Policy kV210Lines8Simd = With<Lines8Policy>([](auto& p) {
  p.rows422 = p.rows420 = kConvertAfterMean;
  p.rowRest = RowRest::kClearedToPitch;
});

// YUV_10Bit_2_8.
const Planes8Policy kSplitPlanes8Plain = With<Planes8Policy>([](auto& p) {
  p.splitPlanes422 = true;
  p.storesLineElements = false;
});
// The SIMD class's packed 8-bit rows take any order but 1 as Cb first.
const Planes8Policy kSplitPlanes8Simd = With(FieldPass8(kRaw422Groups, kOutClamped), [](auto& p) {
  p.splitPlanes422 = true;
  p.storesLineElements = false;
  p.otherOrder = 2;
});
const Lines8Policy kSplitLines8Plain = With<Lines8Policy>([](auto& p) { p.bandFlags = false; });
const Lines8Policy kSplitLines8Simd = With<Lines8Policy>([](auto& p) {
  p.rows422 = p.rows420 = kOutClamped;
  p.otherOrder = 2;
});

// YUV_FLOAT.
const Planes8Policy kFloatPlanes8 = With<Planes8Policy>([](auto& p) { p.offered = false; });
const Lines8Policy kFloatLines8Plain = kWholeFieldsExactMean;
const Lines8Policy kFloatLines8Simd = SimdLines8(kConvertAfterMean);

}  // namespace avci
