// Block output into the 4:2:2 YCbCr rasters: YUV_UCHAR (one byte a sample),
// YUV_USHORT_10_6 (a 16-bit word), YUV_USHORT_2_14 (a signed 2.14 word),
// YUV_FLOAT (a single-precision float), YUV_V210 (three 10-bit fields a
// 32-bit word) and YUV_10Bit_2_8 (split planes: an MSB byte plane and a
// quarter-size LSB plane), from YCbCr blocks and from R, G, B blocks (the
// DCTRGB classes), on the shared block walk (BlockWalk.h).
//
// YCbCr blocks: 512 samples a macroblock, a sample the 10-bit value << 4 (the
// 8-bit value << 6). Element of a sample s, from W = 4 min(s, 16383) (negative
// s taken as 0):
//   YUV_UCHAR        plain min(255, (W + 128) >> 8), SIMD the same limited to 1..254;
//   YUV_USHORT_10_6  plain W,                        SIMD W clamped to 0x0100..0xFEFF;
//   YUV_USHORT_2_14  luma (W * 1197 - 4900743) >> 12, chroma (W * 37449 - 1227067392) >> 17;
//                    SIMD W at least 512 (the sample raised to 128);
//   YUV_FLOAT        luma (W - 4096) / 56064, chroma (W - 32768) / 57344 (both classes);
//   YUV_V210         min(1023, W >> 6) (both classes);
//   YUV_10Bit_2_8    the 10_6 word (plain W, SIMD clamped to 0x0100..0xFEFF).
// Pixel pairs in pairPositions order: component order 2 Cb Y0 Cr Y1, any
// other Y0 Cb Y1 Cr (both classes).
// v210 writes a line as the stream Cb0 Y0 Cr0 Y1 Cb1 .., three fields a
// little-endian word, 32 stream samples a macroblock; a lone macroblock
// starts at the placement's bit phase (0, 10 or 20), fields of its first word
// below that phase are kept. It takes full resolution only, a wide macroblock
// only alone and frame-coded (else 3), and widens the description's pitch to
// at least ceil(width / 48) * 128 bytes (kept in the description).
// Split planes: a line's MSB bytes (v >> 8, at the pair positions) go to the
// placement's MSB plane and one LSB byte a pair (the two low bits (v >> 6) & 3
// of each element, at twice its position) to its LSB plane, whose lines are a
// quarter as long; the field areas lie equally far on in both planes. Both
// plane pointers are needed (-2 otherwise) and are advanced past the call's
// macroblocks; dst is only tested.
// All but YUV_USHORT_10_6 run the chroma preparation (codes 32 and 8) on
// every macroblock; the SIMD classes take reduced-resolution means of the
// 8-bit values, rounded up, and the SIMD split class reads its full-
// resolution source blocks as rows of halves with its own copies and means
// (BlockWalk.h). The SIMD classes (and both v210 classes) convert the blocks
// between the YCbCr matrices when matrixConversion is set (on their copy of
// the macroblock, with the formatter's own description). The SIMD classes
// write full-resolution lines with a 16-pixel row kernel and every other
// line with the plain pair writer under the SIMD limits.
//
// R, G, B blocks: 768 samples a macroblock (layout type 7), a sample on a
// 14-bit scale (0..16383; negative taken as 0, larger as 16383). Per pixel,
// coefficients by rgbMatrix (nonzero Rec.601, 0 Rec.709):
//   YUV_UCHAR plain: r = s >> 6; Y = (aR r + aG g + aB b + 8192) >> 14,
//     Cb = (-bR r - bG g + 8379 b + 2105344) >> 14, Cr likewise, each 0..255;
//     the pair's chroma the truncating mean of its two pixels;
//   16-bit scale (every other form): R = 4 s; Y = (aR R + aG G + aB B + 8192) >> 14,
//     Cb = ((-bR R - bG G + 8379 B + 8192) >> 14) + 32768, Cr likewise;
//     plain: Y as computed, Cb and Cr clamped to 0..65535; YUV_USHORT_10_6 the
//       truncating mean of the pair's Cb (Cr), YUV_USHORT_2_14 the mean of the
//       two pixels' 2.14 chroma truncated toward zero, YUV_FLOAT the float mean;
//     SIMD: the pair's chroma that of its first pixel; Y, Cb, Cr clamped to
//       0x0100..0xFEFF (YUV_UCHAR takes the high byte; YUV_USHORT_2_14 clamps
//       Y so, Cb and Cr to 0..65535), YUV_FLOAT clamps all to 0..65535;
//     then each raster's map above of a 16-bit value.
// The plain classes refuse chroma codes other than 1 (4:2:2) with 3, after
// the ready (-1), pointer (-2) and field-order (-3) tests; the SIMD classes
// do not read it. Every class refuses a buffer field order that is no layout
// code with -3 before anything (CheckBlockCall, BlockWalk.h).
#pragma once
#include <cstdint>

#include "transform/Formatter.h"

namespace avci {

enum class YuvBlockRaster : uint8_t { kUchar, kUshort106, kFixed214, kFloat, kV210, kSplit };

struct YuvBlockForm {
  YuvBlockRaster raster;
  bool simd;  // the SIMD class's limits, rounding and conversion
  // Full-resolution lines through the 16-pixel row kernel (the SIMD classes;
  // tests run the SIMD form without it, as its scalar model).
  bool rowKernel;
};

// A family class with its block output: Base is the class's base (and so
// its Initialize and members).
template <class Base, YuvBlockRaster R, bool Simd>
class YuvBlockOutput : public Base {
 public:
  int32_t FormatBlocks(const int16_t* blocks, uint8_t* dst, uint64_t, uint32_t count,
                       OutputPlacement* placement) override;
};

int32_t FormatYuvBlocks(CDCTOutputFormatter& f, const YuvBlockForm& form, const int16_t* blocks,
                        uint8_t* dst, uint32_t count, OutputPlacement* placement);
int32_t FormatRgbSourceYuvBlocks(CDCTOutputFormatter& f, const YuvBlockForm& form,
                                 const int16_t* blocks, uint8_t* dst, uint32_t count,
                                 OutputPlacement* placement);

// The 16-pixel row kernels (SSE2): 8 luma samples from each of yl and yr, 8
// Cb and 8 Cr samples, into 16 pixels (32 bytes or 64 bytes) at out, order
// 2 Cb Y0 Cr Y1, any other Y0 Cb Y1 Cr, under the SIMD limits above. Equal to
// the plain pair writer with the SIMD limits.
void YuvBlockRowUcharSse2(const int16_t* yl, const int16_t* yr, const int16_t* cb,
                          const int16_t* cr, uint8_t* out, uint32_t order);
void YuvBlockRowUshort106Sse2(const int16_t* yl, const int16_t* yr, const int16_t* cb,
                              const int16_t* cr, uint8_t* out, uint32_t order);

template <class Base, YuvBlockRaster R, bool Simd>
int32_t YuvBlockOutput<Base, R, Simd>::FormatBlocks(const int16_t* blocks, uint8_t* dst, uint64_t,
                                                    uint32_t count, OutputPlacement* placement) {
  return FormatYuvBlocks(*this, {R, Simd, Simd}, blocks, dst, count, placement);
}

}  // namespace avci
