// The _10BitIn half of every YCbCr family: Initialize and FormatPlanes over
// the row pipeline, one template for the plain and the SIMD class of a
// raster. The two classes differ only by their policy record and kernel
// level (PackPolicy, Isa); the family's class names are one-line shells.
#pragma once
#include <new>

#include "transform/ColorConversion.h"
#include "transform/formatters/PlanesPipeline.h"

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
// kind this level appends. R: the raster traits (PlanesPipeline.h). Simd:
// the SIMD class (the processor's kernels and the SIMD policy).
template <class Base, class Conv, class R, bool Simd>
class PlanesFormatter : public Base {
 public:
  using Raster = R;
  using Kernels = LineKernels<typename R::Dest>;

  PlanesFormatter()
      : kernels(&R::kKernels.For(Simd ? ProcessorIsa() : Isa::kPlain)), policy(DefaultPolicy()) {}

  static PackPolicy DefaultPolicy() { return Simd ? R::kSimdPolicy : R::kPlainPolicy; }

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
    const PipelineContext c{this, policy, &conversion10, ConvTraits<Conv>::kConvert, &scratch_,
                            kernels->average, kernels->clamp};
    return FormatPlanes10<R>(c, *kernels, static_cast<const uint16_t*>(y),
                             static_cast<const uint16_t*>(cb), static_cast<const uint16_t*>(cr),
                             dst, firstLine, rows, placement);
  }

  Conv conversion10;       // the member this class converts with
  const Kernels* kernels;  // chosen once, at construction
  PackPolicy policy;       // the form's policy (tests may run a plain class with the SIMD policy)

 private:
  Planes10Scratch scratch_;
};

// The 8-bit-input class of a family that holds one colour-conversion
// member: CDCTOutputFormatter::Initialize, then the member is loaded (-4
// and -2 leave the object as it was).
template <class Conv, class Base = CDCTOutputFormatter>
class WithConversion : public Base {
 public:
  int32_t Initialize(const FormatterInfo_t* info) override {
    if (!info) return kFmtNullPointer;
    const int32_t st = CDCTOutputFormatter::Initialize(info);
    if (st != kFmtOk) return st;
    conversion.LoadFormatterInfo(info);
    return kFmtOk;
  }
  Conv conversion;
};

// The factory's maker of a class: rows point at &Make<T>.
template <class T>
CDCTOutputFormatter* Make() {
  return new (std::nothrow) T;
}

}  // namespace avci
