// The RGB input formatters: the pixel-pair conversion and the plain classes'
// worked values, statuses, row walks and block placement, and the block
// classes without colour conversion.
#include <gtest/gtest.h>

#include <random>

#include "RgbInputTestSupport.h"

namespace {

using namespace rgbin;

struct Rgb {
  uint32_t r, g, b;
};

// One 16x16 (4:1:1: 32x16) raster of one colour through FillBlocks.
std::vector<int16_t> FillOne(RgbIn t, bool simd, const Desc& d, Rgb c, InputCallFlags fl = {},
                             bool rgbBlocks = false, int32_t* status = nullptr) {
  const uint32_t epp = rgbBlocks && (d.order == 64 || d.order == 128) ? 3 : 4;
  Raster r(t, epp, d.width, 2 * d.height, d.pitch);  // frame flag 0: every second line
  r.Fill(d.order, c.r, c.g, c.b, 2 * d.height);
  // Field macroblocks over interleaved fields: a picture of both fields'
  // lines, each field as high as the macroblock row.
  Desc both = d;
  if (!d.frameMb && (d.fieldOrder == 1 || d.fieldOrder == 2 || d.fieldOrder == 64)) both.height = 2 * d.height;
  auto f = Configured(t, simd, both, rgbBlocks);
  std::vector<int16_t> blocks(768, 0x5555);
  const int32_t st = f->FillBlocks(r.data(), blocks.data(), 0, 1, &fl);
  if (status) *status = st;
  else EXPECT_EQ(st, 0);
  return blocks;
}

// The factory's rows: colour space 2, component types 1, 16, 8, 4; the
// plain or SIMD class, converting or R, G, B blocks.
TEST(RgbInputFactory, Rows) {
  for (RgbIn t : kTypes)
    for (bool simd : {false, true})
      for (bool blocks : {false, true}) {
        auto f = Make(t, simd, blocks);
        ASSERT_TRUE(f) << Name(t);
        EXPECT_EQ(f->ready, 0u);
        EXPECT_EQ(f->blockMode, 1u);
        EXPECT_EQ(f->planeSampleSize, 2u);
        const bool converting = dynamic_cast<avci::RgbInputFormatter<avci::RgbIn::kUchar, false>*>(f.get()) ||
                                dynamic_cast<avci::RgbInputFormatter<avci::RgbIn::kUchar, true>*>(f.get()) ||
                                dynamic_cast<avci::RgbInputFormatter<avci::RgbIn::kShort, false>*>(f.get()) ||
                                dynamic_cast<avci::RgbInputFormatter<avci::RgbIn::kShort, true>*>(f.get()) ||
                                dynamic_cast<avci::RgbInputFormatter<avci::RgbIn::kUshort214, false>*>(f.get()) ||
                                dynamic_cast<avci::RgbInputFormatter<avci::RgbIn::kUshort214, true>*>(f.get()) ||
                                dynamic_cast<avci::RgbInputFormatter<avci::RgbIn::kUshort106, false>*>(f.get()) ||
                                dynamic_cast<avci::RgbInputFormatter<avci::RgbIn::kUshort106, true>*>(f.get());
        EXPECT_EQ(converting, !blocks) << Name(t);
      }
  EXPECT_TRUE(dynamic_cast<COptDCTInputFormatter_RGB_SHORT*>(Make(RgbIn::kShort, true).get()));
  EXPECT_TRUE(dynamic_cast<CBaseDCTInputFormatter_RGB_USHORT_10_6*>(Make(RgbIn::kUshort106, false).get()));
  EXPECT_TRUE(dynamic_cast<COPtDCTRGBInputFormatter_RGB_SHORT*>(Make(RgbIn::kShort, true, true).get()));
  EXPECT_TRUE(dynamic_cast<COptDCTRGBInputFormatter_RGB_USHORT_2_14*>(Make(RgbIn::kUshort214, true, true).get()));
  CTransformFactory factory;
  EXPECT_EQ(factory.CreateInputFormatter(2, 2), nullptr);
  factory.SetRGBSource(1);
  EXPECT_EQ(factory.CreateInputFormatter(1, 8), nullptr);
}

TEST(RgbToYuvPixelPair, WorkedValues) {
  struct Case {
    RgbIn t;
    uint32_t rec601, b;
    int32_t R, G, B;
    uint16_t y, cb, cr;
  } cases[] = {
      {RgbIn::kUchar, 0, 8, 255, 255, 255, 255, 128, 128}, {RgbIn::kUchar, 1, 8, 255, 255, 255, 255, 128, 128},
      {RgbIn::kUchar, 1, 8, 0, 0, 0, 0, 128, 128},         {RgbIn::kUchar, 0, 8, 16, 16, 16, 16, 128, 128},
      {RgbIn::kUchar, 0, 8, 235, 235, 235, 235, 128, 128}, {RgbIn::kUchar, 1, 8, 255, 0, 0, 76, 84, 258},
      {RgbIn::kUchar, 1, 8, 0, 255, 0, 150, 42, 19},       {RgbIn::kUchar, 1, 8, 0, 0, 255, 29, 258, 107},
      {RgbIn::kUchar, 0, 8, 255, 0, 0, 54, 98, 258},       {RgbIn::kUchar, 0, 8, 0, 255, 0, 182, 27, 10},
      {RgbIn::kUchar, 0, 8, 0, 0, 255, 18, 258, 116},      {RgbIn::kUchar, 0, 10, 255, 255, 255, 1020, 512, 512},
      {RgbIn::kUchar, 0, 10, 16, 16, 16, 64, 512, 512},    {RgbIn::kUchar, 1, 10, 235, 235, 235, 940, 512, 512},
      {RgbIn::kShort, 0, 8, 65535, 65535, 65535, 256, 128, 128},
      {RgbIn::kShort, 1, 10, 65535, 65535, 65535, 1024, 512, 512},
      {RgbIn::kUshort106, 0, 10, 1023 << 6, 1023 << 6, 1023 << 6, 1023, 512, 512},
      {RgbIn::kUshort214, 0, 8, 16384, 16384, 16384, 256, 128, 128},
      {RgbIn::kUshort214, 1, 8, 8192, 8192, 8192, 128, 128, 128},
      {RgbIn::kUshort214, 0, 8, -100, -1, -32768, 0, 128, 128},
  };
  for (const Case& c : cases) {
    // Order B G R A: indices alpha 3, R 2, G 1, B 0; the second pixel black
    // with a different alpha.
    const int8_t idx[4] = {3, 2, 1, 0};
    const int32_t px[8] = {c.B, c.G, c.R, 77, 0, 0, 0, 999};
    uint16_t y[2], cb[2] = {0xBEEF, 0xBEEF}, cr[2] = {0xBEEF, 0xBEEF};
    if (c.t == RgbIn::kUchar) {
      uint8_t p8[8];
      for (int i = 0; i < 8; ++i) p8[i] = uint8_t(px[i]);
      avci::RgbToYuvPixelPair(p8, idx, y, cb, cr, c.rec601, uint8_t(c.b), 0);
    } else if (c.t == RgbIn::kUshort214) {
      int16_t p16[8];
      for (int i = 0; i < 8; ++i) p16[i] = int16_t(px[i]);
      avci::RgbToYuvPixelPair(p16, idx, y, cb, cr, c.rec601, uint8_t(c.b), 0);
    } else {
      uint16_t p16[8];
      for (int i = 0; i < 8; ++i) p16[i] = uint16_t(px[i]);
      avci::RgbToYuvPixelPair(p16, idx, y, cb, cr, c.rec601, uint8_t(c.b), 0);
    }
    const std::string at = std::string(Name(c.t)) + " " + std::to_string(c.R) + "," + std::to_string(c.G) + "," +
                           std::to_string(c.B) + " b" + std::to_string(c.b) + " 601 " + std::to_string(c.rec601);
    EXPECT_EQ(y[0], c.y) << at;
    EXPECT_EQ(cb[0], c.cb) << at;
    EXPECT_EQ(cr[0], c.cr) << at;
    EXPECT_EQ(y[1], 0) << at;
    EXPECT_EQ(cb[1], 0xBEEF) << at << ": the second pixel's chroma without the full-chroma flag";
    EXPECT_EQ(cr[1], 0xBEEF) << at;
  }
  // Full chroma: the second pixel's own chroma; alpha plays no part.
  const int8_t idx[4] = {0, 1, 2, 3};
  const uint8_t px[8] = {0, 0, 0, 255, 200, 255, 0, 0};
  uint16_t y[2], cb[2], cr[2];
  avci::RgbToYuvPixelPair(px, idx, y, cb, cr, 1, 8, 1);
  EXPECT_EQ(y[0], 29);
  EXPECT_EQ(cb[0], 258);
  EXPECT_EQ(y[1], 76);
  EXPECT_EQ(cb[1], 84);
  EXPECT_EQ(cr[1], 258);
}

// The plain and SIMD converting classes on one colour: luma, Cb, Cr of every
// sample (each class's own arithmetic, values worked by hand from it).
TEST(RgbInputFillBlocks, OneColourWorkedValues) {
  struct Case {
    RgbIn t;
    bool simd;
    uint32_t depth, rec601;
    Rgb c;
    uint16_t lmin, lmax, cmin, cmax;
    uint32_t raw;
    int16_t y, cb, cr;
  } cases[] = {
      // plain
      {RgbIn::kUchar, false, 8, 0, {255, 255, 255}, 0, 255, 0, 255, 1, 255, 128, 128},
      {RgbIn::kUchar, false, 8, 0, {255, 255, 255}, 0, 255, 0, 255, 0, 127, 0, 0},
      {RgbIn::kUshort106, false, 8, 0, {0xFFC0, 0xFFC0, 0xFFC0}, 0, 255, 0, 255, 1, 127, 0, 0},
      {RgbIn::kUchar, false, 8, 1, {1, 215, 0}, 0, 255, 0, 255, 1, 126, 55, 36},
      {RgbIn::kUchar, false, 10, 1, {0, 194, 0}, 0, 1023, 0, 1023, 1, 455, 249, 180},
      {RgbIn::kUchar, false, 8, 1, {255, 0, 0}, 0, 255, 0, 255, 1, 76, 84, 255},
      {RgbIn::kUchar, false, 8, 0, {255, 255, 255}, 300, 200, 600, 500, 1, 200, 600, 600},
      // SIMD 8-bit
      {RgbIn::kUchar, true, 8, 0, {255, 255, 255}, 0, 1023, 0, 1023, 0, 127, 0, 0},
      {RgbIn::kUchar, true, 10, 0, {255, 255, 255}, 0, 1023, 0, 1023, 0, 508, 0, 0},
      {RgbIn::kUchar, true, 8, 0, {0, 0, 0}, 0, 1023, 0, 1023, 1, 0, 128, 128},
      {RgbIn::kUchar, true, 8, 1, {1, 215, 0}, 0, 255, 0, 255, 1, 127, 55, 36},
      {RgbIn::kUchar, true, 10, 1, {0, 194, 0}, 0, 1023, 0, 1023, 1, 456, 249, 180},
      {RgbIn::kUchar, true, 8, 1, {255, 0, 0}, 0, 255, 0, 255, 1, 76, 84, 255},
      {RgbIn::kUchar, true, 12, 0, {255, 255, 255}, 0, 1023, 0, 1023, 0, 127, 0, 0},
      {RgbIn::kUchar, true, 8, 0, {255, 255, 255}, 300, 200, 600, 500, 0, 72, 372, 372},
      // SIMD 16-bit
      {RgbIn::kShort, true, 10, 0, {65535, 65535, 65535}, 0, 1023, 0, 1023, 1, 1020, 512, 512},
      {RgbIn::kShort, true, 10, 0, {32768, 32768, 32768}, 0, 1023, 0, 1023, 1, 510, 512, 512},
      {RgbIn::kShort, true, 8, 0, {65535, 65535, 65535}, 0, 1023, 0, 1023, 1, 255, 128, 128},
      {RgbIn::kShort, true, 10, 1, {65535, 0, 0}, 0, 32767, 0, 32767, 1, 305, 336, 1034},
      {RgbIn::kShort, true, 10, 1, {65535, 0, 0}, 0, 1023, 0, 1023, 1, 305, 336, 1023},
      {RgbIn::kShort, true, 10, 0, {65535, 0, 0}, 0, 32767, 0, 32767, 1, 217, 392, 1034},
      {RgbIn::kShort, true, 10, 1, {65535, 65535, 0}, 0, 32767, 0x8000, 32767, 1, 904, -10, 597},
      {RgbIn::kShort, true, 10, 1, {0, 64, 512}, 0, 32767, 0, 32767, 1, 2, 516, 511},
      {RgbIn::kUshort214, true, 10, 0, {8192, 8192, 8192}, 0, 1023, 0, 1023, 0, 0, 0, 0},
      {RgbIn::kUshort214, true, 10, 1, {16384, 0, 0}, 0, 1023, 0, 1023, 1, 306, 335, 1023},
      {RgbIn::kUshort214, true, 10, 1, {32767, 0xFFFB, 0x8000}, 0, 1023, 0, 1023, 1, 306, 335, 1023},
      {RgbIn::kUshort214, true, 8, 0, {16384, 16384, 16384}, 0, 1023, 0, 1023, 2, 256, 128, 128},
      {RgbIn::kUshort106, true, 10, 0, {32768, 32768, 32768}, 0, 1023, 0, 1023, 1, 0, 0, 0},
      {RgbIn::kUshort106, true, 10, 0, {6431, 6431, 6431}, 0, 1023, 0, 1023, 0, 100 - 512, 0, 0},
      {RgbIn::kUshort106, true, 10, 0, {6432, 6432, 6432}, 0, 1023, 0, 1023, 0, 101 - 512, 0, 0},
      {RgbIn::kUshort106, true, 10, 0, {65535, 65535, 65535}, 0, 1023, 0, 1023, 0, 511, 0, 0},
      {RgbIn::kUshort106, true, 10, 1, {940 << 6, 64 << 6, 64 << 6}, 0, 1023, 0, 1023, 0, 326 - 512, 361 - 512, 960 - 512},
      {RgbIn::kUshort106, true, 10, 0, {940 << 6, 64 << 6, 64 << 6}, 0, 1023, 0, 1023, 0, 250 - 512, 409 - 512, 960 - 512},
  };
  for (const Case& c : cases) {
    for (uint32_t filter : {0u, 1u}) {  // one colour: the filter changes nothing
      Desc d;
      d.depth = c.depth, d.rec601 = c.rec601, d.filter = filter;
      d.lumaMin = c.lmin, d.lumaMax = c.lmax, d.chromaMin = c.cmin, d.chromaMax = c.cmax;
      InputCallFlags fl;
      fl.rawSamples = c.raw;
      const auto b = FillOne(c.t, c.simd, d, c.c, fl);
      const std::string at = std::string(Name(c.t)) + (c.simd ? " simd " : " plain ") + std::to_string(c.c.r) + "," +
                             std::to_string(c.c.g) + "," + std::to_string(c.c.b) + " b" + std::to_string(c.depth) +
                             " filter " + std::to_string(filter);
      for (int i = 0; i < 256; ++i) ASSERT_EQ(b[i], c.y) << at << " luma " << i;
      for (int i = 256; i < 384; ++i) ASSERT_EQ(b[i], c.cb) << at << " Cb " << i;
      for (int i = 384; i < 512; ++i) ASSERT_EQ(b[i], c.cr) << at << " Cr " << i;
    }
  }
}

// Refusals: nothing written, in the order of the tests; the structures that
// would put a chroma block on a luma block or outside the macroblock, and
// chroma codes the classes do not convert, are refused with 3 (no pre-fill).
TEST(RgbInputFillBlocks, Statuses) {
  for (RgbIn t : kTypes)
    for (bool simd : {false, true}) {
      auto fresh = Make(t, simd);
      ASSERT_TRUE(fresh);
      std::vector<int16_t> blocks(768, 7);
      Raster r(t, 4, 16, 16);
      InputCallFlags last;
      last.lastBand = 1;
      EXPECT_EQ(fresh->FillBlocks(r.data(), blocks.data(), 0, 1, nullptr), -1);
      EXPECT_EQ(fresh->elementsPerPixel, simd ? 4 : 0);
      struct Case {
        uint32_t chroma, fieldOrder, layout;
        bool nullSrc;
        int32_t want;
      } cases[] = {
          {1, 1, 0, true, -2},  {1, 16, 0, false, -3}, {1, 32, 0, false, -3}, {4, 1, 0, false, 3},
          {256, 1, 0, false, 3}, {1, 1, 1, false, 3},  // layout type 1: four entries unset
          {8, 1, 0, false, 3},  {32, 1, 0, false, 3},  // default entries put a chroma block on luma
          {8, 1, t == RgbIn::kUshort106 ? 3u : 5u, false, 3},
      };
      for (const Case& c : cases) {
        Desc d;
        d.chroma = c.chroma, d.fieldOrder = c.fieldOrder, d.layout = c.layout, d.cut = 4;
        auto f = Configured(t, simd, d);
        EXPECT_EQ(f->FillBlocks(c.nullSrc ? nullptr : r.data(), blocks.data(), 0, 1, &last), c.want)
            << Name(t) << " simd " << simd << " chroma " << c.chroma << " order " << c.fieldOrder;
        for (int16_t v : blocks) ASSERT_EQ(v, 7);
      }
      // The structures that are accepted; count 0 writes nothing.
      for (uint32_t chroma : {1u, 8u, 32u}) {
        Desc d;
        d.chroma = chroma, d.layout = chroma == 1 ? 0 : t == RgbIn::kUshort106 ? 5 : 3, d.cut = 4;
        auto f = Configured(t, simd, d);
        EXPECT_EQ(f->FillBlocks(r.data(), blocks.data(), 0, 0, &last), 0);
        for (int16_t v : blocks) ASSERT_EQ(v, 7);
        EXPECT_EQ(f->elementsPerPixel, 4);
      }
    }
}

// Pre-fill and rows never leave the macroblocks of the call: every class and
// structure into a block buffer of exactly count x area samples, cut rows
// (odd and beyond 16 included), frame and field macroblocks, tall 4:1:1.
TEST(RgbInputFillBlocks, GuardedBlockBuffers) {
  std::mt19937 rng(3);
  struct Structure {
    bool rgbBlocks;
    uint32_t chroma, layout, area;
  };
  for (RgbIn t : kTypes)
    for (bool simd : {false, true}) {
      const uint32_t chromaLayout = t == RgbIn::kUshort106 ? 5 : 3;
      const Structure ss[] = {{false, 1, 0, 512},  {false, 1, 2, 256},  {false, 1, 8, 256},
                              {false, 8, chromaLayout, 384}, {false, 32, chromaLayout, 384}, {true, 4, 7, 768}};
      for (const Structure& s : ss)
        for (uint32_t cut : {0u, 3u, 8u, 9u, 15u, 16u, 20u})
          for (uint32_t frame : {0u, 1u}) {
            Desc d;
            d.chroma = s.chroma, d.layout = s.layout, d.cut = cut, d.frameMb = frame, d.width = 96, d.height = 32;
            d.depth = simd ? 10 : 9, d.lumaMax = 511, d.chromaMax = 511, d.filter = cut & 1;
            Raster r(t, 4, 96, 2 * 32);
            r.Random(rng, 2 * 32);
            auto f = Configured(t, simd, d, s.rgbBlocks);
            const uint32_t count = s.chroma == 32 ? 3 : 6;
            Guarded g(size_t(count) * s.area * 2);
            InputCallFlags fl;
            fl.lastBand = 1, fl.tallMacroblock = cut & 1;
            ASSERT_EQ(f->FillBlocks(r.data(), g.samples(), 0, count, &fl), 0);
            ASSERT_TRUE(g.Intact()) << Name(t) << " simd " << simd << " chroma " << s.chroma << " layout "
                                    << s.layout << " cut " << cut << " frame " << frame;
          }
    }
}

// Rows of a cut last macroblock row (4:2:2, eight blocks, b = 8): which
// block rows are converted, the rest keep 127. Plain classes in row pairs
// (frame macroblocks keep the upper 8 rows; an odd cut rounds the kept rows
// down), SIMD classes 16 - n rows whatever the frame flag.
TEST(RgbInputFillBlocks, CutLastRow) {
  struct Case {
    bool simd;
    uint32_t frame, cut, converted;  // rows of the 16 converted
  } cases[] = {
      {false, 0, 4, 12}, {false, 0, 10, 6}, {false, 0, 8, 8}, {false, 0, 12, 4}, {false, 1, 8, 8},
      {false, 1, 2, 8},  {false, 0, 3, 12}, {false, 0, 9, 6},  {false, 0, 16, 0}, {true, 0, 3, 13},
      {true, 1, 3, 13},  {true, 1, 10, 6},  {true, 0, 16, 0},  {true, 1, 40, 0},  {true, 1, 0, 16},
  };
  for (RgbIn t : kTypes)
    for (const Case& c : cases) {
      Desc d;
      d.depth = 8, d.frameMb = c.frame, d.cut = c.cut, d.lumaMax = 255, d.chromaMax = 255;
      InputCallFlags fl;
      fl.lastBand = 1;
      const uint32_t grey = t == RgbIn::kUchar ? 200 : t == RgbIn::kUshort214 ? 4000 : 20000;
      const auto b = FillOne(t, c.simd, d, {grey, grey, grey}, fl);
      for (uint32_t row = 0; row < 16; ++row) {
        const bool kept = row >= c.converted;
        const int32_t blk[4] = {row < 8 ? 0 : 2, row < 8 ? 1 : 3, row < 8 ? 4 : 5, row < 8 ? 6 : 7};
        for (int32_t k : blk)
          for (int i = 0; i < 8; ++i) {
            const int16_t v = b[64 * k + 8 * (row & 7) + i];
            ASSERT_EQ(v == 127, kept) << Name(t) << " simd " << c.simd << " frame " << c.frame << " cut " << c.cut
                                      << " row " << row << " block " << k;
          }
      }
    }
}

// 4:2:0 and 4:1:1 placement: which source line feeds which chroma row, and
// the 4:1:1 run of 32 pixels per macroblock (tall: the lower half from the
// lines 8 below), in both classes.
TEST(RgbInputFillBlocks, ChromaStructures) {
  for (RgbIn t : kTypes)
    for (bool simd : {false, true}) {
      const uint32_t full = t == RgbIn::kUchar ? 255 : t == RgbIn::kUshort214 ? 16384 : 65535;
      // 4:2:0: line n is red when n & 2, blue otherwise.
      Desc d;
      d.chroma = 8, d.layout = t == RgbIn::kUshort106 ? 5 : 3;
      Raster r(t, 4, 16, 16);
      for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) r.Pixel(x, y, 8, (y & 2) ? full : 0, 0, (y & 2) ? 0 : full);
      auto f = Configured(t, simd, d);
      std::vector<int16_t> b(384);
      ASSERT_EQ(f->FillBlocks(r.data(), b.data(), 0, 1, nullptr), 0);
      const int32_t cb = t == RgbIn::kUshort106 ? 256 : 320, cr = t == RgbIn::kUshort106 ? 320 : 256;
      // Cb rows from red lines (Cb low), Cr rows from blue lines (Cr low).
      for (int i = 0; i < 64; ++i) {
        ASSERT_LT(b[cb + i], -100) << Name(t) << " simd " << simd << " Cb " << i;
        ASSERT_LT(b[cr + i], 0) << Name(t) << " simd " << simd << " Cr " << i;
      }
      // 4:1:1, two macroblocks: grey level by pixel column; luma block k of
      // macroblock m starts at pixel 32 m + 8 k (tall: 16 m + 8 (k & 1) on
      // lines 8 below for k >= 2 -- here every line alike).
      for (uint32_t tall : {0u, 1u}) {
        Desc e;
        e.chroma = 32, e.layout = t == RgbIn::kUshort106 ? 5 : 3, e.width = 64, e.lumaMax = 1023;
        Raster g(t, 4, 64, 16);
        for (uint32_t y = 0; y < 16; ++y)
          for (uint32_t x = 0; x < 64; ++x) {
            const uint32_t v = t == RgbIn::kUchar ? 4 * x : t == RgbIn::kUshort214 ? 256 * x : 1024 * x;
            g.Pixel(x, y, 8, v, v, v);
          }
        auto h = Configured(t, simd, e);
        std::vector<int16_t> blocks(768);
        InputCallFlags fl;
        fl.tallMacroblock = tall;
        ASSERT_EQ(h->FillBlocks(g.data(), blocks.data(), 0, 2, &fl), 0);
        auto lumaOf = [&](uint32_t x) {
          std::vector<int16_t> one(768);
          Raster p(t, 4, 64, 16);
          for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t i = 0; i < 64; ++i) {
              const uint32_t v = t == RgbIn::kUchar ? 4 * x : t == RgbIn::kUshort214 ? 256 * x : 1024 * x;
              p.Pixel(i, y, 8, v, v, v);
            }
          EXPECT_EQ(h->FillBlocks(p.data(), one.data(), 0, 1, &fl), 0);
          return one[0];
        };
        for (uint32_t m = 0; m < 2; ++m)
          for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t x = 32 * m + (tall ? 8 * (k & 1) : 8 * k);
            EXPECT_EQ(blocks[384 * m + 64 * k], lumaOf(x)) << Name(t) << " simd " << simd << " tall " << tall
                                                           << " mb " << m << " block " << k;
          }
      }
    }
}

// The chroma filter: the plain class filters the clamped chroma of a run and
// divides toward zero; the SIMD class filters the 16-bit-scale values and
// rounds down. Pixel 0 blue, the others black (Rec.601, b = 8, unsigned).
TEST(RgbInputFillBlocks, ChromaFilterWorkedValues) {
  struct Case {
    bool simd;
    uint32_t blue;
    uint16_t cmin, cmax;
    int16_t cb0;
  } cases[] = {{true, 240, 16, 240, 220}, {false, 240, 16, 240, 212}, {true, 255, 0, 255, 226}, {false, 255, 0, 255, 223}};
  for (const Case& c : cases) {
    Desc d;
    d.depth = 8, d.rec601 = 1, d.filter = 1, d.lumaMax = 255, d.chromaMin = c.cmin, d.chromaMax = c.cmax;
    Raster r(RgbIn::kUchar, 4, 16, 16);
    for (uint32_t y = 0; y < 16; ++y) r.Pixel(0, y, 8, 0, 0, c.blue);
    auto f = Configured(RgbIn::kUchar, c.simd, d);
    std::vector<int16_t> b(512);
    InputCallFlags fl;
    fl.rawSamples = 1;
    ASSERT_EQ(f->FillBlocks(r.data(), b.data(), 0, 1, &fl), 0);
    EXPECT_EQ(b[256], c.cb0) << "simd " << c.simd << " blue " << c.blue;
    EXPECT_EQ(b[257], 128) << "simd " << c.simd;
  }
}

// Plain plane extraction: rows, offsets, options and statuses.
TEST(RgbInputExtractPlanes, PlainRowsAndStatuses) {
  for (RgbIn t : kTypes) {
    const uint32_t full = t == RgbIn::kUchar ? 255 : t == RgbIn::kUshort214 ? 16384 : 65535;
    Desc d;
    d.width = 8, d.height = 8, d.depth = 8, d.lumaMax = 255, d.chromaMax = 255;
    Raster r(t, 4, 8, 8);
    r.Fill(8, full, full, full, 8);
    auto f = Configured(t, false, d);
    const size_t bytes = 8 * 8 * 2 * 2;  // Y, then Cb and Cr of half its width
    Guarded g(bytes);
    InputCallFlags fl;
    fl.rawSamples = 2;  // only 1 turns the level shift off
    ASSERT_EQ(f->ExtractPlanes(r.data(), g.data(), 4, 8, &fl), 0);
    EXPECT_TRUE(g.Intact());
    EXPECT_EQ(f->lineElements, 8u * 4 * ElementBytes(t));
    for (size_t i = 0; i < bytes; ++i) {
      const size_t plane = i < 128 ? 0 : i < 192 ? 1 : 2, off = plane ? (i - 128) % 64 : i;
      const bool written = plane ? off >= 32 : off >= 64;  // rows 4..7
      if (!written) {
        ASSERT_EQ(g.data()[i], 0xA5) << Name(t) << " byte " << i;
        continue;
      }
      int16_t v;
      std::memcpy(&v, g.data() + (i & ~size_t(1)), 2);
      ASSERT_EQ(v, plane ? 0 : 127) << Name(t) << " byte " << i;  // white: luma at its maximum
    }
    struct Case {
      uint32_t chroma, fieldOrder, sampleSize, first, end;
      bool null;
      int32_t want;
    } cases[] = {{1, 1, 2, 0, 8, true, -2}, {1, 16, 2, 0, 8, false, -3}, {256, 1, 2, 0, 8, false, 12},
                 {1, 1, 1, 0, 8, false, -6}, {1, 1, 3, 0, 8, false, -6}, {1, 1, 2, 0, 1, false, 0},
                 {1, 1, 2, 0, 10, false, -7}, {1, 1, 2, 3, 8, false, -5}};
    for (const Case& c : cases) {
      Desc e = d;
      e.chroma = c.chroma, e.fieldOrder = c.fieldOrder, e.sampleSize = c.sampleSize;
      auto h = Configured(t, false, e);
      Guarded n(bytes);
      EXPECT_EQ(h->ExtractPlanes(c.null ? nullptr : r.data(), n.data(), c.first, c.end, nullptr), c.want)
          << Name(t) << " chroma " << c.chroma;
      for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(n.data()[i], 0xA5);
      EXPECT_TRUE(n.Intact());
    }
  }
}

// Second stored field and half-height planes: layout 4 with frame rows and
// first row 2 reads line 1 of each stored field; with the half-height flag
// and 4 pad rows the Cb plane of a 1080-line picture starts 544 rows in.
TEST(RgbInputExtractPlanes, FieldsAndGeometry) {
  for (bool simd : {false, true}) {
    Desc d;
    d.fieldOrder = 4, d.width = 16, d.height = 8, d.offset = 64, d.depth = 8, d.lumaMax = 255;
    Raster r(RgbIn::kUchar, 4, 16, 8 + 2, 64);
    for (uint32_t line = 0; line < 10; ++line)
      for (uint32_t x = 0; x < 16; ++x) r.Pixel(x, line, 8, 10 * line, 10 * line, 10 * line);
    auto f = Configured(RgbIn::kUchar, simd, d);
    std::vector<int16_t> planes(3 * 16 * 8, 0);
    InputCallFlags fl;
    fl.rawSamples = 1;
    ASSERT_EQ(f->ExtractPlanes(r.data(), reinterpret_cast<uint8_t*>(planes.data()), 2, 4, &fl), 0);
    // First field lines 0..3, second field at (8 / 2) lines + 64 bytes = line 5.
    EXPECT_EQ(planes[2 * 16], 10) << "simd " << simd;
    EXPECT_EQ(planes[3 * 16], 60) << "simd " << simd;

    Desc h;
    h.width = 16, h.height = 1080, h.oneField = 1, h.cut = 4, h.lumaMax = 1023;
    Raster g(RgbIn::kUchar, 4, 16, 2);
    g.Fill(8, 0, 0, 255, 2);
    auto e = Configured(RgbIn::kUchar, simd, h);
    const size_t bytes = 2 * 544 * (16 + 8 + 8);
    Guarded out(bytes, 0);
    ASSERT_EQ(e->ExtractPlanes(g.data(), out.data(), 0, 2, nullptr), 0);
    int16_t cb;
    std::memcpy(&cb, out.data() + 32 * 544, 2);
    EXPECT_GT(cb, 100) << "simd " << simd << ": blue's Cb at the start of the Cb plane";
    EXPECT_TRUE(out.Intact());
  }
}

// The block classes without colour conversion: sample values of every
// class, the same blocks from every component order, block placement by
// the layout type 7 table.
TEST(RgbBlockInput, SampleValues) {
  struct Case {
    RgbIn t;
    bool simd;
    uint32_t depth;
    uint16_t lmax;
    int32_t x;
    int16_t want;
  } cases[] = {
      {RgbIn::kUchar, false, 8, 255, 0, -128},       {RgbIn::kUchar, false, 8, 255, 128, 0},
      {RgbIn::kUchar, false, 8, 255, 255, 127},      {RgbIn::kUchar, false, 10, 1023, 0, -504},
      {RgbIn::kUchar, false, 10, 1023, 128, 8},      {RgbIn::kUchar, false, 10, 1023, 253, 508},
      {RgbIn::kUchar, false, 10, 1023, 254, 511},    {RgbIn::kUchar, false, 10, 1023, 255, 511},
      {RgbIn::kShort, false, 10, 1023, 0, -512},     {RgbIn::kShort, false, 10, 1023, 32768, -2},
      {RgbIn::kShort, false, 10, 1023, 65535, 508},  {RgbIn::kShort, false, 8, 255, 16384, 127},
      {RgbIn::kShort, false, 8, 255, 65535, 127},    {RgbIn::kUshort214, false, 10, 1023, 16384, 511},
      {RgbIn::kUshort214, false, 10, 1023, 8192, 0}, {RgbIn::kUshort214, false, 10, 1023, 0, -512},
      {RgbIn::kUshort214, false, 10, 1023, -7, -512}, {RgbIn::kUshort214, false, 8, 255, 16384, 127},
      {RgbIn::kUshort106, false, 10, 1023, 1023 << 6, 511}, {RgbIn::kUshort106, false, 10, 1023, 940 << 6, 428},
      {RgbIn::kUshort106, false, 10, 1023, 64 << 6, -448},  {RgbIn::kUshort106, false, 8, 255, 1023 << 6, 127},
      {RgbIn::kUchar, true, 8, 0, 0, -512},          {RgbIn::kUchar, true, 12, 0, 128, 0},
      {RgbIn::kUchar, true, 10, 0, 255, 508},        {RgbIn::kShort, true, 8, 0, 0, -512},
      {RgbIn::kShort, true, 10, 0, 32768, -2},       {RgbIn::kShort, true, 10, 0, 65535, 508},
      {RgbIn::kUshort214, true, 8, 0, 8192, 0},      {RgbIn::kUshort214, true, 10, 0, 16384, 511},
      {RgbIn::kUshort214, true, 10, 0, 32767, 511},  {RgbIn::kUshort214, true, 10, 0, -1, -512},
      {RgbIn::kUshort106, true, 10, 0, 0, -512},     {RgbIn::kUshort106, true, 10, 0, 63, -511},
      {RgbIn::kUshort106, true, 10, 0, 65503, 511},  {RgbIn::kUshort106, true, 10, 0, 65535, 511},
  };
  for (const Case& c : cases)
    for (uint32_t order : {4u, 8u, 64u, 128u}) {
      Desc d;
      d.depth = c.depth, d.lumaMax = c.lmax, d.layout = 7, d.order = order, d.chroma = order >= 64 ? 2 : 4;
      const uint32_t x = uint32_t(c.x) & 0xFFFF;
      const auto b = FillOne(c.t, c.simd, d, {x, x, x}, {}, true);
      for (int i = 0; i < 768; ++i)
        ASSERT_EQ(b[i], c.want) << Name(c.t) << " simd " << c.simd << " x " << c.x << " order " << order;
    }
  // Placement: R, G, B of distinct levels; R upper left at entry 8 (0), G
  // upper left at entry 12 (16 -> sample 128), B lower right at entry 19 (88).
  for (RgbIn t : kTypes)
    for (bool simd : {false, true}) {
      Desc d;
      d.layout = 7, d.order = 64, d.chroma = 2;
      const uint32_t s = t == RgbIn::kUchar ? 1 : t == RgbIn::kUshort214 ? 64 : 256;
      const auto b = FillOne(t, simd, d, {10 * s, 100 * s, 200 * s}, {}, true);
      EXPECT_LT(b[0], b[128]) << Name(t);
      EXPECT_LT(b[128], b[8 * 88]) << Name(t);
      EXPECT_EQ(b[0], b[8 * 48]) << Name(t) << ": R lower left at entry 10 (48)";
    }
}

// A pixel of a converting class is four elements whatever the order: with
// orders 64 and 128 and no stride the pitch is width x 4 elements, so every
// line reads as with order 8 (the same B G R A positions) or with that
// pitch given explicitly.
TEST(RgbInputFormatters, DerivedPitchOfFourElements) {
  std::mt19937 rng(64);
  for (RgbIn t : kTypes)
    for (bool simd : {false, true}) {
      Raster r(t, 4, 16, 16);
      r.Random(rng, 16);
      auto run = [&](uint32_t order, uint32_t pitch, bool extract) {
        Desc d;
        d.order = order, d.pitch = pitch, d.depth = 10, d.lumaMax = d.chromaMax = 1023;
        auto f = Configured(t, simd, d);
        std::vector<int16_t> out(16 * 16 * 2, 0x5555);
        const int32_t st = extract ? f->ExtractPlanes(r.data(), reinterpret_cast<uint8_t*>(out.data()), 0, 16, nullptr)
                                   : f->FillBlocks(r.data(), out.data(), 0, 1, nullptr);
        EXPECT_EQ(st, 0) << Name(t) << " order " << order;
        if (extract) { EXPECT_EQ(f->lineElements, 16u * 4 * ElementBytes(t)); }
        return out;
      };
      for (bool extract : {false, true})
        for (uint32_t order : {64u, 128u}) {
          EXPECT_EQ(run(order, 0, extract), run(8, 0, extract)) << Name(t) << " simd " << simd << " order " << order;
          EXPECT_EQ(run(order, 0, extract), run(order, r.pitch, extract)) << Name(t) << " simd " << simd;
        }
    }
}

TEST(RgbBlockInput, StatusesAndCutRows) {
  for (RgbIn t : kTypes)
    for (bool simd : {false, true}) {
      // An order the classes do not take: 3, first in the SIMD classes.
      auto fresh = Make(t, simd, true);
      fresh->componentOrder = 16;
      std::vector<int16_t> b(768, 7);
      Raster r(t, 4, 16, 16);
      EXPECT_EQ(fresh->FillBlocks(r.data(), b.data(), 0, 1, nullptr), simd ? 3 : -1);
      EXPECT_EQ(fresh->ExtractPlanes(r.data(), reinterpret_cast<uint8_t*>(b.data()), 0, 2, nullptr), 3);
      struct Case {
        uint32_t chroma, order, fieldOrder, layout;
        int32_t want;
      } cases[] = {
          {4, 8, 16, 7, -3},
          {1, 8, 1, 7, simd ? 0 : t == RgbIn::kUshort214 ? 3 : -8},  // the SIMD classes ignore the code
          {4, 8, 1, 0, 3},  // the block table of layout type 0 is unset: every block at 0
          {2, 8, 1, 7, 0},  // positions from the order, whatever the code
      };
      for (const Case& c : cases) {
        Desc d;
        d.chroma = c.chroma, d.order = c.order, d.fieldOrder = c.fieldOrder, d.layout = c.layout;
        int32_t st;
        const auto out = FillOne(t, simd, d, {0, 0, 0}, {}, true, &st);
        EXPECT_EQ(st, c.want) << Name(t) << " simd " << simd << " chroma " << c.chroma;
        if (c.want) {
          for (int16_t v : out) ASSERT_EQ(v, 0x5555);
        }
      }
      // Cut rows: SIMD 16 - n rows (pad 3: 13, pad 10: 6), plain in pairs.
      for (uint32_t cut : {3u, 10u}) {
        Desc d;
        d.layout = 7, d.order = 8, d.chroma = 4, d.cut = cut, d.frameMb = 0;
        InputCallFlags fl;
        fl.lastBand = 1;
        const auto out = FillOne(t, simd, d, {0, 0, 0}, fl, true);
        const uint32_t rows = simd ? 16 - cut : cut == 3 ? 12 : 6;
        for (uint32_t row = 0; row < 16; ++row) {
          const int16_t v = out[8 * (row < 8 ? 0 : 48) + 8 * (row & 7)];  // R left blocks
          EXPECT_EQ(v == 511, row >= rows) << Name(t) << " simd " << simd << " cut " << cut << " row " << row;
        }
      }
    }
}

}  // namespace
