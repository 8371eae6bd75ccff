// Split-plane block output: macroblock runs against the planes' split-plane
// packer in every field layout (MSB and LSB planes, field areas equally far
// on in both), the placement's plane pointers advanced past the call, R, G, B
// blocks and refusals.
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

constexpr uint32_t kW = 48, kPitch = 2 * kW, kArea = 16 * (kPitch + kPitch / 4);

FormatterInfo_t Info(uint32_t fo, uint32_t order, uint32_t chroma = 1, uint32_t layout = 0) {
  return blocktest::BlockDescription(kW, 32, fo, 1, order, chroma, layout, 8);
}

TEST(BlockSplit, RunsMatchThePlanesPackerInEveryLayout) {
  // Wide field-coded macroblocks (one a call): in each field a line of 32
  // pixels, block row j of a half then its row j + 4.
  struct C { uint32_t fo; bool fieldCoded; uint32_t order; bool wide = false; };
  for (const C& c : {C{1, false, 1}, C{4, false, 2}, C{8, false, 1}, C{16, false, 2}, C{32, false, 1},
                     C{1, true, 2}, C{4, true, 1}, C{8, true, 2}, C{1, true, 1, true}, C{4, true, 2, true},
                     C{8, true, 1, true}})
    for (int simd = 0; simd < 2; ++simd) {
      SCOPED_TRACE("fo " + std::to_string(c.fo) + " fieldCoded " + std::to_string(c.fieldCoded) + " wide " +
                   std::to_string(c.wide) + " simd " + std::to_string(simd));
      std::unique_ptr<CDCTOutputFormatter> f(simd ? static_cast<CDCTOutputFormatter*>(new COptOutputFormatter_YUV_10Bit_2_8)
                                                  : new CBaseOutputFormatter_YUV_10Bit_2_8);
      const FormatterInfo_t info = Info(c.fo, c.order);
      ASSERT_EQ(f->Initialize(&info), 0);
      std::mt19937 rng(c.fo + 3 * c.order);
      std::vector<int16_t> run(3 * 512);
      for (auto& s : run) s = int16_t(16 * (rng() % 1024));
      GuardedRaster msb(4096, 1), lsb(4096, 1);
      uint8_t dummy = 0;
      OutputPlacement pl;
      pl.fieldCodedBlocks = c.fieldCoded;
      pl.wideMacroblock = c.wide;
      pl.auxOutput1 = lsb.data();
      pl.auxOutput2 = msb.data();
      const uint32_t count = c.wide ? 1 : 3;
      ASSERT_EQ(f->FormatBlocks(run.data(), &dummy, 0, count, &pl), 0);
      EXPECT_EQ(pl.auxOutput2, msb.data() + 32 * count * (c.wide ? 2 : 1));
      EXPECT_EQ(pl.auxOutput1, lsb.data() + 8 * count * (c.wide ? 2 : 1));
      EXPECT_TRUE(msb.GuardsIntact() && lsb.GuardsIntact());
      std::vector<uint8_t> wantM(4096, GuardedRaster::kCanary), wantL(4096, GuardedRaster::kCanary);
      for (uint32_t y = 0; y < 16; ++y) {
        const uint32_t half = y / 8, r = y % 8;
        if (c.wide && r >= 4) continue;  // the right group of field line r - 4
        const LinePlace at = PlaceLine(c.fo, c.fieldCoded, true, y);
        if (at.row < 0) continue;
        // The line's 16-pixel groups: a block row of each macroblock, or of a
        // wide macroblock block rows r and r + 4.
        const uint32_t groups = c.wide ? 2 : 3;
        std::vector<uint16_t> l, cb, cr;
        for (uint32_t g = 0; g < groups; ++g) {
          const int16_t* mb = run.data() + (c.wide ? 0 : g) * 512;
          const uint32_t br = c.wide ? r + 4 * g : r;
          for (uint32_t x = 0; x < 16; ++x) l.push_back(uint16_t(mb[(2 * half + x / 8) * 64 + br * 8 + x % 8] >> 4));
          for (uint32_t k = 0; k < 8; ++k) {
            cb.push_back(uint16_t(mb[(4 + half) * 64 + br * 8 + k] >> 4));
            cr.push_back(uint16_t(mb[(6 + half) * 64 + br * 8 + k] >> 4));
          }
        }
        const SplitRow row{wantM.data() + at.area * kArea + at.row * kPitch,
                           wantL.data() + at.area * kArea + at.row * kPitch / 4};
        PackSplitPlain(l.data(), cb.data(), cr.data(), 8 * groups, row, c.order,
                       simd ? SplitRaster::kSimdPolicy : SplitRaster::kPlainPolicy);
      }
      for (size_t i = 0; i < 4096; ++i) {
        ASSERT_EQ(msb.data()[i], wantM[i]) << "MSB byte " << i;
        ASSERT_EQ(lsb.data()[i], wantL[i]) << "LSB byte " << i;
      }
    }
}

TEST(BlockSplit, RgbBlocksAndRefusals) {
  // Grey R = G = B = 512 << 4 gives Y 512 and neutral chroma: MSB 0x80, LSB 0.
  // Blue, Rec.601, in the SIMD class: Cb clamped to 65279 (MSB 0xFE, LSB bits 11).
  struct G { bool simd; int16_t r, g, b; uint8_t msbCb, lsb; };
  for (const G& g : {G{false, 8192, 8192, 8192, 0x80, 0x00}, G{true, 0, 0, 16320, 0xFE, 0x0C}}) {
    std::unique_ptr<CDCTOutputFormatter> f(g.simd ? static_cast<CDCTOutputFormatter*>(new COptDCTRGBOutputFormatter_YUV_10Bit_2_8)
                                                  : new CBaseDCTRGBOutputFormatter_YUV_10Bit_2_8);
    FormatterInfo_t info = Info(1, 1, 1, 7);
    info.rgbMatrix = 1;
    ASSERT_EQ(f->Initialize(&info), 0);
    std::vector<int16_t> mb(768);
    for (int c = 0; c < 3; ++c)
      for (int q = 0; q < 4; ++q)
        for (int i = 0; i < 64; ++i) mb[f->blockOffsets[8 + 4 * c + q] * 8u + i] = c == 0 ? g.r : c == 1 ? g.g : g.b;
    GuardedRaster msb(4096, 1), lsb(4096, 1);
    uint8_t dummy = 0;
    OutputPlacement pl;
    pl.auxOutput1 = lsb.data(), pl.auxOutput2 = msb.data();
    ASSERT_EQ(f->FormatBlocks(mb.data(), &dummy, 0, 1, &pl), 0);
    EXPECT_EQ(msb.data()[1], g.msbCb) << g.simd;
    EXPECT_EQ(lsb.data()[0] & 0x0C, g.lsb) << g.simd;
  }
  // Null plane pointers: -2; a chroma code other than 1 from R, G, B blocks: 3.
  CBaseOutputFormatter_YUV_10Bit_2_8 f;
  FormatterInfo_t info = Info(1, 1);
  ASSERT_EQ(f.Initialize(&info), 0);
  std::vector<int16_t> blocks(768, 0);
  uint8_t dummy = 0;
  OutputPlacement pl;
  EXPECT_EQ(f.FormatBlocks(blocks.data(), &dummy, 0, 1, &pl), -2);
  CBaseDCTRGBOutputFormatter_YUV_10Bit_2_8 r;
  info = Info(1, 1, 256, 7);
  ASSERT_EQ(r.Initialize(&info), 0);
  GuardedRaster msb(4096, 1), lsb(4096, 1);
  pl.auxOutput1 = lsb.data(), pl.auxOutput2 = msb.data();
  EXPECT_EQ(r.FormatBlocks(blocks.data(), &dummy, 0, 1, &pl), 3);
  EXPECT_EQ(msb.b, GuardedRaster(4096, 1).b);
  EXPECT_EQ(pl.auxOutput2, msb.data());
}

}  // namespace
