#include "transform/formatters/blocks/BlockWalk.h"
#include "formats/DataFormats.h"
#include "transform/OutputGeometry.h"
#include "transform/formatters/BandPlan.h"

#include <algorithm>
#include <utility>

namespace avci {

namespace {

// Requantised to 8-bit precision, and the truncating mean of two, likewise;
// R: the mean of the 8-bit values rounded up.
inline int16_t C(int32_t v) { return int16_t(std::min(255, std::max(0, v >> 6)) << 6); }
inline int16_t M(int32_t a, int32_t b) { return int16_t(std::min(255, std::max(0, (a + b) >> 7)) << 6); }
inline int16_t R(int32_t a, int32_t b) {
  return int16_t(((std::min(255, std::max(0, a >> 6)) + std::min(255, std::max(0, b >> 6)) + 1) >> 1) << 6);
}

// Whether every line of a call of `count` macroblocks lies inside the
// picture the description gives: each line of a macroblock (a walk that only
// computes offsets) on a line of its field area (height lines, height / d at
// reduced resolution; with separate fields each area the lines of its field,
// OutputGeometry.h) and
// the run inside the line's elements (the v210 sink places its own lines).
bool CallFits(const CDCTOutputFormatter& f, const OutputPlacement& p, const BlockWalkSpec& spec,
              uint32_t count) {
  if (count == 0) return true;
  const int64_t le = f.lineElements;
  if (le <= 0) return false;
  const uint32_t h = f.height;
  const uint32_t d = f.resolution == 2 || f.resolution == 4 ? f.resolution : 1;
  const int64_t firstArea = f.fieldStart ? FirstAreaLines(h, f.fieldOrder) : (h + d - 1) / d;
  const int64_t run = spec.fixedOrigin ? 0 : int64_t(MacroblockAdvance(f, p)) * (count - 1);
  static const int16_t kNoSamples[768] = {};
  bool fits = true;
  WalkMacroblock(f, p, spec.rgbSource ? kRgbBlocks : kYuvBlocks, kNoSamples,
                 [&](int64_t offset, const BlockLine& line) {
                   const int64_t at = offset - line.areaOffset;
                   const int64_t span = spec.fixedOrigin ? 0 : int64_t(line.pairs) * 2 * spec.elementsPerPixel;
                   const int64_t areaLines = line.areaOffset ? int64_t(h) - firstArea : firstArea;
                   if (at < 0 || at / le >= areaLines || at % le + run + span > le) fits = false;
                 });
  return fits;
}

}  // namespace

bool ChromaPreparationFits(const Formatter& f) {
  const uint32_t code = f.chromaSubsampling, d = f.resolution;
  const uint32_t S = f.blockOffsets[6] / 8u, cb1 = f.blockOffsets[4] / 8u;
  if (code == 32 && d == 1) return S + 3u <= 7u;
  if (code == 32 && (d == 2 || d == 4)) return S + 1u <= 7u && cb1 + 1u <= 7u;
  if (code == 8 && (d == 1 || d == 2)) return S + 3u <= 7u;
  return true;
}

namespace {

// The eight rows a full-resolution chroma block is read as: its stored rows,
// or, with halfRows, rows k = 0..3 the left halves of stored rows k and k + 4
// and rows k = 4..7 the right halves of stored rows 7 - k and 11 - k.
void SourceRows(const int16_t* block, bool halfRows, int32_t rows[8][8]) {
  for (int k = 0; k < 8; ++k)
    for (int i = 0; i < 8; ++i) {
      const int second = (i >> 2) * 4, at = i & 3;
      rows[k][i] = !halfRows ? block[8 * k + i]
                   : k < 4   ? block[8 * (k + second) + at]
                             : block[8 * (7 - k + second) + 4 + at];
    }
}

// Copies and means of the full-resolution preparation: requantised to 8
// bits (0..255) with truncating means, or, for the words form, the low six
// bits of the sample (negative taken as 0) cleared and the means of the
// words rounded up.
struct FullQuant {
  bool words;
  int16_t Copy(int32_t v) const { return words ? int16_t(std::max(0, v) & 0xFFC0) : C(v); }
  int16_t Mean(int32_t a, int32_t b) const {
    return words ? int16_t(((std::max(0, a) + std::max(0, b) + 1) >> 1) & 0xFFC0) : M(a, b);
  }
};

}  // namespace

void PrepareChroma(const Formatter& f, bool halvesApart, const ChromaRules& rules, int16_t* mb) {
  if (!rules.prepare) return;
  const uint32_t code = f.chromaSubsampling, d = f.resolution;
  // Reduced-resolution means (full resolution has its own, FullQuant).
  auto Mr = rules.roundUpReduced ? R : M;
  const FullQuant q{rules.halfRows};
  int16_t* S = mb + f.blockOffsets[6] * 8u;
  int16_t* cr2 = mb + f.blockOffsets[7] * 8u;
  int16_t* cb1 = mb + f.blockOffsets[4] * 8u;
  int16_t* cb2 = mb + f.blockOffsets[5] * 8u;
  int16_t in[128];
  int32_t x[8][8];
  if (code == 32 && d == 1) {
    for (int16_t* slot : {S, S + 128}) {
      SourceRows(slot, rules.halfRows, x);
      for (int r = 0; r < 8; ++r) {
        const int32_t* s = x[r];
        const int16_t T = halvesApart ? q.Copy(s[3]) : q.Mean(s[3], s[4]);
        const int16_t out[16] = {q.Copy(s[0]), q.Mean(s[0], s[1]), q.Copy(s[1]), q.Mean(s[1], s[2]),
                                 q.Copy(s[2]), q.Mean(s[2], s[3]), q.Copy(s[3]), T,
                                 q.Copy(s[4]), q.Mean(s[4], s[5]), q.Copy(s[5]), q.Mean(s[5], s[6]),
                                 q.Copy(s[6]), q.Mean(s[6], s[7]), q.Copy(s[7]), q.Copy(s[7])};
        std::memcpy(slot + 8 * r, out, 8 * sizeof(int16_t));
        std::memcpy(slot + 64 + 8 * r, out + 8, 8 * sizeof(int16_t));
      }
    }
  } else if (code == 32 && (d == 2 || d == 4)) {
    const int rows = d == 2 ? 4 : 2, cols = d == 2 ? 8 : 4, half = cols / 2;
    for (int16_t* p : {S, cb1})
      for (int i = 0; i < 128; ++i) p[i] = C(p[i]);
    const std::pair<int16_t*, int16_t*> splits[] = {{S, cr2}, {cb1, cb2}};
    for (const auto& s : splits) {
      std::memcpy(in, s.first, size_t(rows * cols) * sizeof(int16_t));
      for (int k = 0; k < rows; ++k)
        for (int i = 0; i < half; ++i) {
          s.first[half * k + i] = in[cols * k + i];
          s.second[half * k + i] = in[cols * k + half + i];
        }
      // Half resolution: the upper block's row 4 (of 4) continues the even
      // rows with source row 8 (the second pass of a field layout reads it).
      if (d == 2 && !rules.keepRowFour) std::memcpy(s.first + 16, s.first + 32, 4 * sizeof(int16_t));
    }
  } else if (code == 8 && d == 1) {
    for (int pass = 0; pass < 2; ++pass) {
      int16_t* slot = S + 128 * pass;
      SourceRows(slot, rules.halfRows, x);
      for (int c = 0; c < 8; ++c) {
        auto C1 = [&](int r) { return q.Copy(x[r][c]); };
        auto M1 = [&](int a, int b) { return q.Mean(x[a][c], x[b][c]); };
        const int16_t first[16] = {C1(0), C1(1), M1(0, 2), M1(1, 3), C1(2), C1(3), M1(2, 4), M1(3, 5),
                                   C1(4), C1(5), M1(4, 6), M1(5, 7), C1(6), C1(7), C1(6), C1(7)};
        const int16_t second[16] = {C1(0), C1(1), C1(0), C1(1), M1(0, 2), M1(1, 3), C1(2), C1(3),
                                    M1(2, 4), M1(3, 5), C1(4), C1(5), M1(4, 6), M1(5, 7), C1(6), C1(7)};
        const int16_t* out = pass == 0 ? first : second;
        for (int r = 0; r < 16; ++r) slot[8 * r + c] = out[r];  // rows 8..15 in the next slot
      }
    }
  } else if (code == 8 && d == 2) {
    for (int pass = 0; pass < 2; ++pass) {
      int16_t* slot = S + 128 * pass;
      std::memcpy(in, slot, 16 * sizeof(int16_t));
      for (int c = 0; c < 4; ++c) {
        auto x = [&](int r) { return int32_t(in[4 * r + c]); };
        const int16_t first[8] = {C(x(0)), Mr(x(0), x(1)), C(x(1)), Mr(x(1), x(2)),
                                  C(x(2)), Mr(x(2), x(3)), C(x(3)), C(x(3))};
        const int16_t second[8] = {C(x(0)), C(x(0)), Mr(x(0), x(1)), C(x(1)),
                                   Mr(x(1), x(2)), C(x(2)), Mr(x(2), x(3)), C(x(3))};
        const int16_t* out = pass == 0 ? first : second;
        for (int r = 0; r < 8; ++r) (r < 4 ? slot : slot + 64)[4 * (r & 3) + c] = out[r];
      }
    }
  } else if (code == 8 && d == 4) {
    std::memcpy(in, S, 8 * sizeof(int16_t));
    for (int i = 0; i < 4; ++i) S[i] = C(in[i]);
    for (int i = 0; i < 4; ++i) cr2[i] = C(in[4 + i]);
    std::memcpy(in, cb1, 8 * sizeof(int16_t));
    const int16_t b[8] = {C(in[0]), C(in[1]), Mr(in[0], in[2]), Mr(in[1], in[3]),
                          Mr(in[2], in[4]), Mr(in[3], in[5]), Mr(in[4], in[6]), Mr(in[5], in[7])};
    std::memcpy(cb1, b, sizeof(b));
    std::memcpy(cb2, b + 4, 4 * sizeof(int16_t));
  }
}

int32_t CheckBlockCall(const CDCTOutputFormatter& f, const int16_t* blocks, const uint8_t* dst,
                       const OutputPlacement* placement) {
  if (!f.ready) return kFmtNotReady;
  if (!blocks || !dst || !placement) return kFmtNullPointer;
  if (!IsLayoutCode(f.fieldOrder)) return kFmtBadFieldOrder;
  return kFmtOk;
}

int32_t PrepareBlockWalk(CDCTOutputFormatter& f, const int16_t* blocks, const uint8_t* dst,
                         uint32_t count, OutputPlacement* placement, const BlockWalkSpec& spec) {
  if (const int32_t st = CheckBlockCall(f, blocks, dst, placement)) return st;
  const bool oneField = DfOneField(f.fieldOrder);
  if (f.resolution != 1 && !oneField) return kFmtNotOffered;
  if (oneField && placement->fieldCodedBlocks != 0) return kFmtNotOffered;
  if (spec.chroma.prepare && !spec.rgbSource && !ChromaPreparationFits(f)) return kFmtNotOffered;
  f.elementsPerPixel = spec.elementsPerPixel;
  placement->splitPlanes = spec.quarterPlane ? 1 : 0;
  f.SetupOutputLayout(placement, spec.elementBytes);
  if (placement->lastBlockRow == 1) {
    const uint32_t n = f.cutLines;
    if (n <= 8) {
      f.upperLines = 8;
      f.lowerLines = uint16_t(8 - n);
      if (f.resolution == 1 && placement->fieldCodedBlocks && placement->wideMacroblock) {
        f.lowerLines = uint16_t((16 - n) >> 1);
        f.upperLines = uint16_t((16 - n) - f.lowerLines);
      }
    } else {
      f.upperLines = uint16_t(16 - std::min<uint32_t>(n, 16));
      f.lowerLines = 0;
    }
  }
  // Type 1 leaves the lower slots unset: the upper block row alone, as type 2.
  if (!spec.rgbSource && f.mbLayoutType == 1) f.lowerLines = 0;
  if (!CallFits(f, *placement, spec, count)) return kFmtBadGeometry;
  return kFmtOk;
}

}  // namespace avci
