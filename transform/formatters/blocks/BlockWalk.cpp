#include "transform/formatters/blocks/BlockWalk.h"
#include "formats/DataFormats.h"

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
// computes offsets) on a line of its field area (height lines, half of them
// in each area of separate fields, height / d at reduced resolution) and
// the run inside the line's elements (the v210 sink places its own lines).
bool CallFits(const CDCTOutputFormatter& f, const OutputPlacement& p, const BlockWalkSpec& spec,
              uint32_t count) {
  if (count == 0) return true;
  const int64_t le = f.lineElements;
  if (le <= 0) return false;
  const uint32_t h = f.height;
  const uint32_t d = f.resolution == 2 || f.resolution == 4 ? f.resolution : 1;
  const int64_t areaLines = f.fieldStart ? (h + 1) / 2 : (h + d - 1) / d;
  const int64_t run = spec.fixedOrigin ? 0 : int64_t(MacroblockAdvance(f, p)) * (count - 1);
  static const int16_t kNoSamples[768] = {};
  bool fits = true;
  WalkMacroblock(f, p, spec.rgbSource ? kRgbBlocks : kYuvBlocks, kNoSamples,
                 [&](int64_t offset, const BlockLine& line) {
                   const int64_t at = offset - line.areaOffset;
                   const int64_t span = spec.fixedOrigin ? 0 : int64_t(line.pairs) * 2 * spec.elementsPerPixel;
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

void PrepareChroma(const Formatter& f, bool halvesApart, bool roundUp, int16_t* mb) {
  const uint32_t code = f.chromaSubsampling, d = f.resolution;
  // Reduced-resolution means (full resolution always truncates).
  auto Mr = roundUp ? R : M;
  int16_t* S = mb + f.blockOffsets[6] * 8u;
  int16_t* cr2 = mb + f.blockOffsets[7] * 8u;
  int16_t* cb1 = mb + f.blockOffsets[4] * 8u;
  int16_t* cb2 = mb + f.blockOffsets[5] * 8u;
  int16_t in[128];
  if (code == 32 && d == 1) {
    for (int16_t* slot : {S, S + 128}) {
      std::memcpy(in, slot, 64 * sizeof(int16_t));
      for (int r = 0; r < 8; ++r) {
        const int16_t* x = in + 8 * r;
        const int16_t T = halvesApart ? C(x[3]) : M(x[3], x[4]);
        const int16_t out[16] = {C(x[0]), M(x[0], x[1]), C(x[1]), M(x[1], x[2]), C(x[2]), M(x[2], x[3]),
                                 C(x[3]), T, C(x[4]), M(x[4], x[5]), C(x[5]), M(x[5], x[6]),
                                 C(x[6]), M(x[6], x[7]), C(x[7]), C(x[7])};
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
    }
  } else if (code == 8 && d == 1) {
    for (int pass = 0; pass < 2; ++pass) {
      int16_t* slot = S + 128 * pass;
      std::memcpy(in, slot, 64 * sizeof(int16_t));
      for (int c = 0; c < 8; ++c) {
        auto x = [&](int r) { return int32_t(in[8 * r + c]); };
        const int16_t first[16] = {C(x(0)), C(x(1)), M(x(0), x(2)), M(x(1), x(3)), C(x(2)), C(x(3)),
                                   M(x(2), x(4)), M(x(3), x(5)), C(x(4)), C(x(5)), M(x(4), x(6)),
                                   M(x(5), x(7)), C(x(6)), C(x(7)), C(x(6)), C(x(7))};
        const int16_t second[16] = {C(x(0)), C(x(1)), C(x(0)), C(x(1)), M(x(0), x(2)), M(x(1), x(3)),
                                    C(x(2)), C(x(3)), M(x(2), x(4)), M(x(3), x(5)), C(x(4)), C(x(5)),
                                    M(x(4), x(6)), M(x(5), x(7)), C(x(6)), C(x(7))};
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

int32_t PrepareBlockWalk(CDCTOutputFormatter& f, const int16_t* blocks, const uint8_t* dst,
                         uint32_t count, OutputPlacement* placement, const BlockWalkSpec& spec) {
  if (!f.ready) return kFmtNotReady;
  if (!blocks || !dst || !placement) return kFmtNullPointer;
  const bool oneField = DfOneField(f.fieldOrder);
  if (f.resolution != 1 && !oneField) return kFmtNotOffered;
  if (oneField && placement->fieldCodedBlocks != 0) return kFmtNotOffered;
  if (spec.prepareChroma && !spec.rgbSource && !ChromaPreparationFits(f)) return kFmtNotOffered;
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
