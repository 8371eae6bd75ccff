// Sample arithmetic shared by the plain and SSE2 unpackers (not part of the
// library's interface).
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "formats/DataFormats.h"
#include "transform/formatters/input/InputFormatter.h"

namespace avci {

// A signed 2.14 sample as a 16-bit video code: luma (219 s + 262176) >> 6,
// chroma (7 s + 65537) >> 1, both clamped to 0..65535 (arithmetic shifts).
inline uint16_t Code214(int16_t s, bool luma) {
  const int32_t v = luma ? (219 * int32_t(s) + 262176) >> 6 : (7 * int32_t(s) + 65537) >> 1;
  return uint16_t(v < 0 ? 0 : v > 65535 ? 65535 : v);
}

// A float sample as a 16-bit video code: luma y * 56064 + 4096.5, chroma
// c * 57344 + 32768.5 in single precision, made an integer by truncation (or
// rounding to nearest even) and clamped to 0..65535; NaN gives 0.
inline uint16_t CodeFloat(float s, bool luma, bool roundEven) {
  const float v = luma ? s * 56064.0f + 4096.5f : s * 57344.0f + 32768.5f;
  const float c = std::min(65535.0f, std::max(0.0f, v));  // max(0, NaN) is 0
  return uint16_t(int32_t(roundEven ? std::nearbyint(c) : c));
}

extern const UnpackFn kPlainUnpack[6];

// Buffer field orders: interleaved frame, top field stored first, bottom first.
inline bool Interleaved(uint32_t fo) { return DfFieldsInterleaved(fo); }
inline bool TopFirst(uint32_t fo) { return DfFirstFieldFirst(fo); }
inline bool BottomFirst(uint32_t fo) { return DfSecondFieldFirst(fo); }
inline bool Placed(uint32_t fo) { return Interleaved(fo) || TopFirst(fo) || BottomFirst(fo); }

// ------------------------------------------------------------ line-pair walk
//
// Lines are taken in pairs (A, B); pair k's lines are A = a + k * step and
// B = b + k * step, counted in lines of one field block (block 0 the block
// the raster pointer is in, block 1 the other field's, `field` bytes on).
struct LinePos {
  uint32_t block;
  uint32_t line;
};
struct LinePairWalk {
  LinePos a, b;
  uint32_t step;
  LinePos A(uint32_t k) const { return {a.block, a.line + k * step}; }
  LinePos B(uint32_t k) const { return {b.block, b.line + k * step}; }
  // Line n of a macroblock (n even: A of pair n/2, odd: B).
  LinePos Line(uint32_t n) const { return (n & 1) ? B(n / 2) : A(n / 2); }
};

// Whether lines 0 .. lines - 1 of the walk lie in their field block of a
// picture of `height` lines: all of them in one block, or half of them in
// each of two; the field walk of interleaved fields (every second line)
// reads one field of a raster of twice the height.
inline bool WalkFits(const LinePairWalk& w, uint32_t lines, uint32_t height) {
  const bool two = w.a.block != w.b.block;
  const uint64_t frame = w.step == 4 ? 2ull * height : height;
  for (uint32_t k = 0; k < lines; ++k) {
    const LinePos l = w.Line(k);
    if (l.line >= (two ? (l.block ? height / 2 : height - height / 2) : frame)) return false;
  }
  return true;
}

inline LinePairWalk WalkFor(uint32_t fo, bool frameMb) {
  if (Interleaved(fo)) return frameMb ? LinePairWalk{{0, 0}, {0, 1}, 2} : LinePairWalk{{0, 0}, {0, 2}, 4};
  if (!frameMb) return LinePairWalk{{0, 0}, {0, 1}, 2};
  return TopFirst(fo) ? LinePairWalk{{0, 0}, {1, 0}, 1} : LinePairWalk{{1, 0}, {0, 0}, 1};
}


}  // namespace avci
