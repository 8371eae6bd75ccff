// Packed 8-bit 4:2:2 output (component type 1, and every reduced-resolution
// output): the YUV_UCHAR family. The 8-bit classes write planes and luma /
// interleaved chroma lines of 8-bit samples (Yuv8BitSource.cpp); the
// _10BitIn classes write the decoder's 10-bit planes (YuvPacked.h) and
// inherit the line operation.
#pragma once
#include "transform/formatters/PlanesFormatter.h"
#include "transform/formatters/blocks/YuvBlocks.h"
#include "transform/formatters/Source8Ops.h"
#include "transform/formatters/yuv/YuvPacked.h"

class CBaseDCTOutputFormatter_YUV_UCHAR : public CDCTOutputFormatter {
 public:
  // Loads the description into the formatter and its member, then obtains
  // the line buffers (CDCTOutputFormatter::Initialize); -4 leaves it as it was.
  int32_t Initialize(const FormatterInfo_t* info) override;
  // Blocks, plain form (blocks/YuvBlocks.h); also the _10BitIn class's.
  int32_t FormatBlocks(const int16_t* blocks, uint8_t* dst, uint64_t, uint32_t count,
                       OutputPlacement* placement) override {
    return avci::FormatYuvBlocks(*this, {avci::YuvBlockRaster::kUchar, false, false}, blocks,
                                 dst, count, placement);
  }
  // 8-bit sources (Yuv8BitSource.cpp).
  AVCI_8BIT_SOURCE_OPS
  BaseColorConversion baseConversion;
};

class COptDCTOutputFormatter_YUV_UCHAR : public CBaseDCTOutputFormatter_YUV_UCHAR {
 public:
  int32_t Initialize(const FormatterInfo_t* info) override;
  // Blocks, SIMD form; also the _10BitIn class's.
  int32_t FormatBlocks(const int16_t* blocks, uint8_t* dst, uint64_t, uint32_t count,
                       OutputPlacement* placement) override {
    return avci::FormatYuvBlocks(*this, {avci::YuvBlockRaster::kUchar, true, true}, blocks, dst,
                                 count, placement);
  }
  // 8-bit sources (Yuv8BitSource.cpp).
  AVCI_8BIT_SOURCE_OPS
  OptColorConversion optConversion;
};

class CBaseDCTOutputFormatter_YUV_UCHAR_10BitIn final
    : public avci::PlanesFormatter<CBaseDCTOutputFormatter_YUV_UCHAR, BaseColorConversion,
                                   avci::UcharRaster, false> {};

class COptDCTOutputFormatter_YUV_UCHAR_10BitIn final
    : public avci::PlanesFormatter<COptDCTOutputFormatter_YUV_UCHAR, OptColorConversion,
                                   avci::UcharRaster, true> {};

namespace avci {
inline CDCTOutputFormatter* MakeBaseYuvUchar10BitIn() {
  return Make<CBaseDCTOutputFormatter_YUV_UCHAR_10BitIn>();
}
inline CDCTOutputFormatter* MakeOptYuvUchar10BitIn() {
  return Make<COptDCTOutputFormatter_YUV_UCHAR_10BitIn>();
}
}  // namespace avci
