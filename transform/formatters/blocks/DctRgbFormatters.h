// The classes that write R, G, B transform blocks (the factory's RGB-source
// rows): into the packed 4:2:2 YCbCr rasters (blocks/YuvBlocks.h) and into
// the RGB rasters (blocks/RgbBlocks.h). Their own operation is FormatBlocks;
// the RGB-target classes answer Reserved and FormatPlanes with 3 (not
// offered) and FormatLumaChromaLines by raster (their table below).
// Initialize and the other operations are CDCTOutputFormatter's.
#pragma once
#include "transform/formatters/PlanesFormatter.h"
#include "transform/formatters/blocks/RgbBlocks.h"
#include "transform/formatters/blocks/YuvBlocks.h"

namespace avci {

template <YuvBlockRaster R, bool Simd>
class DctRgbYuvFormatter : public CDCTOutputFormatter {
 public:
  int32_t FormatBlocks(const int16_t* blocks, uint8_t* dst, uint64_t, uint32_t count,
                       OutputPlacement* placement) override {
    return FormatRgbSourceYuvBlocks(*this, {R, Simd, false}, blocks, dst, count, placement);
  }
};

// Lines: FormatLumaChromaLines's answer (the class does nothing there).
template <RgbRaster R, bool Simd, int32_t Lines>
class DctRgbRgbFormatter : public CDCTOutputFormatter {
 public:
  int32_t FormatBlocks(const int16_t* blocks, uint8_t* dst, uint64_t, uint32_t count,
                       OutputPlacement* placement) override {
    return FormatRgbSourceRgbBlocks(*this, {R, Simd, false}, blocks, dst, count, placement);
  }
  int32_t Reserved() override { return kFmtNotOffered; }
  int32_t FormatPlanes(const void*, const void*, const void*, uint8_t*, uint32_t, uint32_t,
                       const OutputPlacement*) override {
    return kFmtNotOffered;
  }
  int32_t FormatLumaChromaLines(const uint8_t*, const uint8_t*, uint8_t*, uint64_t, uint32_t,
                                const OutputPlacement*) override {
    return Lines;
  }
};

}  // namespace avci

class CBaseDCTRGBOutputFormatter_YUV_UCHAR final
    : public avci::DctRgbYuvFormatter<avci::YuvBlockRaster::kUchar, false> {};
class COptDCTRGBOutputFormatter_YUV_UCHAR final
    : public avci::DctRgbYuvFormatter<avci::YuvBlockRaster::kUchar, true> {};
class CBaseDCTRGBOutputFormatter_YUV_USHORT_10_6 final
    : public avci::DctRgbYuvFormatter<avci::YuvBlockRaster::kUshort106, false> {};
class COptDCTRGBOutputFormatter_YUV_USHORT_10_6 final
    : public avci::DctRgbYuvFormatter<avci::YuvBlockRaster::kUshort106, true> {};
class CBaseDCTRGBOutputFormatter_YUV_SHORT_2_14 final
    : public avci::DctRgbYuvFormatter<avci::YuvBlockRaster::kFixed214, false> {};
class COptDCTRGBOutputFormatter_YUV_USHORT_2_14 final
    : public avci::DctRgbYuvFormatter<avci::YuvBlockRaster::kFixed214, true> {};
class CBaseDCTRGBOutputFormatter_YUV_FLOAT final
    : public avci::DctRgbYuvFormatter<avci::YuvBlockRaster::kFloat, false> {};
class COptDCTRGBOutputFormatter_YUV_FLOAT final
    : public avci::DctRgbYuvFormatter<avci::YuvBlockRaster::kFloat, true> {};
class CBaseDCTRGBOutputFormatter_YUV_10Bit_2_8 final
    : public avci::DctRgbYuvFormatter<avci::YuvBlockRaster::kSplit, false> {};
class COptDCTRGBOutputFormatter_YUV_10Bit_2_8 final
    : public avci::DctRgbYuvFormatter<avci::YuvBlockRaster::kSplit, true> {};
class CBaseDCTRGBOutputFormatter_YUV_V210 final
    : public avci::DctRgbYuvFormatter<avci::YuvBlockRaster::kV210, false> {};
class COptDCTRGBOutputFormatter_YUV_V210 final
    : public avci::DctRgbYuvFormatter<avci::YuvBlockRaster::kV210, true> {};

// The RGB-target classes and their slots: FormatBlocks the raster's body
// (plain or SIMD), Reserved and FormatPlanes 3, FormatLumaChromaLines as
// listed (RGB_UCHAR and RGB_SHORT 0, the 10_6 and 2.14 rasters 3).
//                                                        raster                         SIMD   FormatLumaChromaLines
class CBaseDCTRGBOutputFormatter_RGB_UCHAR final        : public avci::DctRgbRgbFormatter<avci::RgbRaster::kUchar,     false, kFmtOk> {};
class COptDCTRGBOutputFormatter_RGB_UCHAR final         : public avci::DctRgbRgbFormatter<avci::RgbRaster::kUchar,     true,  kFmtOk> {};
class CBaseDCTRGBOutputFormatter_RGB_SHORT final        : public avci::DctRgbRgbFormatter<avci::RgbRaster::kShort,     false, kFmtOk> {};
class COptDCTRGBOutputFormatter_RGB_SHORT final         : public avci::DctRgbRgbFormatter<avci::RgbRaster::kShort,     true,  kFmtOk> {};
class CBaseDCTRGBOutputFormatter_RGB_USHORT_10_6 final  : public avci::DctRgbRgbFormatter<avci::RgbRaster::kUshort106, false, kFmtNotOffered> {};
class COptDCTRGBOutputFormatter_RGB_USHORT_10_6 final   : public avci::DctRgbRgbFormatter<avci::RgbRaster::kUshort106, true,  kFmtNotOffered> {};
class CBaseDCTRGBOutputFormatter_RGB_USHORT_2_14 final  : public avci::DctRgbRgbFormatter<avci::RgbRaster::kUshort214, false, kFmtNotOffered> {};
class COptDCTRGBOutputFormatter_RGB_USHORT_2_14 final   : public avci::DctRgbRgbFormatter<avci::RgbRaster::kUshort214, true,  kFmtNotOffered> {};
