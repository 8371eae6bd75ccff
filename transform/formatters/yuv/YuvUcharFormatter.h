// Packed 8-bit 4:2:2 output (component type 1, and every reduced-resolution
// output): the YUV_UCHAR family. The 8-bit-input operations of the plain
// classes are not part of this build (they answer with the defaults); the
// _10BitIn classes write the decoder's 10-bit planes.
//
// Narrowing of a 10-bit sample x: plain min(255, (x + 2) >> 2); SIMD the same
// limited to 1..254.
#pragma once
#include "TenBitInFormatter.h"

class CBaseDCTOutputFormatter_YUV_UCHAR : public CDCTOutputFormatter {
 public:
  // Loads the description into the formatter and its member, then obtains
  // the line buffers (CDCTOutputFormatter::Initialize); -4 leaves it as it was.
  int32_t Initialize(const FormatterInfo_t* info) override;
  BaseColorConversion baseConversion;
};

class COptDCTOutputFormatter_YUV_UCHAR : public CBaseDCTOutputFormatter_YUV_UCHAR {
 public:
  int32_t Initialize(const FormatterInfo_t* info) override;
  OptColorConversion optConversion;
};

class CBaseDCTOutputFormatter_YUV_UCHAR_10BitIn final
    : public avci::TenBitInFormatter<CBaseDCTOutputFormatter_YUV_UCHAR, BaseColorConversion,
                                     avci::YuvRaster::kUchar, false> {};

class COptDCTOutputFormatter_YUV_UCHAR_10BitIn final
    : public avci::TenBitInFormatter<COptDCTOutputFormatter_YUV_UCHAR, OptColorConversion,
                                     avci::YuvRaster::kUchar, true> {};

namespace avci {
CDCTOutputFormatter* MakeBaseYuvUchar10BitIn();
CDCTOutputFormatter* MakeOptYuvUchar10BitIn();
}  // namespace avci
