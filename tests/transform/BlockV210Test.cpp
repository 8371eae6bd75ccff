// v210 block output: macroblock runs against the planes' v210 writer for
// every field layout, runs equal one-macroblock calls at their bit phases,
// the wide lone macroblock, R, G, B goldens and refusals.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BlockTestSupport.h"
#include "transform/formatters/blocks/DctRgbFormatters.h"
#include "transform/formatters/yuv/YuvRasters10.h"

using namespace avci;
using blocktest::GuardedRaster;
using blocktest::LinePlace;
using blocktest::PlaceLine;

namespace {

// Height 32 makes each field area 16 lines, and component order 1 is used throughout. The refusal
// test overwrites resolution and the golden test rgbMatrix in the returned description, which has
// to happen before Initialize reads it.
FormatterInfo_t Info(uint32_t width, uint32_t fo, uint32_t chroma = 1, uint32_t layout = 0) {
  return blocktest::BlockDescription(width, 32, fo, 1, 1, chroma, layout, 8);
}

// Samples are 10-bit values times 16, at most 1023 * 16 = 16368, so they fit int16_t and the >> 4
// in LineSamples recovers them exactly, with no rounding to account for.
std::vector<int16_t> RandomRun(uint32_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<int16_t> v(size_t(count) * 512);
  for (auto& s : v) s = int16_t(16 * ((rng() >> 8) % 1024));
  return v;
}

// The 10-bit samples of line y (0..15) of a run of default-layout macroblocks.
void LineSamples(const std::vector<int16_t>& run, uint32_t count, uint32_t y, std::vector<uint16_t>& l,
                 std::vector<uint16_t>& cb, std::vector<uint16_t>& cr) {
  l.clear(), cb.clear(), cr.clear();
  const uint32_t half = y < 8 ? 0 : 1, r = y % 8;
  for (uint32_t m = 0; m < count; ++m) {
    const int16_t* mb = run.data() + m * 512;
    for (uint32_t x = 0; x < 16; ++x) l.push_back(uint16_t(mb[(2 * half + x / 8) * 64 + r * 8 + x % 8] >> 4));
    for (uint32_t k = 0; k < 8; ++k) {
      cb.push_back(uint16_t(mb[(4 + half) * 64 + r * 8 + k] >> 4));
      cr.push_back(uint16_t(mb[(6 + half) * 64 + r * 8 + k] >> 4));
    }
  }
}

TEST(BlockV210, RunsMatchThePlanesWriterInEveryLayout) {
  // The counts vary so that a line ends at different places in a word: 3 macroblocks give 96
  // samples, exactly 32 words, while 1, 2 and 4 leave the last word partly filled.
  struct C { uint32_t fo; bool fieldCoded; uint32_t count; };
  for (const C& c : {C{1, false, 3}, C{4, false, 3}, C{8, false, 4}, C{16, false, 3}, C{32, false, 3},
                     C{1, true, 3}, C{4, true, 2}, C{8, true, 1}}) {
    SCOPED_TRACE("fo " + std::to_string(c.fo) + " fieldCoded " + std::to_string(c.fieldCoded));
    // Both classes are compared with the same kPlainPolicy packing, so on YCbCr blocks the SIMD
    // class must give the same bytes as the plain one.
    for (int simd = 0; simd < 2; ++simd) {
      std::unique_ptr<CDCTOutputFormatter> f(simd ? static_cast<CDCTOutputFormatter*>(new COptDCTOutputFormatterYUV_V210)
                                                  : new CBaseDCTOutputFormatterYUV_V210);
      const FormatterInfo_t info = Info(96, c.fo);
      ASSERT_EQ(f->Initialize(&info), 0);
      const std::vector<int16_t> run = RandomRun(c.count, c.fo + c.count);
      GuardedRaster out(256, 40);
      OutputPlacement pl;
      pl.fieldCodedBlocks = c.fieldCoded;
      ASSERT_EQ(f->FormatBlocks(run.data(), out.data(), 0, c.count, &pl), 0);
      EXPECT_TRUE(out.GuardsIntact());
      // Starting from the canary makes the comparison also catch writes to lines a one-field
      // layout leaves out and to bytes right of the run.
      std::vector<uint8_t> want(size_t(256) * 40, GuardedRaster::kCanary);
      std::vector<uint16_t> l, cb, cr;
      for (uint32_t y = 0; y < 16; ++y) {
        const LinePlace at = PlaceLine(c.fo, c.fieldCoded, true, y);
        if (at.row < 0) continue;
        LineSamples(run, c.count, y, l, cb, cr);
        // The second field area begins 16 rows down, half the height of 32; 256 bytes is the row
        // of 96 pixels, 16 groups of 6 pixels at 16 bytes.
        uint8_t* row = want.data() + size_t(at.area) * 16 * 256 + size_t(at.row) * 256;
        // Rounded up to whole 6-pixel groups and cleared, so no canary bits stay in a partly
        // filled group. With 4 macroblocks that is 176 bytes, of which the 128 samples reach 43
        // words, 172 bytes; the last 4 go back to the canary.
        const uint32_t bytes = (16 * c.count + 5) / 6 * 16;
        std::fill(row, row + bytes, 0);
        PackV210Plain(l.data(), cb.data(), cr.data(), 8 * c.count, row, 1, V210Raster::kPlainPolicy);
        // The blocks write the words their samples reach, no further.
        std::fill(row + (32 * c.count + 2) / 3 * 4, row + bytes, GuardedRaster::kCanary);
      }
      for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(out.data()[i], want[i]) << "line " << i / 256 << " byte " << i % 256;
    }
  }
}

// A run equals one-macroblock calls at their byte offsets and bit phases.
TEST(BlockV210, RunEqualsCallsAtTheirPhases) {
  // A macroblock line is 32 samples, three to a word. Macroblock 1 starts at sample 32, word 10
  // field 2: byte 40, phase 20. Macroblock 2 starts at sample 64, word 21 field 1: byte 84, phase
  // 10. Sample 96 opens word 32: byte 128, phase 0.
  const uint32_t offsets[4] = {0, 40, 84, 128}, phases[4] = {0, 20, 10, 0};
  for (uint32_t fo : {1u, 4u}) {
    CBaseDCTOutputFormatterYUV_V210 f;
    const FormatterInfo_t info = Info(96, fo);
    ASSERT_EQ(f.Initialize(&info), 0);
    const std::vector<int16_t> run = RandomRun(4, 9);
    GuardedRaster one(256, 40), four(256, 40);
    OutputPlacement pl;
    ASSERT_EQ(f.FormatBlocks(run.data(), four.data(), 0, 4, &pl), 0);
    // Neighbours share a word where the phase is not 0, so each call must keep the bits the
    // previous one left there for the rasters to match.
    for (uint32_t m = 0; m < 4; ++m) {
      pl.startPhase = phases[m];
      ASSERT_EQ(f.FormatBlocks(run.data() + 512 * m, one.data() + offsets[m], 0, 1, &pl), 0);
    }
    EXPECT_EQ(one.b, four.b) << fo;
  }
}

// The 16x16 macroblock comes out as 8 lines of 32 pixels: line r of the upper half, then line r +
// 8 to its right. Rows 8 to 15 stay unwritten.
TEST(BlockV210, WideLoneMacroblock) {
  CBaseDCTOutputFormatterYUV_V210 f;
  const FormatterInfo_t info = Info(96, 1);
  ASSERT_EQ(f.Initialize(&info), 0);
  const std::vector<int16_t> run = RandomRun(1, 3);
  for (uint32_t phase : {0u, 10u, 20u}) {
    GuardedRaster out(256, 40);
    OutputPlacement pl;
    pl.wideMacroblock = 1;
    pl.startPhase = phase;
    ASSERT_EQ(f.FormatBlocks(run.data(), out.data(), 0, 1, &pl), 0);
    std::vector<uint16_t> l, cb, cr, l2, cb2, cr2;
    for (uint32_t r = 0; r < 16; ++r) {
      const uint32_t* w = reinterpret_cast<const uint32_t*>(out.data() + r * 256);
      if (r >= 8) {
        EXPECT_EQ(out.data()[r * 256], GuardedRaster::kCanary) << r;
        continue;
      }
      LineSamples(run, 1, r, l, cb, cr);
      LineSamples(run, 1, r + 8, l2, cb2, cr2);
      // The stream of 32 pixels, from field phase / 10 of word 0.
      for (uint32_t i = 0; i < 64; ++i) {
        // Samples run Cb, Y, Cr, Y per pixel pair. For i = 37, px is 18 and k is 1, so the wanted
        // value is Y[2] of the lower line; at phase 20 it sits at idx 39, word 13 field 0.
        const uint32_t px = i / 2, k = i % 4;
        const bool lower = px >= 16;
        const std::vector<uint16_t>& Y = lower ? l2 : l;
        const std::vector<uint16_t>& U = lower ? cb2 : cb;
        const std::vector<uint16_t>& V = lower ? cr2 : cr;
        const uint32_t pair = (px % 16) / 2;
        const uint16_t want = k == 0 ? U[pair] : k == 2 ? V[pair] : Y[((px % 16) & ~1u) | (k == 3 ? 1u : 0u)];
        const uint32_t idx = phase / 10 + i;
        ASSERT_EQ((w[idx / 3] >> (10 * (idx % 3))) & 0x3FF, want) << r << " " << i;
      }
    }
  }
}

TEST(BlockV210, RgbGoldensAndRefusals) {
  struct G { bool simd; int16_t r, g, b; uint32_t rgbMatrix; int field; uint32_t want; };  // field 0 Cb, 1 Y, 2 Cr
  // The paired cases show the ranges apart: the plain class reaches 0 and 1023, the SIMD class
  // stops at 4 and 1019.
  const G cases[] = {{false, 512 * 16, 512 * 16, 512 * 16, 1, 1, 512}, {true, 512 * 16, 512 * 16, 512 * 16, 0, 0, 512},
                     {false, 1023 * 16, 1023 * 16, 1023 * 16, 1, 1, 1023}, {true, 1023 * 16, 1023 * 16, 1023 * 16, 1, 1, 1019},
                     {false, 0, 0, 0, 1, 1, 0}, {true, 0, 0, 0, 1, 1, 4},
                     {false, 1023 * 16, 0, 0, 1, 2, 1023}, {true, 1023 * 16, 0, 0, 1, 2, 1019}};
  for (const G& g : cases) {
    std::unique_ptr<CDCTOutputFormatter> f(g.simd ? static_cast<CDCTOutputFormatter*>(new COptDCTRGBOutputFormatter_YUV_V210)
                                                  : new CBaseDCTRGBOutputFormatter_YUV_V210);
    FormatterInfo_t info = Info(48, 1, 1, 7);
    info.rgbMatrix = g.rgbMatrix;
    ASSERT_EQ(f->Initialize(&info), 0);
    std::vector<int16_t> mb(768);
    // Entries 8 to 19 of blockOffsets place the R, G and B blocks, four per component; times 8
    // they become sample indexes.
    for (int c = 0; c < 3; ++c)
      for (int q = 0; q < 4; ++q)
        for (int i = 0; i < 64; ++i) mb[f->blockOffsets[8 + 4 * c + q] * 8u + i] = c == 0 ? g.r : c == 1 ? g.g : g.b;
    GuardedRaster out(128, 40);
    OutputPlacement pl;
    ASSERT_EQ(f->FormatBlocks(mb.data(), out.data(), 0, 1, &pl), 0);
    uint32_t w;
    std::memcpy(&w, out.data(), 4);
    EXPECT_EQ((w >> (10 * g.field)) & 0x3FF, g.want) << g.simd << " " << g.r;
  }
  struct R { bool rgb; uint32_t d, phase, chroma; bool wide; uint32_t count; };
  // In order: reduced resolution, a phase that is not a multiple of 10, a wide call with two
  // macroblocks, a chroma code other than 1 from R, G, B blocks, and a phase past the last field
  // of a word.
  for (const R& r : {R{false, 2, 0, 1, false, 1}, R{false, 1, 5, 1, false, 1}, R{false, 1, 0, 1, true, 2},
                     R{true, 1, 0, 256, false, 1}, R{true, 1, 30, 1, false, 1}}) {
    std::unique_ptr<CDCTOutputFormatter> f(r.rgb ? static_cast<CDCTOutputFormatter*>(new CBaseDCTRGBOutputFormatter_YUV_V210)
                                                 : new CBaseDCTOutputFormatterYUV_V210);
    // The reduced case takes field order 16, which outputs a single field.
    FormatterInfo_t info = Info(96, r.d == 1 ? 1 : 16, r.chroma, r.rgb ? 7 : 0);
    info.resolution = r.d;
    ASSERT_EQ(f->Initialize(&info), 0);
    // Large enough for two macroblocks of 12 blocks, the biggest input a case here could ask for.
    const std::vector<int16_t> blocks(768 * 2, 8000);
    GuardedRaster out(256, 40);
    OutputPlacement pl;
    pl.startPhase = r.phase;
    pl.wideMacroblock = r.wide;
    EXPECT_EQ(f->FormatBlocks(blocks.data(), out.data(), 0, r.count, &pl), 3) << r.d << " " << r.phase;
    // A refusal must come before the first write, so the raster still equals a fresh one.
    EXPECT_EQ(out.b, GuardedRaster(256, 40).b);
  }
}

}  // namespace
