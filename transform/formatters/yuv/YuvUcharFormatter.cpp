#include "YuvUcharFormatter.h"

#include <new>

int32_t CBaseDCTOutputFormatter_YUV_UCHAR::Initialize(const FormatterInfo_t* info) {
  if (!info) return kFmtNullPointer;
  const int32_t st = CDCTOutputFormatter::Initialize(info);
  if (st != kFmtOk) return st;
  baseConversion.LoadFormatterInfo(info);
  return kFmtOk;
}

int32_t COptDCTOutputFormatter_YUV_UCHAR::Initialize(const FormatterInfo_t* info) {
  if (!info) return kFmtNullPointer;
  const int32_t st = CDCTOutputFormatter::Initialize(info);
  if (st != kFmtOk) return st;
  optConversion.LoadFormatterInfo(info);
  return kFmtOk;
}

namespace avci {
CDCTOutputFormatter* MakeBaseYuvUchar10BitIn() {
  return new (std::nothrow) CBaseDCTOutputFormatter_YUV_UCHAR_10BitIn;
}
CDCTOutputFormatter* MakeOptYuvUchar10BitIn() {
  return new (std::nothrow) COptDCTOutputFormatter_YUV_UCHAR_10BitIn;
}
}  // namespace avci
