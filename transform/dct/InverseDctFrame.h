// The calling frame shared by the eight inverse-DCT classes: the checks, the
// destination table of raster mode, the per-block loop with its coded test,
// and the stages a class plugs into it (placement, block).
#pragma once
#include <cstdint>

#include "transform/dct/DctInterfaces.h"

namespace dct {

struct DctKernels;

// The destinations of one raster-mode call, computed once per call.
struct IdctTable {
  uint8_t* d[8] = {};
  int32_t lumaStep = 0, chromaStep = 0;  // bytes between a block's raster rows
  // Split rows: the second half of a block's rows goes on the lines of the
  // first half, this many bytes further right (0: not split).
  int32_t lumaSplit = 0, chromaSplit = 0;
};

// What the block stage of one call sees.
struct IdctCall {
  const CInverseDCT* o;
  const DctKernels* kernels;
  const uint8_t* kinds;
  const MacroblockPlacement_t* placement;  // null in block mode of the full-resolution classes
  bool raster;
  IdctTable table;
};

// The weight matrix of a block: `lumaMatrix` for kind 1, `chromaMatrix` for
// every other kind.
inline const uint16_t* MatrixOf(const CInverseDCT& o, bool luma) {
  return luma ? o.lumaMatrix : o.chromaMatrix;
}

// Where a class finds the level and the weight of each element when it
// dequantises (`dequantize` 1).
enum class DequantOrder : uint8_t {
  kZigzagLevels,  // levels in zig-zag order, weights in natural order; result in butterfly order
  kZigzag,        // levels and weights in zig-zag order; result in butterfly order
  kNatural,       // levels and weights in natural order; result in butterfly order
  kOwn,           // levels and weights in one order, the result kept in it
};

struct DequantRule {
  DequantOrder order;
  bool signedWeights;  // weights read as signed 16-bit values, else unsigned
  int shift;           // the exact product is shifted right by this much
};

// The dequantisation stage of every class: level x weight of the block's
// matrix, shifted, saturated to 16 bits.
void Dequantise(const CInverseDCT& o, bool luma, const int16_t* levels, DequantRule rule,
                int16_t out[64]);

// Raw coefficients in butterfly order: natural order permuted (by the
// kernel table's permutation, or the scalar one when `k` is null), or the
// block as it is.
void ButterflyOf(const int16_t* coefficients, bool natural, const DctKernels* k, int16_t out[64]);

// Computes the table of a raster-mode call; kDctBadPlacement when a block
// would leave the raster.
using IdctPlaceStage = int32_t (*)(const CInverseDCT& o, uint8_t* destination,
                                   const uint8_t* kinds, const MacroblockPlacement_t& p,
                                   IdctTable* t);
// Transforms block i (kind `kind`, already known to be coded) and writes it:
// into `slot` (128 bytes) in block mode, through the table in raster mode.
using IdctBlockStage = void (*)(const IdctCall& c, const int16_t* coefficients, uint32_t i,
                                uint8_t kind, uint8_t* slot);

// A class's refusal of a configuration, before anything is written
// (kDctOk: accepted). Null: every configuration is accepted.
using IdctRefusal = int32_t (*)(const CInverseDCT& o, bool raster, const MacroblockPlacement_t* p);

struct IdctStages {
  IdctPlaceStage place;
  IdctBlockStage block;
  bool codedByPeriod;  // coded test from entry i % kindPeriod (0 acts as 8), else i % 8
  bool reduced;        // reads `placement` in block mode too
  IdctRefusal refuse;
};

// One Transform call: ready test, null tests, refusals, table, loop.
int32_t RunInverseDct(const CInverseDCT& o, const IdctStages& s, const DctKernels* kernels,
                      const int16_t* coefficients, uint8_t* destination, uint16_t count,
                      const uint8_t* kinds, const MacroblockPlacement_t* placement);

// Block position i of a macroblock takes row r of its block at this byte
// offset from its destination.
inline int32_t RowOffset(const IdctTable& t, bool luma, uint32_t r, uint32_t rows) {
  const int32_t step = luma ? t.lumaStep : t.chromaStep;
  const int32_t split = luma ? t.lumaSplit : t.chromaSplit;
  if (split && r >= rows / 2) return int32_t(r - rows / 2) * step + split;
  return int32_t(r) * step;
}

// kDctBadPlacement unless every row of the eight blocks (rows of rowBytes
// bytes, luma rows for kind 1) lies inside [base, base + size).
int32_t CheckTable(const IdctTable& t, const uint8_t* kinds, const uint8_t* base, int64_t size,
                   uint32_t lumaRows, uint32_t chromaRows, uint32_t lumaRowBytes,
                   uint32_t chromaRowBytes);

// Sets the eight destinations base + off[k] after checking them, then the
// rows as CheckTable does.
int32_t SetTable(IdctTable& t, const int64_t off[8], const uint8_t* kinds, uint8_t* base,
                 int64_t size, uint32_t lumaRows, uint32_t chromaRows, uint32_t lumaRowBytes,
                 uint32_t chromaRowBytes);

// Writes 64 values as 16-bit words: block mode into the slot (value x
// blockScale), raster mode as eight rows of eight words through the table
// (value x rasterScale); products wrap at 16 bits.
void StoreFullBlock(const IdctCall& c, uint32_t i, uint8_t kind, const int16_t v[64],
                    int32_t rasterScale, int32_t blockScale, uint8_t* slot);

// The full-resolution destination table (16-bit 4:2:2 raster). fourFiveInThird:
// blocks 4 and 5 go to the third plane (6 and 7 to the second), else the
// other way round. splitStripField: with both layout flags set, the field
// destinations with split rows instead of the strip destinations.
int32_t FullResTable(const CInverseDCT& o, uint8_t* destination, const uint8_t* kinds,
                     const MacroblockPlacement_t& p, bool fourFiveInThird, bool splitStripField,
                     IdctTable* t);

}  // namespace dct
