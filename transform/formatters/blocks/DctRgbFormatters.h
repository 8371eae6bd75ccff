// The classes that write R, G, B transform blocks (the factory's RGB-source
// rows): into the packed 4:2:2 YCbCr rasters (blocks/YuvBlocks.h) and into
// the RGB rasters (blocks/RgbBlocks.h). Their own operation is FormatBlocks;
// the RGB-target classes answer Reserved and FormatPlanes with 3 (not
// offered). Initialize and the other operations are CDCTOutputFormatter's.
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

template <RgbRaster R, bool Simd>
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

#define AVCI_DCTRGB_RGB(Name, Raster, Simd) \
  class Name final : public avci::DctRgbRgbFormatter<avci::RgbRaster::Raster, Simd> {}
AVCI_DCTRGB_RGB(CBaseDCTRGBOutputFormatter_RGB_UCHAR, kUchar, false);
AVCI_DCTRGB_RGB(COptDCTRGBOutputFormatter_RGB_UCHAR, kUchar, true);
AVCI_DCTRGB_RGB(CBaseDCTRGBOutputFormatter_RGB_SHORT, kShort, false);
AVCI_DCTRGB_RGB(COptDCTRGBOutputFormatter_RGB_SHORT, kShort, true);
AVCI_DCTRGB_RGB(CBaseDCTRGBOutputFormatter_RGB_USHORT_10_6, kUshort106, false);
AVCI_DCTRGB_RGB(COptDCTRGBOutputFormatter_RGB_USHORT_10_6, kUshort106, true);
AVCI_DCTRGB_RGB(CBaseDCTRGBOutputFormatter_RGB_USHORT_2_14, kUshort214, false);
AVCI_DCTRGB_RGB(COptDCTRGBOutputFormatter_RGB_USHORT_2_14, kUshort214, true);
#undef AVCI_DCTRGB_RGB
