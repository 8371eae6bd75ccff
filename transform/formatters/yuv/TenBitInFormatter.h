// The _10BitIn half of a family: Initialize and FormatPlanes over the
// shared pipeline (YuvPlanes10.h), instantiated per family and form with the
// conversion member the form uses, its kernel table and its clamp policy.
#pragma once
#include "ColorConversion.h"
#include "YuvPlanes10.h"

namespace avci {

inline int32_t ConvertWithBase(const void* m, const uint16_t* y, const uint16_t* cb,
                               const uint16_t* cr, uint16_t* yo, uint16_t* cbo, uint16_t* cro) {
  return static_cast<const BaseColorConversion*>(m)->ConvertMatrix(y, cb, cr, yo, cbo, cro);
}
inline int32_t ConvertWithOpt(const void* m, const uint16_t* y, const uint16_t* cb,
                              const uint16_t* cr, uint16_t* yo, uint16_t* cbo, uint16_t* cro) {
  static_cast<const OptColorConversion*>(m)->ConvertLines10(y, cb, cr, yo, cbo, cro);
  return 0;
}

template <class Conv> struct ConvTraits;
template <> struct ConvTraits<BaseColorConversion> {
  static constexpr LineConvertFn kConvert = ConvertWithBase;
};
template <> struct ConvTraits<OptColorConversion> {
  static constexpr LineConvertFn kConvert = ConvertWithOpt;
};

// Base: the family's 8-bit-input class of the same form. Conv: the member
// kind this level appends. The SIMD forms take the processor's kernels.
template <class Base, class Conv, YuvRaster R, bool Simd>
class TenBitInFormatter : public Base {
 public:
  TenBitInFormatter()
      : kernels(Simd ? &ProcessorKernels(R) : &PlainKernels(R)), policy(DefaultPolicy()) {}

  static PackPolicy DefaultPolicy() {
    if (R == YuvRaster::kUchar) return Simd ? PackPolicy{1, 254, 0} : PackPolicy{0, 255, 0};
    return Simd ? PackPolicy{0x0100, 0xFEFF, 12} : PackPolicy{0, 0xFFFF, 0};
  }

  // Loads the description into the formatter and the last member and sizes
  // the work lines from the width. -4 (nothing changed) when they cannot be
  // obtained; -2 for a null description.
  int32_t Initialize(const FormatterInfo_t* info) override {
    if (!info) return kFmtNullPointer;
    if (!scratch_.Allocate(info->width)) return kFmtNoBuffer;
    this->LoadFormatterInfo(info);
    conversion10.LoadFormatterInfo(info);
    this->ready = 1;
    return kFmtOk;
  }

  int32_t FormatPlanes(const void* y, const void* cb, const void* cr, uint8_t* dst,
                       uint32_t firstLine, uint32_t rows,
                       const OutputPlacement* placement) override {
    if (!this->ready) return kFmtNotReady;
    const Planes10Context c{this, R, kernels, policy, &conversion10,
                            ConvTraits<Conv>::kConvert, &scratch_};
    return FormatPlanes10(c, static_cast<const uint16_t*>(y), static_cast<const uint16_t*>(cb),
                          static_cast<const uint16_t*>(cr), dst, firstLine, rows, placement);
  }

  Conv conversion10;          // the member this class converts with
  const YuvKernels* kernels;  // chosen once, at construction
  PackPolicy policy;          // the form's clamps (tests may run a plain class with the SIMD policy)

 private:
  Planes10Scratch scratch_;
};

}  // namespace avci
