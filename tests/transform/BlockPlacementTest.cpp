// Block output placement: runs of macroblocks whose samples name their block
// and position, written by every YCbCr block class into canary-filled
// rasters for every field order, field-coded and frame-coded macroblocks,
// block layout type, resolution, wide macroblocks and clipped last rows;
// each line's elements are checked against an independent statement of the
// layouts, and everything else must keep its canary.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BlockTestSupport.h"
#include "transform/formatters/blocks/DctRgbFormatters.h"
#include "transform/formatters/rgb/RgbFormatters.h"
#include "transform/formatters/yuv/YuvRasters10.h"
#include "transform/formatters/yuv/YuvUcharFormatter.h"
#include "transform/formatters/yuv/YuvUshort106Formatter.h"

using namespace blocktest;
using avci::Make;

namespace {

struct Case {
  uint32_t fo;
  bool fieldCoded, frameBlocks;
  uint32_t d, layout;
  bool wide;
  uint32_t cut, count;
  bool secondOffset;
  std::string Name() const {
    return "fo " + std::to_string(fo) + " fieldCoded " + std::to_string(fieldCoded) + " frame " +
           std::to_string(frameBlocks) + " d " + std::to_string(d) + " type " + std::to_string(layout) +
           " wide " + std::to_string(wide) + " cut " + std::to_string(cut) + " count " +
           std::to_string(count) + " offset " + std::to_string(secondOffset);
  }
};

std::vector<Case> Cases() {
  std::vector<Case> v;
  for (uint32_t fo : {1u, 2u, 64u, 4u, 128u, 8u, 256u, 16u, 512u, 32u, 1024u})
    for (bool fc : {false, true})
      for (bool fb : {true, false}) v.push_back({fo, fc, fb, 1, 0, false, 0, 2, false});
  for (uint32_t fo : {16u, 32u, 512u, 1024u})
    for (uint32_t d : {2u, 4u}) v.push_back({fo, false, true, d, 0, false, 0, 2, false});
  for (uint32_t type : {1u, 2u, 3u, 5u, 8u})
    for (uint32_t fo : {1u, 4u, 16u}) v.push_back({fo, false, true, 1, type, false, 0, 2, false});
  for (uint32_t fo : {1u, 4u, 8u}) v.push_back({fo, false, true, 1, 0, true, 0, 3, false});
  // Wide field-coded macroblocks: in each field, block rows 4..7 of a half
  // beside its rows 0..3; clipped, the lines left split between the halves
  // (no holes in the picture, no lower line above the macroblock).
  for (uint32_t fo : {1u, 2u, 64u, 4u, 128u, 8u, 256u, 16u}) v.push_back({fo, true, true, 1, 0, true, 0, 2, false});
  for (uint32_t cut : {2u, 4u, 8u}) v.push_back({1, true, true, 1, 0, true, cut, 2, false});
  v.push_back({4, true, true, 1, 0, true, 4, 1, true});
  for (uint32_t cut : {4u, 8u, 12u})
    for (uint32_t fo : {1u, 4u, 16u}) v.push_back({fo, false, true, 1, 0, false, cut, 2, false});
  for (uint32_t cut : {4u, 8u}) v.push_back({1, true, true, 1, 0, false, cut, 1, false});
  for (uint32_t fo : {4u, 8u})
    for (bool fc : {false, true}) v.push_back({fo, fc, true, 1, 0, false, 0, 2, true});
  return v;
}

// What a class under test writes for one sample: the element value.
enum class Out { kYuv, kRgbFromRgb, kRgbFromYuv };
struct ClassUnderTest {
  const char* name;
  std::function<CDCTOutputFormatter*()> make;
  uint32_t elementBytes;
  bool rgbSource;
  Out out;
  uint32_t alpha;  // RGB outputs (component order 4: A R G B)
  // The raster's element of a YCbCr sample (null: 4 s, or the DC value for bytes).
  uint32_t (*map)(bool chroma, int32_t s) = nullptr;
  bool fullResolutionOnly = false;  // reduced resolution refused with 3
  // RGB from YCbCr blocks: the raster's element of a 10-bit result v (null: v << 6).
  uint32_t (*rgbMap)(uint32_t v) = nullptr;
  // The element of a coded sample (Code(m, b, i) or, for bytes, the DC value).
  uint32_t Element(uint32_t m, uint32_t b, uint32_t i) const {
    if (map) return map(b >= 4, Code(m, b, i));
    if (out == Out::kRgbFromRgb) {
      const uint32_t c = uint32_t(Code(m, b, i));
      return 4 * c + (c >> 6);
    }
    if (out == Out::kRgbFromYuv) return rgbMap ? rgbMap(LumaCode(m, b, i)) : LumaCode(m, b, i) << 6;
    if (elementBytes == 1) return 1 + m * 8 + b;
    return 4u * uint32_t(Code(m, b, i));
  }
  // 10-bit luma of the YCbCr blocks written into RGB (neutral chroma).
  static uint32_t LumaCode(uint32_t m, uint32_t b, uint32_t i) { return (m * 4 + b) * 64 + i; }
  uint32_t ElementsPerPixel() const { return out == Out::kYuv ? 2 : 4; }
};

uint32_t Map214(bool chroma, int32_t s) {
  const int32_t w = 4 * s;
  return chroma ? uint16_t((int64_t(w) * 37449 - 1227067392) >> 17) : uint16_t((w * 1197 - 4900743) >> 12);
}
uint32_t MapFloat(bool chroma, int32_t s) {
  const float f = chroma ? float(4 * s - 32768) * (1.0f / 57344.0f) : float(4 * s - 4096) * (1.0f / 56064.0f);
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// The RGB rasters' elements of a 10-bit result under neutral chroma.
uint32_t RgbUcharPlain(uint32_t v) { return std::min(255u, std::max(1u, (v + 2) >> 2)); }
uint32_t RgbUcharSimd(uint32_t v) { return (64 * v + 128) >> 8; }
uint32_t RgbShortSimd(uint32_t v) { return 64 * v + ((64 * v) >> 8); }
uint32_t Rgb214(uint32_t v) { return uint16_t((int32_t(v << 6) * 1197 - 4900743) >> 12); }

const ClassUnderTest kClasses[] = {
    {"YUV_USHORT_2_14 plain", Make<CBaseDCTOutputFormatterYUV_USHORT_2_14>, 2, false, Out::kYuv, 0, Map214},
    {"YUV_USHORT_2_14 SIMD", Make<COptDCTOutputFormatterYUV_USHORT_2_14>, 2, false, Out::kYuv, 0, Map214},
    {"YUV_FLOAT plain", Make<CBaseDCTOutputFormatterYUV_FLOAT>, 4, false, Out::kYuv, 0, MapFloat},
    {"YUV_FLOAT_10BitIn SIMD", Make<COptDCTOutputFormatter_YUV_FLOAT_10BitIn>, 4, false, Out::kYuv, 0, MapFloat},
    {"YUV_UCHAR plain", Make<CBaseDCTOutputFormatter_YUV_UCHAR>, 1, false, Out::kYuv, 0},
    {"YUV_UCHAR SIMD", Make<COptDCTOutputFormatter_YUV_UCHAR>, 1, false, Out::kYuv, 0},
    {"YUV_UCHAR_10BitIn SIMD", Make<COptDCTOutputFormatter_YUV_UCHAR_10BitIn>, 1, false, Out::kYuv, 0},
    {"YUV_USHORT_10_6 plain", Make<CBaseDCTOutputFormatterYUV_USHORT_10_6>, 2, false, Out::kYuv, 0},
    {"YUV_USHORT_10_6 SIMD", Make<COptDCTOutputFormatterYUV_USHORT_10_6>, 2, false, Out::kYuv, 0},
    {"DCTRGB YUV_USHORT_10_6 plain", Make<CBaseDCTRGBOutputFormatter_YUV_USHORT_10_6>, 2, true, Out::kYuv, 0},
    {"DCTRGB YUV_USHORT_10_6 SIMD", Make<COptDCTRGBOutputFormatter_YUV_USHORT_10_6>, 2, true, Out::kYuv, 0},
    {"DCTRGB RGB_SHORT plain", Make<CBaseDCTRGBOutputFormatter_RGB_SHORT>, 2, true, Out::kRgbFromRgb, 65535},
    {"RGB_USHORT_10_6 plain", Make<CBaseDCTOutputFormatter_RGB_USHORT_10_6>, 2, false, Out::kRgbFromYuv, 0},
    {"RGB_USHORT_10_6 SIMD", Make<COptDCTOutputFormatter_RGB_USHORT_10_6>, 2, false, Out::kRgbFromYuv, 65535,
     nullptr, true},
    {"RGB_USHORT_10_6_10BitIn SIMD", Make<COptDCTOutputFormatter_RGB_USHORT_10_6_10BitIn>, 2, false,
     Out::kRgbFromYuv, 65535, nullptr, true},
    {"RGB_UCHAR plain", Make<CBaseDCTOutputFormatter_RGB_UCHAR>, 1, false, Out::kRgbFromYuv, 0, nullptr, false,
     RgbUcharPlain},
    {"RGB_UCHAR SIMD", Make<COptDCTOutputFormatter_RGB_UCHAR>, 1, false, Out::kRgbFromYuv, 255, nullptr, false,
     RgbUcharSimd},
    {"RGB_SHORT plain", Make<CBaseDCTOutputFormatter_RGB_SHORT>, 2, false, Out::kRgbFromYuv, 0},
    {"RGB_SHORT SIMD", Make<COptDCTOutputFormatter_RGB_SHORT>, 2, false, Out::kRgbFromYuv, 65535, nullptr, true,
     RgbShortSimd},
    {"RGB_USHORT_2_14 plain", Make<BaseOutputFormatter_RGB_USHORT_2_14>, 2, false, Out::kRgbFromYuv, 0, nullptr,
     false, Rgb214},
    {"RGB_USHORT_2_14 SIMD", Make<OptOutputFormatter_RGB_USHORT_2_14>, 2, false, Out::kRgbFromYuv, 16384, nullptr,
     true, Rgb214},
    {"DCTRGB RGB_SHORT SIMD", Make<COptDCTRGBOutputFormatter_RGB_SHORT>, 2, true, Out::kRgbFromRgb, 65535, nullptr,
     true},
};

// Samples per role: the coded values for words, the DC value << 6 for bytes.
std::vector<int16_t> RunFor(const ClassUnderTest& c, const Formatter& f, uint32_t count, bool four) {
  if (c.rgbSource) {
    // R = G = B: luma is the sample, chroma neutral. Quadrant q of each colour.
    std::vector<int16_t> v(size_t(count) * 768, 0);
    for (uint32_t m = 0; m < count; ++m)
      for (uint32_t q = 0; q < 4; ++q)
        for (uint32_t comp = 0; comp < 3; ++comp)
          for (uint32_t i = 0; i < 64; ++i) v[m * 768 + f.blockOffsets[8 + 4 * comp + q] * 8u + i] = Code(m, q, i);
    return v;
  }
  std::vector<int16_t> v = CodedRun(f, count, four);
  if (c.out == Out::kRgbFromYuv)
    for (uint32_t m = 0; m < count; ++m)
      for (uint32_t b = 0; b < 8; ++b) {
        if (four && (b == 2 || b == 3 || b == 5 || b == 7)) continue;
        for (uint32_t i = 0; i < 64; ++i)
          v[m * 512 + f.blockOffsets[b] * 8u + i] =
              int16_t(b < 4 ? 16 * ClassUnderTest::LumaCode(m, b, i) : 512 * 16);
      }
  if (c.elementBytes == 1 && c.out == Out::kYuv)
    for (uint32_t m = 0; m < count; ++m)
      for (uint32_t b = 0; b < 8; ++b) {
        if (four && (b == 2 || b == 3 || b == 5 || b == 7)) continue;
        for (uint32_t i = 0; i < 64; ++i) v[m * 512 + f.blockOffsets[b] * 8u + i] = int16_t((1 + m * 8 + b) << 6);
      }
  return v;
}

TEST(BlockPlacement, EveryLayoutIntoGuardedRasters) {
  for (const ClassUnderTest& c : kClasses)
    for (const Case& k : Cases()) {
      for (uint32_t order : {1u, 2u}) {
        if (c.out != Out::kYuv && order != 1) continue;
        SCOPED_TRACE(std::string(c.name) + " " + k.Name() + " order " + std::to_string(order));
        std::unique_ptr<CDCTOutputFormatter> f(c.make());
        const uint32_t es = c.elementBytes, n = 16 / k.d;  // pixels of a macroblock line
        const uint32_t mbPixels = n * (k.wide ? 2 : 1);
        const uint32_t lineBytes = k.count * mbPixels * c.ElementsPerPixel() * es + 16;
        FormatterInfo_t info;
        info.chromaSubSampling = c.out == Out::kRgbFromRgb ? 4 : 1;  // four-word pixels
        info.fieldOrder = k.fo;
        info.componentOrder = c.out == Out::kYuv ? order : 4;
        info.resolution = k.d;
        info.width = uint16_t(16 * k.count);
        info.height = 32;
        info.lineBytes = lineBytes;
        info.secondFieldOffset = k.secondOffset ? 2 * lineBytes : 0;
        info.cutLines = uint16_t(k.cut);
        info.frameBlocks = k.frameBlocks ? 1 : 0;
        info.blockLayout = c.rgbSource ? 7 : k.layout;
        info.colourSpace = 8;
        ASSERT_EQ(f->Initialize(&info), 0);
        const bool four = !c.rgbSource && (k.layout == 1 || k.layout == 2 || k.layout == 8);
        const std::vector<int16_t> blocks = RunFor(c, *f, k.count, four);
        const std::vector<int16_t> before = blocks;
        GuardedRaster out(lineBytes, 40);
        OutputPlacement pl;
        pl.fieldCodedBlocks = k.fieldCoded;
        pl.wideMacroblock = k.wide;
        pl.lastBlockRow = k.cut ? 1 : 0;
        const bool oneField = k.fo == 16 || k.fo == 512 || k.fo == 32 || k.fo == 1024;
        const int32_t st = f->FormatBlocks(blocks.data(), out.data(), 0, k.count, &pl);
        EXPECT_EQ(blocks, before);  // The caller's blocks are only read (prepared on a copy).
        EXPECT_TRUE(out.GuardsIntact());
        // Refused with 3, nothing written: field-coded blocks into a one-field
        // output (their rows would overlap), and reduced resolution on the
        // 16-bit SIMD RGB bodies (they write full resolution only).
        if ((k.fieldCoded && oneField) || (c.fullResolutionOnly && k.d != 1)) {
          EXPECT_EQ(st, 3);
          for (uint32_t i = 0; i < out.lines * lineBytes; ++i) ASSERT_EQ(out.data()[i], GuardedRaster::kCanary);
          continue;
        }
        ASSERT_EQ(st, 0);
        // Expected element values, or -1 where the canary stays.
        const uint32_t lineElements = lineBytes / es;
        const size_t fieldStart = size_t(16) * lineElements + info.secondFieldOffset / es;
        std::vector<int64_t> want(size_t(out.lines) * lineElements, -1);
        const uint32_t pos[4] = {order == 2 ? 1u : 0u, order == 2 ? 0u : 1u, order == 2 ? 3u : 2u,
                                 order == 2 ? 2u : 3u};  // Y0 Cb Y1 Cr
        const uint32_t lines = four ? 8 : 16 - k.cut;
        // A clipped wide field-coded row splits its lines between the halves.
        const bool wideField = k.wide && k.fieldCoded;
        const uint32_t lowerLines = wideField ? (16 - k.cut) / 2 : 0, upperLines = lines - lowerLines;
        for (uint32_t m = 0; m < k.count; ++m)
          for (uint32_t y = 0; y < 16; y += k.d) {
            // Reduced resolution (one-field, frame blocks): output row y / d of block rows of n / 2.
            const uint32_t h = 8 / k.d;
            uint32_t yy = y, xShift = 0;
            LinePlace at;
            if (k.d != 1) {
              at = {0, int(y / k.d)};
              if (y / k.d >= 2 * h) continue;
            } else {
              if (wideField) {
                const uint32_t r = y % 8;
                if (y < 8 ? r >= upperLines : r >= lowerLines) continue;
                yy = (y < 8 ? 0 : 8) + r % 4, xShift = 16 * (r / 4);
                at = PlaceLine(k.fo, true, k.frameBlocks, yy);
              } else {
                if (y >= lines) continue;
                if (k.wide && y >= 8) yy = y - 8, xShift = 16;
                at = PlaceLine(k.fo, k.fieldCoded, k.frameBlocks, yy);
                if (k.wide && y >= 8) at = PlaceLine(k.fo, false, true, yy);
              }
            }
            if (at.row < 0) continue;
            if (k.d != 1 && (y / k.d) >= (four ? h : 2 * h)) continue;
            const uint32_t R = k.d == 1 ? y : y / k.d;  // line in the macroblock's rows
            const bool upper = R < (k.d == 1 ? 8 : h);
            const uint32_t rr = k.d == 1 ? R % 8 : R % h;
            const uint32_t epp = c.ElementsPerPixel();
            const size_t base = size_t(at.area) * fieldStart + size_t(at.row) * lineElements +
                                size_t(m) * mbPixels * epp;
            for (uint32_t x = 0; x < n; ++x) {
              const uint32_t half = x >= n / 2 ? 1 : 0, col = x % (n / 2), pair = x / 2;
              const uint32_t yRole = (upper ? 0 : 2) + half;
              if (c.out != Out::kYuv) {
                const size_t px = base + epp * (xShift + x);
                want[px] = c.alpha;
                want[px + 1] = want[px + 2] = want[px + 3] = c.Element(m, yRole, rr * (n / 2) + col);
                continue;
              }
              const size_t px = base + 2 * (xShift + (x & ~1u));
              want[px + pos[(x & 1) ? 2 : 0]] = c.Element(m, yRole, rr * (n / 2) + col);
              if (c.rgbSource) {
                want[px + pos[1]] = want[px + pos[3]] = 32768;
              } else {
                want[px + pos[1]] = c.Element(m, upper ? 4 : 5, rr * (n / 2) + pair);
                want[px + pos[3]] = c.Element(m, upper ? 6 : 7, rr * (n / 2) + pair);
              }
            }
          }
        for (size_t e = 0; e < want.size(); ++e) {
          const uint32_t got = out.element(es, e);
          const uint32_t canary = es == 1 ? GuardedRaster::kCanary : es == 2 ? 0xA5A5u : 0xA5A5A5A5u;
          if (want[e] < 0) {
            ASSERT_EQ(got, canary) << "line " << e / lineElements << " element " << e % lineElements;
          } else {
            ASSERT_EQ(got, uint32_t(want[e])) << "line " << e / lineElements << " element " << e % lineElements;
          }
        }
      }
    }
}

// A run of three macroblocks equals three one-macroblock calls at the
// macroblock advance (wide macroblocks two widths apart, field-coded too,
// so that neighbours' halves never overwrite each other).
TEST(BlockPlacement, RunEqualsSingleCalls) {
  for (const ClassUnderTest& c : kClasses)
    for (bool wide : {false, true})
      for (bool fieldCoded : {false, true})
      for (uint32_t fo : {1u, 4u, 16u}) {
        if (fieldCoded && fo == 16) continue;  // refused (EveryLayoutIntoGuardedRasters)
        SCOPED_TRACE(std::string(c.name) + " fo " + std::to_string(fo) + " wide " + std::to_string(wide) +
                     " fieldCoded " + std::to_string(fieldCoded));
        std::unique_ptr<CDCTOutputFormatter> f(c.make());
        FormatterInfo_t info;
        info.chromaSubSampling = c.out == Out::kRgbFromRgb ? 4 : 1;
        info.fieldOrder = fo;
        info.componentOrder = c.out == Out::kYuv ? 1 : 4;
        info.resolution = 1;
        info.width = wide ? 96 : 48;  // three macroblocks of two widths each when wide
        info.height = 16;
        info.blockLayout = c.rgbSource ? 7 : 3;
        ASSERT_EQ(f->Initialize(&info), 0);
        const std::vector<int16_t> blocks = RunFor(c, *f, 3, false);
        const uint32_t lineBytes = 48 * c.ElementsPerPixel() * c.elementBytes * (wide ? 2 : 1);
        GuardedRaster one(lineBytes, 16), three(lineBytes, 16);
        OutputPlacement pl;
        pl.wideMacroblock = wide;
        pl.fieldCodedBlocks = fieldCoded;
        ASSERT_EQ(f->FormatBlocks(blocks.data(), three.data(), 0, 3, &pl), 0);
        const uint32_t mbSamples = c.rgbSource ? 768 : 512;
        for (uint32_t m = 0; m < 3; ++m)
          ASSERT_EQ(f->FormatBlocks(blocks.data() + m * mbSamples, one.data() + m * lineBytes / 3, 0, 1, &pl), 0);
        EXPECT_EQ(one.b, three.b);
        EXPECT_TRUE(three.GuardsIntact());
      }
}

}  // namespace
