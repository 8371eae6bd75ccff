/*
 * Sets up the SIMD 10-bit-in-16 formatter, loading optConversion only after the base class accepts
 * the description.
 */
#include "transform/formatters/yuv/YuvUshort106Formatter.h"

int32_t COptDCTOutputFormatterYUV_USHORT_10_6::Initialize(const FormatterInfo_t* info) {
  if (!info) return kFmtNullPointer;
  const int32_t st = CDCTOutputFormatter::Initialize(info);
  if (st != kFmtOk) return st;
  optConversion.LoadFormatterInfo(info);
  return kFmtOk;
}
