// 10-bit-in-16 4:2:2 output (component type 4): each sample as a 16-bit
// word holding the 10-bit value shifted left by 6 (YuvPacked.h). The
// 8-bit-input operations are not part of this build; the _10BitIn classes
// write the decoder's 10-bit planes.
#pragma once
#include "transform/formatters/PlanesFormatter.h"
#include "transform/formatters/yuv/YuvPacked.h"

class CBaseDCTOutputFormatterYUV_USHORT_10_6 : public CDCTOutputFormatter {};

class COptDCTOutputFormatterYUV_USHORT_10_6 : public CDCTOutputFormatter {
 public:
  int32_t Initialize(const FormatterInfo_t* info) override;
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
