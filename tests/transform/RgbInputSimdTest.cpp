// The SIMD RGB input classes: the SSE2 kernels against their plain
// statements, each SIMD class against itself run on the plain model over a
// table of descriptions and calls (guarded, exactly sized buffers), the
// plane extraction's worked values and the stated deltas against the plain
// classes.
#include <gtest/gtest.h>

#include <algorithm>

#include "RgbInputTestSupport.h"

namespace {

using namespace rgbin;
using avci::RgbInputKernels;

TEST(RgbInputKernels, Sse2EqualsPlain) {
  std::mt19937 rng(23);
  const RgbInputKernels& plain = avci::PlainRgbInputKernels();
  const RgbInputKernels& sse2 = avci::Sse2RgbInputKernels();
  const uint16_t edges[] = {0, 1, 255, 256, 32767, 32768, 65280, 65534, 65535};
  for (int n = 0; n < 4000; ++n) {
    alignas(16) uint16_t c[3][16];
    for (auto& comp : c)
      for (uint16_t& v : comp) v = n % 3 == 0 ? edges[rng() % 9] : uint16_t(rng());
    for (uint32_t rec601 : {0u, 1u})
      for (bool filter : {false, true}) {
        avci::Scale16Row a, b;
        plain.scale16(c[0], c[1], c[2], avci::RgbToYuvMatrixFor(rec601), filter, a);
        sse2.scale16(c[0], c[1], c[2], avci::RgbToYuvMatrixFor(rec601), filter, b);
        ASSERT_EQ(0, std::memcmp(&a, &b, sizeof a)) << "row " << n << " 601 " << rec601 << " filter " << filter;
      }
  }
  // The word scalings of the four pixel types, both element orders.
  for (RgbIn t : kTypes)
    for (uint32_t order : {4u, 8u})
      for (int n = 0; n < 300; ++n) {
        alignas(16) uint8_t px[128];
        const uint16_t words[] = {0, 1, 63, 64, 255, 256, 8191, 8192, 8193, 16383, 16384, 16385, 32767, 32768, 65472, 65535};
        for (int i = 0; i < 64; ++i) {
          const uint16_t w = n % 2 ? words[rng() % 16] : uint16_t(rng());
          std::memcpy(px + 2 * i, &w, 2);
        }
        alignas(16) uint16_t a[3][16], b[3][16];
        plain.widen(t, order, px, a[0], a[1], a[2]);
        sse2.widen(t, order, px, b[0], b[1], b[2]);
        ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << Name(t) << " order " << order;
      }
  const avci::FinishRule rules[] = {{32, 6, 0, 1023, 512},        {128, 8, 0, 255, 0},        {32, 6, 600, 500, 512},
                                    {128, 8, -32768, 32767, 128}, {32, 6, 64, 940, 0, 10},    {128, 8, 0, 255, 128, 8}};
  const int32_t zs[] = {-70000, -617, -1, 0, 31, 32, 65535, 66153, 1 << 22, 2147483647 - 200};
  for (const auto& r : rules)
    for (int n = 0; n < 500; ++n) {
      int32_t z[16];
      for (int32_t& v : z) v = n % 2 ? zs[rng() % 10] : int32_t(rng() % 140000) - 4000;
      int16_t a[16], b[16];
      plain.finish(z, a, 16, r);
      sse2.finish(z, b, 16, r);
      ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "rule shift " << r.shift;
    }
}

// A SIMD class with the plain model in place of its SSE2 kernels.
template <RgbIn T>
void UseModel(CDCTInputFormatter& f) {
  dynamic_cast<avci::RgbInputFormatter<T, true>&>(f).kernels = &avci::PlainRgbInputKernels();
}
void UseModel(RgbIn t, CDCTInputFormatter& f) {
  switch (t) {
    case RgbIn::kUchar: return UseModel<RgbIn::kUchar>(f);
    case RgbIn::kShort: return UseModel<RgbIn::kShort>(f);
    case RgbIn::kUshort214: return UseModel<RgbIn::kUshort214>(f);
    case RgbIn::kUshort106: return UseModel<RgbIn::kUshort106>(f);
  }
}

// Every SIMD class on its SSE2 kernels and on the plain model: the same
// bytes over layouts, structures, chroma filter, matrices, depths, cut rows,
// counts and options; blocks inside exactly count x area samples.
TEST(RgbInputSimd, FillBlocksEqualsModel) {
  std::mt19937 rng(5);
  struct Layout {
    uint32_t fieldOrder, frame;
  } layouts[] = {{1, 1}, {64, 0}, {4, 1}, {128, 0}, {8, 1}, {256, 1}};
  for (RgbIn t : kTypes)
    for (const Layout& l : layouts)
      for (uint32_t chroma : {1u, 8u, 32u})
        for (int trial = 0; trial < 6; ++trial) {
          Desc d;
          d.chroma = chroma, d.fieldOrder = l.fieldOrder, d.frameMb = l.frame;
          d.layout = chroma == 1 ? (trial % 3 == 2 ? 2 : trial % 3 == 1 ? 3 : 0) : t == RgbIn::kUshort106 ? 5 : 3;
          d.depth = trial % 2 ? 10 : 8, d.rec601 = trial & 1, d.filter = trial >= 3, d.order = trial % 4 == 1 ? 4 : 8;
          d.width = 160, d.height = 32, d.offset = 32 * (trial % 2);
          d.cut = std::array<uint32_t, 6>{0, 3, 8, 10, 16, 1}[trial];
          d.lumaMin = uint16_t(rng() % 80), d.lumaMax = uint16_t(200 + rng() % 900);
          d.chromaMin = uint16_t(rng() % 80), d.chromaMax = uint16_t(200 + rng() % 900);
          InputCallFlags fl;
          fl.lastBand = trial % 2, fl.rawSamples = trial == 4, fl.tallMacroblock = trial >= 2;
          const uint32_t count = 1 + trial % (chroma == 32 ? 5 : 10);
          Raster r(t, 4, d.width, 32 + 1);
          r.Random(rng, 33);
          auto simd = Configured(t, true, d), model = Configured(t, true, d);
          UseModel(t, *model);
          const uint32_t area = chroma == 1 ? (d.layout == 2 ? 256 : 512) : 384;
          Guarded a(size_t(count) * area * 2), b(size_t(count) * area * 2);
          ASSERT_EQ(simd->FillBlocks(r.data(), a.samples(), 0, count, &fl), 0);
          ASSERT_EQ(model->FillBlocks(r.data(), b.samples(), 0, count, &fl), 0);
          ASSERT_TRUE(a.Intact() && b.Intact()) << Name(t) << " chroma " << chroma << " trial " << trial;
          ASSERT_EQ(0, std::memcmp(a.data(), b.data(), a.n))
              << Name(t) << " layout " << l.fieldOrder << " chroma " << chroma << " trial " << trial;
        }
}

TEST(RgbInputSimd, ExtractPlanesEqualsModel) {
  std::mt19937 rng(8);
  for (RgbIn t : kTypes)
    for (uint32_t fieldOrder : {1u, 64u, 4u, 256u})
      for (int trial = 0; trial < 8; ++trial) {
        Desc d;
        d.fieldOrder = fieldOrder, d.frameMb = trial % 3 != 2, d.width = trial % 2 ? 40 : 48, d.height = 48;
        d.sampleSize = trial % 4 < 2 ? 2 : 1, d.chroma = d.sampleSize == 1 && trial % 4 == 3 ? 256 : 1;
        d.depth = trial % 3 ? 10 : 8, d.rec601 = trial & 1, d.filter = trial >= 4, d.order = trial % 5 ? 8 : 4;
        d.oneField = trial == 6, d.cut = trial == 7 ? 4 : 0;
        d.lumaMax = uint16_t(230 + rng() % 800), d.chromaMax = uint16_t(230 + rng() % 800);
        InputCallFlags fl;
        fl.rawSamples = trial % 3 == 1;
        Raster r(t, 4, d.width, 48);  // frame flag 0 reads every second line of them
        r.Random(rng, 48);
        auto simd = Configured(t, true, d), model = Configured(t, true, d);
        UseModel(t, *model);
        FormatterInfo_t info = InfoOf(d);
        Formatter geometry;
        geometry.LoadFormatterInfo(&info);
        const size_t bytes = size_t(avci::PlaneBufferBytes(geometry));
        Guarded a(bytes), b(bytes);
        const uint32_t first = d.sampleSize == 1 ? 4 : 2, end = d.oneField ? 12 : first + 14 - trial % 2;
        const int32_t sa = simd->ExtractPlanes(r.data(), a.data(), first, end, &fl);
        const int32_t sb = model->ExtractPlanes(r.data(), b.data(), first, end, &fl);
        ASSERT_EQ(sa, sb);
        ASSERT_TRUE(sa == 0 || sa == -5) << sa;
        ASSERT_TRUE(a.Intact() && b.Intact()) << Name(t) << " trial " << trial;
        ASSERT_EQ(0, std::memcmp(a.data(), b.data(), bytes)) << Name(t) << " order " << fieldOrder << " trial " << trial;
      }
}

// Worked values of the SIMD plane extraction, 16-bit and 8-bit planes, one
// colour over a 16x4 raster: the first luma, Cb and Cr sample.
TEST(RgbInputSimd, ExtractPlanesWorkedValues) {
  struct Case {
    RgbIn t;
    uint32_t sampleSize, depth, rec601, r, g, b;
    uint16_t cmin, cmax;
    uint32_t raw;
    int32_t y, cb, cr;
  } cases[] = {
      {RgbIn::kUchar, 2, 8, 0, 100, 100, 100, 0, 255, 1, 100, 128, 128},
      {RgbIn::kUchar, 2, 8, 1, 100, 100, 100, 0, 255, 0, -28, 0, 0},
      {RgbIn::kUchar, 2, 8, 1, 0, 0, 57, 0, 255, 1, 7, 157, 123},
      {RgbIn::kUchar, 2, 10, 1, 0, 0, 148, 0, 1023, 1, 68, 815, 463},
      {RgbIn::kUchar, 2, 8, 1, 0, 0, 255, 16, 240, 1, 29, 240, 107},
      {RgbIn::kUchar, 1, 8, 1, 0, 0, 255, 16, 240, 1, 29, 255, 107},
      {RgbIn::kUchar, 1, 10, 0, 100, 100, 100, 0, 255, 0, 100, 128, 128},  // 8-bit planes: unsigned 8-bit always
      {RgbIn::kShort, 2, 10, 0, 257 * 100, 257 * 100, 257 * 100, 0, 1023, 1, 400, 512, 512},
      {RgbIn::kShort, 2, 8, 1, 257 * 100, 257 * 100, 257 * 100, 0, 255, 1, 100, 128, 128},
      {RgbIn::kShort, 2, 10, 1, 257 * 128, 257 * 128, 257 * 128, 0, 1023, 0, 0, 0, 0},
      {RgbIn::kShort, 2, 10, 0, 65535, 65535, 65535, 0, 1023, 1, 1020, 512, 512},
      {RgbIn::kShort, 1, 10, 0, 65535, 65535, 65535, 0, 1023, 1, 254, 128, 128},
      {RgbIn::kShort, 1, 8, 0, 235 * 257, 235 * 257, 235 * 257, 0, 255, 1, 234, 128, 128},
      {RgbIn::kShort, 2, 8, 0, 235 * 257, 235 * 257, 235 * 257, 0, 255, 1, 235, 128, 128},
      {RgbIn::kShort, 2, 10, 1, 0, 0, 65535, 0, 32767, 1, 116, 1034, 427},
      {RgbIn::kShort, 2, 10, 1, 0, 0, 65535, 64, 960, 1, 116, 960, 427},
      {RgbIn::kShort, 2, 8, 1, 0, 0, 65535, 16, 240, 1, 29, 240, 107},
      {RgbIn::kShort, 1, 8, 1, 0, 0, 65535, 16, 240, 1, 29, 240, 106},
      {RgbIn::kUshort214, 2, 10, 0, 8192, 8192, 8192, 0, 1023, 0, 0, 0, 0},
      {RgbIn::kUshort214, 2, 10, 0, 16384, 16384, 16384, 0, 1023, 2, 511, 0, 0},
      {RgbIn::kUshort214, 2, 10, 0, 16384, 16384, 16384, 0, 1023, 1, 1023, 512, 512},  // (v - (v >> 10) + 32) >> 6
      {RgbIn::kUshort214, 1, 8, 0, 16384, 16384, 16384, 0, 1023, 1, 255, 128, 128},
      {RgbIn::kUshort106, 2, 10, 0, 32768, 32768, 32768, 0, 1023, 0, 0, 0, 0},
      {RgbIn::kUshort106, 2, 10, 0, 65535, 65535, 65535, 0, 2000, 1, 1024, 512, 512},
      {RgbIn::kUshort106, 1, 8, 0, 65535, 65535, 65535, 0, 1023, 1, 255, 128, 128},
  };
  for (const Case& c : cases)
    for (uint32_t order : {4u, 8u}) {
      Desc d;
      d.sampleSize = c.sampleSize, d.depth = c.depth, d.rec601 = c.rec601, d.order = order, d.height = 4;
      d.lumaMax = c.t == RgbIn::kUshort214 && c.raw == 1 ? 2000 : c.cmax == 32767 ? 32767 : c.cmax == 2000 ? 2000 : c.depth == 10 ? 1023 : 255;
      d.chromaMin = c.cmin, d.chromaMax = c.cmax;
      Raster r(c.t, 4, 16, 4);
      r.Fill(order, c.r, c.g, c.b, 4);
      auto f = Configured(c.t, true, d);
      std::vector<uint8_t> planes(16 * 4 * 2 * 2, 0);
      InputCallFlags fl;
      fl.rawSamples = c.raw;
      ASSERT_EQ(f->ExtractPlanes(r.data(), planes.data(), 0, 4, &fl), 0);
      int32_t y, cb, cr;
      if (c.sampleSize == 1) {
        y = planes[0], cb = planes[64], cr = planes[64 + 32];
      } else {
        int16_t v[3];
        std::memcpy(&v[0], &planes[0], 2), std::memcpy(&v[1], &planes[128], 2), std::memcpy(&v[2], &planes[192], 2);
        y = v[0], cb = v[1], cr = v[2];
      }
      const std::string at = std::string(Name(c.t)) + " size " + std::to_string(c.sampleSize) + " b" +
                             std::to_string(c.depth) + " " + std::to_string(c.r) + "," + std::to_string(c.g) + "," +
                             std::to_string(c.b) + " order " + std::to_string(order);
      EXPECT_EQ(y, c.y) << at;
      EXPECT_EQ(cb, c.cb) << at;
      EXPECT_EQ(cr, c.cr) << at;
    }
}

// 8-bit planes: lines in groups of four counted from the range (a range
// starting at line 4 touches no line outside it), a two-line remainder, -5
// for an odd remainder; 4:2:0 means of lines of one field (layouts 1, 2,
// 4, 8) or of neighbouring lines (64, 128, 256); the half-height planes keep
// the first line of each pair.
TEST(RgbInputSimd, EightBitGroups) {
  for (RgbIn t : {RgbIn::kUchar, RgbIn::kShort}) {
    // Lines alternate yellow and grey.
    const uint32_t full = t == RgbIn::kUchar ? 255 : 65535, grey = t == RgbIn::kUchar ? 128 : 32768;
    Raster r(t, 4, 16, 16);
    for (uint32_t y = 0; y < 16; ++y)
      for (uint32_t x = 0; x < 16; ++x) {
        const bool yellow = y % 2 == 0;
        r.Pixel(x, y, 8, yellow ? full : grey, yellow ? full : grey, yellow ? 0 : grey);
      }
    struct Case {
      uint32_t fieldOrder, chroma, half, first, end;
      int32_t status;
      uint32_t yRows, cRows;
      int32_t cb0;  // first chroma sample (-1: not checked)
    } cases[] = {
        {64, 256, 0, 0, 4, 0, 4, 2, 63}, {1, 256, 0, 0, 4, 0, 4, 2, 0},   {64, 256, 0, 4, 10, 0, 6, 3, 63},
        {64, 256, 0, 0, 7, -5, 0, 0, -1},  // an odd count: refused before any write, no group first
        {64, 256, 0, 0, 2, 0, 2, 1, 63}, {1, 256, 0, 0, 2, 0, 2, 1, 0},
        {64, 1, 0, 0, 6, 0, 6, 6, 0},
        // Another chroma code: refused once a group or a pair is due, with
        // nothing written; no line is done, one or three lines are odd.
        {64, 8, 0, 0, 4, 12, 0, 0, -1},  {64, 8, 0, 0, 2, 12, 0, 0, -1},  {64, 8, 0, 0, 5, 12, 0, 0, -1},
        {64, 8, 0, 0, 0, 0, 0, 0, -1},   {64, 8, 0, 0, 3, -5, 0, 0, -1},  {64, 8, 0, 0, 1, -5, 0, 0, -1},
    };
    for (const Case& c : cases) {
      Desc d;
      d.fieldOrder = c.fieldOrder, d.chroma = c.chroma, d.oneField = c.half, d.sampleSize = 1, d.depth = 8;
      d.lumaMax = 255, d.chromaMax = 255, d.height = 16;
      auto f = Configured(t, true, d);
      const uint32_t H = c.half ? 8 : 16, dv = c.chroma == 1 ? 1 : 2;
      const size_t bytes = 16 * H + 2 * 8 * (H / dv);
      Guarded g(bytes);
      InputCallFlags fl;
      fl.rawSamples = 1;
      EXPECT_EQ(f->ExtractPlanes(r.data(), g.data(), c.first, c.end, &fl), c.status)
          << Name(t) << " order " << c.fieldOrder << " range " << c.first << ".." << c.end;
      EXPECT_TRUE(g.Intact());
      const uint32_t c0 = c.first / dv;
      for (uint32_t row = 0; row < H; ++row) {
        const bool written = row >= c.first && row < c.first + c.yRows;
        EXPECT_EQ(g.data()[16 * row] != 0xA5, written) << Name(t) << " luma row " << row << " order " << c.fieldOrder;
      }
      for (uint32_t row = 0; row < H / dv; ++row) {
        const bool written = row >= c0 && row < c0 + c.cRows;
        EXPECT_EQ(g.data()[16 * H + 8 * row] != 0xA5, written) << Name(t) << " Cb row " << row << " order " << c.fieldOrder;
      }
      if (c.cb0 >= 0 && c.cRows && dv == 2) {
        EXPECT_EQ(g.data()[16 * H + 8 * c0], c.cb0) << Name(t) << " order " << c.fieldOrder;
      }
    }
  }
}

// One field into 8-bit planes (planes of half the height), by class: which
// luma and Cb rows a range of lines writes (bit i: row i). RGB_UCHAR and
// 2.14 keep the first and third line of a group (4:2:0: the first mean, one
// chroma row a group); RGB_SHORT and 10_6 keep every line, and of 4:2:0 the
// first mean of each group, the next group's two rows down.
TEST(RgbInputSimd, OneFieldEightBitPlanes) {
  struct Case {
    RgbIn t;
    uint32_t chroma, end;
    uint32_t yMask, cMask;
  } cases[] = {
      {RgbIn::kUchar, 256, 4, 0x3, 0x1},     {RgbIn::kUchar, 256, 8, 0xF, 0x3},
      {RgbIn::kUchar, 1, 8, 0xF, 0xF},       {RgbIn::kUshort214, 256, 8, 0xF, 0x3},
      {RgbIn::kShort, 256, 4, 0xF, 0x1},     {RgbIn::kShort, 256, 8, 0xFF, 0x5},
      {RgbIn::kShort, 1, 8, 0xFF, 0xFF},     {RgbIn::kShort, 256, 6, 0x3F, 0x5},
      {RgbIn::kUshort106, 256, 8, 0xFF, 0x5},
  };
  for (const Case& c : cases) {
    const uint32_t full = c.t == RgbIn::kUchar ? 255 : 65535, grey = c.t == RgbIn::kUchar ? 128 : 32768;
    Raster r(c.t, 4, 16, 16);  // lines alternate yellow and grey
    for (uint32_t y = 0; y < 16; ++y)
      for (uint32_t x = 0; x < 16; ++x) {
        const uint32_t v = y % 2 == 0 ? full : grey;
        r.Pixel(x, y, 8, v, v, y % 2 == 0 ? 0 : grey);
      }
    Desc d;
    d.fieldOrder = 64, d.chroma = c.chroma, d.oneField = 1, d.sampleSize = 1, d.depth = 8;
    d.lumaMax = 255, d.chromaMax = 255, d.height = 16;
    auto f = Configured(c.t, true, d);
    const uint32_t H = 8, dv = c.chroma == 1 ? 1 : 2;
    Guarded g(16 * H + 2 * 8 * (H / dv));
    InputCallFlags fl;
    fl.rawSamples = 1;
    SCOPED_TRACE(testing::Message() << Name(c.t) << " chroma " << c.chroma << " lines 0.." << c.end);
    ASSERT_EQ(f->ExtractPlanes(r.data(), g.data(), 0, c.end, &fl), 0);
    EXPECT_TRUE(g.Intact());
    for (uint32_t row = 0; row < H; ++row) EXPECT_EQ(g.data()[16 * row] != 0xA5, (c.yMask >> row & 1) != 0) << row;
    for (uint32_t row = 0; row < H / dv; ++row)
      EXPECT_EQ(g.data()[16 * H + 8 * row] != 0xA5, (c.cMask >> row & 1) != 0) << row;
    if (dv == 2 && (c.t == RgbIn::kUchar || c.t == RgbIn::kShort)) {
      EXPECT_EQ(g.data()[16 * H], 63);  // lines 0 and 1 averaged
    }
  }
}

// The 2.14 and 10_6 SIMD classes count the lines of a range from its first
// line: 16-bit planes in pairs from an even first line (an odd last line
// unread; an odd first line is refused, -5, as by every input class),
// 8-bit 4:2:2 planes in groups of four and a pair from an odd or even one.
// Each written plane row equals that row of a whole-picture call; every
// other row keeps its canary. A refused call writes nothing.
TEST(RgbInputSimd, LineRangesFromTheFirstLine) {
  std::mt19937 rng(39);
  struct Case {
    uint32_t sampleSize, first, end;
    int32_t status;
    uint32_t rows0, rows1;  // rows written: rows0 .. rows1 - 1
  } cases[] = {
      {2, 4, 10, 0, 4, 10}, {2, 0, 1, 0, 0, 0},   {2, 2, 7, 0, 2, 6},  {2, 5, 5, 0, 0, 0},
      // An odd first line into 16-bit planes: -5, nothing written, whatever
      // the end (the sibling classes answer the same).
      {2, 3, 9, -5, 0, 0},  {2, 3, 4, -5, 0, 0},  {2, 3, 10, -5, 0, 0},
      // Lines past the range are not written (3..9: 3 to 8): groups and the
      // remainder are counted from the call's own lines.
      {1, 3, 9, 0, 3, 9},   {1, 4, 10, 0, 4, 10}, {1, 0, 6, 0, 0, 6},
      // An odd count is refused before anything is written.
      {1, 0, 7, -5, 0, 0},  {1, 1, 4, -5, 0, 0},
  };
  for (RgbIn t : {RgbIn::kUshort214, RgbIn::kUshort106}) {
    Raster r(t, 4, 16, 16);
    r.Random(rng, 16);
    for (const Case& c : cases) {
      Desc d;
      d.sampleSize = c.sampleSize, d.depth = c.sampleSize == 1 ? 8 : 10, d.height = 16;
      d.lumaMax = d.chromaMax = c.sampleSize == 1 ? 255 : 1023;
      auto f = Configured(t, true, d);
      const uint32_t s = c.sampleSize, H = 16;
      const size_t bytes = size_t(16) * s * H * 2;  // Y, then Cb and Cr of half the width
      Guarded whole(bytes), part(bytes);
      ASSERT_EQ(f->ExtractPlanes(r.data(), whole.data(), 0, 16, nullptr), 0);
      SCOPED_TRACE(testing::Message() << Name(t) << " size " << s << " lines " << c.first << ".." << c.end);
      EXPECT_EQ(f->ExtractPlanes(r.data(), part.data(), c.first, c.end, nullptr), c.status);
      EXPECT_TRUE(part.Intact());
      const size_t yRow = 16 * s, cRow = 8 * s;
      for (uint32_t row = 0; row < H; ++row) {
        const bool written = row >= c.rows0 && row < c.rows1;
        const size_t at[3] = {row * yRow, H * yRow + row * cRow, H * yRow + H * cRow + row * cRow};
        const size_t len[3] = {yRow, cRow, cRow};
        for (int p = 0; p < 3; ++p) {
          const uint8_t* got = part.data() + at[p];
          if (written) {
            EXPECT_EQ(0, std::memcmp(got, whole.data() + at[p], len[p])) << "plane " << p << " row " << row;
          } else {
            EXPECT_EQ(std::count(got, got + len[p], uint8_t(0xA5)), int(len[p])) << "plane " << p << " row " << row;
          }
        }
      }
    }
  }
}

// Another chroma code into 8-bit planes, every SIMD converting class: a
// range of no line is done, one of one or three lines is odd, and once a
// group or a pair is due the code is refused with 12; nothing is written.
// Also the recorded row length on a refused field order (-3): the pixels'
// line, width x 4 elements, whatever the stride (it is stored before the
// field order is looked at), not doubled.
TEST(RgbInputSimd, UnplacedChromaCodeTiming) {
  struct Case {
    uint32_t end;
    int32_t status;
  } cases[] = {{0, 0}, {1, -5}, {3, -5}, {2, 12}, {4, 12}, {5, 12}, {6, 12}};
  for (RgbIn t : kTypes) {
    Raster r(t, 4, 16, 16);
    for (const Case& c : cases) {
      Desc d;
      d.sampleSize = 1, d.depth = 8, d.chroma = 8, d.height = 16;
      auto f = Configured(t, true, d);
      Guarded g(16 * 16 * 2);
      EXPECT_EQ(f->ExtractPlanes(r.data(), g.data(), 0, c.end, nullptr), c.status) << Name(t) << " end " << c.end;
      EXPECT_TRUE(g.Intact());
      EXPECT_EQ(std::count(g.data(), g.data() + 16 * 16 * 2, uint8_t(0xA5)), 16 * 16 * 2) << Name(t);
    }
    for (uint32_t stride : {0u, 512u}) {
      Desc d;
      d.fieldOrder = 16, d.frameMb = 0, d.pitch = stride;
      auto f = Configured(t, true, d);
      Guarded g(16 * 16 * 4);
      EXPECT_EQ(f->ExtractPlanes(r.data(), g.data(), 0, 2, nullptr), -3);
      EXPECT_EQ(f->lineElements, 16u * 4 * ElementBytes(t)) << Name(t) << " stride " << stride;
    }
  }
}

// The stated deltas against the plain classes: RGB_UCHAR two roundings are
// never below and at most one above the plain class at bit depth 8 and 10;
// RGB_SHORT luma within 4 at bit depth 10.
TEST(RgbInputSimd, DeltasAgainstPlain) {
  std::mt19937 rng(9);
  struct Case {
    RgbIn t;
    uint32_t depth;
    int lo, hi;
  } cases[] = {{RgbIn::kUchar, 8, 0, 1}, {RgbIn::kUchar, 10, 0, 1}, {RgbIn::kShort, 10, -4, 4}};
  for (const Case& c : cases) {
    int seenLo = 0, seenHi = 0;
    for (int trial = 0; trial < 40; ++trial) {
      Desc d;
      d.depth = c.depth, d.rec601 = trial & 1, d.width = 64, d.lumaMax = 65535 >> 2, d.chromaMax = 65535 >> 2;
      Raster r(c.t, 4, 64, 16);
      r.Random(rng, 16);
      InputCallFlags fl;
      fl.rawSamples = 1;
      std::vector<int16_t> a(4 * 512), b(4 * 512);
      ASSERT_EQ(Configured(c.t, true, d)->FillBlocks(r.data(), a.data(), 0, 4, &fl), 0);
      ASSERT_EQ(Configured(c.t, false, d)->FillBlocks(r.data(), b.data(), 0, 4, &fl), 0);
      for (size_t i = 0; i < a.size(); ++i) {
        if (c.t == RgbIn::kShort && i % 512 >= 256) continue;  // luma only
        const int delta = a[i] - b[i];
        ASSERT_GE(delta, c.lo) << Name(c.t) << " b" << c.depth << " sample " << i;
        ASSERT_LE(delta, c.hi) << Name(c.t) << " b" << c.depth << " sample " << i;
        seenLo = std::min(seenLo, delta), seenHi = std::max(seenHi, delta);
      }
    }
    EXPECT_NE(seenHi, 0) << Name(c.t) << ": the classes are expected to differ somewhere";
  }
}

}  // namespace
