#include "YuvUshort106Formatter.h"

#include <new>

int32_t COptDCTOutputFormatterYUV_USHORT_10_6::Initialize(const FormatterInfo_t* info) {
  if (!info) return kFmtNullPointer;
  const int32_t st = CDCTOutputFormatter::Initialize(info);
  if (st != kFmtOk) return st;
  optConversion.LoadFormatterInfo(info);
  return kFmtOk;
}

namespace avci {
CDCTOutputFormatter* MakeBaseYuvUshort10610BitIn() {
  return new (std::nothrow) CBaseDCTOutputFormatterYUV_USHORT_10_6_10BitIn;
}
CDCTOutputFormatter* MakeOptYuvUshort10610BitIn() {
  return new (std::nothrow) COptDCTOutputFormatterYUV_USHORT_10_6_10BitIn;
}
}  // namespace avci
