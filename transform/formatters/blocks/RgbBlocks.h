// Block output into the four RGB rasters (RGB_UCHAR, RGB_SHORT,
// RGB_USHORT_10_6, RGB_USHORT_2_14) on the shared block walk (BlockWalk.h).
//
// YCbCr blocks (512 samples a macroblock, a sample the 10-bit value << 4,
// negative samples black):
//  - plain classes: a pixel pair at a time, R, G, B of each pixel the plain
//    10-bit form RgbPixel10 (RgbLines.h) of y >> 4, cb >> 4, cr >> 4, the
//    second pixel's chroma the mean, rounded up, of its pair's and the next
//    pair's sample (its own on the line's last pair); stored as RGB_UCHAR
//    clamp((v + 2) >> 2, 1, 255), RGB_SHORT and RGB_USHORT_10_6 v << 6,
//    RGB_USHORT_2_14 ((v << 6) * 1197 - 4900743) >> 12; alpha 0; component
//    order 4 A R G B, any other B G R A;
//  - SIMD classes: the 16-pixel group conversion of RgbLines.h on each line,
//    from the samples clamped to 0..16383: RGB_UCHAR the 10-bit values s >> 4
//    of luma and chroma, the 16-bit rasters the words 4 s of both, fraction
//    bits included; stored by each raster's map of the 16-bit component V,
//    RGB_SHORT as min(65535, V + (V >> 8)); opaque alpha; component orders 4
//    and 8 only (others refused with 3). RGB_SHORT, RGB_USHORT_10_6 and
//    RGB_USHORT_2_14 write full resolution only (3 otherwise, before
//    anything); RGB_UCHAR writes reduced-resolution lines with the plain model.
//    Full-resolution lines run the SSE2 group kernel.
//    Both write four components a pixel: with a derived pitch (row stride 0)
//    the three-component orders 0x40 and 0x80 are refused with -7.
// RGB_UCHAR, RGB_SHORT and RGB_USHORT_2_14 run the chroma preparation
// (BlockWalk.h) on every macroblock: the plain classes on stored rows (plain
// RGB_SHORT keeping row 4 of a half-resolution 4:1:1 block), the SIMD classes
// on rows of halves with their own copies and means at full resolution and
// rounded-up means at reduced resolution. RGB_USHORT_10_6 has none: it takes
// its blocks as 4:2:2 under every chroma code but 32 and 8 (refused with 3).
//
// Both refuse a buffer field order that is no layout code with -3 before
// anything (CheckBlockCall, BlockWalk.h).
//
// R, G, B blocks (768 samples, layout type 7): each sample requantised, no
// conversion. Pixel form by component order: 64 R G B and 128 B G R (three
// elements), 4 A R G B and 8 B G R A (four, opaque alpha); any other order 3.
// The plain classes also ask the chroma code that goes with the pixel size
// (2 three elements, 4 four): any other code 3.
// Elements of a sample s (negative taken as 0):
//   RGB_UCHAR        plain clamp((((s + 8) >> 4) + 2) >> 2, 1, 255), SIMD the same down to 0;
//   RGB_SHORT        m = min(s, 16320): 4 m + (m >> 6);
//   RGB_USHORT_10_6  v = min(1023, (s + 8) >> 4): v << 6;
//   RGB_USHORT_2_14  the same v: ((v << 6) * 1197 - 4900743) >> 12.
// The SIMD classes refuse reduced resolution with 3.
#pragma once
#include <cstdint>

#include "transform/Formatter.h"
#include "transform/formatters/rgb/RgbLines.h"

namespace avci {

struct RgbBlockForm {
  RgbRaster raster;
  bool simd;
  bool rowKernel;  // full-resolution lines through the SSE2 kernel (tests: off, the model)
};

int32_t FormatYuvRgbBlocks(CDCTOutputFormatter& f, const RgbBlockForm& form, const int16_t* blocks,
                           uint8_t* dst, uint32_t count, OutputPlacement* placement);
int32_t FormatRgbSourceRgbBlocks(CDCTOutputFormatter& f, const RgbBlockForm& form,
                                 const int16_t* blocks, uint8_t* dst, uint32_t count,
                                 OutputPlacement* placement);

// The plain pixel pair of a raster (see above): two pixels at dst, elements
// at positions (alpha, R, G, B) of each pixel, alpha 0; next 0 gives the
// second pixel the pair's own chroma.
void RgbBlockPixelPair(RgbRaster raster, uint8_t* dst, const uint16_t* positions, const int16_t* y,
                       const int16_t* cb, const int16_t* cr, uint8_t next, uint32_t rgbMatrix);

}  // namespace avci
