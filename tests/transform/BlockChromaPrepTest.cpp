// The chroma preparation of the block bodies (4:1:1 code 32 and
// alternate-line 4:2:0 code 8 into 4:2:2 block pairs), rule by rule, and the
// SIMD RGB bodies' sample forms: goldens from the stated row moves, copies
// and means, then end to end through the classes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BlockTestSupport.h"
#include "transform/formatters/blocks/BlockWalk.h"
#include "transform/formatters/rgb/RgbFormatters.h"
#include "transform/formatters/yuv/YuvRasters10.h"

using namespace avci;
using blocktest::GuardedRaster;

namespace {

// A formatter of layout type 3 (chroma slots 4..7, the first Cr slot S
// first) for the given code and resolution.
void Initialize3(CDCTOutputFormatter& f, uint32_t code, uint32_t d) {
  const FormatterInfo_t info = blocktest::BlockDescription(16, 16, d == 1 ? 1 : 16, d, 1, code, 3, 2);
  ASSERT_EQ(f.Initialize(&info), 0);
}

ChromaRules Plain() {
  ChromaRules r;
  r.prepare = true;
  return r;
}
ChromaRules HalfRows() {
  ChromaRules r = Plain();
  r.halfRows = r.roundUpReduced = true;
  return r;
}

std::vector<int16_t> Row(const int16_t* p, int n) { return std::vector<int16_t>(p, p + n); }

// 4:1:1 at full resolution: a source row widened to two rows, the eighth
// output the mean of x3 and x4 (halves together) or a copy of x3 (halves
// apart); the plain form on stored rows, the SIMD form on rows of halves:
// output row 0 widens the left halves of stored rows 0 and 4, output row 4
// the right halves of stored rows 3 and 7.
TEST(BlockChromaPrep, FourOneOneWidening) {
  const int16_t src[8] = {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000};
  const std::vector<int16_t> first = {960, 1472, 1984, 2496, 2944, 3456, 3968, 4480};
  const std::vector<int16_t> firstApart = {960, 1472, 1984, 2496, 2944, 3456, 3968, 3968};
  const std::vector<int16_t> second = {4992, 5440, 5952, 6464, 6976, 7488, 8000, 8000};
  struct C {
    const char* name;
    bool halfRows, apart;
    int row;  // output row checked
    // Where the source row's first and second four samples are stored: (row, column).
    int r0, c0, r1, c1;
  };
  for (const C& c : {C{"plain row 0", false, false, 0, 0, 0, 0, 4}, C{"plain row 5", false, true, 5, 5, 0, 5, 4},
                     C{"halves row 0", true, false, 0, 0, 0, 4, 0}, C{"halves row 4", true, false, 4, 3, 4, 7, 4},
                     C{"halves row 2 apart", true, true, 2, 2, 0, 6, 0}, C{"halves row 7", true, false, 7, 0, 4, 4, 4}}) {
    SCOPED_TRACE(c.name);
    CDCTOutputFormatter f;
    Initialize3(f, 32, 1);
    std::vector<int16_t> mb(512, 0);
    int16_t* S = mb.data() + f.blockOffsets[6] * 8u;
    for (int i = 0; i < 4; ++i) {
      S[8 * c.r0 + c.c0 + i] = src[i];
      S[8 * c.r1 + c.c1 + i] = src[4 + i];
    }
    PrepareChroma(f, c.apart, c.halfRows ? HalfRows() : Plain(), mb.data());
    EXPECT_EQ(Row(S + 8 * c.row, 8), c.apart ? firstApart : first);
    EXPECT_EQ(Row(S + 64 + 8 * c.row, 8), second);
  }
}

// Copies and means of the two full-resolution forms: plain 8-bit
// requantising (clamped to 0..255) with truncating means; the SIMD form the
// low six bits cleared, means of the words rounded up, no upper clamp.
TEST(BlockChromaPrep, FullResolutionArithmetic) {
  struct C { const char* name; bool halfRows; int16_t a, b; int16_t copyA, mean; };
  for (const C& c : {C{"plain 127 0", false, 127, 0, 64, 0}, C{"words 127 0", true, 127, 0, 64, 64},
                     C{"plain 20000", false, 20000, 20000, 16320, 16320},
                     C{"words 20000", true, 20000, 20000, 19968, 19968},
                     // A negative sample is taken as 0 (black, not white) in the words form too.
                     C{"plain negative", false, -16, 16, 0, 0}, C{"words negative", true, -16, 200, 0, 64},
                     C{"words 100 228", true, 100, 227, 64, 128}}) {
    SCOPED_TRACE(c.name);
    CDCTOutputFormatter f;
    Initialize3(f, 32, 1);
    std::vector<int16_t> mb(512, 0);
    int16_t* S = mb.data() + f.blockOffsets[6] * 8u;
    // Logical row 0 begins a, b in both forms.
    S[0] = c.a, S[1] = c.b;
    PrepareChroma(f, false, c.halfRows ? HalfRows() : Plain(), mb.data());
    EXPECT_EQ(S[0], c.copyA);
    EXPECT_EQ(S[1], c.mean);
  }
}

// 4:2:0 at full resolution, per column: the first block's 16 rows
// r0 r1 m02 m13 r2 r3 .. r6 r7 r6 r7, the second's r0 r1 r0 r1 m02 ..; in
// the SIMD form columns 0..3 run over the left halves and 4..7 over the right
// halves (rows of halves).
TEST(BlockChromaPrep, FourTwoZeroHeightening) {
  for (bool halfRows : {false, true}) {
    SCOPED_TRACE(halfRows ? "halves" : "plain");
    CDCTOutputFormatter f;
    Initialize3(f, 8, 1);
    std::vector<int16_t> mb(512, 0);
    int16_t* S = mb.data() + f.blockOffsets[6] * 8u;
    for (int r = 0; r < 8; ++r)
      for (int i = 0; i < 8; ++i) {
        S[8 * r + i] = int16_t(64 * (8 * r + i + 1));
        S[128 + 8 * r + i] = int16_t(64 * (8 * r + i + 65));
      }
    const std::vector<int16_t> before = mb;
    // Logical row k, column c, of the block at offset o (0 or 128).
    auto x = [&](int o, int k, int c) -> int16_t {
      if (!halfRows) return before[S - mb.data() + o + 8 * k + c];
      const int row = k < 4 ? k + (c / 4) * 4 : 7 - k + (c / 4) * 4;
      return before[S - mb.data() + o + 8 * row + (k < 4 ? 0 : 4) + c % 4];
    };
    PrepareChroma(f, false, halfRows ? HalfRows() : Plain(), mb.data());
    for (int c = 0; c < 8; ++c) {
      // Copies: first block rows 0, 1, 4 and 14, 15 = r0, r1, r2, r6, r7.
      EXPECT_EQ(S[8 * 0 + c], x(0, 0, c)) << c;
      EXPECT_EQ(S[8 * 1 + c], x(0, 1, c)) << c;
      EXPECT_EQ(S[8 * 4 + c], x(0, 2, c)) << c;
      EXPECT_EQ(S[8 * 14 + c], x(0, 6, c)) << c;
      EXPECT_EQ(S[8 * 15 + c], x(0, 7, c)) << c;
      EXPECT_EQ(S[8 * 12 + c], S[8 * 14 + c]) << c;
      // Means (the samples are multiples of 64 an even number of steps
      // apart: both forms give the exact mean).
      EXPECT_EQ(S[8 * 2 + c], (x(0, 0, c) + x(0, 2, c)) / 2) << c;
      // Second block: rows 0..3 = r0 r1 r0 r1.
      EXPECT_EQ(S[128 + 8 * 0 + c], x(128, 0, c)) << c;
      EXPECT_EQ(S[128 + 8 * 2 + c], x(128, 0, c)) << c;
      EXPECT_EQ(S[128 + 8 * 3 + c], x(128, 1, c)) << c;
      EXPECT_EQ(S[128 + 8 * 15 + c], x(128, 7, c)) << c;
    }
  }
}

// 4:1:1 at half resolution, rows of 4 S0, S1, .. of each upper block (cut
// to 8 bits): the upper block's rows 0..4 become S0 S2 S4 S6 S8, the lower
// block's rows 0..3 S1 S3 S5 S7; the plain RGB_SHORT rule keeps row 4 (S4).
// Quarter resolution, rows of 2 R0, R1, ..: upper R0 R2, lower R1 R3.
TEST(BlockChromaPrep, FourOneOneReducedMoves) {
  struct C { uint32_t d; bool keepRowFour; std::vector<int> upper, lower; };
  for (const C& c : {C{2, false, {0, 2, 4, 6, 8}, {1, 3, 5, 7}}, C{2, true, {0, 2, 4, 6, 4}, {1, 3, 5, 7}},
                     C{4, false, {0, 2, 2}, {1, 3}}}) {
    SCOPED_TRACE("d " + std::to_string(c.d) + " keep " + std::to_string(c.keepRowFour));
    CDCTOutputFormatter f;
    Initialize3(f, 32, c.d);
    const int n = c.d == 2 ? 4 : 2;  // samples a row
    std::vector<int16_t> mb(512, 0);
    for (int slot : {6, 4}) {
      int16_t* U = mb.data() + f.blockOffsets[slot] * 8u;
      for (int i = 0; i < 64; ++i) U[i] = int16_t(64 * (i / n + 1) + 5);  // row k holds 64 (k + 1) + 5
    }
    ChromaRules rules = Plain();
    rules.keepRowFour = c.keepRowFour;
    PrepareChroma(f, false, rules, mb.data());
    for (int slot : {6, 4}) {
      const int16_t* U = mb.data() + f.blockOffsets[slot] * 8u;
      const int16_t* L = mb.data() + f.blockOffsets[slot + 1] * 8u;
      for (size_t k = 0; k < c.upper.size(); ++k)
        for (int i = 0; i < n; ++i) EXPECT_EQ(U[n * k + i], 64 * (c.upper[k] + 1)) << slot << " upper " << k;
      for (size_t k = 0; k < c.lower.size(); ++k)
        for (int i = 0; i < n; ++i) EXPECT_EQ(L[n * k + i], 64 * (c.lower[k] + 1)) << slot << " lower " << k;
    }
  }
}

// End to end: the SIMD split-plane class reads its 4:1:1 source blocks as
// rows of halves, the plain class as stored rows; the Cr MSB bytes of the
// first line are the widened row's words >> 8.
TEST(BlockChromaPrep, SplitClassesReadTheirOwnRows) {
  for (int simd = 0; simd < 2; ++simd) {
    SCOPED_TRACE(simd ? "simd" : "plain");
    std::unique_ptr<CDCTOutputFormatter> f(simd ? static_cast<CDCTOutputFormatter*>(new COptOutputFormatter_YUV_10Bit_2_8)
                                                : new CBaseOutputFormatter_YUV_10Bit_2_8);
    const FormatterInfo_t info = blocktest::BlockDescription(32, 16, 1, 1, 1, 32, 3, 8);
    ASSERT_EQ(f->Initialize(&info), 0);
    std::vector<int16_t> mb(512, 512 * 16);
    int16_t* S = mb.data() + f->blockOffsets[6] * 8u;
    const int16_t src[8] = {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000};
    // The plain class's row 0, and the SIMD class's logical row 0 (left
    // halves of stored rows 0 and 4).
    for (int i = 0; i < 8; ++i) S[i] = src[i];
    if (simd)
      for (int i = 0; i < 4; ++i) S[32 + i] = src[4 + i], S[4 + i] = 0;
    GuardedRaster msb(4096, 1), lsb(4096, 1);
    uint8_t dummy = 0;
    OutputPlacement pl;
    pl.wideMacroblock = 1;
    pl.auxOutput1 = lsb.data();
    pl.auxOutput2 = msb.data();
    ASSERT_EQ(f->FormatBlocks(mb.data(), &dummy, 0, 1, &pl), 0);
    const int16_t widened[8] = {960, 1472, 1984, 2496, 2944, 3456, 3968, 4480};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(msb.data()[4 * i + 3], (4 * widened[i]) >> 8) << i;  // Y0 Cb Y1 Cr
  }
}

// The SIMD RGB bodies' sample forms: the 16-bit rasters take the words
// 4 s with the four fraction bits (R = ((4 y) 16384 + kR (4 cr - 32768) +
// 8192) >> 14, then the raster's map), RGB_UCHAR the 10-bit values s >> 4.
// Rec.709; the first pixel's A R G B.
TEST(BlockChromaPrep, SimdRgbSampleForms) {
  using Maker = CDCTOutputFormatter* (*)();
  struct G { const char* name; Maker make; uint32_t es; int16_t y, cb, cr; uint32_t want[4]; };
  const G cases[] = {
      {"short luma fraction", Make<COptDCTOutputFormatter_RGB_SHORT>, 2, 15048, 8192, 8192, {65535, 60427, 60427, 60427}},
      {"10_6 cr fraction", Make<COptDCTOutputFormatter_RGB_USHORT_10_6>, 2, 1047, 8192, 8198, {65535, 4224, 4160, 4160}},
      {"2.14 luma fraction", Make<OptOutputFormatter_RGB_USHORT_2_14>, 2, 15048, 8192, 8192, {16384, 16393, 16393, 16393}},
      {"2.14 both", Make<OptOutputFormatter_RGB_USHORT_2_14>, 2, 15056, 8192, 8207, {16384, 16430, 16394, 16403}},
      {"uchar drops fractions", Make<COptDCTOutputFormatter_RGB_UCHAR>, 1, 15056, 8192, 8207, {255, 235, 235, 235}},
  };
  for (const G& g : cases) {
    SCOPED_TRACE(g.name);
    std::unique_ptr<CDCTOutputFormatter> f(g.make());
    FormatterInfo_t info = blocktest::BlockDescription(16, 16, 1, 1, 4, 1, 0, 2);
    info.rgbMatrix = 0;
    ASSERT_EQ(f->Initialize(&info), 0);
    std::vector<int16_t> mb(512, g.cr);
    for (int b = 0; b < 6; ++b)
      std::fill_n(mb.begin() + f->blockOffsets[b] * 8u, 64, b < 4 ? g.y : g.cb);
    GuardedRaster out(64 * g.es, 16);
    OutputPlacement pl;
    ASSERT_EQ(f->FormatBlocks(mb.data(), out.data(), 0, 1, &pl), 0);
    for (uint32_t px : {0u, 1u, 15u})
      for (int k = 0; k < 4; ++k) EXPECT_EQ(out.element(g.es, 4 * px + k), g.want[k]) << px << " " << k;
  }
}

}  // namespace
