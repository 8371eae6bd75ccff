// 10-bit-in-16 4:2:2 output (component type 4): each sample as a 16-bit
// word holding the 10-bit value shifted left by 6. Plain words x << 6; SIMD
// words clamped to 0x0100..0xFEFF. The 8-bit-input operations are not part
// of this build; the _10BitIn classes write the decoder's 10-bit planes.
#pragma once
#include "TenBitInFormatter.h"

class CBaseDCTOutputFormatterYUV_USHORT_10_6 : public CDCTOutputFormatter {};

class COptDCTOutputFormatterYUV_USHORT_10_6 : public CDCTOutputFormatter {
 public:
  int32_t Initialize(const FormatterInfo_t* info) override;
  OptColorConversion optConversion;
};

class CBaseDCTOutputFormatterYUV_USHORT_10_6_10BitIn final
    : public avci::TenBitInFormatter<CBaseDCTOutputFormatterYUV_USHORT_10_6, BaseColorConversion,
                                     avci::YuvRaster::kUshort106, false> {};

class COptDCTOutputFormatterYUV_USHORT_10_6_10BitIn final
    : public avci::TenBitInFormatter<COptDCTOutputFormatterYUV_USHORT_10_6, OptColorConversion,
                                     avci::YuvRaster::kUshort106, true> {};

namespace avci {
CDCTOutputFormatter* MakeBaseYuvUshort10610BitIn();
CDCTOutputFormatter* MakeOptYuvUshort10610BitIn();
}  // namespace avci
