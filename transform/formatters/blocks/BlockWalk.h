// Block output: one walk over a row of macroblocks given as runs of 8x8
// blocks (what the inverse DCT leaves), shared by every raster.
//
// A call is: PrepareBlockWalk (checks, element sizes, the output layout of
// CDCTOutputFormatter::SetupOutputLayout, the clipped last macroblock row,
// refusals), then RunBlockWalk, which copies each macroblock, runs the chroma
// preparation on the copy (every macroblock of the run), lets the sink
// prepare it further (matrix conversion) and hands the sink every output line
// of the macroblock with its source samples. The caller's blocks are only
// read. A sink writes the pixel pairs of one line in its raster's form.
//
// Block samples are signed 16-bit; a negative sample is black (0), never
// white.
//
// Line placement (element offsets from the macroblock's first element) is
// the layout's, with these rules for what the layout leaves open:
//  - lower lines are counted from the first lower line (upperLines), which
//    is line 8 except in a clipped last macroblock row;
//  - a wide macroblock (32x8: the lower block row to the right of the
//    upper) takes two macroblock widths, so neighbours never overlap; a wide
//    field-coded macroblock puts, in each field, block rows 4..7 of a half
//    beside its rows 0..3 (8 lines of 32 pixels, 4 in each field);
//  - layout type 1 (lower slots unset) has no lower lines, like type 2;
//  - reduced resolution is laid out for the one-field codes only, and
//    field-coded macroblocks cannot go to a one-field output (the walk would
//    reach below the macroblock's rows): both refused with 3.
#pragma once
#include <cstdint>
#include <cstring>

#include "transform/Formatter.h"

namespace avci {

// Where the components of a line come from: slot entries (blockOffsets) of
// the left and right half of the upper and the lower block row, per
// component; YCbCr chroma runs on from the left slot (one block covers the
// whole line).
struct BlockSource {
  uint16_t mbSamples;     // 512 (YCbCr) or 768 (R, G, B)
  bool chromaRuns;        // components 1 and 2 continue from the left slot
  uint8_t upper[3][2];
  uint8_t lower[3][2];
};
constexpr BlockSource kYuvBlocks{512, true, {{0, 1}, {4, 4}, {6, 6}}, {{2, 3}, {5, 5}, {7, 7}}};
constexpr BlockSource kRgbBlocks{768, false, {{8, 9}, {12, 13}, {16, 17}},
                                 {{10, 11}, {14, 15}, {18, 19}}};

// One output line of one macroblock: `pairs` pixel pairs (8, 4 or 2), the
// first half taken from left[c], the second from right[c]. YCbCr: left[0] /
// right[0] luma (2 samples a pair), left[1] Cb and left[2] Cr (1 sample a
// pair; right[1], right[2] point where the second half continues). RGB:
// each component 2 samples a pair.
struct BlockLine {
  const int16_t* left[3];
  const int16_t* right[3];
  uint32_t pairs;
  bool lowerBeside;  // a lower line of a wide macroblock (placed mbElements to the right)
  int64_t areaOffset;  // the part of the line's element offset that selects the field area
};

// How a body prepares 4:1:1 (code 32) and alternate-line 4:2:0 (code 8)
// chroma into 4:2:2 block pairs.
struct ChromaRules {
  bool prepare = false;         // the body prepares chroma at all
  // Full resolution: each source block read as rows of halves (see
  // PrepareChroma), copies and means on the words with their low six bits
  // cleared, means rounded up, no 8-bit clamp.
  bool halfRows = false;
  bool roundUpReduced = false;  // reduced-resolution means of the 8-bit values, rounded up
  bool keepRowFour = false;     // 4:1:1 at half resolution: the upper block's row 4 left as cut
};

// The chroma preparation of one YCbCr macroblock (codes 32, 4:1:1, and 8,
// 4:2:0 with the components on alternate lines, to 4:2:2), in place, by the
// body's rules. The plain form requantises to 8 bits (clamp(v >> 6, 0, 255)
// << 6) and truncates means. At full resolution a source block gives 8 rows
// x0..x7: its stored rows, or with halfRows rows k = 0..3 the left halves
// of stored rows k and k + 4 and rows k = 4..7 the right halves of stored
// rows 7 - k and 11 - k; the output rows are written in stored order. At
// half resolution 4:1:1 splits each upper block's rows of 8 into the even
// rows of 4 (kept, then row 4 from source row 8 unless keepRowFour) and the
// odd rows (to the lower block). Other codes change nothing.
void PrepareChroma(const Formatter& f, bool chromaFill, const ChromaRules& rules, int16_t* mb);
// Whether the preparation of the formatter's code and resolution keeps to
// the macroblock's eight slots.
bool ChromaPreparationFits(const Formatter& f);

struct BlockWalkSpec {
  uint8_t elementBytes;      // 1, 2 or 4
  uint8_t elementsPerPixel;  // output elements a pixel (2 packed 4:2:2, 4 RGB)
  bool rgbSource;            // 768-sample R, G, B macroblocks
  ChromaRules chroma;        // the raster's body's chroma preparation
  bool fixedOrigin = false;  // every macroblock's lines at dst: the sink places macroblocks
  bool quarterPlane = false; // a quarter-size plane follows each line (split planes)
};

// The checks every block call makes before anything else: -1 not ready,
// -2 a null pointer, -3 a buffer field order that is no layout code (the
// layout would keep a second field area for a code that is neither a frame
// nor fields, and the walk would run past the raster); 0 otherwise.
int32_t CheckBlockCall(const CDCTOutputFormatter& f, const int16_t* blocks, const uint8_t* dst,
                       const OutputPlacement* placement);

// Checks and layout of a call of `count` macroblocks. Statuses: those of
// CheckBlockCall, 3 a combination the walk refuses (see above),
// -7 a line of the call outside the picture the description gives (its
// height, pitch and field areas), 0 ready to walk.
int32_t PrepareBlockWalk(CDCTOutputFormatter& f, const int16_t* blocks, const uint8_t* dst,
                         uint32_t count, OutputPlacement* placement, const BlockWalkSpec& spec);

// The lines of one macroblock (already prepared), in walk order: pass,
// then line. emit(int64_t elementOffset, const BlockLine&).
template <class Emit>
void WalkMacroblock(const CDCTOutputFormatter& f, const OutputPlacement& p,
                    const BlockSource& s, const int16_t* mb, Emit&& emit) {
  const bool fieldCoded = p.fieldCodedBlocks != 0;
  const int64_t beside = p.wideMacroblock ? 1 : 0;
  const int64_t le = f.lineElements, spacing = f.rowStep;
  const uint32_t up = f.upperLines, total = uint32_t(f.upperLines) + f.lowerLines;
  const uint32_t pairs = 8u / f.pairStep;
  const uint16_t* o = f.blockOffsets;
  const uint32_t lowerHalf = f.lowerHalfSource;
  for (uint32_t j = 0; j <= f.extraPasses; ++j) {
    const int16_t* P = mb + (16u / f.lineDivisor) * j;
    for (uint32_t r = f.startLine; r < total; r = uint8_t(r + f.lineStep)) {
      const bool upper = r < up;
      const uint32_t lr = upper ? r : r - up;
      int64_t L, area;
      // A wide field-coded macroblock: block rows 4..7 of each half beside
      // its rows 0..3.
      const uint32_t group = fieldCoded ? uint32_t(beside) * (lr >> 2) : 0;
      const int64_t besideGroup = int64_t(group) * f.mbElements;
      if (upper) {
        area = int64_t(f.fieldStart) * (fieldCoded ? f.upperToSecondField : ((f.fieldParity + r) & 1));
        L = int64_t(((r - 4 * group) / f.lineDivisor) + j) * le * spacing + besideGroup + area;
      } else if (fieldCoded) {
        area = int64_t(f.fieldStart) * f.lowerToSecondField;
        L = int64_t(lr - 4 * group) * le * spacing + besideGroup + (f.fieldStart == 0 ? le : 0) + area;
      } else {
        const int64_t q = 8 / f.lineDivisor + j + lr / f.lineDivisor;
        area = int64_t(f.fieldStart) * ((lr + f.fieldParity) & 1);
        L = (1 - beside) * q * le * spacing + area + beside * (le * (lr / f.lineDivisor) + f.mbElements);
      }
      const uint32_t rowOffset = ((lr * 8) >> f.sourceShift);
      const uint32_t rightOffset = (((lr & 7) * 8) >> f.sourceShift);
      const uint32_t lumaLift = upper ? up * 16 * lowerHalf : 0;
      const uint32_t chromaLift = upper ? up * 8 * lowerHalf : 0;
      const uint8_t(*slots)[2] = upper ? s.upper : s.lower;
      BlockLine line;
      line.pairs = pairs;
      line.lowerBeside = !upper && !fieldCoded && beside;
      line.areaOffset = area;
      for (int c = 0; c < 3; ++c) {
        const bool runs = s.chromaRuns && c > 0;
        const uint32_t lift = runs ? chromaLift : lumaLift;
        line.left[c] = P + rowOffset + lift + o[slots[c][0]] * 8u;
        line.right[c] = runs ? line.left[c] + pairs / 2
                             : P + rightOffset + lumaLift + o[slots[c][1]] * 8u;
      }
      emit(L, line);
    }
  }
}

// Output elements between the first elements of neighbouring macroblocks.
inline uint32_t MacroblockAdvance(const CDCTOutputFormatter& f, const OutputPlacement& p) {
  return uint32_t(f.mbElements) * (p.wideMacroblock ? 2u : 1u);
}

// The whole run, after PrepareBlockWalk returned 0. The sink offers
//   void Prepare(uint32_t m, int16_t* mb)        (macroblock m; matrix conversion; may do nothing)
//   void Line(uint8_t* row, const BlockLine&)    (the pairs of one line)
template <class Sink>
void RunBlockWalk(const CDCTOutputFormatter& f, const int16_t* blocks, uint8_t* dst,
                  uint32_t count, const OutputPlacement& p, const BlockWalkSpec& spec,
                  Sink& sink) {
  const BlockSource& s = spec.rgbSource ? kRgbBlocks : kYuvBlocks;
  const int64_t advance = spec.fixedOrigin ? 0 : int64_t(MacroblockAdvance(f, p)) * spec.elementBytes;
  int16_t mb[768];
  for (uint32_t m = 0; m < count; ++m) {
    std::memcpy(mb, blocks + size_t(m) * s.mbSamples, size_t(s.mbSamples) * sizeof(int16_t));
    PrepareChroma(f, p.option411 != 0, spec.chroma, mb);
    sink.Prepare(m, mb);
    uint8_t* origin = dst + int64_t(m) * advance;
    WalkMacroblock(f, p, s, mb, [&](int64_t offset, const BlockLine& line) {
      sink.Line(origin + offset * spec.elementBytes, line);
    });
  }
}

}  // namespace avci
