// The classes that write R, G, B transform blocks into the packed 4:2:2
// YCbCr rasters (the factory's RGB-source rows with a YCbCr colour space).
// Their only own operation is FormatBlocks (blocks/YuvBlocks.h); Initialize
// and the other operations are CDCTOutputFormatter's.
#pragma once
#include "transform/formatters/PlanesFormatter.h"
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

}  // namespace avci

class CBaseDCTRGBOutputFormatter_YUV_UCHAR final
    : public avci::DctRgbYuvFormatter<avci::YuvBlockRaster::kUchar, false> {};
class COptDCTRGBOutputFormatter_YUV_UCHAR final
    : public avci::DctRgbYuvFormatter<avci::YuvBlockRaster::kUchar, true> {};
class CBaseDCTRGBOutputFormatter_YUV_USHORT_10_6 final
    : public avci::DctRgbYuvFormatter<avci::YuvBlockRaster::kUshort106, false> {};
class COptDCTRGBOutputFormatter_YUV_USHORT_10_6 final
    : public avci::DctRgbYuvFormatter<avci::YuvBlockRaster::kUshort106, true> {};
