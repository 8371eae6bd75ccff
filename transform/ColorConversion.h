// Rec.601 <-> Rec.709 YCbCr matrix conversion of planar 4:2:2 lines and of
// macroblock sample blocks.
//
// colorSpace 8 converts Rec.601 to Rec.709, 4 Rec.709 to Rec.601; any other
// code only takes and clamps the samples. Per chroma pair (Cb, Cr) with its
// luma samples Y0, Y1, u = Cb - off, v = Cr - off:
//   dY  = s * ((a*u + b*v + 2^16) >> 17)
//   dCb = s * ((c*u + d*v + 2^17) >> 18),  dCr = s * ((e*u + f*v + 2^17) >> 18)
//   Y' = clamp(Y - dY), Cb' = clamp(Cb + dCb), Cr' = clamp(Cr + dCr)
// off 512 and clamp 0..1023 for 10-bit samples (inputs taken modulo 4096),
// off 128 and clamp 0..255 for 8-bit samples. Every step reads its inputs
// before it writes, so converting in place equals converting to other lines.
// The width comes from the object's description (Formatter::width).
#pragma once
#include <cstdint>

#include "transform/Formatter.h"

namespace avci {

struct MatrixCoefs {
  int32_t a, b;  // luma pair, scale 2^17
  int32_t c, d;  // Cb pair, scale 2^18
  int32_t e, f;  // Cr pair, scale 2^18
  int32_t sign;  // +1 (code 8), -1 (code 4), 0 pass-through
};
// The coefficient set of a colour-space code (all zero for any other code).
const MatrixCoefs& CoefsForColorSpace(uint32_t colorSpace);

// Plain reference of one pair; offset 512/max 1023 or 128/255.
void ConvertPair(const MatrixCoefs& k, int32_t offset, int32_t maxValue, int32_t& y0,
                 int32_t& y1, int32_t& cb, int32_t& cr);

// Line kernels (no object state): n luma samples, n/2 chroma samples.
// An odd last luma sample has no chroma and is only taken and clamped.
void ConvertLine10Plain(const MatrixCoefs& k, uint32_t n, const uint16_t* y,
                        const uint16_t* cb, const uint16_t* cr, uint16_t* yo,
                        uint16_t* cbo, uint16_t* cro);
void ConvertLine10Sse2(const MatrixCoefs& k, uint32_t n, const uint16_t* y,
                       const uint16_t* cb, const uint16_t* cr, uint16_t* yo, uint16_t* cbo,
                       uint16_t* cro);
void ConvertLine8Plain(const MatrixCoefs& k, uint32_t n, const uint8_t* y, const uint8_t* cb,
                       const uint8_t* cr, uint8_t* yo, uint8_t* cbo, uint8_t* cro);
void ConvertLine8Sse2(const MatrixCoefs& k, uint32_t n, const uint8_t* y, const uint8_t* cb,
                      const uint8_t* cr, uint8_t* yo, uint8_t* cbo, uint8_t* cro);

}  // namespace avci

// Plain converter, held by value in the plain YCbCr formatters.
class BaseColorConversion : public Formatter {
 public:
  ~BaseColorConversion() override = default;
  virtual void Reserved() {}
  // One line of width luma and width/2 chroma samples; 1 (nothing written)
  // when any pointer is null, else 0.
  int32_t ConvertMatrix(const uint16_t* yIn, const uint16_t* cbIn, const uint16_t* crIn,
                        uint16_t* yOut, uint16_t* cbOut, uint16_t* crOut) const;
};

// SIMD converter, held by value in the SIMD YCbCr formatters. Same results as
// BaseColorConversion sample for sample; lines need no alignment and are
// never read or written past the width.
class OptColorConversion : public Formatter {
 public:
  ~OptColorConversion() override = default;
  // 10-bit lines; returns at once when a pointer is null.
  void ConvertLines10(const uint16_t* yIn, const uint16_t* cbIn, const uint16_t* crIn,
                      uint16_t* yOut, uint16_t* cbOut, uint16_t* crOut) const;
  // 8-bit lines; returns at once when a pointer is null.
  void ConvertLines8(const uint8_t* yIn, const uint8_t* cbIn, const uint8_t* crIn,
                     uint8_t* yOut, uint8_t* cbOut, uint8_t* crOut) const;
  // Blocks of macroblockCount macroblocks (words holding value << 4), laid
  // out by blockOffsets / mbLayoutType, rows by resolution, blockMode and the
  // placement's fieldCodedBlocks. Returns at once when a block pointer is null.
  void ConvertBlocks(const uint16_t* srcBlocks, uint16_t* dstBlocks, uint16_t macroblockCount,
                     const OutputPlacement* placement) const;
};
