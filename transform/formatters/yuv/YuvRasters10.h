// The YCbCr 4:2:2 rasters written from 10-bit planes besides the packed
// bytes and 10_6 words (YuvPacked.h). x is the 10-bit sample (the low ten
// bits of the plane word), clamped to the class policy's input range.
//
//   YUV_USHORT_2_14 (type 8): signed 16-bit 2.14 fixed point, 4 bytes per
//     pixel in the packed orders; luma (64x * 1197 - 4900743) >> 12, chroma
//     (64x * 37449 - 1227067392) >> 17 (arithmetic shifts). SIMD: x in 4..1019.
//   YUV_10Bit_2_8 (type 64): two planes at the placement's pointers, the
//     LSB plane (auxOutput1) and the MSB plane (auxOutput2). MSB plane: x >> 2
//     per sample in the packed orders, pitch P = max(row stride, 2W); LSB
//     plane: one byte per pixel pair, the four x & 3 in the same order from
//     bit 0 up, the pair's byte at a quarter of its MSB offset. The second
//     field block M + M / 4 + the second-field offset further on in both
//     planes, M = P times the lines of the first block (H - H / 2 when it
//     holds the first field, H / 2 when the second; OutputGeometry.h states
//     these rules).
//     SIMD: x in 4..1019, 4:2:0 chroma averaged before the clamp.
//   YUV_FLOAT (type 32): IEEE single per sample, 8 bytes per pixel in the
//     packed orders; luma float(64x - 4096) * 1/56064, chroma
//     float(64x - 32768) * 1/57344 (multipliers 0x3795A025 and 0x37924925,
//     the same in both classes).
//   YUV_V210 (type 1024): six pixels in four little-endian words of three
//     10-bit fields, Cb0 Y0 Cr0 | Y1 Cb1 Y2 | Cr1 Y3 Cb2 | Y4 Cr2 Y5; a row
//     ends with a partial group of 2 or 4 pixels (unused fields 0); pitch
//     ceil(W / 48) * 128 by default; a nonzero row stride is cleared before
//     each line; one component order. 4:2:0 lines are every second raster
//     line for the frame codes 1, 2, 64 and consecutive lines otherwise;
//     every row of a 4:2:0 call is written (an odd count's last row too).
#pragma once
#include <cstring>

#include "transform/formatters/PlanesFormatter.h"
#include "transform/formatters/blocks/YuvBlocks.h"
#include "transform/formatters/Source8Ops.h"

// The 8-bit classes of the four rasters declare their 8-bit-source
// operations (AVCI_8BIT_SOURCE_OPS; records in Yuv8BitSourceRasters10.cpp,
// the slot table in Yuv8BitSource.cpp).

namespace avci {

using PackedKernels = LineKernels<uint8_t*>;

// The two planes of a split-plane line.
struct SplitRow {
  uint8_t* msb;
  uint8_t* lsb;
};
using SplitKernels = LineKernels<SplitRow>;

struct SplitTarget {
  using Dest = SplitRow;
  static bool HasTarget(uint8_t* dst, const OutputPlacement* p) {
    return dst && p && p->auxOutput1 && p->auxOutput2;
  }
  static Dest Target(const RasterFrame& f, RowPos p) {
    const int64_t area = p.area ? f.secondArea : 0;
    return {f.placement->auxOutput2 + area + p.offset,
            f.placement->auxOutput1 + area + SplitLsbOffset(p.offset)};
  }
  // Both fields' calls get the same plane pointers: the second field's rows
  // start one line down in a frame and in the other block for separate fields.
  static RowPos Field420(const RasterFrame& f, uint32_t fo, bool second, int64_t offset) {
    const bool top = fo == 4 || fo == 128, bottom = fo == 8 || fo == 256;
    if (top || bottom) return {uint32_t(second != bottom), offset};
    return {0, second ? offset + f.pitch : offset};
  }
  static void Clear(const RasterFrame&, RowPos, uint32_t) {}
};

void Pack214Plain(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint32_t pairs,
                  uint8_t* out, uint32_t order, PackPolicy p);
void Pack214Sse2(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint32_t pairs,
                 uint8_t* out, uint32_t order, PackPolicy p);
void PackSplitPlain(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint32_t pairs,
                    SplitRow out, uint32_t order, PackPolicy p);
void PackSplitSse2(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint32_t pairs,
                   SplitRow out, uint32_t order, PackPolicy p);
void PackFloatPlain(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint32_t pairs,
                    uint8_t* out, uint32_t order, PackPolicy p);
void PackFloatSse2(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint32_t pairs,
                   uint8_t* out, uint32_t order, PackPolicy p);
void PackV210Plain(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint32_t pairs,
                   uint8_t* out, uint32_t order, PackPolicy p);
void PackV210Sse41(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint32_t pairs,
                   uint8_t* out, uint32_t order, PackPolicy p);

// Sample values of the plain arithmetic (golden tables and the SIMD tails).
inline int16_t Luma214(uint32_t x) { return int16_t((int32_t(x * 64u * 1197u) - 4900743) >> 12); }
inline int16_t Chroma214(uint32_t x) {
  return int16_t((int64_t(x) * 64 * 37449 - 1227067392) >> 17);
}
constexpr uint32_t kLumaScaleBits = 0x3795A025u;    // 1/56064 in single precision
constexpr uint32_t kChromaScaleBits = 0x37924925u;  // 1/57344
inline float FloatFromBits(uint32_t b) {
  float f;
  std::memcpy(&f, &b, 4);
  return f;
}
float LumaFloat(uint32_t x);
float ChromaFloat(uint32_t x);

// The SIMD classes clamp every input to 4..1019 (the 2.14 class before
// averaging, the split class after it) and take the layout step on 4:2:2
// calls only where the classes differ so.
constexpr PackPolicy kClamp4To1019 = With<PackPolicy>([](auto& p) { p.inLo = 4, p.inHi = 1019; });

struct Fixed214Raster : PackedTarget {
  static constexpr RasterDesc kDesc = With<RasterDesc>([](auto& d) {
    d.name = "YUV_USHORT_2_14", d.componentType = 8, d.bytesPerGroup = 8;
    d.strideAfterLayout = true;
  });
  static const KernelSet<PackedKernels> kKernels;
  static constexpr PackPolicy kPlainPolicy{};
  static constexpr PackPolicy kSimdPolicy = kClamp4To1019;
};

struct SplitRaster : SplitTarget {
  static constexpr RasterDesc kDesc = With<RasterDesc>([](auto& d) {
    d.name = "YUV_10Bit_2_8", d.componentType = 64, d.bytesPerGroup = 4;
  });
  static const KernelSet<SplitKernels> kKernels;
  static constexpr PackPolicy kPlainPolicy{};
  static constexpr PackPolicy kSimdPolicy = With(kClamp4To1019, [](auto& p) { p.averageBeforeClamp = true; });
};

struct FloatRaster : PackedTarget {
  static constexpr RasterDesc kDesc = With<RasterDesc>([](auto& d) {
    d.name = "YUV_FLOAT", d.componentType = 32, d.bytesPerGroup = 16;
  });
  static const KernelSet<PackedKernels> kKernels;
  static constexpr PackPolicy kPlainPolicy{};
  // The SIMD class checks the layout code of 4:2:2 calls only.
  static constexpr PackPolicy kSimdPolicy = With<PackPolicy>([](auto& p) { p.layoutCheck420 = false; });
};

struct V210Raster : PackedTarget {
  static constexpr RasterDesc kDesc = With<RasterDesc>([](auto& d) {
    d.name = "YUV_V210", d.componentType = 1024, d.pixelsPerGroup = 6, d.bytesPerGroup = 16;
    d.lineStep420 = LineStep420::kLayoutCode;
    d.clearsRow = true;
    d.everyRow420 = true;
    d.strideAfterLayout = true;
  });
  static const KernelSet<PackedKernels> kKernels;
  static constexpr PackPolicy kPlainPolicy{};
  static constexpr PackPolicy kSimdPolicy{};
};

}  // namespace avci

// YUV_USHORT_2_14.
class CBaseDCTOutputFormatterYUV_USHORT_2_14
    : public avci::YuvBlockOutput<CDCTOutputFormatter, avci::YuvBlockRaster::kFixed214, false> {
 public:
  AVCI_8BIT_SOURCE_OPS
};
class COptDCTOutputFormatterYUV_USHORT_2_14
    : public avci::YuvBlockOutput<avci::WithConversion<OptColorConversion>,
                                  avci::YuvBlockRaster::kFixed214, true> {
 public:
  AVCI_8BIT_SOURCE_OPS
};
class CBaseDCTOutputFormatterYUV_USHORT_2_14_10BitIn final
    : public avci::PlanesFormatter<CBaseDCTOutputFormatterYUV_USHORT_2_14, BaseColorConversion,
                                   avci::Fixed214Raster, false> {};
class COptDCTOutputFormatterYUV_USHORT_2_14_10BitIn final
    : public avci::PlanesFormatter<COptDCTOutputFormatterYUV_USHORT_2_14, OptColorConversion,
                                   avci::Fixed214Raster, true> {};

// YUV_10Bit_2_8.
class CBaseOutputFormatter_YUV_10Bit_2_8
    : public avci::YuvBlockOutput<avci::WithConversion<BaseColorConversion>,
                                  avci::YuvBlockRaster::kSplit, false> {
 public:
  AVCI_8BIT_SOURCE_OPS
};
class COptOutputFormatter_YUV_10Bit_2_8
    : public avci::YuvBlockOutput<avci::WithConversion<OptColorConversion>,
                                  avci::YuvBlockRaster::kSplit, true> {
 public:
  AVCI_8BIT_SOURCE_OPS
};
class CBaseOutputFormatter_YUV_10Bit_2_8_10BitIn final
    : public avci::PlanesFormatter<CBaseOutputFormatter_YUV_10Bit_2_8, BaseColorConversion,
                                   avci::SplitRaster, false> {};
class COptOutputFormatter_YUV_10Bit_2_8_10BitIn final
    : public avci::PlanesFormatter<COptOutputFormatter_YUV_10Bit_2_8, OptColorConversion,
                                   avci::SplitRaster, true> {};

// YUV_FLOAT.
class CBaseDCTOutputFormatterYUV_FLOAT
    : public avci::YuvBlockOutput<avci::WithConversion<BaseColorConversion>,
                                  avci::YuvBlockRaster::kFloat, false> {
 public:
  AVCI_8BIT_SOURCE_OPS
};
class COptDCTOutputFormatter_YUV_FLOAT
    : public avci::YuvBlockOutput<avci::WithConversion<OptColorConversion>,
                                  avci::YuvBlockRaster::kFloat, true> {
 public:
  AVCI_8BIT_SOURCE_OPS
};
class CBaseDCTOutputFormatterYUV_FLOAT_10BitIn final
    : public avci::PlanesFormatter<CBaseDCTOutputFormatterYUV_FLOAT, BaseColorConversion,
                                   avci::FloatRaster, false> {};
class COptDCTOutputFormatter_YUV_FLOAT_10BitIn final
    : public avci::PlanesFormatter<COptDCTOutputFormatter_YUV_FLOAT, OptColorConversion,
                                   avci::FloatRaster, true> {};

// YUV_V210.
class CBaseDCTOutputFormatterYUV_V210
    : public avci::YuvBlockOutput<avci::WithConversion<OptColorConversion>,
                                  avci::YuvBlockRaster::kV210, false> {
 public:
  AVCI_8BIT_SOURCE_OPS
};
class COptDCTOutputFormatterYUV_V210
    : public avci::YuvBlockOutput<
          avci::WithConversion<OptColorConversion, CBaseDCTOutputFormatterYUV_V210>,
          avci::YuvBlockRaster::kV210, true> {
 public:
  AVCI_8BIT_SOURCE_OPS
};
class CBaseDCTOutputFormatterYUV_V210_10BitIn final
    : public avci::PlanesFormatter<CBaseDCTOutputFormatterYUV_V210, BaseColorConversion,
                                   avci::V210Raster, false> {};
class COptDCTOutputFormatterYUV_V210_10BitIn final
    : public avci::PlanesFormatter<COptDCTOutputFormatterYUV_V210, OptColorConversion,
                                   avci::V210Raster, true> {};
