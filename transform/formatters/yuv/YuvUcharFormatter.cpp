/*
 * Sets up the packed 8-bit formatters: shared setup first, then the colour conversion, which stays
 * untouched if that setup fails.
 */
#include "transform/formatters/yuv/YuvUcharFormatter.h"

int32_t CBaseDCTOutputFormatter_YUV_UCHAR::Initialize(const FormatterInfo_t* info) {
  if (!info) return kFmtNullPointer;
  const int32_t st = CDCTOutputFormatter::Initialize(info);
  if (st != kFmtOk) return st;
  baseConversion.LoadFormatterInfo(info);
  return kFmtOk;
}

int32_t COptDCTOutputFormatter_YUV_UCHAR::Initialize(const FormatterInfo_t* info) {
  if (!info) return kFmtNullPointer;
  // Bypasses the parent's Initialize, so the inherited baseConversion is not loaded here.
  const int32_t st = CDCTOutputFormatter::Initialize(info);
  if (st != kFmtOk) return st;
  optConversion.LoadFormatterInfo(info);
  return kFmtOk;
}
