// RGB block output values: goldens of the plain and SIMD YCbCr classes and
// of the R, G, B block classes of every RGB raster, the SIMD classes against
// their model over layouts, and statuses.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BlockTestSupport.h"
#include "transform/formatters/blocks/DctRgbFormatters.h"
#include "transform/TransformFactory.h"
#include "transform/formatters/rgb/RgbFormatters.h"

using namespace avci;
using blocktest::GuardedRaster;

namespace {

FormatterInfo_t Info(uint32_t order, uint32_t fo = 1, uint32_t d = 1, uint32_t chroma = 1,
                     uint32_t layout = 0, uint32_t width = 16) {
  return blocktest::BlockDescription(width, 16, fo, d, order, chroma, layout, 2);
}

using Maker = CDCTOutputFormatter* (*)();

uint32_t ElementAt(const GuardedRaster& r, uint32_t es, size_t e) {
  return es == 1 ? r.data()[e] : r.word(e);
}

// YCbCr blocks of one flat macroblock: luma y, chroma c (10-bit values << 4).
TEST(BlockRgb, YcbcrGoldens) {
  struct G {
    const char* name;
    Maker make;
    uint32_t es, order;
    int16_t y, c;
    uint32_t want[4];  // the first pixel's four elements
  };
  const G cases[] = {
      {"uchar plain", Make<CBaseDCTOutputFormatter_RGB_UCHAR>, 1, 4, 64 * 16, 512 * 16, {0, 16, 16, 16}},
      {"uchar simd", Make<COptDCTOutputFormatter_RGB_UCHAR>, 1, 4, 64 * 16, 512 * 16, {255, 16, 16, 16}},
      {"10_6 plain 4", Make<CBaseDCTOutputFormatter_RGB_USHORT_10_6>, 2, 4, 940 * 16, 512 * 16, {0, 60160, 60160, 60160}},
      {"10_6 plain 8", Make<CBaseDCTOutputFormatter_RGB_USHORT_10_6>, 2, 8, 940 * 16, 512 * 16, {60160, 60160, 60160, 0}},
      {"10_6 plain 1", Make<CBaseDCTOutputFormatter_RGB_USHORT_10_6>, 2, 1, 940 * 16, 512 * 16, {60160, 60160, 60160, 0}},
      {"10_6 simd", Make<COptDCTOutputFormatter_RGB_USHORT_10_6>, 2, 4, 940 * 16, 512 * 16, {65535, 60160, 60160, 60160}},
      {"short simd white", Make<COptDCTOutputFormatter_RGB_SHORT>, 2, 4, 940 * 16, 512 * 16, {65535, 60395, 60395, 60395}},
      {"short simd black", Make<COptDCTOutputFormatter_RGB_SHORT>, 2, 8, 64 * 16, 512 * 16, {4112, 4112, 4112, 65535}},
      {"short plain", Make<CBaseDCTOutputFormatter_RGB_SHORT>, 2, 4, 940 * 16, 512 * 16, {0, 60160, 60160, 60160}},
      {"2.14 plain white", Make<BaseOutputFormatter_RGB_USHORT_2_14>, 2, 4, 940 * 16, 512 * 16, {0, 16384, 16384, 16384}},
      {"2.14 plain black", Make<BaseOutputFormatter_RGB_USHORT_2_14>, 2, 4, 64 * 16, 512 * 16, {0, 0, 0, 0}},
      {"2.14 plain zero", Make<BaseOutputFormatter_RGB_USHORT_2_14>, 2, 4, 0, 512 * 16, {0, 0xFB53, 0xFB53, 0xFB53}},
      {"2.14 plain top", Make<BaseOutputFormatter_RGB_USHORT_2_14>, 2, 4, 1023 * 16, 512 * 16, {0, 17936, 17936, 17936}},
      {"2.14 simd white", Make<OptOutputFormatter_RGB_USHORT_2_14>, 2, 4, 940 * 16, 512 * 16, {16384, 16384, 16384, 16384}},
      // A negative sample is black (read as unsigned it would be white).
      {"negative is black", Make<CBaseDCTOutputFormatter_RGB_USHORT_10_6>, 2, 4, -16, 512 * 16, {0, 0, 0, 0}},
      {"negative simd", Make<COptDCTOutputFormatter_RGB_USHORT_10_6>, 2, 4, -8, 512 * 16, {65535, 0, 0, 0}},
  };
  for (const G& g : cases) {
    SCOPED_TRACE(g.name);
    std::unique_ptr<CDCTOutputFormatter> f(g.make());
    const FormatterInfo_t info = Info(g.order);
    ASSERT_EQ(f->Initialize(&info), 0);
    std::vector<int16_t> mb(512, g.c);
    std::fill(mb.begin(), mb.begin() + 256, g.y);
    GuardedRaster out(64 * g.es, 16);
    OutputPlacement pl;
    ASSERT_EQ(f->FormatBlocks(mb.data(), out.data(), 0, 1, &pl), 0);
    for (uint32_t line = 0; line < 16; ++line)
      for (uint32_t px = 0; px < 16; ++px)
        for (int k = 0; k < 4; ++k) ASSERT_EQ(ElementAt(out, g.es, line * 64 + px * 4 + k), g.want[k]) << line << " " << px;
    EXPECT_TRUE(out.GuardsIntact());
  }
  // The odd pixel's chroma is the mean of its pair's and the next pair's,
  // rounded up: Cb 100 and 101 give 101 (plain classes).
  CBaseDCTOutputFormatter_RGB_USHORT_10_6 f;
  const FormatterInfo_t info = Info(4);
  ASSERT_EQ(f.Initialize(&info), 0);
  std::vector<int16_t> mb(512, 512 * 16);
  std::fill(mb.begin(), mb.begin() + 256, int16_t(500 * 16));
  mb[4 * 64 + 0] = 100 * 16;
  mb[4 * 64 + 1] = 101 * 16;
  GuardedRaster out(128, 16);
  OutputPlacement pl;
  ASSERT_EQ(f.FormatBlocks(mb.data(), out.data(), 0, 1, &pl), 0);
  int32_t odd[3], even[3];
  RgbPixel10(500, 101, 512, kRec709Rgb, odd);
  RgbPixel10(500, 100, 512, kRec709Rgb, even);
  EXPECT_EQ(out.word(4 + 3), uint32_t(odd[2] << 6));
  EXPECT_EQ(out.word(3), uint32_t(even[2] << 6));
}

TEST(BlockRgb, RgbBlockGoldens) {
  struct G {
    const char* name;
    Maker make;
    uint32_t es;
    int16_t s;
    uint32_t word, alpha, zero;  // zero: the element of sample 0
  };
  const G cases[] = {
      {"10_6 1023", Make<CBaseDCTRGBOutputFormatter_RGB_USHORT_10_6>, 2, 16368, 65472, 65535, 0},
      // Near-white samples clamp to 1023 (no wrap to 0, white stays white).
      {"10_6 near white", Make<CBaseDCTRGBOutputFormatter_RGB_USHORT_10_6>, 2, 16383, 65472, 65535, 0},
      {"10_6 simd near white", Make<COptDCTRGBOutputFormatter_RGB_USHORT_10_6>, 2, 16376, 65472, 65535, 0},
      {"10_6 8", Make<CBaseDCTRGBOutputFormatter_RGB_USHORT_10_6>, 2, 8, 64, 65535, 0},
      {"short 16320", Make<CBaseDCTRGBOutputFormatter_RGB_SHORT>, 2, 16320, 65535, 65535, 0},
      {"short 8192", Make<CBaseDCTRGBOutputFormatter_RGB_SHORT>, 2, 8192, 32896, 65535, 0},
      {"short simd 64", Make<COptDCTRGBOutputFormatter_RGB_SHORT>, 2, 64, 257, 65535, 0},
      {"short simd 8160", Make<COptDCTRGBOutputFormatter_RGB_SHORT>, 2, 8160, 32767, 65535, 0},
      // A negative sample is black.
      {"short negative", Make<CBaseDCTRGBOutputFormatter_RGB_SHORT>, 2, -64, 0, 65535, 0},
      {"uchar 0", Make<CBaseDCTRGBOutputFormatter_RGB_UCHAR>, 1, 0, 1, 255, 1},
      {"uchar simd 0", Make<COptDCTRGBOutputFormatter_RGB_UCHAR>, 1, 0, 0, 255, 0},
      {"uchar 16320", Make<CBaseDCTRGBOutputFormatter_RGB_UCHAR>, 1, 16320, 255, 255, 1},
      {"uchar simd 8192", Make<COptDCTRGBOutputFormatter_RGB_UCHAR>, 1, 8192, 128, 255, 0},
      {"uchar simd 24", Make<COptDCTRGBOutputFormatter_RGB_UCHAR>, 1, 24, 1, 255, 0},
      {"uchar simd 23", Make<COptDCTRGBOutputFormatter_RGB_UCHAR>, 1, 23, 0, 255, 0},
      {"uchar simd negative", Make<COptDCTRGBOutputFormatter_RGB_UCHAR>, 1, -4, 0, 255, 0},
      {"2.14 white", Make<CBaseDCTRGBOutputFormatter_RGB_USHORT_2_14>, 2, 940 * 16, 16384, 16384, 0xFB53},
      {"2.14 simd black", Make<COptDCTRGBOutputFormatter_RGB_USHORT_2_14>, 2, 64 * 16, 0, 16384, 0xFB53},
  };
  for (const G& g : cases)
    for (uint32_t order : {4u, 8u, 64u, 128u}) {
      SCOPED_TRACE(std::string(g.name) + " order " + std::to_string(order));
      std::unique_ptr<CDCTOutputFormatter> f(g.make());
      // The chroma code that goes with the order (RGB_UCHAR's plain body asks it).
      const FormatterInfo_t info = Info(order, 1, 1, order >= 64 ? 2 : 4, 7);
      ASSERT_EQ(f->Initialize(&info), 0);
      std::vector<int16_t> mb(768, g.s);
      // One red pixel marks the order: R of pixel 1 is black.
      mb[f->blockOffsets[8] * 8u + 1] = 0;
      const uint32_t epp = order >= 64 ? 3 : 4;
      GuardedRaster out(16 * epp * g.es, 16);
      OutputPlacement pl;
      ASSERT_EQ(f->FormatBlocks(mb.data(), out.data(), 0, 1, &pl), 0);
      const int rPos = order == 64 ? 0 : order == 128 ? 2 : order == 4 ? 1 : 2;
      const int aPos = order == 4 ? 0 : order == 8 ? 3 : -1;
      for (uint32_t e = 0; e < 16 * epp * 16; ++e) {
        const uint32_t px = (e / epp) % 16, k = e % epp;
        uint32_t want = int(k) == aPos ? g.alpha : g.word;
        if (px == 1 && e < 16 * epp && int(k) == rPos) want = g.zero;
        ASSERT_EQ(ElementAt(out, g.es, e), want) << e;
      }
      EXPECT_TRUE(out.GuardsIntact());
    }
}

}  // namespace

namespace {

std::vector<int16_t> RandomRun(uint32_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<int16_t> v(size_t(count) * 512);
  for (auto& s : v) {
    const uint32_t r = rng();
    static const int16_t kEdge[] = {-32768, -1, 0, 8, 16, 1023 * 16, 16383, 16384, 32767};
    s = (r & 15) == 0 ? kEdge[(r >> 4) % 9] : int16_t((r >> 8) % 16384);
  }
  return v;
}

// The SIMD classes' full-resolution lines (SSE2 group kernel) equal the
// same walk run with the kernel's plain model, on random blocks with
// extremes, over layouts, resolutions, orders and chroma preparations.
TEST(BlockRgb, SimdClassesEqualTheirModel) {
  struct L { uint32_t fo, d, order, chroma, type; bool fieldCoded; };
  const L layouts[] = {{1, 1, 4, 1, 0, false}, {1, 1, 8, 1, 3, false}, {4, 1, 8, 1, 5, false},
                       {8, 1, 4, 1, 0, true},  {16, 1, 8, 1, 0, false}, {32, 2, 4, 1, 0, false},
                       {16, 4, 8, 1, 0, false}, {1, 1, 8, 32, 3, false}, {16, 2, 4, 8, 3, false}};
  const RgbRaster rasters[] = {RgbRaster::kUchar, RgbRaster::kShort, RgbRaster::kUshort106,
                               RgbRaster::kUshort214};
  for (RgbRaster r : rasters)
    for (const L& l : layouts) {
      if (r == RgbRaster::kUshort106 && l.chroma != 1) continue;
      if (r != RgbRaster::kUchar && l.d != 1) continue;  // refused (Statuses)
      SCOPED_TRACE("raster " + std::to_string(int(r)) + " fo " + std::to_string(l.fo) + " d " +
                   std::to_string(l.d) + " chroma " + std::to_string(l.chroma));
      CDCTOutputFormatter f;
      const FormatterInfo_t info = Info(l.order, l.fo, l.d, l.chroma, l.type, 48);
      ASSERT_EQ(f.Initialize(&info), 0);
      const std::vector<int16_t> blocks = RandomRun(3, 5 + l.fo + l.d);
      const uint32_t lineBytes = 48 * 4 * (r == RgbRaster::kUchar ? 1 : 2) / l.d;
      GuardedRaster a(lineBytes, 16), b(lineBytes, 16);
      OutputPlacement pa, pb;
      pa.fieldCodedBlocks = pb.fieldCodedBlocks = l.fieldCoded;
      ASSERT_EQ(FormatYuvRgbBlocks(f, {r, true, true}, blocks.data(), a.data(), 3, &pa), 0);
      ASSERT_EQ(FormatYuvRgbBlocks(f, {r, true, false}, blocks.data(), b.data(), 3, &pb), 0);
      EXPECT_EQ(a.b, b.b);
      EXPECT_TRUE(a.GuardsIntact());
      EXPECT_NE(a.b, GuardedRaster(lineBytes, 16).b);
    }
}

TEST(BlockRgb, Statuses) {
  struct S { const char* name; Maker make; uint32_t order, d, chroma, layout; int32_t status; uint32_t fo = 16; };
  const S cases[] = {
      // Orders the SIMD bodies do not write are refused with 3 (not a stale
      // raster reported as success).
      {"simd order 1", Make<COptDCTOutputFormatter_RGB_UCHAR>, 1, 1, 1, 0, 3},
      {"simd order 64", Make<COptDCTOutputFormatter_RGB_SHORT>, 64, 1, 1, 0, 3},
      // Code 8 (like 32) is refused: its chroma taken as 4:2:2 would be scrambled.
      {"10_6 code 8", Make<CBaseDCTOutputFormatter_RGB_USHORT_10_6>, 4, 1, 8, 3, 3},
      // Reduced resolution into a two-field order would overlap its writes: 3.
      {"plain reduced frame", Make<BaseOutputFormatter_RGB_USHORT_2_14>, 4, 2, 1, 0, 3, 4},
      {"rgb order 16", Make<CBaseDCTRGBOutputFormatter_RGB_SHORT>, 16, 1, 1, 7, 3},
      {"rgb simd order 1", Make<COptDCTRGBOutputFormatter_RGB_USHORT_10_6>, 1, 1, 1, 7, 3},
      {"rgb simd reduced", Make<COptDCTRGBOutputFormatter_RGB_USHORT_2_14>, 4, 2, 1, 7, 3},
      {"rgb plain reduced one field", Make<CBaseDCTRGBOutputFormatter_RGB_UCHAR>, 4, 2, 4, 7, 0},
      // The plain RGB bodies: the pixel size from the chroma code, 2 three
      // elements, 4 four, any other code 3; a code that disagrees with the
      // order is refused (it would read an unfilled pixel table). The SIMD
      // bodies do not read the code.
      {"rgb 10_6 code 256", Make<CBaseDCTRGBOutputFormatter_RGB_USHORT_10_6>, 64, 1, 256, 7, 3},
      {"rgb 10_6 code 2", Make<CBaseDCTRGBOutputFormatter_RGB_USHORT_10_6>, 64, 1, 2, 7, 0},
      {"rgb short code 3", Make<CBaseDCTRGBOutputFormatter_RGB_SHORT>, 4, 1, 3, 7, 3},
      {"rgb 2.14 4 with 2", Make<CBaseDCTRGBOutputFormatter_RGB_USHORT_2_14>, 4, 1, 2, 7, 3},
      {"rgb simd 10_6 code 256", Make<COptDCTRGBOutputFormatter_RGB_USHORT_10_6>, 64, 1, 256, 7, 0},
      {"uchar rgb 3 bytes", Make<CBaseDCTRGBOutputFormatter_RGB_UCHAR>, 64, 1, 2, 7, 0},
      {"uchar rgb 4 bytes", Make<CBaseDCTRGBOutputFormatter_RGB_UCHAR>, 8, 1, 4, 7, 0},
      {"uchar rgb code 1", Make<CBaseDCTRGBOutputFormatter_RGB_UCHAR>, 4, 1, 1, 7, 3},
      {"uchar rgb code 256", Make<CBaseDCTRGBOutputFormatter_RGB_UCHAR>, 128, 1, 256, 7, 3},
      {"uchar rgb 64 with 4", Make<CBaseDCTRGBOutputFormatter_RGB_UCHAR>, 64, 1, 4, 7, 3},
      {"uchar rgb 8 with 2", Make<CBaseDCTRGBOutputFormatter_RGB_UCHAR>, 8, 1, 2, 7, 3},
      {"uchar rgb simd any code", Make<COptDCTRGBOutputFormatter_RGB_UCHAR>, 4, 1, 1, 7, 0},
      // RGB_USHORT_10_6 takes 4:2:2 blocks under any code but 32 and 8
      // (which it has no preparation for: taken as 4:2:2 they would be scrambled).
      {"10_6 code 256", Make<CBaseDCTOutputFormatter_RGB_USHORT_10_6>, 4, 1, 256, 0, 0},
      {"10_6 simd code 256", Make<COptDCTOutputFormatter_RGB_USHORT_10_6>, 4, 1, 256, 0, 0},
      {"10_6 code 32", Make<CBaseDCTOutputFormatter_RGB_USHORT_10_6>, 4, 1, 32, 3, 3},
      // The 16-bit SIMD YCbCr bodies write full resolution only: 3 before
      // anything, not 0 with nothing written; the RGB_UCHAR SIMD body writes
      // reduced resolution through the shared walk.
      {"short simd reduced", Make<COptDCTOutputFormatter_RGB_SHORT>, 4, 2, 8, 3, 3},
      {"10_6 simd reduced", Make<COptDCTOutputFormatter_RGB_USHORT_10_6>, 4, 2, 1, 0, 3},
      {"2.14 simd reduced", Make<OptOutputFormatter_RGB_USHORT_2_14>, 8, 4, 32, 3, 3},
      {"uchar simd reduced", Make<COptDCTOutputFormatter_RGB_UCHAR>, 4, 2, 1, 0, 0},
  };
  for (const S& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CDCTOutputFormatter> f(c.make());
    const FormatterInfo_t info = Info(c.order, c.d == 1 ? 1 : c.fo, c.d, c.chroma, c.layout);
    ASSERT_EQ(f->Initialize(&info), 0);
    const std::vector<int16_t> blocks(768, 4000);
    GuardedRaster out(16 * 8, 16);
    OutputPlacement pl;
    EXPECT_EQ(f->FormatBlocks(blocks.data(), out.data(), 0, 1, &pl), c.status);
    if (c.status) {
      EXPECT_EQ(out.b, GuardedRaster(16 * 8, 16).b);
    } else {
      EXPECT_TRUE(out.GuardsIntact());
    }
  }
  CBaseDCTRGBOutputFormatter_RGB_UCHAR f;
  EXPECT_EQ(f.Reserved(), 3);
  EXPECT_EQ(f.FormatPlanes(nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr), 3);
  const std::vector<int16_t> blocks(768, 0);
  GuardedRaster out(64, 16);
  OutputPlacement pl;
  EXPECT_EQ(f.FormatBlocks(blocks.data(), out.data(), 0, 1, &pl), -1);
  const FormatterInfo_t info = Info(4, 1, 1, 1, 7);
  ASSERT_EQ(f.Initialize(&info), 0);
  EXPECT_EQ(f.FormatBlocks(nullptr, out.data(), 0, 1, &pl), -2);
  EXPECT_EQ(f.FormatBlocks(blocks.data(), out.data(), 0, 1, nullptr), -2);
}

// The R, G, B block classes of the RGB rasters, slot by slot: Reserved and
// FormatPlanes 3; FormatLumaChromaLines 0 (doing nothing) for RGB_UCHAR and
// RGB_SHORT, 3 for RGB_USHORT_10_6 and RGB_USHORT_2_14; before and after
// Initialize.
TEST(BlockRgb, RgbBlockClassSlots) {
  struct S { const char* name; Maker make; int32_t lines; };
  const S cases[] = {
      {"uchar plain", Make<CBaseDCTRGBOutputFormatter_RGB_UCHAR>, 0},
      {"uchar simd", Make<COptDCTRGBOutputFormatter_RGB_UCHAR>, 0},
      {"short plain", Make<CBaseDCTRGBOutputFormatter_RGB_SHORT>, 0},
      {"short simd", Make<COptDCTRGBOutputFormatter_RGB_SHORT>, 0},
      {"10_6 plain", Make<CBaseDCTRGBOutputFormatter_RGB_USHORT_10_6>, 3},
      {"10_6 simd", Make<COptDCTRGBOutputFormatter_RGB_USHORT_10_6>, 3},
      {"2.14 plain", Make<CBaseDCTRGBOutputFormatter_RGB_USHORT_2_14>, 3},
      {"2.14 simd", Make<COptDCTRGBOutputFormatter_RGB_USHORT_2_14>, 3},
  };
  for (const S& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CDCTOutputFormatter> f(c.make());
    for (int ready = 0; ready < 2; ++ready) {
      if (ready) {
        const FormatterInfo_t info = Info(4, 1, 1, 4, 7);
        ASSERT_EQ(f->Initialize(&info), 0);
      }
      std::vector<uint8_t> luma(64, 7), chroma(64, 9);
      GuardedRaster out(16 * 8, 16);
      OutputPlacement pl;
      EXPECT_EQ(f->Reserved(), 3);
      EXPECT_EQ(f->FormatPlanes(luma.data(), chroma.data(), chroma.data(), out.data(), 0, 1, &pl), 3);
      EXPECT_EQ(f->FormatLumaChromaLines(luma.data(), chroma.data(), out.data(), 0, 1, &pl), c.lines);
      EXPECT_EQ(out.b, GuardedRaster(16 * 8, 16).b);
    }
  }
}

TEST(BlockRgb, FactoryBuildsTheRgbBlockClasses) {
  for (uint32_t useBase : {0u, 1u})
    for (uint32_t ct : {1u, 4u, 8u, 16u}) {
      CTransformFactory factory;
      factory.SetUseBase(useBase);
      factory.SetRGBSource(1);
      std::unique_ptr<CDCTOutputFormatter> obj(factory.CreateOutputFormatter(ct, 1, 0, 2));
      ASSERT_NE(obj, nullptr) << ct;
      EXPECT_EQ(obj->Reserved(), 3);
    }
}

}  // namespace
