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

// The 8-bit-source slots of a raster's plain or SIMD class: FormatPlanes
// from 8-bit planes and FormatLumaChromaLines (Rgb8Source.h, defined there
// for the eight rasters and classes).
template <RgbRaster R, bool Simd>
class RgbFormatter : public RgbBlockFormatter<R, Simd> {
 public:
  int32_t FormatPlanes(const void* y, const void* cb, const void* cr, uint8_t* dst, uint32_t firstLine,
                       uint32_t rows, const OutputPlacement* placement) override;
  int32_t FormatLumaChromaLines(const uint8_t* luma, const uint8_t* chroma, uint8_t* dst, uint64_t unused,
                                uint32_t rows, const OutputPlacement* placement) override;
};

}  // namespace avci

// The family's classes and their slots. Initialize is CDCTOutputFormatter's
// (the _10BitIn classes size their chroma work lines first), Reserved the
// default (0). Blocks: blocks/RgbBlocks.h; 8-bit planes and lines:
// Rgb8Source.h; 10-bit planes: RgbPlanes10.h.
//
//  class                                      FormatBlocks  FormatPlanes                 FormatLumaChromaLines
//  CBaseDCTOutputFormatter_RGB_UCHAR          plain YCbCr   8-bit, consecutive rows      plain lines
//  COptDCTOutputFormatter_RGB_UCHAR           SIMD YCbCr    8-bit, field pass            SIMD lines
//  CBaseDCTOutputFormatter_RGB_SHORT          plain YCbCr   3                            3
//  COptDCTOutputFormatter_RGB_SHORT           SIMD YCbCr    8-bit, field pass            SIMD lines
//  CBaseDCTOutputFormatter_RGB_USHORT_10_6    plain YCbCr   3                            3
//  COptDCTOutputFormatter_RGB_USHORT_10_6     SIMD YCbCr    8-bit, field pass            SIMD lines
//  BaseOutputFormatter_RGB_USHORT_2_14        plain YCbCr   8-bit, consecutive rows      plain lines
//  OptOutputFormatter_RGB_USHORT_2_14         SIMD YCbCr    8-bit, field pass            SIMD lines
//  each X_10BitIn (derived from X)            X's           10-bit planes, X's class     X's
class CBaseDCTOutputFormatter_RGB_UCHAR : public avci::RgbFormatter<avci::RgbRaster::kUchar, false> {};
class COptDCTOutputFormatter_RGB_UCHAR : public avci::RgbFormatter<avci::RgbRaster::kUchar, true> {};
class CBaseDCTOutputFormatter_RGB_SHORT : public avci::RgbFormatter<avci::RgbRaster::kShort, false> {};
class COptDCTOutputFormatter_RGB_SHORT : public avci::RgbFormatter<avci::RgbRaster::kShort, true> {};
class CBaseDCTOutputFormatter_RGB_USHORT_10_6 : public avci::RgbFormatter<avci::RgbRaster::kUshort106, false> {};
class COptDCTOutputFormatter_RGB_USHORT_10_6 : public avci::RgbFormatter<avci::RgbRaster::kUshort106, true> {};
class BaseOutputFormatter_RGB_USHORT_2_14 : public avci::RgbFormatter<avci::RgbRaster::kUshort214, false> {};
class OptOutputFormatter_RGB_USHORT_2_14 : public avci::RgbFormatter<avci::RgbRaster::kUshort214, true> {};

class CBaseDCTOutputFormatter_RGB_UCHAR_10BitIn final
    : public avci::RgbTenBitInFormatter<CBaseDCTOutputFormatter_RGB_UCHAR, avci::RgbRaster::kUchar, false> {};
class COptDCTOutputFormatter_RGB_UCHAR_10BitIn final
    : public avci::RgbTenBitInFormatter<COptDCTOutputFormatter_RGB_UCHAR, avci::RgbRaster::kUchar, true> {};
class CBaseDCTOutputFormatter_RGB_SHORT_10BitIn final
    : public avci::RgbTenBitInFormatter<CBaseDCTOutputFormatter_RGB_SHORT, avci::RgbRaster::kShort, false> {};
class COptDCTOutputFormatter_RGB_SHORT_10BitIn final
    : public avci::RgbTenBitInFormatter<COptDCTOutputFormatter_RGB_SHORT, avci::RgbRaster::kShort, true> {};
class CBaseDCTOutputFormatter_RGB_USHORT_10_6_10BitIn final
    : public avci::RgbTenBitInFormatter<CBaseDCTOutputFormatter_RGB_USHORT_10_6, avci::RgbRaster::kUshort106,
                                        false> {};
class COptDCTOutputFormatter_RGB_USHORT_10_6_10BitIn final
    : public avci::RgbTenBitInFormatter<COptDCTOutputFormatter_RGB_USHORT_10_6, avci::RgbRaster::kUshort106,
                                        true> {};
class BaseOutputFormatter_RGB_USHORT_2_14_10BitIn final
    : public avci::RgbTenBitInFormatter<BaseOutputFormatter_RGB_USHORT_2_14, avci::RgbRaster::kUshort214, false> {};
class OptOutputFormatter_RGB_USHORT_2_14_10BitIn final
    : public avci::RgbTenBitInFormatter<OptOutputFormatter_RGB_USHORT_2_14, avci::RgbRaster::kUshort214, true> {};
