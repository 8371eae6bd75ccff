// What the RGB input bodies share (not part of the library's interface): the
// element positions of a pixel, the source line of a macroblock line or a
// plane row, the YCbCr macroblock map and the rows of a cut last row.
#pragma once
#include <algorithm>
#include <cstdint>

#include "transform/OutputGeometry.h"
#include "transform/formatters/input/InputFormatter.h"
#include "transform/formatters/input/InputKernels.h"
#include "transform/formatters/input/RgbInput.h"

namespace avci {

inline uint32_t ElementBytes(RgbIn t) { return t == RgbIn::kUchar ? 1 : 2; }

// Element index of R, G, B in a four-element pixel: order 4 A R G B, else B G R A.
struct RgbIndex {
  uint32_t r, g, b;
};
inline RgbIndex ConvertingIndex(uint32_t order) {
  return order == kRgbOrderArgb ? RgbIndex{1, 2, 3} : RgbIndex{2, 1, 0};
}

// The derived pitch is width x elements x the element's bytes: four
// elements for the converting classes whatever the order, the block
// classes' own count (three for 0x40 and 0x80). 16-bit elements keep the
// second-field offset even. The lines are those of the YCbCr walk
// (InputKernels.h), without an LSB plane.
inline RasterLines LinesOf(const Formatter& f, const uint8_t* src, bool frame, uint32_t elementBytes,
                           uint32_t elements) {
  const uint64_t line = uint64_t(f.width) * elements * elementBytes;
  const uint64_t P = f.inputStride ? f.inputStride : line;
  const uint64_t F = elementBytes == 2 ? f.secondFieldOffset & ~1u : f.secondFieldOffset;
  return RasterLines{src, nullptr, P, uint64_t(SecondFieldAreaBytes(0, f.height, f.fieldOrder, int64_t(P), uint32_t(F))),
                     WalkFor(f.fieldOrder, frame)};
}

// What a row of `count` macroblocks, `step` pixels apart, reads: lines
// 0 .. lines - 1 of the walk, on each the pixels up to (count - 1) step +
// span (the one run check of InputKernels.h).
inline BlockRun RgbRun(const RasterLines& l, uint32_t lines, uint32_t count, uint32_t step, uint32_t span,
                       uint32_t pixelBytes) {
  return BlockRun{l.walk, count ? lines : 0, (uint64_t(count ? count - 1 : 0) * step + span) * pixelBytes,
                  l.pitch};
}

// The YCbCr macroblock of the RGB classes: the map of the YCbCr classes
// (InputKernels.h) for chroma codes 1, 8 and 32, the Cb block at the
// Cb-upper entry or one block before it.
inline bool RgbMacroblockOf(const Formatter& f, bool cbAtUpper, MacroblockMap& m) {
  const uint32_t code = f.chromaSubsampling;
  if (code != kDfChroma422 && code != kRgbIn420Alternating && code != kRgbIn411) return false;
  InputPolicy p;  // the plain statement, but for the Cb position
  p.cbAtUpper = cbAtUpper;
  return MapFor(f, p, m);
}
// A 4:2:2 macroblock of 16x8 (layout types 2 and 8).
inline bool HalfHeight(const MacroblockMap& m) { return m.kind == MacroblockMap::k422 && m.lines == 8; }

// Rows of a cut last row read one by one: 16 - n, at most 16 (the SIMD rule).
inline uint32_t SingleRows(const Formatter& f, const InputCallFlags& fl) {
  return fl.lastBand && f.cutLines ? 16 - std::min<uint32_t>(f.cutLines, 16) : 16;
}
// Rows of the plain classes, read in pairs: U upper and D lower pairs. Frame
// macroblocks keep the upper 8 rows; field macroblocks keep only the rows
// that exist (an odd n rounds the kept rows down).
inline void PairRows(const Formatter& f, const InputCallFlags& fl, uint32_t& U, uint32_t& D) {
  U = 4;
  D = 4;
  const uint32_t n = std::min<uint32_t>(f.cutLines, 16);
  if (!fl.lastBand || !n) return;
  if (f.blockMode == 1) {
    D = 0;
  } else if (n <= 8) {
    D = 4 - (n + 1) / 2;
  } else {
    U = 8 - (n + 1) / 2;
    D = 0;
  }
}

}  // namespace avci
