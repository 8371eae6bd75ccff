// Sample arithmetic shared by the plain and SSE2 unpackers (not part of the
// library's interface).
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "formats/DataFormats.h"
#include "transform/Formatter.h"
#include "transform/OutputGeometry.h"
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
  bool separate;     // the fields stored in two blocks
  bool secondFirst;  // block 0 holds the second field (buffer field orders 8, 256)
  LinePos A(uint32_t k) const { return {a.block, a.line + k * step}; }
  LinePos B(uint32_t k) const { return {b.block, b.line + k * step}; }
  // Line n of a macroblock (n even: A of pair n/2, odd: B).
  LinePos Line(uint32_t n) const { return (n & 1) ? B(n / 2) : A(n / 2); }
};

// The raster a description covers (InputFormatter.h states it for every
// input class): `height` lines from the pointer with interleaved fields,
// else the field blocks of OutputGeometry.h: at the pointer the block of
// the field the order stores first, `field` bytes on the other's, the
// first field of height - height / 2 lines, the second of height / 2.
// Whether lines 0 .. lines - 1 of the walk lie inside it: each line below
// its block's line count (a walk over one block of separate fields stays
// inside the pointer's field).
inline bool WalkFits(const LinePairWalk& w, uint32_t lines, uint32_t height) {
  for (uint32_t k = 0; k < lines; ++k) {
    const LinePos l = w.Line(k);
    const bool secondField = (l.block == 0) == w.secondFirst;
    const uint32_t blockLines = !w.separate ? height : FieldLines(height, secondField);
    if (l.line >= blockLines) return false;
  }
  return true;
}

// Where the lines of a raster lie, for both families: line l of a field
// block at base + (block 1: field) + l pitch; the split raster's LSB plane
// line at lsbBase, its offset the MSB offset by the split rule. Line n of the walk is line n
// of a macroblock and plane row n of a range from line 0.
struct RasterLines {
  const uint8_t* base;
  const uint8_t* lsbBase;  // split raster only
  uint64_t pitch;
  uint64_t field;  // bytes from block 0 to block 1, in both planes
  LinePairWalk walk;
  LineRef At(LinePos l) const {
    const uint64_t f = l.block ? field : 0;
    const uint64_t at = l.line * pitch;
    return {base + f + at, lsbBase ? lsbBase + f + uint64_t(SplitLsbOffset(int64_t(at))) : nullptr};
  }
  LineRef Line(uint32_t n) const { return At(walk.Line(n)); }
};

// The YCbCr macroblock of both families: block positions (samples from the
// macroblock's start) of 0..3 luma (upper-left, upper-right, lower-left,
// lower-right; 4:1:1 left to right), 4 Cb upper, 5 Cb lower, 6 Cr upper,
// 7 Cr lower.
struct MacroblockMap {
  uint32_t area;   // samples per macroblock
  uint32_t lines;  // lines of the walk read per macroblock (16; 8 for 4:2:2 16x8 and 4:1:1)
  uint32_t pairs;  // pixel pairs per line (8, or 16 for 4:1:1)
  int32_t pos[8];
  uint32_t used;  // bit i: the structure writes block i
  enum Kind { k422, k420, k411 } kind;
};
// The map of the description's chroma code (1; 8 and 32, and 256 with
// code256Is420; only 1 with only422Blocks) and block table under the
// policy; false when the code is not taken or a block would fall on another
// or outside the macroblock.
bool MapFor(const Formatter& f, const InputPolicy& p, MacroblockMap& m);

// Line n of a 4:2:2 or 4:2:0 macroblock into its blocks: 16 luma samples to
// the left and right luma block of its half; 4:2:2 its 8 Cb and Cr samples
// to row n & 7 of the chroma blocks of its half; 4:2:0 lines 0, 1, 4, 5, ..
// give the Cr rows and lines 2, 3, 6, 7, .. the Cb rows (row
// (n >> 2) << 1 | (n & 1)), the other component dropped.
inline void PutLine(const MacroblockMap& m, int16_t* out, uint32_t n, const int16_t* y, const int16_t* cb,
                    const int16_t* cr) {
  const uint32_t half = n >= 8, row = n & 7;
  auto put = [&](int32_t pos, uint32_t r, const int16_t* s) { std::memcpy(out + pos + 8 * r, s, 16); };
  put(m.pos[2 * half], row, y);
  put(m.pos[2 * half + 1], row, y + 8);
  if (m.kind == MacroblockMap::k422) {
    put(m.pos[4 + half], row, cb);
    put(m.pos[6 + half], row, cr);
  } else {
    const uint32_t crow = ((n >> 2) << 1) | (n & 1);
    put((n & 2) ? m.pos[4] : m.pos[6], crow, (n & 2) ? cb : cr);
  }
}

// One line of a macroblock as samples, made by a family's raster reader:
// 16 luma, 8 Cb and 8 Cr samples (4:2:2, 4:2:0), or 32 luma for the four
// 4:1:1 luma blocks left to right and its 8 Cb and Cr samples, of which a
// line may give only the first lumaBlocks blocks and `chroma` samples (the
// others keep what the blocks hold).
struct LineSamples {
  int16_t y[32], cb[8], cr[8];
  uint32_t lumaBlocks = 4, chroma = 8;
};

// The walk of a FillBlocks call, after StartBlockRun: lines 0 .. lines - 1
// of macroblocks 0 .. count - 1, each line made by row(mb, n, samples) and
// placed (PutLine; 4:1:1 row n of the luma blocks and of Cb and Cr).
template <class Row>
void WalkLines(const MacroblockMap& m, int16_t* blocks, uint32_t count, uint32_t lines, Row&& row) {
  for (uint32_t mb = 0; mb < count; ++mb) {
    int16_t* out = blocks + size_t(mb) * m.area;
    for (uint32_t n = 0; n < lines; ++n) {
      LineSamples s;
      row(mb, n, s);
      if (m.kind != MacroblockMap::k411) {
        PutLine(m, out, n, s.y, s.cb, s.cr);
        continue;
      }
      for (uint32_t b = 0; b < s.lumaBlocks; ++b) std::memcpy(out + m.pos[b] + 8 * n, s.y + 8 * b, 16);
      std::memcpy(out + m.pos[4] + 8 * n, s.cb, 2 * s.chroma);
      std::memcpy(out + m.pos[6] + 8 * n, s.cr, 2 * s.chroma);
    }
  }
}

// The one statement of what a FillBlocks call reads: `lines` lines of the
// walk (0: none), on each `lineBytes` bytes from the line's start, inside
// the pitch and the raster above. Every check of a call comes before its
// first write; then a cut last row is pre-filled. The YCbCr and the RGB
// block walks both start here.
struct BlockRun {
  LinePairWalk walk;
  uint32_t lines;
  uint64_t lineBytes;
  uint64_t pitch;
};
inline bool RunFits(const BlockRun& run, uint32_t height) {
  if (run.lines == 0) return true;
  return run.lineBytes <= run.pitch && WalkFits(run.walk, run.lines, height);
}
// kFmtBadGeometry with nothing written when the run does not fit, else
// kFmtOk after `fill` (when set) has filled `samples` samples with
// `fillValue`.
inline int32_t StartBlockRun(const BlockRun& run, uint32_t height, int16_t* blocks, size_t samples,
                             bool fill, int16_t fillValue) {
  if (!RunFits(run, height)) return kFmtBadGeometry;
  if (fill) std::fill(blocks, blocks + samples, fillValue);
  return kFmtOk;
}

// The lines an ExtractPlanes call writes and reads, planned (and every
// range check made) before the first write. 16-bit planes take pairs of
// lines; 8-bit planes groups of four and a two-line remainder, and with
// oneField only the first and third line of a group (the first of a
// remainder) reach the planes, 4:2:0 chroma one line per pair of lines.
struct PlaneRange {
  uint32_t groups;     // 8-bit planes: steps of four lines
  bool lastPair;       // 8-bit planes: a two-line step after the groups
  uint32_t pairs;      // 16-bit planes: pairs of lines
  uint64_t yLines, cLines;  // plane lines written from the first line's
  uint32_t rasterLines;     // walk lines read from the first line's
};
// kInOddLines for an odd count into 8-bit planes, kFmtBadGeometry for lines
// past the planes (planeLines luma lines, planeLines / v chroma lines) or
// reads past the raster (WalkFits with `height`); all before any write.
inline int32_t PlanRange(bool bytes, bool oneField, bool chroma422, uint32_t first, uint32_t n,
                         uint64_t planeLines, uint32_t v, const LinePairWalk& walk,
                         uint32_t height, PlaneRange& r) {
  r.groups = bytes ? n / 4 : 0;
  r.lastPair = bytes && n % 4 == 2;
  r.pairs = bytes ? 0 : n / 2;
  if (bytes && (n & 1)) return kInOddLines;
  if (!bytes) {
    r.yLines = r.cLines = 2ull * r.pairs;
    r.rasterLines = 2 * r.pairs;
  } else {
    r.yLines = r.groups * (oneField ? 2ull : 4ull) + (r.lastPair ? (oneField ? 1 : 2) : 0);
    r.cLines = chroma422 ? r.yLines : r.groups * (oneField ? 1ull : 2ull) + (r.lastPair ? 1 : 0);
    r.rasterLines = 4 * r.groups + (r.lastPair ? 2 : 0);
  }
  if (first + r.yLines > planeLines || first / v + r.cLines > planeLines / v) return kFmtBadGeometry;
  if (!WalkFits(walk, first + r.rasterLines, height)) return kFmtBadGeometry;
  return kFmtOk;
}

inline LinePairWalk WalkFor(uint32_t fo, bool frameMb) {
  if (Interleaved(fo))
    return frameMb ? LinePairWalk{{0, 0}, {0, 1}, 2, false, false} : LinePairWalk{{0, 0}, {0, 2}, 4, false, false};
  const bool second = BottomFirst(fo);
  if (!frameMb) return LinePairWalk{{0, 0}, {0, 1}, 2, true, second};
  return TopFirst(fo) ? LinePairWalk{{0, 0}, {1, 0}, 1, true, false} : LinePairWalk{{1, 0}, {0, 0}, 1, true, true};
}


}  // namespace avci
