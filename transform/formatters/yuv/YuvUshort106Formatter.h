// 10-bit-in-16 4:2:2 output (component type 4): each sample as a 16-bit
// word holding the 10-bit value shifted left by 6 (YuvPacked.h). The 8-bit
// classes write 8-bit sources (Yuv8BitSource.cpp); the _10BitIn classes
// write the decoder's 10-bit planes and inherit the line operation.
#pragma once
#include "transform/formatters/PlanesFormatter.h"
#include "transform/formatters/blocks/YuvBlocks.h"
#include "transform/formatters/Source8Ops.h"
#include "transform/formatters/yuv/YuvPacked.h"

class CBaseDCTOutputFormatterYUV_USHORT_10_6 : public CDCTOutputFormatter {
 public:
  // Blocks, plain form (blocks/YuvBlocks.h); also the _10BitIn class's.
  int32_t FormatBlocks(const int16_t* blocks, uint8_t* dst, uint64_t, uint32_t count,
                       OutputPlacement* placement) override {
    return avci::FormatYuvBlocks(*this, {avci::YuvBlockRaster::kUshort106, false, false}, blocks,
                                 dst, count, placement);
  }
  // 8-bit sources (Yuv8BitSource.cpp); the plain class offers no 8-bit
  // planes (3).
  AVCI_8BIT_SOURCE_OPS
};

class COptDCTOutputFormatterYUV_USHORT_10_6 : public CDCTOutputFormatter {
 public:
  int32_t Initialize(const FormatterInfo_t* info) override;
  // Blocks, SIMD form; also the _10BitIn class's.
  int32_t FormatBlocks(const int16_t* blocks, uint8_t* dst, uint64_t, uint32_t count,
                       OutputPlacement* placement) override {
    return avci::FormatYuvBlocks(*this, {avci::YuvBlockRaster::kUshort106, true, true}, blocks,
                                 dst, count, placement);
  }
  // 8-bit sources (Yuv8BitSource.cpp).
  AVCI_8BIT_SOURCE_OPS
  OptColorConversion optConversion;
};

class CBaseDCTOutputFormatterYUV_USHORT_10_6_10BitIn final
    : public avci::PlanesFormatter<CBaseDCTOutputFormatterYUV_USHORT_10_6, BaseColorConversion,
                                   avci::Ushort106Raster, false> {};

class COptDCTOutputFormatterYUV_USHORT_10_6_10BitIn final
    : public avci::PlanesFormatter<COptDCTOutputFormatterYUV_USHORT_10_6, OptColorConversion,
                                   avci::Ushort106Raster, true> {};

namespace avci {
inline CDCTOutputFormatter* MakeBaseYuvUshort10610BitIn() {
  return Make<CBaseDCTOutputFormatterYUV_USHORT_10_6_10BitIn>();
}
inline CDCTOutputFormatter* MakeOptYuvUshort10610BitIn() {
  return Make<COptDCTOutputFormatterYUV_USHORT_10_6_10BitIn>();
}
}  // namespace avci
