// The RGB input formatters: RGB rasters (four elements per pixel, or three
// for the block classes' orders 64 and 128) read into level-shifted 8x8
// blocks for a forward DCT or into Y, Cb, Cr planes.
//
//   component type  pixel type        element                       value read
//   1               RGB_UCHAR         u8                            0..255
//   16              RGB_SHORT         u16                           0..65535
//   4               RGB_USHORT_10_6   u16, 10-bit value << 6        as RGB_SHORT
//   8               RGB_USHORT_2_14   i16, 2.14 (16384 = 1.0)       -2.0 .. 2.0
//
// Two families per pixel type:
// - converting classes (YCbCr blocks and planes). The plain class follows one
//   rounding of the 14-bit matrix on components scaled to the bit depth
//   (RgbToYuvPixelPair). The SIMD class works on 16-bit-scale values: each
//   component widened to 16 bits (the word scaling of the pixel type), the
//   matrix rounded once to 16-bit scale (Scale16 kernel), the chroma filter
//   on those values, then rounded again to 10 bits (bit depth 10) or 8 bits
//   (any other depth) by the Finish kernel. The four SIMD classes are one
//   template over a switch record (word scaling, Cb block position, level
//   shift option, 4:1:1 rows, 8-bit plane rule).
// - block classes without colour conversion: R, G and B blocks, twelve per
//   16x16 macroblock, placed by blockOffsets[8..19].
//
// The raster a description covers and the order of checks (a refused call
// writes nothing) are those of InputFormatter.h. A pixel of a converting
// class is four elements whatever the order, so the derived pitch is width
// x 4 elements; the block classes' orders 64 and 128 take three.
#pragma once
#include <cstdint>
#include <new>

#include "transform/Formatter.h"

namespace avci {

enum class RgbIn : uint8_t { kUchar, kShort, kUshort214, kUshort106 };

// Component orders of the RGB rasters (the block classes take all four, the
// converting classes read A R G B for kRgbOrderArgb and B G R A otherwise).
enum RgbOrder : uint32_t { kRgbOrderArgb = 4, kRgbOrderBgra = 8, kRgbOrderRgb = 64, kRgbOrderBgr = 128 };
// Chroma structures of the YCbCr blocks beyond 4:2:2 (code 1), and the
// block classes' index sets (three or four elements).
enum RgbInChroma : uint32_t { kRgbIn420Alternating = 8, kRgbIn411 = 32, kRgbInThreeElements = 2, kRgbInFourElements = 4 };

// The conversion matrix, row by row: the luma, Cb and Cr weights of R, G, B
// (14-bit).
struct RgbToYuvMatrix {
  int32_t y[3], cb[3], cr[3];
};
const RgbToYuvMatrix& RgbToYuvMatrixFor(uint32_t rec601);

// 2.14 word to 16-bit: (w 65535 + 8192) >> 14 (arithmetic), clamped to 0..65535.
inline uint16_t Word214(int16_t w) {
  const int32_t t = (int32_t(w) * 65535 + 8192) >> 14;
  return uint16_t(t < 0 ? 0 : t > 65535 ? 65535 : t);
}

// ---------------------------------------------------------------- plain form
// One pixel pair (the second pixel four elements on): idx gives the element
// index of alpha (not read), R, G, B. Components are scaled to bit depth b,
// then Y = (kY . RGB + 8192) >> 14, C = (2^(b-1) 16384 + kC . RGB + 8192) >> 14
// (arithmetic), each truncated to 16 bits. Writes y[0], y[1], cb[0], cr[0],
// and cb[1], cr[1] only when full is nonzero. b is 8..16.
void RgbToYuvPixelPair(const uint8_t* px, const int8_t* idx, uint16_t* y, uint16_t* cb,
                       uint16_t* cr, uint32_t rec601, uint8_t b, uint8_t full);
void RgbToYuvPixelPair(const uint16_t* px, const int8_t* idx, uint16_t* y, uint16_t* cb,
                       uint16_t* cr, uint32_t rec601, uint8_t b, uint8_t full);
void RgbToYuvPixelPair(const int16_t* px, const int8_t* idx, uint16_t* y, uint16_t* cb,
                       uint16_t* cr, uint32_t rec601, uint8_t b, uint8_t full);

// ---------------------------------------------------------------- SIMD form
// 16 pixels of one line as widened components (16-bit scale) to Y16 of every
// pixel and the chroma of the 8 even pixels: C16 of the pixel itself, or with
// filter the [1 2 1] / 4 (floor) of the 16-pixel run, the first pixel its own
// left neighbour. Y16 = (kY . RGB + 8192) >> 14, C16 = ((kC . RGB + 8192) >> 14)
// + 32768, arithmetic shifts on exact 32-bit sums.
struct Scale16Row {
  int32_t y[16], cb[8], cr[8];
};
using Scale16Fn = void (*)(const uint16_t* r, const uint16_t* g, const uint16_t* b,
                           const RgbToYuvMatrix& m, bool filter, Scale16Row& out);

// A 16-bit-scale value to a sample: v = (z - (fold ? z >> fold : 0) + add)
// >> shift (arithmetic shifts), saturated to i16, raised to lo, lowered to
// hi (signed limits), minus level.
struct FinishRule {
  int32_t add;
  uint32_t shift;
  int16_t lo, hi, level;
  uint32_t fold = 0;
};
using FinishFn = void (*)(const int32_t* z, int16_t* out, uint32_t n, FinishRule r);

// 16 pixels of four elements (order 4: A R G B, else B G R A) to R, G, B at
// 16-bit scale by the pixel type's word scaling: RGB_UCHAR x 256; RGB_SHORT
// 64 ((x - (x >> 8) + 32) >> 6); RGB_USHORT_2_14 Word214; RGB_USHORT_10_6 the
// word itself.
using WidenFn = void (*)(RgbIn t, uint32_t order, const uint8_t* px, uint16_t* r, uint16_t* g,
                         uint16_t* b);

struct RgbInputKernels {
  Scale16Fn scale16;
  FinishFn finish;  // n a multiple of 8
  WidenFn widen;
};
const RgbInputKernels& PlainRgbInputKernels();
const RgbInputKernels& Sse2RgbInputKernels();
void Scale16Plain(const uint16_t* r, const uint16_t* g, const uint16_t* b,
                  const RgbToYuvMatrix& m, bool filter, Scale16Row& out);
void FinishPlain(const int32_t* z, int16_t* out, uint32_t n, FinishRule r);
void WidenPlain(RgbIn t, uint32_t order, const uint8_t* px, uint16_t* r, uint16_t* g, uint16_t* b);

// How one SIMD class differs from the others (each field named where
// SwitchesFor sets it).
struct RgbSimdSwitches {
  RgbIn type = RgbIn::kUchar;
  bool cbAtUpper = false;       // 4:2:0 / 4:1:1 Cb block at the Cb-upper entry (else one block before)
  bool honourRaw = false;       // FillBlocks reads the unsigned-samples option
  bool rows411Whole = false;    // 4:1:1 last-row mode: (16 - n) / 2 whole rows (else two passes)
  bool frameAnyPlanes = false;  // ExtractPlanes: every nonzero frame flag reads frame rows
  enum Bytes : uint8_t { kDirect8, kVia10Scaled, kVia10Shift } bytes = kDirect8;  // 8-bit plane rule
  bool bytesClampChroma = false;  // 8-bit planes clamp chroma to the chroma limits
  bool planesFold = false;        // 16-bit planes: (v - (v >> n) + 2^(15-n)) >> (16-n)
  bool linesFromFirst = false;    // ExtractPlanes, 8-bit 4:2:2 planes: groups counted from the first line, odd or even
  bool halfKeepsLines = false;    // 8-bit planes of one field: every line kept, 4:2:0 chroma two rows a group
};
constexpr RgbSimdSwitches SwitchesFor(RgbIn t) {
  RgbSimdSwitches s;
  s.type = t;
  s.cbAtUpper = t == RgbIn::kUshort106;
  s.honourRaw = t != RgbIn::kUshort106;
  s.rows411Whole = t == RgbIn::kUchar;
  s.frameAnyPlanes = t != RgbIn::kUshort214;
  s.bytes = t == RgbIn::kUchar       ? RgbSimdSwitches::kDirect8
            : t == RgbIn::kUshort106 ? RgbSimdSwitches::kVia10Shift
                                     : RgbSimdSwitches::kVia10Scaled;
  s.bytesClampChroma = t != RgbIn::kUchar;
  s.planesFold = t == RgbIn::kUshort214;
  s.linesFromFirst = t == RgbIn::kUshort214 || t == RgbIn::kUshort106;
  s.halfKeepsLines = t == RgbIn::kShort || t == RgbIn::kUshort106;
  return s;
}

// The bodies (RgbInputPlain.cpp, RgbInputSimd.cpp, RgbInputBlocks.cpp). The
// ready test belongs to the classes (the order of checks differs).
int32_t RgbFillBlocksPlain(const Formatter& f, RgbIn t, const uint8_t* src, int16_t* blocks,
                           uint32_t count, const InputCallFlags* flags);
int32_t RgbExtractPlanesPlain(Formatter& f, RgbIn t, const uint8_t* src, uint8_t* planes,
                              uint32_t firstRow, uint32_t endRow, const InputCallFlags* flags);
int32_t RgbFillBlocksSimd(const Formatter& f, const RgbSimdSwitches& s, const RgbInputKernels& k,
                          const uint8_t* src, int16_t* blocks, uint32_t count,
                          const InputCallFlags* flags);
int32_t RgbExtractPlanesSimd(Formatter& f, const RgbSimdSwitches& s, const RgbInputKernels& k,
                             const uint8_t* src, uint8_t* planes, uint32_t firstRow,
                             uint32_t endRow, const InputCallFlags* flags);
// Block classes: the order test is the caller's (it comes first in the SIMD
// classes, after the null test in the plain ones).
int32_t RgbBlocksBody(const Formatter& f, RgbIn t, bool simd, const uint8_t* src,
                      int16_t* blocks, uint32_t count, const InputCallFlags* flags);
// Elements per pixel of a block-class order (3 or 4), 0 for an order it refuses.
uint32_t RgbBlockElements(uint32_t componentOrder);

// The converting classes.
template <RgbIn T, bool Simd>
class RgbInputFormatter : public CDCTInputFormatter {
 public:
  int32_t FillBlocks(const uint8_t* src, int16_t* blocks, uint64_t, uint32_t count,
                     const InputCallFlags* flags) override {
    if (Simd) elementsPerPixel = 4;
    if (!ready) return kFmtNotReady;
    if (!Simd) {
      if (!src || !blocks) return kFmtNullPointer;
      elementsPerPixel = 4;
      return RgbFillBlocksPlain(*this, T, src, blocks, count, flags);
    }
    return RgbFillBlocksSimd(*this, SwitchesFor(T), *kernels, src, blocks, count, flags);
  }
  int32_t ExtractPlanes(const uint8_t* src, uint8_t* planes, uint32_t firstRow, uint32_t endRow,
                        const InputCallFlags* flags) override {
    if (!ready) return kFmtNotReady;
    if (Simd) return RgbExtractPlanesSimd(*this, SwitchesFor(T), *kernels, src, planes, firstRow, endRow, flags);
    return RgbExtractPlanesPlain(*this, T, src, planes, firstRow, endRow, flags);
  }
  // The SIMD class's kernels; tests run the class with the plain model.
  const RgbInputKernels* kernels = Simd ? &Sse2RgbInputKernels() : &PlainRgbInputKernels();
};

// The block classes without colour conversion.
template <RgbIn T, bool Simd>
class RgbBlockInputFormatter : public CDCTInputFormatter {
 public:
  int32_t FillBlocks(const uint8_t* src, int16_t* blocks, uint64_t, uint32_t count,
                     const InputCallFlags* flags) override {
    const uint32_t epp = RgbBlockElements(componentOrder);
    if (Simd) {
      if (!epp) return kFmtNotOffered;
      elementsPerPixel = uint8_t(epp);
    }
    if (!ready) return kFmtNotReady;
    if (!src || !blocks) return kFmtNullPointer;
    if (!Simd) {
      if (!epp) return kFmtNotOffered;
      elementsPerPixel = uint8_t(epp);
    }
    return RgbBlocksBody(*this, T, Simd, src, blocks, count, flags);
  }
  int32_t ExtractPlanes(const uint8_t*, uint8_t*, uint32_t, uint32_t,
                        const InputCallFlags*) override {
    return kFmtNotOffered;
  }
};

}  // namespace avci

#define AVCI_RGB_INPUT(name, T, simd) \
  class name final : public avci::RgbInputFormatter<avci::RgbIn::T, simd> {};
#define AVCI_RGB_BLOCK_INPUT(name, T, simd) \
  class name final : public avci::RgbBlockInputFormatter<avci::RgbIn::T, simd> {};
AVCI_RGB_INPUT(CBaseDCTInputFormatter_RGB_UCHAR, kUchar, false)
AVCI_RGB_INPUT(COptDCTInputFormatter_RGB_UCHAR, kUchar, true)
AVCI_RGB_INPUT(CBaseDCTInputFormatter_RGB_SHORT, kShort, false)
AVCI_RGB_INPUT(COptDCTInputFormatter_RGB_SHORT, kShort, true)
AVCI_RGB_INPUT(CBaseDCTInputFormatter_RGB_USHORT_2_14, kUshort214, false)
AVCI_RGB_INPUT(COptDCTInputFormatter_RGB_USHORT_2_14, kUshort214, true)
AVCI_RGB_INPUT(CBaseDCTInputFormatter_RGB_USHORT_10_6, kUshort106, false)
AVCI_RGB_INPUT(COptDCTInputFormatter_RGB_USHORT_10_6, kUshort106, true)
AVCI_RGB_BLOCK_INPUT(CBaseDCTRGBInputFormatter_RGB_UCHAR, kUchar, false)
AVCI_RGB_BLOCK_INPUT(COptDCTRGBInputFormatter_RGB_UCHAR, kUchar, true)
AVCI_RGB_BLOCK_INPUT(CBaseDCTRGBInputFormatter_RGB_SHORT, kShort, false)
AVCI_RGB_BLOCK_INPUT(COPtDCTRGBInputFormatter_RGB_SHORT, kShort, true)
AVCI_RGB_BLOCK_INPUT(CBaseDCTRGBInputFormatter_RGB_USHORT_2_14, kUshort214, false)
AVCI_RGB_BLOCK_INPUT(COptDCTRGBInputFormatter_RGB_USHORT_2_14, kUshort214, true)
AVCI_RGB_BLOCK_INPUT(CBaseDCTRGBInputFormatter_RGB_USHORT_10_6, kUshort106, false)
AVCI_RGB_BLOCK_INPUT(COptDCTRGBInputFormatter_RGB_USHORT_10_6, kUshort106, true)
#undef AVCI_RGB_INPUT
#undef AVCI_RGB_BLOCK_INPUT
