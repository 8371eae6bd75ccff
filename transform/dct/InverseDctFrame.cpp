/*
 * Drives one inverse-DCT call from validation to stored samples, with the class-specific
 * arithmetic supplied by the stages record. RunInverseDct makes its checks first, then in raster
 * mode has the place stage fill a destination table, and only then hands the coded blocks to the
 * block stage. Dequantise and ButterflyOf prepare coefficients for that stage, and StoreFullBlock
 * writes a full-resolution result. The table is the shared state: CheckTable bounds each row with
 * the same RowOffset that StoreFullBlock writes through, so a change to row placement must go
 * through RowOffset.
 */
#include "transform/dct/InverseDctFrame.h"

#include <cstring>

#include "transform/dct/DctArith.h"
#include "transform/dct/DctKernels.h"
#include "transform/dct/DctTables.h"

namespace dct {

int32_t RunInverseDct(const CInverseDCT& o, const IdctStages& s, const DctKernels* kernels,
                      const int16_t* coefficients, uint8_t* destination, uint16_t count,
                      const uint8_t* kinds, const MacroblockPlacement_t* placement) {
  if (!o.ready) return kDctNotReady;
  if (!coefficients || !destination || !kinds) return kDctNullBuffer;
  const bool raster = o.rasterOutput == 1;  // every other value is block mode
  if ((raster || s.reduced) && !placement) return kDctNullBuffer;
  // Both matrices are required, even when the kinds present would use only one of them.
  if (o.dequantize == 1 && (!o.lumaMatrix || !o.chromaMatrix)) return kDctNullBuffer;
  // Runs ahead of the place stage, and may receive a null placement when a full-resolution class
  // is in block mode.
  if (s.refuse) {
    const int32_t r = s.refuse(o, raster, placement);
    if (r != kDctOk) return r;
  }

  IdctCall c{&o, kernels, kinds, placement, raster, {}};
  if (raster) {
    const int32_t r = s.place(o, destination, kinds, *placement, &c.table);
    if (r != kDctOk) return r;
  }
  // The period governs only the coded test; the kind handed to the block stage is still taken
  // modulo 8. With a period of 6, block 9 is tested by entry 3 but transformed as the kind in
  // entry 1.
  const uint32_t period = s.codedByPeriod ? (o.kindPeriod ? o.kindPeriod : 8u) : 8u;
  for (uint32_t i = 0; i < count; ++i) {
    if (kinds[i % period] == 0) continue;  // not coded: nothing computed or written
    // Input and slot positions follow i, so a skipped block still occupies its 64 coefficients and
    // its 128 bytes of block-mode output.
    s.block(c, coefficients + 64 * size_t(i), i, kinds[i % 8], destination + 128 * size_t(i));
  }
  return kDctOk;
}

void Dequantise(const CInverseDCT& o, bool luma, const int16_t* levels, DequantRule rule,
                int16_t out[64]) {
  const uint16_t* m = MatrixOf(o, luma);
  // j is the position in the result. For the butterfly orders, natural is the same permutation
  // ButterflyOf applies, and zigzag is where that coefficient sits in scan order.
  for (uint32_t j = 0; j < 64; ++j) {
    const uint32_t natural = kOrder.bitrev6[j], zigzag = kOrder.zigzagOf[natural];
    uint32_t level = j, weight = j;
    switch (rule.order) {
      case DequantOrder::kZigzagLevels:
        level = zigzag;
        weight = natural;
        break;
      case DequantOrder::kZigzag: level = weight = zigzag; break;
      case DequantOrder::kNatural: level = weight = natural; break;
      case DequantOrder::kOwn: break;
    }
    // The signedness matters from 0x8000 up: weight 65535 with level 100 gives -100 when signed,
    // 6553500 when unsigned.
    const int64_t w = rule.signedWeights ? int64_t(int16_t(m[weight])) : int64_t(m[weight]);
    out[j] = int16_t(Sat16(Sra(int64_t(levels[level]) * w, rule.shift)));
  }
}

void ButterflyOf(const int16_t* coefficients, bool natural, const DctKernels* k, int16_t out[64]) {
  if (!natural) {
    std::memcpy(out, coefficients, 128);
  } else if (k) {
    k->reorder(coefficients, out);
  } else {
    for (uint32_t j = 0; j < 64; ++j) out[j] = coefficients[kOrder.bitrev6[j]];
  }
}

int32_t CheckTable(const IdctTable& t, const uint8_t* kinds, const uint8_t* base, int64_t size,
                   uint32_t lumaRows, uint32_t chromaRows, uint32_t lumaRowBytes,
                   uint32_t chromaRowBytes) {
  // All eight positions are checked whatever the call's count, and a kind of 0 is measured with
  // the chroma geometry.
  for (uint32_t k = 0; k < 8; ++k) {
    const bool luma = kinds[k] == 1;
    const uint32_t rows = luma ? lumaRows : chromaRows;
    const int64_t bytes = luma ? lumaRowBytes : chromaRowBytes;
    const int64_t at = t.d[k] - base;
    for (uint32_t r = 0; r < rows; ++r) {
      const int64_t first = at + RowOffset(t, luma, r, rows);
      if (first < 0 || first + bytes > size) return kDctBadPlacement;
    }
  }
  return kDctOk;
}

int32_t SetTable(IdctTable& t, const int64_t off[8], const uint8_t* kinds, uint8_t* base,
                 int64_t size, uint32_t lumaRows, uint32_t chromaRows, uint32_t lumaRowBytes,
                 uint32_t chromaRowBytes) {
  // Offsets are checked before they become pointers.
  for (int k = 0; k < 8; ++k)
    if (off[k] < 0 || off[k] > size) return kDctBadPlacement;
  // An offset equal to size passes the test above because a one-past-the-end pointer is valid to
  // form; CheckTable then refuses it, as its first row would end beyond size.
  for (int k = 0; k < 8; ++k) t.d[k] = base + off[k];
  return CheckTable(t, kinds, base, size, lumaRows, chromaRows, lumaRowBytes, chromaRowBytes);
}

void StoreFullBlock(const IdctCall& c, uint32_t i, uint8_t kind, const int16_t v[64],
                    int32_t rasterScale, int32_t blockScale, uint8_t* slot) {
  int16_t rows[64];
  const int32_t scale = c.raster ? rasterScale : blockScale;
  // Scaling wraps instead of saturating: 20000 x 4 = 80000 is stored as 14464.
  for (int n = 0; n < 64; ++n) rows[n] = int16_t(W16(int32_t(v[n]) * scale));
  if (!c.raster) {
    std::memcpy(slot, rows, 128);
    return;
  }
  const bool luma = kind == 1;
  uint8_t* d = c.table.d[i % 8];
  for (uint32_t r = 0; r < 8; ++r) std::memcpy(d + RowOffset(c.table, luma, r, 8), rows + 8 * r, 16);
}

int32_t FullResTable(const CInverseDCT& o, uint8_t* destination, const uint8_t* kinds,
                     const MacroblockPlacement_t& p, bool fourFiveInThird, bool splitStripField,
                     IdctTable* t) {
  if (o.width <= 0 || o.height <= 0) return kDctBadPlacement;
  const int64_t w = o.width, h = o.height;
  const int64_t s = 2 * w, cs = w;  // luma and chroma line bytes
  // Plane offsets in bytes, two per sample, with chroma planes half as wide. For 1920 x 1080,
  // second is 4147200, third 6220800 and size 8294400.
  const int64_t second = 2 * w * h, third = second + 2 * (w >> 1) * h;
  const int64_t size = third + 2 * (w >> 1) * h;
  // Halving the byte offset keeps chroma level with luma: 32 bytes are 16 luma samples, and 16
  // bytes the 8 chroma samples beside them.
  const int64_t y = p.lumaOffset, ch = p.lumaOffset >> 1;
  const int64_t pa = (fourFiveInThird ? third : second) + ch;  // blocks 4 and 5
  const int64_t pb = (fourFiveInThird ? second : third) + ch;  // blocks 6 and 7
  const bool strip = p.stripLayout != 0, field = p.fieldLayout != 0;
  t->lumaStep = int32_t(s);
  t->chromaStep = int32_t(cs);
  t->lumaSplit = t->chromaSplit = 0;
  int64_t off[8];
  if (strip && !(field && splitStripField)) {
    const int64_t o8[8] = {y, y + 16, y + 32, y + 48, pa, pa + 16, pb, pb + 16};
    std::memcpy(off, o8, sizeof off);
  } else if (field) {
    const int64_t o8[8] = {y, y + 16, y + s, y + s + 16, pa, pa + cs, pb, pb + cs};
    std::memcpy(off, o8, sizeof off);
    t->lumaStep = int32_t(2 * s);
    t->chromaStep = int32_t(2 * cs);
    if (strip) {
      // Rows 4 to 7 return to the lines of rows 0 to 3, past the 32 bytes that two luma blocks (or
      // 16 that one chroma block) occupy. The macroblock then covers 8 lines instead of 16.
      t->lumaSplit = 32;
      t->chromaSplit = 16;
    }
  } else {
    const int64_t o8[8] = {y, y + 16, y + 8 * s, y + 8 * s + 16, pa, pa + 8 * cs, pb, pb + 8 * cs};
    std::memcpy(off, o8, sizeof off);
  }
  return SetTable(*t, off, kinds, destination, size, 8, 8, 16, 16);
}

}  // namespace dct
