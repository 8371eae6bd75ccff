// The plain RGB_SHORT block output: the pixel pair, macroblock placement,
// the 4:1:1 and 4:2:0 chroma preparation of every macroblock, the clipped
// last macroblock row, and refusals, on guarded rasters.
#include <gtest/gtest.h>

#include <vector>

#include "BlockTestSupport.h"
#include "transform/formatters/rgb/RgbFormatters.h"

using namespace avci;

namespace {

struct Raster16 {
  static constexpr uint16_t kCanary = 0xA5A5;
  uint32_t lineWords, lines;
  std::vector<uint16_t> w;  // one guard line before and after
  Raster16(uint32_t lw, uint32_t l) : lineWords(lw), lines(l), w(size_t(lw) * (l + 2), kCanary) {}
  uint8_t* data() { return reinterpret_cast<uint8_t*>(w.data() + lineWords); }
  uint16_t at(uint32_t line, uint32_t word) const { return w[size_t(line + 1) * lineWords + word]; }
  // Colour word c (0 B, 1 G, 2 R, 3 A in order 8) of pixel x of a line.
  uint16_t px(uint32_t line, uint32_t x, int c) const { return at(line, 4 * x + c); }
  bool GuardsIntact() const {
    for (uint32_t i = 0; i < lineWords; ++i)
      if (w[i] != kCanary || w[w.size() - 1 - i] != kCanary) return false;
    return true;
  }
};

FormatterInfo_t BlockInfo(uint32_t width, uint32_t chroma, uint32_t layout, uint32_t fo = 1,
                          uint32_t d = 1, uint32_t order = 8) {
  return blocktest::BlockDescription(width, 16, fo, d, order, chroma, layout, 2);
}

// A macroblock of flat blocks: luma values per Y block, chroma neutral.
std::vector<int16_t> FlatMacroblock(int16_t ul, int16_t ur, int16_t ll, int16_t lr) {
  std::vector<int16_t> mb(512, int16_t(512 * 16));
  const int16_t v[4] = {ul, ur, ll, lr};
  for (int b = 0; b < 4; ++b)
    for (int i = 0; i < 64; ++i) mb[64 * b + i] = int16_t(v[b] * 16);
  return mb;
}

uint16_t Grey(int32_t y10, int32_t cb10, int32_t cr10, int c) {  // c: 0 R, 1 G, 2 B
  int32_t rgb[3];
  RgbPixel10(y10, cb10, cr10, kRec709Rgb, rgb);
  return uint16_t(rgb[c] << 6);
}

TEST(RgbShortBlocks, PixelPairGolden) {
  const uint16_t bgra[4] = {3, 2, 1, 0}, argb[4] = {0, 1, 2, 3};
  struct G { int16_t y, cb, cr; uint32_t matrix; uint16_t r, g, b; };
  for (const G& g : {G{940 * 16, 512 * 16, 512 * 16, 0, 60160, 60160, 60160},
                     G{940 * 16, 512 * 16, 512 * 16, 1, 60160, 60160, 60160},
                     G{64 * 16, 512 * 16, 512 * 16, 0, 4096, 4096, 4096},
                     // A sample stored negative is black, not white.
                     G{-16, 512 * 16, 512 * 16, 0, 0, 0, 0}, G{-1, 512 * 16, 512 * 16, 1, 0, 0, 0}}) {
    const int16_t y[2] = {g.y, g.y}, cb[2] = {g.cb, g.cb}, cr[2] = {g.cr, g.cr};
    uint16_t out[8];
    YuvToRgbPixelPair(out, bgra, y, cb, cr, 1, g.matrix);
    EXPECT_EQ(std::vector<uint16_t>(out, out + 8),
              (std::vector<uint16_t>{g.b, g.g, g.r, 0, g.b, g.g, g.r, 0})) << g.y;
    YuvToRgbPixelPair(out, argb, y, cb, cr, 1, g.matrix);
    EXPECT_EQ(std::vector<uint16_t>(out, out + 4), (std::vector<uint16_t>{0, g.r, g.g, g.b})) << g.y;
  }
  // The second pixel averages with the next chroma sample, or keeps its own at a row's end.
  const int16_t y[2] = {500 * 16, 500 * 16}, cb[2] = {100 * 16, 900 * 16}, cr[2] = {512 * 16, 512 * 16};
  uint16_t own[8], mean[8];
  YuvToRgbPixelPair(own, bgra, y, cb, cr, 0, 0);
  YuvToRgbPixelPair(mean, bgra, y, cb, cr, 1, 0);
  EXPECT_EQ(own[4], Grey(500, 100, 512, 2));
  EXPECT_EQ(mean[4], Grey(500, 500, 512, 2));
  EXPECT_EQ(mean[0], own[0]);
}

TEST(RgbShortBlocks, MacroblocksPlacedFrameAndFieldsGuarded) {
  // Two macroblocks side by side; frame layout and the two separate-field layouts.
  for (uint32_t fo : {1u, 4u, 8u}) {
    CBaseDCTOutputFormatter_RGB_SHORT f;
    FormatterInfo_t info = BlockInfo(32, 1, 0, fo);
    info.lineBytes = 32 * 8 + 16;  // padded lines stay untouched
    ASSERT_EQ(f.Initialize(&info), 0);
    std::vector<int16_t> blocks = FlatMacroblock(100, 300, 500, 700);
    const std::vector<int16_t> second = FlatMacroblock(200, 400, 600, 800);
    blocks.insert(blocks.end(), second.begin(), second.end());
    const std::vector<int16_t> before = blocks;
    Raster16 out(info.lineBytes / 2, 16);
    OutputPlacement pl;
    ASSERT_EQ(f.FormatBlocks(blocks.data(), out.data(), 0, 2, &pl), 0);
    EXPECT_EQ(blocks, before);
    EXPECT_TRUE(out.GuardsIntact());
    for (uint32_t row = 0; row < 16; ++row) {
      // Frame rows; with fields, even rows in one block of 8 lines and odd rows in the other.
      const uint32_t line = fo == 1 ? row : ((row & 1) ^ (fo == 8 ? 1u : 0u)) * 8 + row / 2;
      for (uint32_t x = 0; x < 32; ++x) {
        const int32_t v = (x < 16 ? 100 : 200) + (x % 16 < 8 ? 0 : 200) + (row < 8 ? 0 : 400);
        ASSERT_EQ(out.px(line, x, 2), v << 6) << fo << " row " << row << " x " << x;
        ASSERT_EQ(out.px(line, x, 3), 0);
      }
      for (uint32_t i = 32 * 4; i < out.lineWords; ++i) ASSERT_EQ(out.at(line, i), Raster16::kCanary);
    }
  }
}

TEST(RgbShortBlocks, ChromaPreparationOfEveryMacroblock) {
  // Layout type 3: Cr in slots 4 and 5, Cb in 6 and 7.
  std::vector<int16_t> mb = FlatMacroblock(512, 512, 512, 512);
  for (int r = 0; r < 8; ++r)
    for (int i = 0; i < 8; ++i) {
      mb[64 * 4 + 8 * r + i] = int16_t(64 * 16 * (i + 1) + 64 * r);  // Cr row: 8-bit values 16(i+1) + r
      mb[64 * 6 + 8 * r + i] = int16_t(64 * (16 * (r + 1)));          // Cb: one value per row
    }
  auto C = [](int32_t v) { return (std::min(255, std::max(0, v >> 6)) << 6) >> 4; };
  auto M = [](int32_t a, int32_t b) { return (std::min(255, std::max(0, (a + b) >> 7)) << 6) >> 4; };
  auto cr = [&](int r, int i) { return int32_t(mb[64 * 4 + 8 * r + i]); };
  // 4:1:1: the eighth output of each row is the mean of x3 and x4, or x3 when the halves are apart.
  for (uint32_t apart : {0u, 1u}) {
    CBaseDCTOutputFormatter_RGB_SHORT f;
    const FormatterInfo_t info = BlockInfo(32, 32, 3);
    ASSERT_EQ(f.Initialize(&info), 0);
    std::vector<int16_t> two = mb;
    two.insert(two.end(), mb.begin(), mb.end());
    Raster16 out(32 * 4, 16);
    OutputPlacement pl;
    pl.option411 = apart;
    ASSERT_EQ(f.FormatBlocks(two.data(), out.data(), 0, 2, &pl), 0);
    for (uint32_t m = 0; m < 2; ++m) {  // the second macroblock is prepared as well
      for (int r = 0; r < 8; ++r) {
        const int32_t want7 = apart ? C(cr(r, 3)) : M(cr(r, 3), cr(r, 4));
        EXPECT_EQ(out.px(r, 16 * m + 14, 2), Grey(512, 512, want7, 0)) << m << " " << r;
        EXPECT_EQ(out.px(r, 16 * m + 2, 2), Grey(512, 512, M(cr(r, 0), cr(r, 1)), 0));
        // Lower rows: the second slot, whose last sample is a copy of x7.
        EXPECT_EQ(out.px(8 + r, 16 * m + 14, 2), Grey(512, 512, C(cr(r, 7)), 0));
      }
    }
  }
  // 4:2:0 at full resolution: the second component (Cb, slots 6, 7) keeps input row 0
  // on output rows 0 and 2 and input row 1 on rows 1 and 3.
  CBaseDCTOutputFormatter_RGB_SHORT f;
  const FormatterInfo_t info = BlockInfo(16, 8, 3);
  ASSERT_EQ(f.Initialize(&info), 0);
  Raster16 out(16 * 4, 16);
  OutputPlacement pl;
  ASSERT_EQ(f.FormatBlocks(mb.data(), out.data(), 0, 1, &pl), 0);
  auto cbIn = [&](int r) { return int32_t(mb[64 * 6 + 8 * r]); };
  const int32_t rows[8] = {C(cbIn(0)), C(cbIn(1)), C(cbIn(0)), C(cbIn(1)),
                           M(cbIn(0), cbIn(2)), M(cbIn(1), cbIn(3)), C(cbIn(2)), C(cbIn(3))};
  for (int r = 0; r < 8; ++r) EXPECT_EQ(out.px(r, 0, 0), Grey(512, rows[r], 512, 2)) << r;
}

TEST(RgbShortBlocks, ClippedLastRowAndRefusals) {
  // The last macroblock row of a 1080-line picture: 8 upper rows, no lower rows.
  {
    CBaseDCTOutputFormatter_RGB_SHORT f;
    FormatterInfo_t info = BlockInfo(16, 1, 0);
    info.cutLines = 8;
    ASSERT_EQ(f.Initialize(&info), 0);
    const std::vector<int16_t> mb = FlatMacroblock(100, 100, 100, 100);
    Raster16 out(16 * 4, 16);
    OutputPlacement pl;
    pl.lastBlockRow = 1;
    ASSERT_EQ(f.FormatBlocks(mb.data(), out.data(), 0, 1, &pl), 0);
    for (uint32_t line = 0; line < 16; ++line)
      EXPECT_EQ(out.at(line, 0) == Raster16::kCanary, line >= 8) << line;
    EXPECT_TRUE(out.GuardsIntact());
  }
  // Wide field-coded macroblocks, clipped: in each field block rows 4..7 of
  // a half lie beside its rows 0..3 (8 lines of 32 pixels); the lines left
  // are split between the halves, the lower ones counted from the first
  // lower line, never above the macroblock's first line (no hole, no line
  // written above the band).
  for (uint32_t cut : {0u, 2u, 8u}) {
    CBaseDCTOutputFormatter_RGB_SHORT f;
    FormatterInfo_t info = BlockInfo(32, 1, 0);
    info.cutLines = uint16_t(cut);
    ASSERT_EQ(f.Initialize(&info), 0);
    const std::vector<int16_t> mb = FlatMacroblock(100, 300, 500, 700);
    Raster16 out(32 * 4, 16);
    OutputPlacement pl;
    pl.lastBlockRow = cut ? 1 : 0;
    pl.fieldCodedBlocks = 1;
    pl.wideMacroblock = 1;
    ASSERT_EQ(f.FormatBlocks(mb.data(), out.data(), 0, 1, &pl), 0);
    EXPECT_TRUE(out.GuardsIntact()) << cut;
    const uint32_t lower = (16 - cut) >> 1, upper = (16 - cut) - lower;
    for (uint32_t line = 0; line < 16; ++line)
      for (uint32_t x = 0; x < 32; ++x) {
        // Line 2j + field of the interleaved frame, group x / 16 (block rows 4..7 on the right).
        const uint32_t field = line & 1, r = (line >> 1) + 4 * (x / 16);
        const bool written = line < 8 && r < (field ? lower : upper);
        const int16_t* want = field ? (x % 16 < 8 ? mb.data() + 128 : mb.data() + 192)
                                    : (x % 16 < 8 ? mb.data() : mb.data() + 64);
        if (written) {
          EXPECT_EQ(out.px(line, x, 2), (want[0] >> 4) << 6) << cut << " " << line << " " << x;
        } else {
          EXPECT_EQ(out.px(line, x, 2), Raster16::kCanary) << cut << " " << line << " " << x;
        }
      }
  }
  // Refusals: nothing written.
  struct Bad { uint32_t chroma, layout, fo, d; int32_t status; };
  for (const Bad& b : {Bad{1, 0, 1, 2, 3}, Bad{1, 0, 4, 4, 3}, Bad{8, 0, 1, 1, 3}, Bad{32, 0, 1, 1, 3},
                       Bad{8, 3, 1, 1, 0}, Bad{1, 0, 16, 2, 0}}) {
    CBaseDCTOutputFormatter_RGB_SHORT f;
    const FormatterInfo_t info = BlockInfo(16, b.chroma, b.layout, b.fo, b.d);
    ASSERT_EQ(f.Initialize(&info), 0);
    const std::vector<int16_t> mb = FlatMacroblock(100, 100, 100, 100);
    Raster16 out(16 * 4, 16);
    OutputPlacement pl;
    EXPECT_EQ(f.FormatBlocks(mb.data(), out.data(), 0, 1, &pl), b.status) << b.chroma << " " << b.layout;
    if (b.status) {
      EXPECT_EQ(out.at(0, 0), Raster16::kCanary);
    }
    EXPECT_TRUE(out.GuardsIntact());
  }
  CBaseDCTOutputFormatter_RGB_SHORT f;
  const std::vector<int16_t> mb = FlatMacroblock(100, 100, 100, 100);
  Raster16 out(16 * 4, 16);
  OutputPlacement pl;
  EXPECT_EQ(f.FormatBlocks(mb.data(), out.data(), 0, 1, &pl), -1);
  const FormatterInfo_t info = BlockInfo(16, 8, 3);
  ASSERT_EQ(f.Initialize(&info), 0);
  EXPECT_EQ(f.FormatBlocks(nullptr, out.data(), 0, 1, &pl), -2);
  EXPECT_EQ(f.FormatBlocks(mb.data(), out.data(), 0, 1, nullptr), -2);
  EXPECT_EQ(f.FormatBlocks(mb.data(), out.data(), 0, 0, &pl), 0);
  EXPECT_EQ(out.at(0, 0), Raster16::kCanary);
  // The 10-bit-input class keeps the same block output.
  CBaseDCTOutputFormatter_RGB_SHORT_10BitIn g;
  ASSERT_EQ(g.Initialize(&info), 0);
  EXPECT_EQ(g.FormatBlocks(mb.data(), out.data(), 0, 1, &pl), 0);
  EXPECT_EQ(out.px(0, 0, 2), 100 << 6);
}

}  // namespace
