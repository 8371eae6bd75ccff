// Test support of the block output tests: macroblock runs whose samples
// name their block and position, an independent statement of where each
// macroblock line lands, and guarded rasters.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "transform/Formatter.h"

namespace blocktest {

// A raster of `lines` lines of `lineBytes` bytes, canary-filled, with guard
// lines before and after.
struct GuardedRaster {
  static constexpr uint8_t kCanary = 0xA5;
  uint32_t lineBytes, lines;
  std::vector<uint8_t> b;
  GuardedRaster(uint32_t lb, uint32_t l) : lineBytes(lb), lines(l), b(size_t(lb) * (l + 2), kCanary) {}
  uint8_t* data() { return b.data() + lineBytes; }
  const uint8_t* data() const { return b.data() + lineBytes; }
  bool GuardsIntact() const {
    for (uint32_t i = 0; i < lineBytes; ++i)
      if (b[i] != kCanary || b[b.size() - 1 - i] != kCanary) return false;
    return true;
  }
  uint16_t word(size_t element) const {
    uint16_t w;
    std::memcpy(&w, data() + 2 * element, 2);
    return w;
  }
  uint32_t dword(size_t element) const {
    uint32_t w;
    std::memcpy(&w, data() + 4 * element, 4);
    return w;
  }
  uint32_t element(uint32_t bytes, size_t e) const {
    return bytes == 1 ? data()[e] : bytes == 2 ? word(e) : dword(e);
  }
};

// A description for block output (frame-coded blocks unless changed).
inline FormatterInfo_t BlockDescription(uint32_t width, uint32_t height, uint32_t fo, uint32_t d,
                                        uint32_t order, uint32_t chroma, uint32_t layout,
                                        uint32_t colourSpace) {
  FormatterInfo_t i;
  i.chromaSubSampling = chroma;
  i.fieldOrder = fo;
  i.componentOrder = order;
  i.resolution = d;
  i.width = uint16_t(width);
  i.height = uint16_t(height);
  i.blockLayout = layout;
  i.colourSpace = colourSpace;
  return i;
}

// Where macroblock line y (0..15 at full resolution) of a frame-coded or
// field-coded macroblock lands: field area (0 or 1) and output row, or
// row -1 when the layout leaves the line out. The statement of the layouts
// in words, independent of the walk.
struct LinePlace {
  int area, row;
};
inline LinePlace PlaceLine(uint32_t fo, bool fieldCoded, bool frameBlocks, uint32_t y) {
  const bool upper = y < 8;
  const bool inter = fo == 1 || fo == 2 || fo == 64, top = fo == 4 || fo == 128,
             bottom = fo == 8 || fo == 256, one0 = fo == 16 || fo == 512, one1 = fo == 32 || fo == 1024;
  if (fieldCoded) {
    const int r = int(upper ? y : y - 8);
    if (inter) return {0, upper ? 2 * r : 2 * r + 1};
    if (top) return {upper ? 0 : 1, r};
    if (bottom) return {upper ? 1 : 0, r};
    return {0, -1};
  }
  if (!frameBlocks) {  // a macroblock of one field's lines
    if (inter) return {0, int(2 * y)};
    return {0, int(y)};
  }
  if (inter) return {0, int(y)};
  if (top) return {int(y & 1), int(y / 2)};
  if (bottom) return {int((y & 1) ^ 1), int(y / 2)};
  if (one0) return (y & 1) ? LinePlace{0, -1} : LinePlace{0, int(y / 2)};
  if (one1) return (y & 1) ? LinePlace{0, int(y / 2)} : LinePlace{0, -1};
  return {0, -1};
}

// A YCbCr macroblock run whose sample of role block b (0..3 luma UL UR LL LR,
// 4 Cb upper, 5 Cb lower, 6 Cr upper, 7 Cr lower), index i of macroblock m is
// Code(m, b, i), stored at the slot the formatter's blockOffsets give the
// role. Slots that no role uses hold 0.
inline int16_t Code(uint32_t m, uint32_t b, uint32_t i) { return int16_t(128 + (m * 8 + b) * 64 + i); }
inline std::vector<int16_t> CodedRun(const Formatter& f, uint32_t count, bool fourBlocks) {
  std::vector<int16_t> v(size_t(count) * 512, 0);
  for (uint32_t m = 0; m < count; ++m)
    for (uint32_t b = 0; b < 8; ++b) {
      if (fourBlocks && (b == 2 || b == 3 || b == 5 || b == 7)) continue;
      for (uint32_t i = 0; i < 64; ++i) v[m * 512 + f.blockOffsets[b] * 8u + i] = Code(m, b, i);
    }
  return v;
}

}  // namespace blocktest
