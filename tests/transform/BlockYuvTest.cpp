// YCbCr block output values: element goldens of each class, the SIMD classes
// against their scalar model (the plain walk under the SIMD limits) and
// against the plain classes where the two agree, the matrix conversion on a
// copy, the chroma preparation of every macroblock, the R, G, B block
// classes' conversion goldens, statuses, and the factory's RGB-source rows.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "BlockTestSupport.h"
#include "transform/ColorConversion.h"
#include "transform/TransformFactory.h"
#include "transform/formatters/blocks/DctRgbFormatters.h"
#include "transform/formatters/yuv/YuvUcharFormatter.h"
#include "transform/formatters/yuv/YuvRasters10.h"
#include "transform/formatters/yuv/YuvUshort106Formatter.h"

using namespace avci;
using blocktest::GuardedRaster;

namespace {

// Height is fixed at 16, so these descriptions cover one macroblock row. The defaults give the
// simplest case, full resolution with component order 1, chroma code 1 and layout 0, and the tests
// override only the arguments they vary.
FormatterInfo_t Info(uint32_t width, uint32_t fo = 1, uint32_t d = 1, uint32_t order = 1,
                     uint32_t chroma = 1, uint32_t layout = 0) {
  return blocktest::BlockDescription(width, 16, fo, d, order, chroma, layout, 8);
}

// The index counts elements, not bytes. Only one-byte and two-byte elements are handled, since
// anything other than es 1 is read as a 16-bit word; the float goldens go through
// GuardedRaster::element instead.
uint32_t ElementAt(const GuardedRaster& r, uint32_t es, size_t e) {
  return es == 1 ? r.data()[e] : r.word(e);
}

// The macroblock is flat, luma and chroma alike, so one expected value holds for the whole raster
// and neither component order nor block position can influence it. What remains under test is the
// conversion of a single sample: scaling, rounding and limits.
TEST(BlockYuv, ElementGoldens) {
  struct G { const char* cls; int16_t s; uint32_t y; };
  // Bytes are (s + 32) >> 6, so 31 gives 0 and 32 gives 1; 16383 would give 256 and is held at
  // 255, or at 254 in the SIMD class, whose lower limit is 1. Words are s * 4: 1023 << 4 is 16368
  // and gives 65472 = 0xFFC0, and 20000 is held at 16383 * 4 = 0xFFFC. The SIMD words are held to
  // 0x0100..0xFEFF.
  const G cases[] = {
      {"uchar", 16383, 255}, {"uchar", 31, 0}, {"uchar", 32, 1}, {"uchar", -16, 0}, {"uchar", -32768, 0},
      {"ucharSimd", 0, 1}, {"ucharSimd", 16383, 254}, {"ucharSimd", 100 * 64, 100},
      {"word", 0, 0}, {"word", 1023 << 4, 0xFFC0}, {"word", -16, 0}, {"word", 20000, 0xFFFC},
      {"wordSimd", 0, 0x0100}, {"wordSimd", 1023 << 4, 0xFEFF}, {"wordSimd", 1000 << 4, 1000 << 6},
      {"wordSimd", -1, 0x0100}};
  for (const G& g : cases) {
    SCOPED_TRACE(std::string(g.cls) + " " + std::to_string(g.s));
    const std::string c = g.cls;
    std::unique_ptr<CDCTOutputFormatter> f;
    if (c == "uchar") f.reset(new CBaseDCTOutputFormatter_YUV_UCHAR);
    if (c == "ucharSimd") f.reset(new COptDCTOutputFormatter_YUV_UCHAR);
    if (c == "word") f.reset(new CBaseDCTOutputFormatterYUV_USHORT_10_6);
    if (c == "wordSimd") f.reset(new COptDCTOutputFormatterYUV_USHORT_10_6);
    // A prefix test: "word" and "wordSimd" both start with "word" and have two-byte elements,
    // while the two uchar names have one-byte elements.
    const uint32_t es = c.rfind("word", 0) == 0 ? 2 : 1;
    const FormatterInfo_t info = Info(16);
    ASSERT_EQ(f->Initialize(&info), 0);
    // A YCbCr macroblock at this chroma code is 512 samples: 256 of luma followed by 256 of
    // chroma. That matches the 32 elements by 16 lines of output, two elements for each of 16
    // pixels.
    const std::vector<int16_t> mb(512, g.s);
    GuardedRaster out(32 * es, 16);
    OutputPlacement pl;
    ASSERT_EQ(f->FormatBlocks(mb.data(), out.data(), 0, 1, &pl), 0);
    for (size_t e = 0; e < 32u * 16u; ++e) ASSERT_EQ(ElementAt(out, es, e), g.y) << e;
    EXPECT_TRUE(out.GuardsIntact());
  }
}

// One combination of description and placement. The first five members go into the description
// through Info, with type as its layout argument; fieldCoded is not part of the description and is
// set on the OutputPlacement of the call.
struct Layout {
  uint32_t fo, d, order, chroma, type;
  bool fieldCoded;
};

// Builds count macroblocks of 512 samples from a fixed seed, so a failure repeats with the same
// data. Without extremes the samples lie in 0..16383 and are never negative, which the range
// folding in SimdEqualsPlainInsideTheLimits relies on.
std::vector<int16_t> RandomRun(uint32_t count, uint32_t seed, bool extremes) {
  std::mt19937 rng(seed);
  std::vector<int16_t> v(size_t(count) * 512);
  for (auto& s : v) {
    // One draw serves one sample: the low four bits decide whether it becomes an edge value, the
    // bits from 4 up select which, and the bits from 8 up give an ordinary value. The sequence
    // therefore stays in step whether or not extremes is set.
    const uint32_t r = rng();
    if (extremes && (r & 15) == 0) {
      // The values sit on both sides of the conversion steps: 31 and 32 around the byte rounding,
      // 63 and 64 around the low word limit (63 * 4 = 252 is below 0x0100, 64 * 4 = 256 is on it),
      // 16319 and 16320 around the high one (65276 and 65280 against 0xFEFF = 65279), and 16383
      // and 16384 around the end of the 14-bit range.
      static const int16_t kEdge[] = {-32768, -1, 0, 31, 32, 63, 64, 16319, 16320, 16383, 16384, 32767};
      s = kEdge[(r >> 4) % 12];
    } else {
      s = int16_t((r >> 8) % 16384);
    }
  }
  return v;
}

// Formats the same three macroblocks through the SIMD class and through the scalar walk, then
// compares the buffers. The function has to be void for the ASSERT macros, and a failed ASSERT
// leaves only this function, so the calling loops still go on to their next layout.
template <class Opt>
void CompareWithModel(YuvBlockRaster raster, uint32_t es, const Layout& l, bool matrix) {
  const uint32_t count = 3;
  FormatterInfo_t info = Info(48, l.fo, l.d, l.order, l.chroma, l.type);
  info.convertMatrix = matrix ? 1 : 0;
  // Set whether or not matrix is on, so the two kinds of run differ in convertMatrix alone. It has
  // to be in place before both Initialize calls.
  info.colourSpace = 4;
  Opt simd;
  CBaseDCTOutputFormatterYUV_USHORT_10_6 model;  // any plain object runs the model form
  ASSERT_EQ(simd.Initialize(&info), 0);
  ASSERT_EQ(model.Initialize(&info), 0);
  // A line holds 48 pixels of two elements, divided by the resolution divisor d: 192 bytes for
  // words at d 1, 24 bytes for bytes at d 4.
  const uint32_t lineBytes = 48 * 2 * es / l.d;
  for (bool extremes : {false, true}) {
    std::vector<int16_t> blocks = RandomRun(count, 7 + l.fo + l.d + l.order, extremes);
    // Kept to prove that FormatBlocks leaves the caller's samples alone, which matters most when a
    // matrix conversion runs before the formatting.
    const std::vector<int16_t> before = blocks;
    GuardedRaster a(lineBytes, 16), b(lineBytes, 16);
    OutputPlacement pa, pb;
    pa.fieldCodedBlocks = pb.fieldCodedBlocks = l.fieldCoded;
    ASSERT_EQ(simd.FormatBlocks(blocks.data(), a.data(), 0, count, &pa), 0);
    EXPECT_EQ(blocks, before);
    // The model gets its own copy because the steps below change samples in place. It is taken
    // after the SIMD call, which is sound only because the check above shows the blocks unchanged.
    std::vector<int16_t> expected = blocks;
    if (matrix) {
      // The model converts the non-negative samples of a copy, then formats.
      OptColorConversion conv;
      conv.LoadFormatterInfo(&info);
      // Negative samples have to go before the cast to uint16_t below, where -1 would be read as
      // 65535 and turn from the darkest value into the brightest.
      for (auto& s : expected) s = std::max<int16_t>(0, s);
      for (uint32_t m = 0; m < count; ++m) {
        uint16_t* w = reinterpret_cast<uint16_t*>(expected.data() + m * 512);
        // Source and destination are the same macroblock, so the copy is converted in place, one
        // macroblock of 512 samples for each call.
        conv.ConvertBlocks(w, w, 1, &pb);
      }
      // The samples in expected are already converted. The model was initialized with
      // convertMatrix set, so its own conversion is switched off to keep the matrix from being
      // applied twice.
      model.matrixConversion = 0;
    }
    // The walk is called directly with the raster to produce, not through the model's
    // FormatBlocks. That is why a single word class can serve as the model for byte output too.
    ASSERT_EQ(FormatYuvBlocks(model, {raster, true, false}, expected.data(), b.data(), count, &pb), 0);
    ASSERT_EQ(a.b, b.b);
    EXPECT_TRUE(a.GuardsIntact());
  }
}

// The columns are fo, d, order, chroma, type and fieldCoded. The rows must be combinations that
// FormatBlocks accepts, since the users of the table assert status 0: d above 1 appears only with
// fo 16 or 32, and field-coded blocks only with fo 1 or 8. MatrixConversionOnACopy picks rows by
// index, so reordering the table changes what that test covers.
const Layout kLayouts[] = {
    {1, 1, 1, 1, 0, false}, {1, 1, 2, 1, 3, false}, {1, 1, 0, 1, 0, false}, {4, 1, 2, 1, 5, false},
    {8, 1, 1, 1, 0, true},  {1, 1, 1, 1, 0, true},  {16, 1, 1, 1, 0, false}, {32, 1, 2, 1, 0, false},
    {16, 2, 1, 1, 0, false}, {32, 4, 2, 1, 0, false}, {1, 1, 1, 1, 2, false}, {4, 1, 1, 1, 8, false},
};

TEST(BlockYuv, SimdClassesEqualTheirScalarModel) {
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE("fo " + std::to_string(l.fo) + " d " + std::to_string(l.d) + " order " +
                 std::to_string(l.order) + " type " + std::to_string(l.type));
    // The trailing false leaves the matrix conversion off here. The 10BitIn byte class is held to
    // the same model as the ordinary byte class, so on block input the two must give identical
    // bytes.
    CompareWithModel<COptDCTOutputFormatterYUV_USHORT_10_6>(YuvBlockRaster::kUshort106, 2, l, false);
    CompareWithModel<COptDCTOutputFormatter_YUV_UCHAR>(YuvBlockRaster::kUchar, 1, l, false);
    CompareWithModel<COptDCTOutputFormatter_YUV_UCHAR_10BitIn>(YuvBlockRaster::kUchar, 1, l, false);
  }
  // The chroma preparations of YUV_UCHAR (means rounded up at reduced resolution).
  for (const Layout& l : {Layout{1, 1, 1, 32, 3, false}, Layout{16, 2, 1, 32, 3, false},
                          Layout{16, 4, 2, 8, 3, false}, Layout{32, 2, 1, 8, 3, false},
                          Layout{1, 1, 2, 8, 3, false}})
    CompareWithModel<COptDCTOutputFormatter_YUV_UCHAR>(YuvBlockRaster::kUchar, 1, l, false);
}

// Every class that converts between the YCbCr matrices converts a copy of
// the blocks with its own description, the _10BitIn classes included.
TEST(BlockYuv, MatrixConversionOnACopy) {
  // Row 0 is the basic layout, row 3 has component order 2 with fo 4, and row 8 has reduced
  // resolution. The proof that a copy is converted lies in CompareWithModel, which compares the
  // input blocks before and after the call.
  for (const Layout& l : {kLayouts[0], kLayouts[3], kLayouts[8]}) {
    CompareWithModel<COptDCTOutputFormatterYUV_USHORT_10_6>(YuvBlockRaster::kUshort106, 2, l, true);
    CompareWithModel<COptDCTOutputFormatterYUV_USHORT_10_6_10BitIn>(YuvBlockRaster::kUshort106, 2, l, true);
    CompareWithModel<COptDCTOutputFormatter_YUV_UCHAR>(YuvBlockRaster::kUchar, 1, l, true);
    CompareWithModel<COptDCTOutputFormatter_YUV_UCHAR_10BitIn>(YuvBlockRaster::kUchar, 1, l, true);
  }
}

// Where the SIMD limits do not bite (samples inside them, 4:2:2, orders 1
// and 2, no conversion) the SIMD classes equal the plain ones.
TEST(BlockYuv, SimdEqualsPlainInsideTheLimits) {
  for (const Layout& l : kLayouts) {
    if (l.order == 0) continue;
    for (int raster = 0; raster < 2; ++raster) {
      std::unique_ptr<CDCTOutputFormatter> plain, simd;
      uint32_t es = 1;
      // With rounding (s + 32) >> 6, sample 32 is the first to give byte 1 and 254 * 64 + 31 =
      // 16287 the last to give 254, so the SIMD limits never take effect in this range.
      int32_t lo = 32, hi = 254 * 64 + 31;
      if (raster == 0) {
        plain.reset(new CBaseDCTOutputFormatter_YUV_UCHAR);
        simd.reset(new COptDCTOutputFormatter_YUV_UCHAR);
      } else {
        plain.reset(new CBaseDCTOutputFormatterYUV_USHORT_10_6);
        simd.reset(new COptDCTOutputFormatterYUV_USHORT_10_6);
        // For words the inner range is 64..16319: 64 * 4 = 256 is the low limit 0x0100 itself, and
        // 16319 * 4 = 65276 is the last multiple of four not above 0xFEFF.
        es = 2, lo = 64, hi = 16319;
      }
      const FormatterInfo_t info = Info(48, l.fo, l.d, l.order, 1, l.type);
      ASSERT_EQ(plain->Initialize(&info), 0);
      ASSERT_EQ(simd->Initialize(&info), 0);
      std::vector<int16_t> blocks = RandomRun(3, 11, false);
      // Folds 0..16383 into lo..hi. For bytes the range has 16256 values, so 16383 becomes 32 +
      // 127 = 159. The samples must not be negative here, since the remainder of a negative number
      // would fall below lo.
      for (auto& s : blocks) s = int16_t(lo + s % (hi - lo + 1));
      GuardedRaster a(48 * 2 * es / l.d, 16), b(48 * 2 * es / l.d, 16);
      OutputPlacement pa, pb;
      pa.fieldCodedBlocks = pb.fieldCodedBlocks = l.fieldCoded;
      ASSERT_EQ(plain->FormatBlocks(blocks.data(), a.data(), 0, 3, &pa), 0);
      ASSERT_EQ(simd->FormatBlocks(blocks.data(), b.data(), 0, 3, &pb), 0);
      EXPECT_EQ(a.b, b.b) << raster << " fo " << l.fo << " d " << l.d;
    }
  }
}

// 4:1:1 widening at full resolution (layout type 3: Cr in slots 4, 5, Cb in
// 6, 7), for every macroblock of a run: a Cr row 0, 16, .., 112 widens to
// 0, 8, .., 48 and 48 (halves apart) or 56, then 64, 72, .., 112, 112.
TEST(BlockYuv, ChromaWideningOfEveryMacroblock) {
  // Zero lets the last sample of the left half interpolate towards the right half, giving (48 +
  // 64) / 2 = 56; one keeps the halves apart, so 48 is repeated.
  for (uint32_t apart : {0u, 1u}) {
    CBaseDCTOutputFormatter_YUV_UCHAR f;
    const FormatterInfo_t info = Info(48, 1, 1, 1, 32, 3);
    ASSERT_EQ(f.Initialize(&info), 0);
    // Everything starts at byte value 128, and only the block at slot 4 of each macroblock is then
    // overwritten with the ramp. Giving all three macroblocks the same ramp shows that the
    // widening is not limited to the first one.
    std::vector<int16_t> blocks(3 * 512, 128 << 6);
    for (uint32_t m = 0; m < 3; ++m)
      for (int r = 0; r < 8; ++r)
        for (int i = 0; i < 8; ++i) blocks[m * 512 + 4 * 64 + 8 * r + i] = int16_t((16 * i) << 6);
    GuardedRaster out(96, 16);
    OutputPlacement pl;
    pl.option411 = apart;
    ASSERT_EQ(f.FormatBlocks(blocks.data(), out.data(), 0, 3, &pl), 0);
    const uint8_t left[8] = {0, 8, 16, 24, 32, 40, 48, uint8_t(apart ? 48 : 56)};
    const uint8_t right[8] = {64, 72, 80, 88, 96, 104, 112, 112};
    // In component order 1 a pixel pair is Y0 Cb Y1 Cr, so Cr is byte 3 of every four; a
    // macroblock takes 32 bytes of the 96-byte line.
    for (uint32_t m = 0; m < 3; ++m)
      for (uint32_t line = 0; line < 16; ++line)
        for (uint32_t k = 0; k < 8; ++k)
          ASSERT_EQ(out.data()[line * 96 + m * 32 + 4 * k + 3], line < 8 ? left[k] : right[k])
              << m << " " << line << " " << k;
    EXPECT_TRUE(out.GuardsIntact());
  }
}

TEST(BlockYuv, Statuses) {
  struct S { uint32_t fo, d, chroma, type; bool fieldCoded; int32_t status; };
  // Status 3 marks combinations that are refused: reduced resolution with fo 1 or 4, field-coded
  // blocks with fo 16 or 32, and chroma codes 32 and 8 in layout 0. The last two rows are accepted
  // neighbours: fo 16 does allow d 2, and chroma code 8 works with layout 3.
  const S cases[] = {{1, 2, 1, 0, false, 3},  {4, 4, 1, 0, false, 3}, {16, 1, 1, 0, true, 3},
                     {32, 2, 1, 0, true, 3},  {1, 1, 32, 0, false, 3}, {1, 1, 8, 0, false, 3},
                     {16, 2, 1, 0, false, 0}, {1, 1, 8, 3, false, 0}};
  for (const S& c : cases)
    for (int cls = 0; cls < 2; ++cls) {
      std::unique_ptr<CDCTOutputFormatter> f(cls ? static_cast<CDCTOutputFormatter*>(new COptDCTOutputFormatter_YUV_UCHAR)
                                                 : new CBaseDCTOutputFormatter_YUV_UCHAR);
      const FormatterInfo_t info = Info(16, c.fo, c.d, 1, c.chroma, c.type);
      // Initialize accepts the refused combinations as well. The refusal comes from FormatBlocks,
      // so a caller has to check the status of the formatting call too.
      ASSERT_EQ(f->Initialize(&info), 0);
      const std::vector<int16_t> mb(512, 100 << 6);
      GuardedRaster out(32, 16);
      OutputPlacement pl;
      pl.fieldCodedBlocks = c.fieldCoded;
      EXPECT_EQ(f->FormatBlocks(mb.data(), out.data(), 0, 1, &pl), c.status) << c.fo << " " << c.d;
      if (c.status) {
        // A freshly built raster has the same initial fill, so equality means the refused call
        // wrote nothing.
        EXPECT_EQ(out.b, GuardedRaster(32, 16).b);
      }
    }
  CBaseDCTOutputFormatterYUV_USHORT_10_6 f;
  const std::vector<int16_t> mb(512, 0);
  GuardedRaster out(64, 16);
  OutputPlacement pl;
  // The pointers are valid here, so -1 can only come from the missing Initialize. The same object
  // is initialized next and goes on to report the pointer errors.
  EXPECT_EQ(f.FormatBlocks(mb.data(), out.data(), 0, 1, &pl), -1);
  const FormatterInfo_t info = Info(16);
  ASSERT_EQ(f.Initialize(&info), 0);
  EXPECT_EQ(f.FormatBlocks(nullptr, out.data(), 0, 1, &pl), -2);
  EXPECT_EQ(f.FormatBlocks(mb.data(), nullptr, 0, 1, &pl), -2);
  EXPECT_EQ(f.FormatBlocks(mb.data(), out.data(), 0, 1, nullptr), -2);
  // A run of zero macroblocks is a success that writes nothing; the comparison after it covers the
  // refused calls above as well.
  EXPECT_EQ(f.FormatBlocks(mb.data(), out.data(), 0, 0, &pl), 0);
  EXPECT_EQ(out.b, GuardedRaster(64, 16).b);
}

// R, G, B blocks into YCbCr: one pair of pixels (R, G, B each) per case, in
// component order 1, first line of a one-macroblock call.
TEST(BlockYuv, RgbBlocksConversionGoldens) {
  struct G {
    int cls;  // 0 plain uchar, 1 SIMD uchar, 2 plain words, 3 SIMD words
    uint32_t rgbMatrix;
    int16_t p0[3], p1[3];
    uint32_t want[4];  // Y0 Cb Y1 Cr
  };
  const int16_t W = 16383, Z = 0;
  // White shows the scaling: 16383 * 4 = 0xFFFC in plain words, held at 0xFEFF in the SIMD class,
  // with neutral chroma under either rgbMatrix. For blue beside black the plain word class gives
  // Cb (65535 + 32768) >> 1 = 49151, while the SIMD class keeps the first pixel's Cb and limits it
  // to 0xFEFF.
  const G cases[] = {
      {2, 1, {W, W, W}, {W, W, W}, {0xFFFC, 32768, 0xFFFC, 32768}},
      {2, 0, {W, W, W}, {W, W, W}, {0xFFFC, 32768, 0xFFFC, 32768}},
      {3, 1, {W, W, W}, {W, W, W}, {0xFEFF, 32768, 0xFEFF, 32768}},
      {1, 0, {W, W, W}, {W, W, W}, {254, 128, 254, 128}},
      {0, 1, {255 * 64, 255 * 64, 255 * 64}, {255 * 64, 255 * 64, 255 * 64}, {255, 128, 255, 128}},
      {2, 1, {Z, Z, Z}, {Z, Z, Z}, {0, 32768, 0, 32768}},
      {3, 1, {Z, Z, Z}, {Z, Z, Z}, {0x0100, 32768, 0x0100, 32768}},
      {1, 1, {Z, Z, Z}, {Z, Z, Z}, {1, 128, 1, 128}},
      {0, 1, {-64, -64, -64}, {Z, Z, Z}, {0, 128, 0, 128}},
      // Blue against black: the plain forms take the truncating mean of the
      // pair's chroma, the SIMD forms the first pixel's.
      {2, 1, {Z, Z, W}, {Z, Z, Z}, {7472, (65535 + 32768) >> 1, 0, (27316 + 32768) >> 1}},
      {3, 1, {Z, Z, W}, {Z, Z, Z}, {7472, 0xFEFF, 0x0100, 27316}},
      {0, 1, {Z, Z, W}, {Z, Z, Z}, {29, (255 + 128) >> 1, 0, (107 + 128) >> 1}},
  };
  for (const G& g : cases) {
    SCOPED_TRACE(std::to_string(g.cls) + " m " + std::to_string(g.rgbMatrix) + " " + std::to_string(g.p0[2]));
    std::unique_ptr<CDCTOutputFormatter> f;
    switch (g.cls) {
      case 0: f.reset(new CBaseDCTRGBOutputFormatter_YUV_UCHAR); break;
      case 1: f.reset(new COptDCTRGBOutputFormatter_YUV_UCHAR); break;
      case 2: f.reset(new CBaseDCTRGBOutputFormatter_YUV_USHORT_10_6); break;
      default: f.reset(new COptDCTRGBOutputFormatter_YUV_USHORT_10_6); break;
    }
    const uint32_t es = g.cls < 2 ? 1 : 2;
    FormatterInfo_t info = Info(16, 1, 1, 1, 1, 7);
    info.rgbMatrix = g.rgbMatrix;
    ASSERT_EQ(f->Initialize(&info), 0);
    // Three components of 256 samples, for a macroblock of R, G, B blocks (layout 7). Only the
    // first pixel pair is set and only its four output elements are checked; the rest stays black.
    std::vector<int16_t> mb(768, 0);
    for (int c = 0; c < 3; ++c) {
      // The offsets count groups of eight samples, hence the factor 8, and entries 8, 12 and 16
      // locate R, G and B. They are read from the formatter after Initialize, so the test follows
      // the class's own block order instead of assuming one.
      mb[f->blockOffsets[8 + 4 * c] * 8u + 0] = g.p0[c];
      mb[f->blockOffsets[8 + 4 * c] * 8u + 1] = g.p1[c];
    }
    GuardedRaster out(32 * es, 16);
    OutputPlacement pl;
    ASSERT_EQ(f->FormatBlocks(mb.data(), out.data(), 0, 1, &pl), 0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(ElementAt(out, es, k), g.want[k]) << k;
  }
}

TEST(BlockYuv, RgbBlocksOrdersAndChromaCodes) {
  // Orders: 2 gives Cb Y0 Cr Y1; any other Y0 Cb Y1 Cr in both classes
  // (the SIMD class writes the plain class's layout for orders other than
  // 1 and 2 rather than leaving the raster unwritten and reporting success).
  // Chroma code 256: the plain class refuses with 3, the SIMD class writes.
  for (int simd = 0; simd < 2; ++simd)
    for (uint32_t order : {0u, 1u, 2u, 5u})
      for (uint32_t chroma : {1u, 256u}) {
        std::unique_ptr<CDCTOutputFormatter> f(
            simd ? static_cast<CDCTOutputFormatter*>(new COptDCTRGBOutputFormatter_YUV_USHORT_10_6)
                 : new CBaseDCTRGBOutputFormatter_YUV_USHORT_10_6);
        const FormatterInfo_t info = Info(16, 1, 1, order, chroma, 7);
        ASSERT_EQ(f->Initialize(&info), 0);
        const std::vector<int16_t> mb(768, 1000);  // grey: Y 4000, chroma 32768
        GuardedRaster out(64, 16);
        OutputPlacement pl;
        const int32_t st = f->FormatBlocks(mb.data(), out.data(), 0, 1, &pl);
        if (!simd && chroma != 1) {
          EXPECT_EQ(st, 3);
          EXPECT_EQ(out.b, GuardedRaster(64, 16).b);
          continue;
        }
        ASSERT_EQ(st, 0);
        const uint32_t y = 4000, c = 32768;
        // Order 2 puts chroma on the even elements; orders 0, 1 and 5 put luma there. Cb and Cr
        // are both 32768 for grey, so this shows where chroma goes but not which of the two comes
        // first.
        const uint32_t want[4] = {order == 2 ? c : y, order == 2 ? y : c, order == 2 ? c : y, order == 2 ? y : c};
        for (int k = 0; k < 4; ++k) EXPECT_EQ(out.word(k), want[k]) << simd << " " << order;
      }
}

// The four R, G, B block classes into 10_6 words and bytes.
std::unique_ptr<CDCTOutputFormatter> RgbBlockClass(int cls) {
  // The numbering matches the cls column of the conversion goldens: odd numbers are SIMD classes
  // and numbers below 2 write bytes. The tests below derive simd and es from that, so a new class
  // cannot simply be inserted in between.
  switch (cls) {
    case 0: return std::make_unique<CBaseDCTRGBOutputFormatter_YUV_UCHAR>();
    case 1: return std::make_unique<COptDCTRGBOutputFormatter_YUV_UCHAR>();
    case 2: return std::make_unique<CBaseDCTRGBOutputFormatter_YUV_USHORT_10_6>();
    default: return std::make_unique<COptDCTRGBOutputFormatter_YUV_USHORT_10_6>();
  }
}

// Refusals in order: -1 before anything, then -2 for a null pointer whatever
// the chroma code, then the plain classes' 3 for chroma code 256; a refused
// call writes nothing.
TEST(BlockYuv, RgbBlocksRefusalsInOrder) {
  for (int cls = 0; cls < 4; ++cls) {
    SCOPED_TRACE(cls);
    const bool simd = cls == 1 || cls == 3;
    const uint32_t es = cls < 2 ? 1 : 2;
    std::unique_ptr<CDCTOutputFormatter> f = RgbBlockClass(cls);
    const std::vector<int16_t> mb(768, 1000);
    GuardedRaster out(32 * es, 16);
    const GuardedRaster untouched(32 * es, 16);
    OutputPlacement pl;
    EXPECT_EQ(f->FormatBlocks(mb.data(), out.data(), 0, 1, &pl), -1);
    // Chroma code 256 is chosen so that a plain class has two reasons to refuse the null-pointer
    // calls below. Getting -2 rather than 3 shows that the pointers are checked first.
    const FormatterInfo_t info = Info(16, 1, 1, 1, 256, 7);
    ASSERT_EQ(f->Initialize(&info), 0);
    EXPECT_EQ(f->FormatBlocks(nullptr, out.data(), 0, 1, &pl), -2);
    EXPECT_EQ(f->FormatBlocks(mb.data(), nullptr, 0, 1, &pl), -2);
    EXPECT_EQ(out.b, untouched.b);
    // A SIMD class accepts the code and writes the raster, so the comparison with the untouched
    // buffer applies to the plain classes only.
    EXPECT_EQ(f->FormatBlocks(mb.data(), out.data(), 0, 1, &pl), simd ? 0 : 3);
    if (!simd) {
      EXPECT_EQ(out.b, untouched.b);
    }
  }
}

// The last macroblock row with 8 extra lines: the upper eight block rows
// alone are written (frame-coded blocks on a frame raster), grey R = G = B =
// 1000: Y 4000 in words, 15 in bytes; neutral chroma.
TEST(BlockYuv, RgbBlocksLastRowWithEightExtraLines) {
  for (int cls = 0; cls < 4; ++cls) {
    SCOPED_TRACE(cls);
    const uint32_t es = cls < 2 ? 1 : 2;
    std::unique_ptr<CDCTOutputFormatter> f = RgbBlockClass(cls);
    FormatterInfo_t info = Info(16, 1, 1, 1, 1, 7);
    info.frameBlocks = 1;
    // Takes effect together with lastBlockRow in the placement: 16 - 8 = 8 lines are written. The
    // raster keeps its full 16 lines so that writing too far down would show.
    info.cutLines = 8;
    ASSERT_EQ(f->Initialize(&info), 0);
    const std::vector<int16_t> mb(768, 1000);
    GuardedRaster out(32 * es, 16);
    OutputPlacement pl;
    pl.lastBlockRow = 1;
    ASSERT_EQ(f->FormatBlocks(mb.data(), out.data(), 0, 1, &pl), 0);
    // The word value is 1000 * 4 = 4000. The byte value is 1000 / 64 = 15.6 with the fraction
    // dropped; the rounding of the YCbCr byte classes would give 16.
    const uint32_t y = es == 1 ? 15 : 4000, c = es == 1 ? 128 : 32768;
    for (uint32_t line = 0; line < 16; ++line)
      for (uint32_t e = 0; e < 32; ++e) {
        const uint32_t got = out.element(es, size_t(line) * 32 + e);
        if (line < 8) {
          ASSERT_EQ(got, e % 2 ? c : y) << line << " " << e;
        } else {
          // 0xA5 is the raster's initial fill, so these lines were never written.
          ASSERT_EQ(got, es == 1 ? 0xA5u : 0xA5A5u) << line << " " << e;
        }
      }
    EXPECT_TRUE(out.GuardsIntact());
  }
}

TEST(BlockYuv, FactoryBuildsTheRgbBlockClasses) {
  for (uint32_t useBase : {0u, 1u})
    for (uint32_t ct : {1u, 4u}) {
      CTransformFactory f;
      f.SetUseBase(useBase);
      f.SetRGBSource(1);
      std::unique_ptr<CDCTOutputFormatter> obj(f.CreateOutputFormatter(ct, 1, 0, 8));
      ASSERT_NE(obj, nullptr);
      // Component type 1 asks for bytes and 4 for words, and useBase chooses the plain class over
      // the SIMD one. Comparing typeid of the object requires the exact class; one derived from it
      // would fail.
      const std::type_info& want =
          ct == 1 ? (useBase ? typeid(CBaseDCTRGBOutputFormatter_YUV_UCHAR) : typeid(COptDCTRGBOutputFormatter_YUV_UCHAR))
                  : (useBase ? typeid(CBaseDCTRGBOutputFormatter_YUV_USHORT_10_6)
                             : typeid(COptDCTRGBOutputFormatter_YUV_USHORT_10_6));
      EXPECT_EQ(typeid(*obj), want);
    }
}

}  // namespace

namespace {

// Copies the bits rather than converting the number, which is needed because element hands back
// the raw 32 bits of a float.
float AsFloat(uint32_t b) {
  float f;
  std::memcpy(&f, &b, 4);
  return f;
}

// The first pixel pair (Y0 Cb Y1 Cr, component order 1) of a flat
// macroblock: YCbCr blocks of luma y and chroma c, or R, G, B blocks.
std::vector<uint32_t> FirstPair(CDCTOutputFormatter& f, uint32_t es, bool rgb, int16_t y, int16_t c,
                                const int16_t* rgbPixels = nullptr, uint32_t chroma = 1) {
  FormatterInfo_t info = Info(16, 1, 1, 1, chroma, rgb ? 7 : 0);
  // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions that
  // return void.
  EXPECT_EQ(f.Initialize(&info), 0);
  std::vector<int16_t> mb(rgb ? 768 : 512, c);
  if (rgb) {
    // rgbPixels holds six values, R, G, B of the first pixel and then of the second, and must not
    // be null when rgb is set. Parameter y is ignored in that case, and c fills the rest of the
    // macroblock.
    for (int k = 0; k < 3; ++k) {
      mb[f.blockOffsets[8 + 4 * k] * 8u] = rgbPixels[k];
      mb[f.blockOffsets[8 + 4 * k] * 8u + 1] = rgbPixels[3 + k];
    }
  } else {
    std::fill(mb.begin(), mb.begin() + 256, y);
  }
  GuardedRaster out(32 * es, 16);
  OutputPlacement pl;
  EXPECT_EQ(f.FormatBlocks(mb.data(), out.data(), 0, 1, &pl), 0);
  EXPECT_TRUE(out.GuardsIntact());
  return {out.element(es, 0), out.element(es, 1), out.element(es, 2), out.element(es, 3)};
}

TEST(BlockYuv, Fixed214AndFloatGoldens) {
  // Expected negatives are written as the raster returns them, a 16-bit pattern widened without
  // sign: -1197 becomes 64339.
  auto s16 = [](int32_t v) { return uint32_t(uint16_t(int16_t(v))); };
  {
    CBaseDCTOutputFormatterYUV_USHORT_2_14 plain;
    COptDCTOutputFormatterYUV_USHORT_2_14 simd;
    using V = std::vector<uint32_t>;
    // A sample is 16 times its 10-bit code, and 16384 stands for 1.0. Luma maps codes 64..940 to
    // 0..1, so code 0 gives -64 * 16384 / 876 = -1197 and 512 gives 8379. Chroma is centred on 512
    // with a span of 896, so code 0 gives -9362. The SIMD class limits its input, so zero comes
    // out as if it were code 8.
    EXPECT_EQ(FirstPair(plain, 2, false, 0, 0), (V{s16(-1197), s16(-9362), s16(-1197), s16(-9362)}));
    EXPECT_EQ(FirstPair(simd, 2, false, 0, 0), (V{s16(-1047), s16(-9216), s16(-1047), s16(-9216)}));
    EXPECT_EQ(FirstPair(plain, 2, false, 8192, 8192), (V{8379, 0, 8379, 0}));
    EXPECT_EQ(FirstPair(simd, 2, false, 16368, 16368), (V{17936, 9344, 17936, 9344}));
    EXPECT_EQ(FirstPair(plain, 2, false, -16, -16), (V{s16(-1197), s16(-9362), s16(-1197), s16(-9362)}));
  }
  {
    const int16_t grey[6] = {16383, 16383, 16383, 16383, 16383, 16383};
    const int16_t red[6] = {16383, 0, 0, 16383, 0, 0};
    CBaseDCTRGBOutputFormatter_YUV_SHORT_2_14 plain;
    COptDCTRGBOutputFormatter_YUV_USHORT_2_14 simd;
    EXPECT_EQ(FirstPair(plain, 2, true, 0, 0, grey)[0], 17954u);
    EXPECT_EQ(FirstPair(plain, 2, true, 0, 0, grey)[1], 0u);
    EXPECT_EQ(FirstPair(simd, 2, true, 0, 0, grey)[0], 17880u);
    // The clamped Cr gives (65535 - 32768) * 16384 / 57344 = 9362, the mirror image of the lowest
    // chroma value above.
    EXPECT_EQ(FirstPair(plain, 2, true, 0, 0, red)[3], 9362u);  // Cr clamped to 65535
    CBaseDCTRGBOutputFormatter_YUV_SHORT_2_14 refused;
    FormatterInfo_t info = Info(16, 1, 1, 1, 256, 7);
    ASSERT_EQ(refused.Initialize(&info), 0);
    const std::vector<int16_t> mb(768, 0);
    GuardedRaster out(64, 16);
    OutputPlacement pl;
    EXPECT_EQ(refused.FormatBlocks(mb.data(), out.data(), 0, 1, &pl), 3);
  }
  for (int simd = 0; simd < 2; ++simd) {
    std::unique_ptr<CDCTOutputFormatter> f(simd ? static_cast<CDCTOutputFormatter*>(new COptDCTOutputFormatter_YUV_FLOAT)
                                                : new CBaseDCTOutputFormatterYUV_FLOAT);
    // These samples are the nominal points of the video range: luma 64 and chroma 512 must give
    // exactly zero, hence EXPECT_EQ. Luma 940 gives 1 and chroma 960 gives (960 - 512) / 896 =
    // 0.5, compared with float tolerance. The same object is initialized again for the second
    // call.
    const std::vector<uint32_t> black = FirstPair(*f, 4, false, 64 * 16, 512 * 16);
    EXPECT_EQ(AsFloat(black[0]), 0.0f);
    EXPECT_EQ(AsFloat(black[1]), 0.0f);
    const std::vector<uint32_t> white = FirstPair(*f, 4, false, 940 * 16, 960 * 16);
    EXPECT_FLOAT_EQ(AsFloat(white[0]), 1.0f);
    EXPECT_FLOAT_EQ(AsFloat(white[3]), 0.5f);
  }
  {
    // R, G, B into float: the plain class averages the pair's chroma, the SIMD class takes the first pixel's.
    const int16_t pixels[6] = {0, 0, 16383, 0, 0, 0};
    CBaseDCTRGBOutputFormatter_YUV_FLOAT plain;
    COptDCTRGBOutputFormatter_YUV_FLOAT simd;
    const std::vector<uint32_t> a = FirstPair(plain, 4, true, 0, 0, pixels);
    const std::vector<uint32_t> b = FirstPair(simd, 4, true, 0, 0, pixels);
    EXPECT_EQ(a[0], b[0]);
    // The first pixel's Cb is 32767 / 57344, about 0.571, and black contributes 0, so the plain
    // class's mean is about 0.286.
    const float cbFirst = float(65535 - 32768) / 57344.0f, cbSecond = 0.0f;
    EXPECT_FLOAT_EQ(AsFloat(b[1]), cbFirst);
    EXPECT_FLOAT_EQ(AsFloat(a[1]), (cbFirst + cbSecond) * 0.5f);
  }
}

}  // namespace
