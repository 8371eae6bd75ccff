// The RGB output formatters from the decoder's 10-bit planes (colour space
// 2): RGB_UCHAR (component type 1), RGB_SHORT (16), RGB_USHORT_10_6 (4) and
// RGB_USHORT_2_14 (8), a plain and a SIMD class each.
//
// What a caller can tell apart between the two classes of a raster:
//  - alpha: the plain classes write 0, the SIMD classes 255 / 65535 / 65535 /
//    16384 (1.0);
//  - component orders: the plain classes write A R G B for every code other
//    than 8, the SIMD classes refuse codes other than 4 and 8 with 3;
//  - arithmetic: the SIMD classes run the 16-pixel group conversion for 4:2:2
//    and 4:2:0 rows (RgbLines.h); the plain classes keep their own forms
//    (10-bit results for RGB_UCHAR and the word rasters at 4:2:2; 8-bit,
//    full-precision and 12-bit forms at 4:2:0). The plain RGB_SHORT class at
//    4:2:2 equals its SIMD twin but for the alpha word.
// The 8-bit-source operations (Rgb8Source.h): the plain RGB_UCHAR and
// RGB_USHORT_2_14 classes convert 8-bit planes and lines, the plain RGB_SHORT
// and RGB_USHORT_10_6 classes answer 3 there; every SIMD class converts both.
#pragma once
#include "transform/Formatter.h"
#include "transform/formatters/rgb/Rgb8Source.h"
#include "transform/formatters/rgb/RgbPlanes10.h"
#include "transform/formatters/blocks/RgbBlocks.h"
#include "transform/formatters/rgb/RgbShortBlocks.h"

namespace avci {

// The _10BitIn half of a class: Initialize sizes the chroma work lines from
// the width; FormatPlanes runs FormatPlanesRgb with the class's policy.
template <class Base, RgbRaster R, bool Simd>
class RgbTenBitInFormatter : public Base {
 public:
  RgbTenBitInFormatter() : policy(Simd ? RgbSimdPolicy(R) : RgbPlainPolicy(R)) {}

  // -2 for a null description; -4 (nothing changed) when memory cannot be had.
  int32_t Initialize(const FormatterInfo_t* info) override {
    if (!info) return kFmtNullPointer;
    RgbScratch fresh;
    if (!fresh.Allocate(info->width)) return kFmtNoBuffer;
    const int32_t st = CDCTOutputFormatter::Initialize(info);
    if (st != kFmtOk) return st;
    scratch_.Swap(fresh);
    return kFmtOk;
  }

  int32_t FormatPlanes(const void* y, const void* cb, const void* cr, uint8_t* dst,
                       uint32_t firstRow, uint32_t rows,
                       const OutputPlacement* placement) override {
    if (!this->ready) return kFmtNotReady;
    return FormatPlanesRgb(*this, R, policy, scratch_, static_cast<const uint16_t*>(y),
                           static_cast<const uint16_t*>(cb), static_cast<const uint16_t*>(cr),
                           dst, firstRow, rows, placement);
  }

  RgbFormPolicy policy;  // tests may run a SIMD class with the model kernels

 private:
  RgbScratch scratch_;
};

}  // namespace avci

namespace avci {

// The YCbCr block output of a raster's plain or SIMD class (blocks/RgbBlocks.h);
// the _10BitIn classes inherit it.
template <RgbRaster R, bool Simd>
class RgbBlockFormatter : public CDCTOutputFormatter {
 public:
  int32_t FormatBlocks(const int16_t* blocks, uint8_t* dst, uint64_t, uint32_t count,
                       OutputPlacement* placement) override {
    return FormatYuvRgbBlocks(*this, {R, Simd, Simd}, blocks, dst, count, placement);
  }
};

}  // namespace avci

// Each class: the block output above, and FormatPlanes from 8-bit planes with
// FormatLumaChromaLines (Rgb8Source.h); the _10BitIn classes below replace
// FormatPlanes only.
#define AVCI_RGB_CLASS(Name, Raster, Simd)                                        \
  class Name : public avci::RgbBlockFormatter<avci::RgbRaster::Raster, Simd> { \
   public:                                                                        \
    AVCI_RGB8_SOURCE_MEMBERS                                                      \
  }

AVCI_RGB_CLASS(CBaseDCTOutputFormatter_RGB_UCHAR, kUchar, false);
AVCI_RGB_CLASS(COptDCTOutputFormatter_RGB_UCHAR, kUchar, true);
AVCI_RGB_CLASS(CBaseDCTOutputFormatter_RGB_SHORT, kShort, false);
AVCI_RGB_CLASS(COptDCTOutputFormatter_RGB_SHORT, kShort, true);
AVCI_RGB_CLASS(CBaseDCTOutputFormatter_RGB_USHORT_10_6, kUshort106, false);
AVCI_RGB_CLASS(COptDCTOutputFormatter_RGB_USHORT_10_6, kUshort106, true);
AVCI_RGB_CLASS(BaseOutputFormatter_RGB_USHORT_2_14, kUshort214, false);
AVCI_RGB_CLASS(OptOutputFormatter_RGB_USHORT_2_14, kUshort214, true);

#undef AVCI_RGB_CLASS

#define AVCI_RGB_TEN_BIT_IN(Name, Base, Raster, Simd) \
  class Name final : public avci::RgbTenBitInFormatter<Base, avci::RgbRaster::Raster, Simd> {}

AVCI_RGB_TEN_BIT_IN(CBaseDCTOutputFormatter_RGB_UCHAR_10BitIn, CBaseDCTOutputFormatter_RGB_UCHAR, kUchar, false);
AVCI_RGB_TEN_BIT_IN(COptDCTOutputFormatter_RGB_UCHAR_10BitIn, COptDCTOutputFormatter_RGB_UCHAR, kUchar, true);
AVCI_RGB_TEN_BIT_IN(CBaseDCTOutputFormatter_RGB_SHORT_10BitIn, CBaseDCTOutputFormatter_RGB_SHORT, kShort, false);
AVCI_RGB_TEN_BIT_IN(COptDCTOutputFormatter_RGB_SHORT_10BitIn, COptDCTOutputFormatter_RGB_SHORT, kShort, true);
AVCI_RGB_TEN_BIT_IN(CBaseDCTOutputFormatter_RGB_USHORT_10_6_10BitIn, CBaseDCTOutputFormatter_RGB_USHORT_10_6, kUshort106, false);
AVCI_RGB_TEN_BIT_IN(COptDCTOutputFormatter_RGB_USHORT_10_6_10BitIn, COptDCTOutputFormatter_RGB_USHORT_10_6, kUshort106, true);
AVCI_RGB_TEN_BIT_IN(BaseOutputFormatter_RGB_USHORT_2_14_10BitIn, BaseOutputFormatter_RGB_USHORT_2_14, kUshort214, false);
AVCI_RGB_TEN_BIT_IN(OptOutputFormatter_RGB_USHORT_2_14_10BitIn, OptOutputFormatter_RGB_USHORT_2_14, kUshort214, true);

#undef AVCI_RGB_TEN_BIT_IN

