// The forward and inverse 8x8 DCT interfaces of the transform library, the
// records their operations take, and their result codes.
//
// Sample blocks: 64 signed 16-bit samples, row-major, level-shifted (8-bit
// values minus 128, 10-bit values minus 512). Coefficient blocks: 64 signed
// 16-bit values with the scale of the orthonormal 2-D DCT-II (DC = 8 x mean),
// in natural, zig-zag or butterfly order (DctTables.h). Blocks of a call lie
// back to back, 128 bytes each.
//
// Objects have no initialise operation: a caller writes the public fields,
// sets `ready`, then calls Transform as often as it likes. Transform only
// reads the object, allocates nothing and keeps nothing between calls.
#pragma once
#include <cstdint>

// Results of the DCT operations.
enum DctResult : int32_t {
  kDctOk = 0,
  kDctNotReady = -1,     // `ready` is 0
  kDctNullBuffer = -2,   // a buffer or table the call needs is null
  kDctBadPlacement = -3, // raster mode: the macroblock does not lie inside the raster
  kDctUnsupported = -4,  // a combination of fields the class does not offer
  kDctDefaultInverse = 1 // CInverseDCT's own Transform: nothing done
};

// Where one macroblock of blocks goes in an inverse-DCT raster.
struct MacroblockPlacement_t {
  uint32_t stripLayout;  // nonzero: the four luma blocks side by side (32x8)
  int32_t lumaOffset;    // byte offset of the top-left luma sample in the Y plane
  uint32_t fieldLayout;  // nonzero: blocks 0/1 on the even lines, 2/3 on the odd lines
};

// The divisor tables of the dividing forward kernel: 64 single-precision
// divisors each, in zig-zag order.
struct FdctQuantTables {
  const float* lumaDivisors;
  const float* chromaDivisors;
};

// Block kinds (one byte per block position of a macroblock): 0 = not coded,
// 1 = luma, any other value = chroma.

class CInverseDCT {
 public:
  virtual ~CInverseDCT() = default;

  // Turns `count` coefficient blocks into samples, into the block buffer at
  // `destination` (block i in the 128-byte slot at 128 x i) or, in raster
  // mode, at the macroblock's place in the planar 4:2:2 raster at
  // `destination`. `blockKinds` holds the kinds of one macroblock's blocks
  // (eight entries, and `kindPeriod` for the SIMD full-resolution classes);
  // `placement` is read in raster mode and by the reduced-resolution classes.
  // Results: kDctOk, kDctNotReady, kDctNullBuffer, kDctBadPlacement,
  // kDctUnsupported (nothing written on a refusal).
  virtual int32_t Transform(const int16_t* coefficients, uint8_t* destination, uint16_t count,
                            const uint8_t* blockKinds, const MacroblockPlacement_t* placement) {
    (void)coefficients, (void)destination, (void)count, (void)blockKinds, (void)placement;
    return kDctDefaultInverse;
  }

  uint32_t fieldOrder = 0;    // reduced classes: 16/512 even lines, 32/1024 odd lines
  uint32_t resolution = 0;    // reduced classes: 2 half, 4 quarter
  uint32_t rasterOutput = 0;  // 1 raster mode, any other value block mode
  int32_t height = 0;         // raster mode: lines of the full-size Y plane
  int32_t width = 0;          // raster mode: samples per line of the full-size Y plane
  uint32_t fieldOnly = 1;     // reduced classes: keep the lines of one field only
  uint32_t dequantize = 0;    // 1: multiply levels by the weight matrix first
  const uint16_t* lumaMatrix = nullptr;    // weights of kind-1 blocks, not owned
  const uint16_t* chromaMatrix = nullptr;  // weights of the other blocks, not owned
  uint32_t ready = 0;
  uint32_t mismatchControl = 0;  // SIMD 8-bit full resolution only
  uint32_t zigzagInput = 0;      // SIMD 8-bit classes only
  uint32_t clampInput = 0;       // SIMD 8-bit classes only
  uint32_t signedOutput = 0;     // 1: signed values, no level shift, no clamp
  uint32_t naturalOrder = 0;     // raw coefficients: 1 natural order, 0 butterfly order
  uint32_t kindPeriod = 0;       // SIMD full resolution: period of the coded test (0 acts as 8)
};

class CForwardDCT {
 public:
  virtual ~CForwardDCT() = default;

  // Transforms unitCount x blocksPerUnit sample blocks into coefficient
  // blocks at the same indices (`coefficients` may equal `samples`).
  // `blockKinds` (blocksPerUnit entries) and `quantTables` are read only by
  // the dividing kernel. Results: kDctOk, kDctNotReady, kDctNullBuffer.
  virtual int32_t Transform(const int16_t* samples, int16_t* coefficients, uint16_t unitCount,
                            const uint8_t* blockKinds, const FdctQuantTables* quantTables) {
    (void)samples, (void)coefficients, (void)unitCount, (void)blockKinds, (void)quantTables;
    return kDctOk;
  }
  // 8-bit classes: 1 selects the cosine kernel, any other value the scaled
  // kernel. 10-bit classes: no effect. Returns 0.
  virtual int32_t SelectKernel(int32_t mode) = 0;

  uint16_t zigzagOutput = 1;  // its low byte chooses the coefficient order
  uint32_t reserved[5] = {};  // not read by the forward transform
  int32_t blocksPerUnit = 0;  // blocks of one unit; 0 or less: no work
  uint32_t ready = 0;
};
