// The YCbCr input formatters: golden samples, every code back through each
// raster, rasters written by the output formatters read back, blocks against
// the picture in frame terms, the cut last row in a guarded block buffer,
// 8-bit planes, SSE2 kernels against the plain ones, statuses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "InputTestSupport.h"
#include "transform/TransformFactory.h"
#include "transform/formatters/yuv/YuvUcharFormatter.h"
#include "transform/formatters/yuv/YuvUshort106Formatter.h"

using namespace intest;
using avci::InputFormatter;

namespace {

// The four samples (Y0, Y1, Cb, Cr) of the first pixel pair of a 2x2
// picture whose two lines are `line` (and the split raster's LSB byte).
std::vector<int16_t> OnePair(InRaster r, bool simd, Desc d, std::vector<uint8_t> line,
                             uint8_t lsb, uint32_t raw) {
  d.width = 2;
  d.height = 2;
  auto f = Configured(r, simd, d);
  line.resize(256, 0);
  std::vector<uint8_t> img;
  InputCallFlags fl;
  fl.rawSamples = raw;
  if (r == InRaster::kSplit28) {  // combined buffer: 2 LSB lines of 1 byte, then 2 MSB lines of 4
    img = {lsb, lsb, line[0], line[1], line[2], line[3], line[0], line[1], line[2], line[3]};
  } else {
    const uint32_t P = DefaultPitch(r, 2);
    img.assign(2 * P, 0);
    std::memcpy(img.data(), line.data(), P);
    std::memcpy(img.data() + P, line.data(), P);
  }
  std::vector<int16_t> planes(8, 0x5555);
  EXPECT_EQ(f->ExtractPlanes(img.data(), reinterpret_cast<uint8_t*>(planes.data()), 0, 2, &fl), 0);
  return {planes[0], planes[1], planes[4], planes[6]};
}

std::vector<uint8_t> Words(std::initializer_list<int32_t> w) {
  std::vector<uint8_t> b;
  for (int32_t v : w) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(uint32_t(v) >> 8));
  }
  return b;
}
std::vector<uint8_t> Floats(std::initializer_list<float> f) {
  std::vector<uint8_t> b(4 * f.size());
  std::memcpy(b.data(), f.begin(), b.size());
  return b;
}
std::vector<uint8_t> V210Words(uint32_t w0, uint32_t w1) {
  std::vector<uint8_t> b(8);
  std::memcpy(b.data(), &w0, 4);
  std::memcpy(b.data() + 4, &w1, 4);
  return b;
}

TEST(InputFormatter, GoldenSamples) {
  using V = std::vector<int16_t>;
  Desc d10;
  Desc d8;
  d8.depth = 8;
  d8.lumaMax = d8.chromaMax = 255;
  Desc d8o2 = d8;
  d8o2.order = 2;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct G {
    InRaster r;
    Desc d;
    std::vector<uint8_t> line;
    uint8_t lsb;
    uint32_t raw;
    V want;
  };
  const G cases[] = {
      // An 8-bit 255 at 10 bits is 1020: 508 shifted.
      {InRaster::kUchar, d10, {255, 255, 0, 128}, 0, 0, V{508, -512, 508, 0}},
      {InRaster::kUchar, d10, {255, 255, 0, 128}, 0, 1, V{1020, 0, 1020, 512}},
      {InRaster::kUchar, d8o2, {10, 20, 30, 40}, 0, 1, V{20, 40, 10, 30}},
      // 0xFFC0 at 8 bits rounds to 256, then clamps to 255.
      {InRaster::kUshort106, d8, Words({0xFFC0, 0x8000, 0x0100, 0x2000}), 0, 0, V{127, -127, 0, -96}},
      // 2.14: 0 and 16384 are 64 and 940; chroma -8192, 0, 8192 are 64, 512, 960.
      {InRaster::kShort214, d10, Words({0, 0, 16384, 8192}), 0, 0, V{-448, 428, 0, 448}},
      {InRaster::kShort214, d10, Words({0, -8192, 16384, 8192}), 0, 1, V{64, 940, 64, 960}},
      // Luma 10 is code 4130: 65 (rounded to nearest), 32767 clamps to the maximum.
      {InRaster::kShort214, d10, Words({10, 0, 32767, 0}), 0, 1, V{65, 1023, 512, 512}},
      {InRaster::kShort214, d10, Words({-32768, 0, 0, 0}), 0, 1, V{0, 64, 512, 512}},
      // Split: MSB 0x80 with remainder 2 is 514; at 8 bits 129. Order 2
      // takes Cb, Y0, Cr, Y1 from LSB bits 0-1, 2-3, 4-5, 6-7.
      {InRaster::kSplit28, d10, {0x80, 0x80, 0x80, 0x80}, 0xAA, 0, V{2, 2, 2, 2}},
      {InRaster::kSplit28, d8, {0x80, 0x80, 0x80, 0x80}, 0xAA, 1, V{129, 129, 129, 129}},
      {InRaster::kSplit28, d8, {91, 40, 91, 40}, 0xFF, 1, V{92, 92, 41, 41}},
      {InRaster::kSplit28, d8o2, {91, 40, 91, 40}, 0x1B, 1, V{41, 40, 92, 91}},
      // Float: out-of-range and NaN clamp to the limits.
      {InRaster::kFloat, d10, Floats({2.0f, 0.5f, -1.0f, -0.5f}), 0, 1, V{1023, 0, 960, 64}},
      {InRaster::kFloat, d10, Floats({nan, nan, 0.0f, 0.0f}), 0, 1, V{0, 64, 0, 512}},
      // v210 black (Y 64, C 512), and 1022 at 8 bits.
      {InRaster::kV210, d10, V210Words(512u | 64u << 10 | 512u << 20, 64u), 0, 0, V{-448, -448, 0, 0}},
      {InRaster::kV210, d8, V210Words(512u | 64u << 10 | 512u << 20, 64u), 0, 0, V{-112, -112, 0, 0}},
      {InRaster::kV210, d8, V210Words(512u | 1022u << 10 | 512u << 20, 1023u), 0, 0, V{127, 127, 0, 0}},
  };
  for (const G& g : cases)
    for (bool simd : {false, true})
      EXPECT_EQ(OnePair(g.r, simd, g.d, g.line, g.lsb, g.raw), g.want)
          << Name(g.r) << (simd ? " SIMD" : " plain") << " raw " << g.raw;
  // The raw switch of ExtractPlanes is the value 1 only.
  EXPECT_EQ(OnePair(InRaster::kUchar, false, d10, {255, 255, 0, 128}, 0, 2), (V{508, -512, 508, 0}));
}

// Every code through each raster's writer and back, at full precision.
TEST(InputFormatter, EveryCodeComesBack) {
  for (InRaster r : kAllRasters) {
    const uint32_t codes = r == InRaster::kUchar ? 256 : 1024;
    yuvtest::Picture p;
    p.width = 2048;
    p.height = 2;
    for (uint32_t row = 0; row < 2; ++row) {
      for (uint32_t i = 0; i < 2048; ++i) p.y.push_back(uint16_t((i + 7 * row) % codes));
      for (uint32_t i = 0; i < 1024; ++i) {
        p.cb.push_back(uint16_t((i + row) % codes));
        p.cr.push_back(uint16_t((codes - 1 - i % codes + row) % codes));
      }
    }
    for (bool simd : {false, true}) {
      Desc d;
      d.width = 2048;
      d.height = 2;
      d.depth = r == InRaster::kUchar ? 8 : 10;
      d.order = 2;
      RasterImage img = MakeRaster(r, p, 1, 2, 0, 0);
      auto f = Configured(r, simd, d);
      std::vector<int16_t> planes(2 * 4096, 0);
      InputCallFlags fl;
      fl.rawSamples = 1;
      ASSERT_EQ(f->ExtractPlanes(img.bytes.data(), reinterpret_cast<uint8_t*>(planes.data()), 0, 2, &fl), 0);
      // With 4:2:2 planes of 2 lines: Y 2 x 2048, Cb 2 x 1024, Cr 2 x 1024.
      size_t bad = 0;
      for (size_t i = 0; i < 4096; ++i) bad += planes[i] != int16_t(p.y[i]);
      for (size_t i = 0; i < 2048; ++i)
        bad += (planes[4096 + i] != int16_t(p.cb[i])) + (planes[6144 + i] != int16_t(p.cr[i]));
      EXPECT_EQ(bad, 0u) << Name(r) << (simd ? " SIMD" : " plain");
    }
  }
}

// Expected 16-bit planes of rows [first, end) of a picture read in frame
// terms (raw samples).
std::vector<int16_t> FramePlanes(const yuvtest::Picture& p, uint32_t first, uint32_t end,
                                 uint32_t (*narrow)(uint32_t)) {
  const uint32_t w = p.width, n = end - first;
  std::vector<int16_t> out(size_t(2) * w * n);
  for (uint32_t k = 0; k < n; ++k) {
    for (uint32_t i = 0; i < w; ++i) out[size_t(k) * w + i] = int16_t(narrow(p.y[size_t(first + k) * w + i]));
    for (uint32_t i = 0; i < w / 2; ++i) {
      out[size_t(n) * w + size_t(k) * (w / 2) + i] = int16_t(narrow(p.cb[size_t(first + k) * (w / 2) + i]));
      out[size_t(n) * w * 3 / 2 + size_t(k) * (w / 2) + i] =
          int16_t(narrow(p.cr[size_t(first + k) * (w / 2) + i]));
    }
  }
  return out;
}

// Reads rows [first, end) into planes of exactly those rows (the formatter
// is told the picture has end - first... no: planes sized for the picture,
// the call's rows compared).
std::vector<int16_t> ReadRows(CDCTInputFormatter& f, const uint8_t* raster, uint32_t w, uint32_t h,
                              uint32_t first, uint32_t end, int32_t* status, InputCallFlags* fl) {
  std::vector<int16_t> planes(size_t(2) * w * h, 0x7777);
  *status = f.ExtractPlanes(raster, reinterpret_cast<uint8_t*>(planes.data()), first, end, fl);
  const uint32_t n = end - first;
  std::vector<int16_t> out(size_t(2) * w * n);
  for (uint32_t k = 0; k < n; ++k) {
    std::memcpy(&out[size_t(k) * w], &planes[size_t(first + k) * w], 2 * w);
    std::memcpy(&out[size_t(n) * w + size_t(k) * (w / 2)], &planes[size_t(h) * w + size_t(first + k) * (w / 2)], w);
    std::memcpy(&out[size_t(n) * w * 3 / 2 + size_t(k) * (w / 2)],
                &planes[size_t(h) * w * 3 / 2 + size_t(first + k) * (w / 2)], w);
  }
  return out;
}

uint32_t Same(uint32_t x) { return x; }
uint32_t Narrow8(uint32_t x) { return std::min(255u, (x + 2) >> 2); }
uint32_t Narrow8Simd(uint32_t x) { return std::min(254u, std::max(1u, Narrow8(x))); }
uint32_t Clamp4To1019(uint32_t x) { return std::min(1019u, std::max(4u, x)); }

constexpr uint32_t kOrders[] = {1, 2, 4, 8, 64, 128, 256};

// Rasters written by the library's output formatters from 10-bit planes,
// plain and SIMD, for every raster the factory builds a writer of, read back
// in every field order, component order, pitch and second-field offset,
// whole and in 4-line bands. The SIMD writers clamp packed 8-bit samples to
// 1..254 and 10-bit samples to 4..1019 (float and v210: none).
TEST(InputFormatter, OutputFormatterRastersComeBack) {
  const uint32_t w = 48, h = 24;
  const yuvtest::Picture p = yuvtest::RandomPicture(w, h, false, 11);
  uint32_t writers = 0;
  for (uint32_t i = 0; i < 6; ++i) {
    const InRaster in = kAllRasters[i];
    const uint32_t ct = kComponentTypes[i];
    for (bool outSimd : {false, true}) {
      CTransformFactory factory;
      factory.SetUseBase(outSimd ? 0 : 1);
      std::unique_ptr<CDCTOutputFormatter> of(factory.CreateOutputFormatter(ct, 1, 1, 8));
      if (!of) continue;  // no writer of this raster in the build
      ++writers;
      const bool clamps = outSimd && in != InRaster::kFloat && in != InRaster::kV210;
      uint32_t (*expect)(uint32_t) = in == InRaster::kUchar ? (clamps ? Narrow8Simd : Narrow8)
                                     : clamps               ? Clamp4To1019
                                                            : Same;
      for (uint32_t fo : kOrders)
        for (uint32_t order : {1u, 2u})
          for (uint32_t pad : {0u, 32u, 34u})
          for (uint32_t bigOffset : {0u, 1u}) {
            if (in == InRaster::kSplit28 && fo != 1 && fo != 4 && fo != 8) continue;  // plain reader's layouts
            // Split planes also at a pitch of 2 (mod 4) (96 + 34 = 130).
            if (pad == 34 && in != InRaster::kSplit28) continue;
            yuvtest::Layout l;
            l.order = order;
            l.fieldOrder = fo;
            FormatterInfo_t oi = yuvtest::InfoFor(l, p);
            const uint32_t pitch = pad ? DefaultPitch(in, w) + pad : 0;
            // Writer and reader place the second field area at the same
            // distance, the offset included (for the split planes in both
            // planes, LSB row k at (k x pitch) / 4).
            const uint32_t offset = bigOffset ? 4096 : 2 * pad;
            oi.lineBytes = pitch;
            oi.secondFieldOffset = offset;
            ASSERT_EQ(of->Initialize(&oi), 0);
            std::vector<uint8_t> raster(size_t(4) * h * (DefaultPitch(in, w) + pad) + offset + 1024, 0);
            // The split raster as the engine lays it out: per field area an LSB
            // plane of (lines * P) / 4 bytes, then the MSB plane.
            OutputPlacement pl;
            const uint64_t P = pitch ? pitch : DefaultPitch(in, w);
            pl.auxOutput1 = raster.data();
            pl.auxOutput2 = raster.data() + (yuvtest::SeparateFields(fo) ? h / 2 : h) * P / 4;
            ASSERT_EQ(of->FormatPlanes(p.y.data(), p.cb.data(), p.cr.data(), raster.data(), 0, h,
                                       in == InRaster::kSplit28 ? &pl : nullptr), 0);
            for (bool simd : {false, true}) {
              Desc d;
              d.fieldOrder = fo;
              d.order = order;
              d.width = w;
              d.height = h;
              d.depth = in == InRaster::kUchar ? 8 : 10;
              d.pitch = pitch;
              d.offset = offset;
              auto f = Configured(in, simd, d);
              InputCallFlags fl;
              fl.rawSamples = 1;
              SCOPED_TRACE(testing::Message() << Name(in) << (outSimd ? " SIMD writer" : " plain writer") << " order "
                                              << fo << "/" << order << " pad " << pad << " offset " << offset
                                              << (simd ? " SIMD" : " plain"));
              int32_t st = 0;
              EXPECT_EQ(ReadRows(*f, raster.data(), w, h, 0, h, &st, &fl), FramePlanes(p, 0, h, expect));
              EXPECT_EQ(st, 0);
              for (uint32_t r0 = 0; r0 < h; r0 += 4) {
                EXPECT_EQ(ReadRows(*f, raster.data(), w, h, r0, r0 + 4, &st, &fl), FramePlanes(p, r0, r0 + 4, expect));
                EXPECT_EQ(st, 0);
              }
            }
          }
    }
  }
  EXPECT_EQ(writers, 12u);  // both classes of all six rasters
}

// Every raster from the test's own writer, in every field order; field
// macroblocks read one field (every other frame row of an interleaved raster,
// consecutive lines of the first stored block otherwise).
TEST(InputFormatter, EveryRasterAndFieldOrderComesBack) {
  const uint32_t w = 54, h = 16;  // 54: v210 rows end in a partial group
  const yuvtest::Picture p = yuvtest::RandomPicture(w, h, false, 5);
  for (InRaster r : kAllRasters) {
    yuvtest::Picture q = p;
    if (r == InRaster::kUchar)
      for (auto* v : {&q.y, &q.cb, &q.cr})
        for (auto& x : *v) x &= 255;
    for (uint32_t fo : kOrders)
      for (uint32_t pad : {0u, 16u, 18u}) {
        if (pad == 18 && r != InRaster::kSplit28) continue;  // split planes at a pitch of 2 (mod 4)
        const uint32_t pitch = pad ? DefaultPitch(r, w) + pad : 0;
        RasterImage img = MakeRaster(r, q, fo, 2, pitch, pad * 3);
        for (bool simd : {false, true}) {
          if (r == InRaster::kSplit28 && !simd && fo != 1 && fo != 4 && fo != 8) continue;
          Desc d;
          d.fieldOrder = fo;
          d.order = 2;
          d.width = w;
          d.height = h;
          d.depth = r == InRaster::kUchar ? 8 : 10;
          d.pitch = pitch;
          d.offset = pad * 3;
          InputCallFlags fl;
          fl.rawSamples = 1;
          SCOPED_TRACE(testing::Message() << Name(r) << " order " << fo << " pad " << pad << (simd ? " SIMD" : " plain"));
          {
            auto f = Configured(r, simd, d);
            int32_t st = 0;
            EXPECT_EQ(ReadRows(*f, img.bytes.data(), w, h, 0, h, &st, &fl), FramePlanes(q, 0, h, Same));
            EXPECT_EQ(st, 0);
            EXPECT_EQ(ReadRows(*f, img.bytes.data(), w, h, 6, 12, &st, &fl), FramePlanes(q, 6, 12, Same));
          }
          // Field macroblocks: plane row k of the first field's rows.
          d.frameMb = 0;
          auto f = Configured(r, simd, d);
          if (r == InRaster::kSplit28) {  // field macroblocks read the record's planes
            fl.msbPlane = img.msb();
            fl.lsbPlane = img.lsb();
          }
          int32_t st = 0;
          const std::vector<int16_t> got = ReadRows(*f, img.bytes.data(), w, h, 0, h / 2, &st, &fl);
          EXPECT_EQ(st, 0);
          yuvtest::Picture field = q;
          const bool bottomStoredFirst = fo == 8 || fo == 256;
          for (uint32_t k = 0; k < h / 2; ++k) {
            const uint32_t src = yuvtest::SeparateFields(fo) ? 2 * k + (bottomStoredFirst ? 1 : 0) : 2 * k;
            std::memcpy(&field.y[size_t(k) * w], &q.y[size_t(src) * w], 2 * w);
            std::memcpy(&field.cb[size_t(k) * (w / 2)], &q.cb[size_t(src) * (w / 2)], w);
            std::memcpy(&field.cr[size_t(k) * (w / 2)], &q.cr[size_t(src) * (w / 2)], w);
          }
          EXPECT_EQ(got, FramePlanes(field, 0, h / 2, Same));
        }
      }
  }
}

// ------------------------------------------------------------ blocks

struct BlockCase {
  uint32_t chroma, layout;
  bool tall;
};

// The blocks of macroblock row 0 as the picture gives them: line k of the
// macroblock is frame row rowOf(k); samples level-shifted by 512.
std::vector<int16_t> ExpectedBlocks(const yuvtest::Picture& p, const BlockCase& b, uint32_t count,
                                    const uint16_t* e, bool cbAtUpper, uint32_t area,
                                    uint32_t (*rowOf)(uint32_t), std::vector<int16_t> blocks) {
  const uint32_t w = p.width;
  auto Y = [&](uint32_t row, uint32_t x) { return int16_t(p.y[size_t(rowOf(row)) * w + x] - 512); };
  auto Cb = [&](uint32_t row, uint32_t x) { return int16_t(p.cb[size_t(rowOf(row)) * (w / 2) + x] - 512); };
  auto Cr = [&](uint32_t row, uint32_t x) { return int16_t(p.cr[size_t(rowOf(row)) * (w / 2) + x] - 512); };
  for (uint32_t m = 0; m < count; ++m) {
    int16_t* o = blocks.data() + size_t(m) * area;
    auto at = [&](int blk, uint32_t row, uint32_t i) -> int16_t& {
      const int32_t pos = blk == 4 && b.chroma != 1 && !cbAtUpper ? 8 * e[4] - 64 : 8 * e[blk];
      return o[pos + 8 * row + i];
    };
    if (b.chroma == 32) {
      const uint32_t x0 = 32 * m;
      for (uint32_t k = 0; k < 8; ++k)
        for (uint32_t i = 0; i < 8; ++i) {
          for (int blk = 0; blk < 4; ++blk) {
            const uint32_t lowerHalf = b.tall && blk >= 2;
            at(blk, k, i) = Y(k + 8 * lowerHalf, x0 + (b.tall ? 8 * (blk & 1) : 8 * blk) + i);
          }
          // Chroma of even pixel pairs: pairs 0, 2, .. 14 (tall: 0, 2, 4, 6 of
          // line k, then of line k + 8).
          const uint32_t pair = b.tall ? 2 * (i & 3) : 2 * i;
          const uint32_t row = b.tall && i >= 4 ? k + 8 : k;
          at(4, k, i) = Cb(row, x0 / 2 + pair);
          at(6, k, i) = Cr(row, x0 / 2 + pair);
        }
      continue;
    }
    const uint32_t x0 = 16 * m, lines = (b.layout == 2 || b.layout == 8) ? 8 : 16;
    for (uint32_t k = 0; k < lines; ++k) {
      const uint32_t lower = k >= 8, row = k & 7;
      for (uint32_t i = 0; i < 8; ++i) {
        at(2 * lower, row, i) = Y(k, x0 + i);
        at(2 * lower + 1, row, i) = Y(k, x0 + 8 + i);
        if (b.chroma == 1) {
          at(4 + lower, row, i) = Cb(k, x0 / 2 + i);
          at(6 + lower, row, i) = Cr(k, x0 / 2 + i);
        } else {
          const uint32_t crow = ((k >> 2) << 1) | (k & 1);
          if (k & 2) at(4, crow, i) = Cb(k, x0 / 2 + i);
          else at(6, crow, i) = Cr(k, x0 / 2 + i);
        }
      }
    }
  }
  return blocks;
}

uint32_t FrameRowOf(uint32_t k) { return k; }
uint32_t FieldRowOfInterleaved(uint32_t k) { return 2 * k; }

TEST(InputFormatter, BlocksEqualThePictureInFrameTerms) {
  const BlockCase cases[] = {{1, 0, false}, {1, 8, false}, {8, 3, false}, {32, 3, false}, {32, 3, true}};
  const yuvtest::Picture p = yuvtest::RandomPicture(96, 32, false, 21);
  for (InRaster r : kAllRasters) {
    yuvtest::Picture q = p;
    if (r == InRaster::kUchar)
      for (auto* v : {&q.y, &q.cb, &q.cr})
        for (auto& x : *v) x = uint16_t((x & 255) << 2);  // 8-bit samples read at 10 bits
    for (uint32_t fo : {1u, 4u, 8u})
      for (uint32_t frameMb : {1u, 0u})
        for (const BlockCase& b : cases)
          for (bool simd : {false, true}) {
            if (r == InRaster::kFloat && b.chroma != 1) continue;
            if (frameMb == 0 && b.tall) continue;
            yuvtest::Picture src = q;
            if (r == InRaster::kUchar)
              for (auto* v : {&src.y, &src.cb, &src.cr})
                for (auto& x : *v) x >>= 2;
            RasterImage img = MakeRaster(r, src, fo, 1, 0, 0);
            Desc d;
            d.chroma = b.chroma;
            d.layout = r == InRaster::kUshort106 && b.chroma != 1 ? 5 : b.layout;
            d.fieldOrder = fo;
            d.frameMb = frameMb;
            d.width = 96;
            d.height = 32;
            auto f = Configured(r, simd, d);
            const bool half = d.layout == 2 || d.layout == 8;
            const uint32_t area = simd && r == InRaster::kUchar ? 512 : b.chroma != 1 ? 384 : half ? 256 : 512;
            ASSERT_NE(area, 0u);
            const uint32_t count = b.chroma == 32 ? 3 : 6;
            InputCallFlags fl;
            fl.tallMacroblock = b.tall;
            fl.msbPlane = img.msb();
            fl.lsbPlane = img.lsb();
            // Field macroblocks: the first stored block's lines (every other
            // frame row; interleaved: every other raster line).
            const bool bottom = fo == 8;
            uint32_t (*rowOf)(uint32_t) = frameMb ? FrameRowOf : FieldRowOfInterleaved;
            static uint32_t (*const bottomField)(uint32_t) = [](uint32_t k) { return 2 * k + 1; };
            if (!frameMb && bottom) rowOf = bottomField;
            std::vector<int16_t> blocks(size_t(count) * area + 64, 0x3333);
            SCOPED_TRACE(testing::Message() << Name(r) << " order " << fo << " frameMb " << frameMb << " chroma "
                                            << b.chroma << " layout " << d.layout << (b.tall ? " tall" : "")
                                            << (simd ? " SIMD" : " plain"));
            ASSERT_EQ(f->FillBlocks(img.bytes.data(), blocks.data(), 0, count, &fl), 0);
            EXPECT_EQ(blocks, ExpectedBlocks(q, b, count, f->blockOffsets, r == InRaster::kUshort106, area,
                                             rowOf, std::vector<int16_t>(blocks.size(), 0x3333)));
          }
  }
}

// A tall (split) v210 4:1:1 macroblock: its lower half (the third and
// fourth runs of 8 pixels, Y entries 2 and 3 and chroma columns 4..7) is the
// stream from the macroblock's own first pair (its word and phase) on the
// line 8 lines (interleaved fields) or 4 lines (separate fields) below its
// upper row, whatever the frame flag: at every start phase luma from luma
// samples and chroma from chroma samples. The raster's 10-bit field at
// stream position s of physical line L holds (37 L + s) mod 1024; the
// samples are 10-bit, level-shifted by 512.
TEST(InputFormatter, V210TallMacroblockLowerHalf) {
  const uint32_t w = 96, h = 32, P = 256;
  std::vector<uint8_t> raster(size_t(P) * h + 64, 0);
  auto value = [](uint32_t line, uint32_t s) { return int32_t((37 * line + s) & 1023); };
  for (uint32_t line = 0; line < h; ++line)
    for (uint32_t word = 0; word < P / 4; ++word) {
      uint32_t v = 0;
      for (uint32_t k = 0; k < 3; ++k) v |= uint32_t(value(line, 3 * word + k)) << (10 * k);
      std::memcpy(&raster[size_t(line) * P + 4 * word], &v, 4);
    }
  struct C {
    uint32_t fo, frameMb, phase;
    uint32_t upper[8];  // physical line of macroblock row j
    uint32_t skip;      // lines from row j's line to its lower half's
  };
  const C cases[] = {
      {1, 1, 10, {0, 1, 2, 3, 4, 5, 6, 7}, 8},       {1, 1, 0, {0, 1, 2, 3, 4, 5, 6, 7}, 8},
      {1, 0, 10, {0, 2, 4, 6, 8, 10, 12, 14}, 8},    {1, 0, 20, {0, 2, 4, 6, 8, 10, 12, 14}, 8},
      {4, 1, 0, {0, 16, 1, 17, 2, 18, 3, 19}, 4},    {4, 0, 20, {0, 1, 2, 3, 4, 5, 6, 7}, 4},
      {8, 1, 10, {16, 0, 17, 1, 18, 2, 19, 3}, 4},
  };
  for (const C& c : cases)
    for (bool simd : {false, true}) {
      Desc d;
      d.chroma = 32, d.layout = 3, d.width = w, d.height = h, d.fieldOrder = c.fo, d.frameMb = c.frameMb;
      auto f = Configured(InRaster::kV210, simd, d);
      InputCallFlags fl;
      fl.tallMacroblock = 1;
      fl.startPhase = c.phase;
      const uint32_t t = c.phase / 10;  // the macroblock's first word
      std::vector<int16_t> b(384, 0x3333);
      SCOPED_TRACE(testing::Message() << "order " << c.fo << " frameMb " << c.frameMb << " phase " << c.phase
                                      << (simd ? " SIMD" : " plain"));
      ASSERT_EQ(f->FillBlocks(raster.data() + 4 * t, b.data(), 0, 1, &fl), 0);
      for (uint32_t j = 0; j < 8; ++j) {
        const uint32_t up = c.upper[j], low = up + c.skip;
        const uint32_t su = 4 * t, sl = su;  // stream positions of the two halves' first Cb
        for (uint32_t i = 0; i < 8; ++i) {
          // Pairs of the halves: Cb Y0 Cr Y1 from s + 4 i.
          const uint32_t half = i / 4, pos = 2 * (i % 4);
          EXPECT_EQ(b[64 * half + 8 * j + pos], value(up, su + 4 * i + 1) - 512) << "upper Y row " << j;
          EXPECT_EQ(b[64 * half + 8 * j + pos + 1], value(up, su + 4 * i + 3) - 512) << "upper Y row " << j;
          EXPECT_EQ(b[128 + 64 * half + 8 * j + pos], value(low, sl + 4 * i + 1) - 512) << "lower Y row " << j;
          EXPECT_EQ(b[128 + 64 * half + 8 * j + pos + 1], value(low, sl + 4 * i + 3) - 512) << "lower Y row " << j;
        }
        for (uint32_t q = 0; q < 4; ++q) {  // chroma of pairs 0, 2, 4, 6 of each half
          EXPECT_EQ(b[320 + 8 * j + q], value(up, su + 8 * q) - 512) << "upper Cb row " << j;
          EXPECT_EQ(b[256 + 8 * j + q], value(up, su + 8 * q + 2) - 512) << "upper Cr row " << j;
          EXPECT_EQ(b[320 + 8 * j + 4 + q], value(low, sl + 8 * q) - 512) << "lower Cb row " << j;
          EXPECT_EQ(b[256 + 8 * j + 4 + q], value(low, sl + 8 * q + 2) - 512) << "lower Cr row " << j;
        }
      }
    }
}

// A lone v210 macroblock starts at the word holding its first Cb, with that
// sample's phase: the blocks equal those of the same macroblock in a run.
TEST(InputFormatter, V210LoneMacroblocksEqualTheRun) {
  const yuvtest::Picture p = yuvtest::RandomPicture(128, 16, false, 31);
  const RasterImage img = MakeRaster(InRaster::kV210, p, 1, 1, 0, 0);
  struct C {
    uint32_t chroma, layout, count;
    std::vector<std::pair<uint32_t, uint32_t>> starts;  // byte, phase of macroblock m
  };
  const C cases[] = {{1, 0, 4, {{0, 0}, {40, 20}, {84, 10}, {128, 0}}},
                     {32, 3, 3, {{0, 0}, {84, 10}, {168, 20}}}};
  for (const C& c : cases)
    for (bool simd : {false, true}) {
      Desc d;
      d.chroma = c.chroma;
      d.layout = c.layout;
      d.width = 128;
      auto f = Configured(InRaster::kV210, simd, d);
      const uint32_t area = c.chroma == 1 ? 512 : 384;
      std::vector<int16_t> run(size_t(c.count) * area, 0), lone(area, 0);
      ASSERT_EQ(f->FillBlocks(img.bytes.data(), run.data(), 0, c.count, nullptr), 0);
      for (uint32_t m = 0; m < c.count; ++m) {
        InputCallFlags fl;
        fl.startPhase = c.starts[m].second;
        ASSERT_EQ(f->FillBlocks(img.bytes.data() + c.starts[m].first, lone.data(), 0, 1, &fl), 0);
        EXPECT_TRUE(std::equal(lone.begin(), lone.end(), run.begin() + size_t(m) * area))
            << "chroma " << c.chroma << " macroblock " << m;
      }
    }
}

// A cut last row: count x (the structure's own area) samples hold 2^(D-1) - 1,
// then the lines above the cut are read; nothing beyond the blocks changes.
TEST(InputFormatter, CutLastRowFillsOnlyTheMacroblocksOfTheCall) {
  struct C {
    uint32_t chroma, layout, cut, area;
    uint32_t linesRead;
  };
  const C cases[] = {{1, 0, 8, 512, 8}, {1, 0, 12, 512, 4}, {1, 8, 8, 256, 8}, {1, 8, 4, 256, 8},
                     {8, 3, 8, 384, 8}, {32, 3, 10, 384, 6}, {1, 0, 20, 512, 0}};
  const uint32_t w = 48;
  yuvtest::Picture p;
  p.width = w;
  p.height = 16;
  p.y.assign(size_t(w) * 16, 700);
  p.cb.assign(size_t(w / 2) * 16, 300);
  p.cr.assign(p.cb.size(), 800);
  for (InRaster r : kAllRasters) {
    if (r == InRaster::kUchar) continue;  // 10-bit samples below
    const RasterImage img0 = MakeRaster(r, p, 1, 1, 0, 0);
    for (const C& c : cases)
      for (bool simd : {false, true}) {
        if (r == InRaster::kFloat && c.chroma != 1) continue;
        RasterImage img = img0;
        Desc d;
        d.chroma = c.chroma;
        d.layout = r == InRaster::kUshort106 && c.chroma != 1 ? 5 : c.layout;
        d.cut = c.cut;
        d.width = w;
        auto f = Configured(r, simd, d);
        const uint32_t count = c.chroma == 32 ? 1 : 3;
        constexpr size_t kGuard = 64;
        std::vector<int16_t> buf(size_t(count) * c.area + 2 * kGuard, 0x2222);
        InputCallFlags fl;
        fl.lastBand = 1;
        fl.msbPlane = img.msb();
        fl.lsbPlane = img.lsb();
        SCOPED_TRACE(testing::Message() << Name(r) << " chroma " << c.chroma << " layout " << c.layout << " cut "
                                        << c.cut << (simd ? " SIMD" : " plain"));
        ASSERT_EQ(f->FillBlocks(img.bytes.data(), buf.data() + kGuard, 0, count, &fl), 0);
        std::vector<int16_t> exact(size_t(count) * c.area);  // its own block: the sanitizer tree's guard
        ASSERT_EQ(f->FillBlocks(img.bytes.data(), exact.data(), 0, count, &fl), 0);
        EXPECT_TRUE(std::equal(exact.begin(), exact.end(), buf.begin() + kGuard));
        for (size_t i = 0; i < kGuard; ++i) {
          EXPECT_EQ(buf[i], 0x2222);
          EXPECT_EQ(buf[kGuard + size_t(count) * c.area + i], 0x2222);
        }
        // Luma upper-left block: rows below linesRead (frame macroblock
        // lines 0..7) keep 511; read rows hold 700 - 512.
        const int16_t* blk = buf.data() + kGuard + 8 * f->blockOffsets[0];
        for (uint32_t row = 0; row < 8; ++row)
          EXPECT_EQ(blk[8 * row], row < c.linesRead ? 188 : 511) << row;
        // The lower luma blocks of 16x16 structures: line 8 + row.
        if (c.chroma == 1 && c.layout == 0) {
          const int16_t* lower = buf.data() + kGuard + 8 * f->blockOffsets[2];
          for (uint32_t row = 0; row < 8; ++row) EXPECT_EQ(lower[8 * row], 8 + row < 16 - std::min(c.cut, 16u) ? 188 : 511);
        }
      }
  }
}

// ------------------------------------------------------------ 8-bit planes

TEST(InputFormatter, EightBitPlanesAverageAndCountLinesFromTheCall) {
  // A 16-pixel 8-bit raster whose Cb in the first column is 10, 11, 20, 21
  // on lines 0..3 (order 1: Y0 Cb Y1 Cr).
  const uint32_t w = 16, h = 8;
  auto raster = [&] {
    std::vector<uint8_t> r(size_t(2) * w * h);
    for (uint32_t line = 0; line < h; ++line)
      for (uint32_t j = 0; j < w / 2; ++j) {
        uint8_t* q = &r[size_t(line) * 2 * w + 4 * j];
        q[0] = uint8_t(100 + line);
        q[1] = uint8_t(line == 0 ? 10 : line == 1 ? 11 : line == 2 ? 20 : line == 3 ? 21 : 50);
        q[2] = uint8_t(100 + line);
        q[3] = 128;
      }
    return r;
  }();
  struct C {
    uint32_t fo, first, end;
    int32_t status;
    uint32_t yLines;
    std::vector<int> cbCol0;  // the Cb plane's column 0, line by line from the call's first chroma line
  };
  const C cases[] = {
      {64, 0, 4, 0, 4, {11, 21}},      // neighbouring lines averaged
      {1, 0, 4, 0, 4, {15, 16}},       // lines of one field
      {64, 0, 6, 0, 6, {11, 21, 50}},  // groups, then one pair
      {1, 0, 6, 0, 6, {15, 16, 50}},   // the last pair averages its own two lines
      // An odd count is refused before anything is written (a refusal writes nothing).
      {64, 0, 7, avci::kInOddLines, 0, {}},
      {64, 0, 3, avci::kInOddLines, 0, {}},
      {64, 2, 8, 0, 6, {(20 + 21 + 1) / 2, 50, 50}},  // groups counted from the call's lines
  };
  for (const C& c : cases)
    for (bool simd : {false, true}) {
      Desc d;
      d.chroma = 256;
      d.fieldOrder = c.fo;
      d.width = w;
      d.height = h;
      d.depth = 8;
      d.sampleSize = 1;
      d.lumaMax = d.chromaMax = 255;
      auto f = Configured(InRaster::kUchar, simd, d);
      std::vector<uint8_t> planes(avci::PlaneBufferBytes(*f), 0xEE);
      InputCallFlags fl;
      fl.rawSamples = 1;
      SCOPED_TRACE(testing::Message() << "order " << c.fo << " lines " << c.first << ".." << c.end
                                      << (simd ? " SIMD" : " plain"));
      EXPECT_EQ(f->ExtractPlanes(raster.data(), planes.data(), c.first, c.end, &fl), c.status);
      for (uint32_t line = 0; line < h; ++line) {
        const bool written = line >= c.first && line < c.first + c.yLines;
        EXPECT_EQ(planes[size_t(line) * w], written ? 100 + line : 0xEE) << line;
      }
      const uint8_t* cb = planes.data() + size_t(w) * h + (c.first / 2) * (w / 2);
      for (size_t i = 0; i < c.cbCol0.size(); ++i) EXPECT_EQ(cb[i * (w / 2)], c.cbCol0[i]) << i;
      if (c.first / 2 + c.cbCol0.size() < h / 2) { EXPECT_EQ(cb[c.cbCol0.size() * (w / 2)], 0xEE); }
    }
}

// One field into 4:2:2 8-bit planes: two chroma lines per group of four,
// lined up with the two luma lines.
TEST(InputFormatter, OneFieldPlanesKeepChromaWithItsLuma) {
  const uint32_t w = 16, h = 8;
  yuvtest::Picture p = yuvtest::RandomPicture(w, h, false, 3);
  for (auto* v : {&p.y, &p.cb, &p.cr})
    for (auto& x : *v) x &= 255;
  const RasterImage img = MakeRaster(InRaster::kUchar, p, 1, 1, 0, 0);
  for (bool simd : {false, true}) {
    Desc d;
    d.width = w;
    d.height = h;
    d.depth = 8;
    d.sampleSize = 1;
    d.oneField = 1;
    d.lumaMax = d.chromaMax = 255;
    auto f = Configured(InRaster::kUchar, simd, d);
    std::vector<uint8_t> planes(avci::PlaneBufferBytes(*f), 0xEE);  // 4 lines per plane
    InputCallFlags fl;
    fl.rawSamples = 1;
    ASSERT_EQ(f->ExtractPlanes(img.bytes.data(), planes.data(), 0, 8, &fl), 0);
    for (uint32_t k = 0; k < 4; ++k) {  // plane line k: raster line 2k
      EXPECT_EQ(planes[size_t(k) * w + 3], p.y[size_t(2 * k) * w + 3]);
      EXPECT_EQ(planes[size_t(4) * w + size_t(k) * (w / 2) + 5], p.cb[size_t(2 * k) * (w / 2) + 5]);
      EXPECT_EQ(planes[size_t(4) * w + size_t(4) * (w / 2) + size_t(k) * (w / 2) + 5],
                p.cr[size_t(2 * k) * (w / 2) + 5]);
    }
  }
}

// ------------------------------------------------------------ SIMD

// The SSE2 unpackers and convert step against the plain ones, over random
// rasters (and float specials), every order, start and length.
TEST(InputFormatter, Sse2KernelsEqualPlain) {
  std::mt19937 rng(7);
  std::vector<uint8_t> line(64 * 16 + 64), lsb(128);
  for (InRaster r : kAllRasters)
    for (uint32_t trial = 0; trial < 40; ++trial) {
      for (auto& b : line) b = uint8_t(rng());
      for (auto& b : lsb) b = uint8_t(rng());
      if (r == InRaster::kFloat)
        for (size_t i = 0; i + 4 <= line.size(); i += 4) {
          const uint32_t k = rng() % 16;
          float v = k == 0 ? std::numeric_limits<float>::quiet_NaN()
                    : k == 1 ? std::numeric_limits<float>::infinity()
                    : k == 2 ? -3.0f : float(int32_t(rng() % 200000) - 50000) / 100000.0f;
          std::memcpy(&line[i], &v, 4);
        }
      const uint32_t pair0 = rng() % 8, pairs = rng() % 57, order = 1 + rng() % 2, mode = rng() % 2;
      uint16_t py[128], pcb[64], pcr[64], sy[128], scb[64], scr[64];
      const avci::LineRef l{line.data(), lsb.data()};
      avci::PlainInputKernels(r).unpack(l, pair0, pairs, order, mode, py, pcb, pcr);
      avci::SimdInputKernels(r).unpack(l, pair0, pairs, order, mode, sy, scb, scr);
      ASSERT_TRUE(std::equal(py, py + 2 * pairs, sy)) << Name(r) << " " << trial;
      ASSERT_TRUE(std::equal(pcb, pcb + pairs, scb) && std::equal(pcr, pcr + pairs, scr)) << Name(r);
    }
  for (uint32_t trial = 0; trial < 300; ++trial) {
    uint16_t x[53];
    for (auto& v : x) v = uint16_t(rng() % 5 == 0 ? (rng() & 1 ? 0 : 0xFFFF) : rng());
    avci::SampleRule rule;
    const uint32_t bits = trial % 3 == 0 ? 8 : trial % 3 == 1 ? 10 : 16, d = 1 + rng() % 16;
    for (auto& v : x) v = uint16_t(v >> (16 - bits));
    if (d >= bits) rule.up = uint8_t(d - bits);
    else {
      rule.down = uint8_t(bits - d);
      rule.add = rng() % 2 ? uint16_t(1u << (rule.down - 1)) : 0;
    }
    rule.lo = uint16_t(rng() % 2000);
    rule.hi = uint16_t(rng() % 4 == 0 ? rule.lo / 2 : rng());  // crossed limits too
    rule.shift = uint16_t(1u << (d - 1));
    const uint32_t n = rng() % 54;
    int16_t a[53], b[53];
    avci::ConvertPlain(x, a, n, rule);
    avci::SimdInputKernels(InRaster::kUchar).convert(x, b, n, rule);
    ASSERT_TRUE(std::equal(a, a + n, b)) << trial;
  }
}

// SIMD classes against the plain classes (the float SIMD class against the
// plain class with its rounding), whole operations over random rasters.
TEST(InputFormatter, SimdClassesEqualPlainClasses) {
  std::mt19937 rng(9);
  for (InRaster r : kAllRasters)
    for (uint32_t w : {16u, 40u, 100u})
      for (uint32_t order : {1u, 2u})
        for (uint32_t depth : {8u, 10u}) {
          const uint32_t h = 16, P = DefaultPitch(r, w);
          std::vector<uint8_t> raster(size_t(P) * h * 2);
          for (auto& b : raster) b = uint8_t(rng());
          if (r == InRaster::kFloat)
            for (size_t i = 0; i + 4 <= raster.size(); i += 4) {
              const float v = float(int32_t(rng() % 160000) - 30000) / 100000.0f;
              std::memcpy(&raster[i], &v, 4);
            }
          Desc d;
          d.order = order;
          d.depth = depth;
          d.width = w;
          d.height = h;
          d.lumaMin = uint16_t(rng() % 40);
          d.lumaMax = uint16_t((1u << depth) - 1 - rng() % 40);
          d.chromaMin = uint16_t(rng() % 40);
          d.chromaMax = uint16_t((1u << depth) - 1 - rng() % 40);
          InputCallFlags fl;
          fl.msbPlane = raster.data() + P * h / 4;
          fl.lsbPlane = raster.data();
          auto plain = Configured(r, false, d);
          auto simd = Configured(r, true, d);
          if (r == InRaster::kFloat)
            static_cast<InputFormatter<InRaster::kFloat, false>*>(plain.get())->policy.floatRoundEven = true;
          SCOPED_TRACE(testing::Message() << Name(r) << " w " << w << " order " << order << " depth " << depth);
          for (uint32_t raw : {0u, 1u}) {
            fl.rawSamples = raw;
            std::vector<int16_t> a(size_t(w) * 2 * h, 1), b(a.size(), 2);
            ASSERT_EQ(plain->ExtractPlanes(raster.data(), reinterpret_cast<uint8_t*>(a.data()), 0, h, &fl), 0);
            ASSERT_EQ(simd->ExtractPlanes(raster.data(), reinterpret_cast<uint8_t*>(b.data()), 0, h, &fl), 0);
            EXPECT_EQ(a, b);
            std::vector<int16_t> ba(size_t(w / 16) * 512, 1), bb(ba.size(), 2);
            ASSERT_EQ(plain->FillBlocks(raster.data(), ba.data(), 0, w / 16, &fl), 0);
            ASSERT_EQ(simd->FillBlocks(raster.data(), bb.data(), 0, w / 16, &fl), 0);
            EXPECT_EQ(ba, bb);
          }
          if (depth == 8) {  // 8-bit planes, 4:2:0
            Desc e = d;
            e.sampleSize = 1;
            e.chroma = 256;
            auto pe = Configured(r, false, e);
            auto se = Configured(r, true, e);
            if (r == InRaster::kFloat)
              static_cast<InputFormatter<InRaster::kFloat, false>*>(pe.get())->policy.floatRoundEven = true;
            std::vector<uint8_t> a(avci::PlaneBufferBytes(*pe), 1), b(a.size(), 2);
            ASSERT_EQ(pe->ExtractPlanes(raster.data(), a.data(), 0, h, &fl), 0);
            ASSERT_EQ(se->ExtractPlanes(raster.data(), b.data(), 0, h, &fl), 0);
            EXPECT_EQ(a, b);
          }
        }
}

// Random descriptions and calls into block buffers and planes of exactly
// the size the description gives (MacroblockArea, PlaneBufferBytes): every
// call answers a listed status and writes nothing outside them (the
// sanitizer tree turns any stray write into a failure).
TEST(InputFormatter, RandomDescriptionsStayInsideTheirBuffers) {
  std::mt19937 rng(23);
  const uint32_t orders[] = {0, 1, 2, 4, 8, 16, 64, 128, 256, 512};
  const uint32_t chromas[] = {1, 8, 32, 256, 512, 3};
  const uint32_t w = 64, h = 32;
  std::vector<uint8_t> raster(size_t(8) * w * (2 * h + 16), 0);
  for (auto& b : raster) b = uint8_t(rng());
  for (uint32_t trial = 0; trial < 3000; ++trial) {
    const InRaster r = kAllRasters[rng() % 6];
    const bool simd = rng() & 1;
    Desc d;
    d.width = w;
    d.height = h;
    d.chroma = chromas[rng() % 6];
    d.fieldOrder = orders[rng() % 10];
    d.order = rng() % 3;
    d.depth = (const uint32_t[]){8, 10, 9, 16, 1}[rng() % 5];
    d.cut = rng() % 21;
    d.frameMb = rng() % 3;
    d.layout = rng() % 9;
    d.sampleSize = rng() % 4;
    d.oneField = rng() % 2;
    d.lumaMax = d.chromaMax = uint16_t((1u << d.depth) - 1);
    auto f = Configured(r, simd, d);
    InputCallFlags fl;
    fl.lastBand = rng() % 2;
    fl.rawSamples = rng() % 3;
    fl.tallMacroblock = rng() % 2;
    fl.startPhase = (const uint32_t[]){0, 10, 20}[rng() % 3];
    fl.lsbPlane = raster.data();
    fl.msbPlane = raster.data() + raster.size() / 4;
    const bool half = d.layout == 2 || d.layout == 8;
    const uint32_t area = simd && r == InRaster::kUchar ? 512 : d.chroma == 1 ? (half ? 256 : 512) : 384;
    const uint32_t count = rng() % 4;
    std::vector<int16_t> blocks(size_t(count) * area + (count ? 0 : 1));
    const int32_t fb = f->FillBlocks(raster.data() + 64, blocks.data(), 0, count, &fl);
    EXPECT_TRUE(fb == 0 || fb == kFmtBadFieldOrder || fb == kFmtNotOffered || fb == kFmtBadGeometry) << fb;
    std::vector<uint8_t> planes(size_t(avci::PlaneBufferBytes(*f)) + (avci::PlaneBufferBytes(*f) ? 0 : 1));
    const uint32_t first = rng() % 40, end = first + rng() % 40;
    const int32_t ep = f->ExtractPlanes(raster.data(), planes.data(), first, end, &fl);
    EXPECT_TRUE(ep == 0 || ep == kFmtBadFieldOrder || ep == kFmtLayoutNotHandled || ep == kFmtBadGeometry ||
                ep == avci::kInOddLines || ep == avci::kInBadSampleSize)
        << ep;
  }
}

// ------------------------------------------------------------ statuses

TEST(InputFormatter, StatusTable) {
  for (InRaster r : kAllRasters)
    for (bool simd : {false, true}) {
      SCOPED_TRACE(testing::Message() << Name(r) << (simd ? " SIMD" : " plain"));
      std::vector<uint8_t> raster(8192, 0), planes(8192, 0xEE);
      std::vector<int16_t> blocks(4096, 0x1111);
      InputCallFlags fl;
      fl.msbPlane = raster.data() + 1024;
      fl.lsbPlane = raster.data();
      auto fresh = Make(r, simd);
      EXPECT_EQ(fresh->ready, 0u);
      EXPECT_EQ(fresh->FillBlocks(raster.data(), blocks.data(), 0, 1, &fl), kFmtNotReady);
      EXPECT_EQ(fresh->ExtractPlanes(raster.data(), planes.data(), 0, 2, &fl), kFmtNotReady);
      EXPECT_EQ(fresh->Configure(nullptr), kFmtNullPointer);
      Desc bad;
      bad.depth = 0;
      const FormatterInfo_t badInfo = InfoOf(bad);
      EXPECT_EQ(fresh->Configure(&badInfo), kFmtBadGeometry);
      EXPECT_EQ(fresh->ready, 0u);

      struct S {
        const char* what;
        void (*edit)(Desc&);
        int32_t fill, extract;  // expected results
      };
      const S rows[] = {
          {"good", [](Desc&) {}, 0, 0},
          {"field order 16", [](Desc& d) { d.fieldOrder = 16; }, kFmtBadFieldOrder, kFmtBadFieldOrder},
          {"field order 0", [](Desc& d) { d.fieldOrder = 0; }, kFmtBadFieldOrder, kFmtBadFieldOrder},
          {"chroma 3", [](Desc& d) { d.chroma = 3; }, kFmtNotOffered, kFmtLayoutNotHandled},
          {"chroma 8, default table", [](Desc& d) { d.chroma = 8; }, kFmtNotOffered, kFmtLayoutNotHandled},
          {"layout 1 (unset entries)", [](Desc& d) { d.layout = 1; }, kFmtNotOffered, 0},
          {"sample size 3", [](Desc& d) { d.sampleSize = 3; }, 0, avci::kInBadSampleSize},
          {"sample size 0", [](Desc& d) { d.sampleSize = 0; }, 0, avci::kInBadSampleSize},
          {"8-bit planes at 10 bits", [](Desc& d) { d.sampleSize = 1; }, 0, kFmtLayoutNotHandled},
          {"8-bit planes, 4:2:0 code 8", [](Desc& d) { d.sampleSize = 1; d.depth = 8; d.chroma = 8; }, kFmtNotOffered,
           kFmtLayoutNotHandled},
      };
      for (const S& s : rows) {
        Desc d;
        d.height = 16;
        s.edit(d);
        auto f = Configured(r, simd, d);
        std::fill(blocks.begin(), blocks.end(), 0x1111);
        std::fill(planes.begin(), planes.end(), 0xEE);
        int32_t wantFill = s.fill;
        if (r == InRaster::kFloat && s.fill == kFmtOk && d.chroma != 1) wantFill = kFmtNotOffered;
        EXPECT_EQ(f->FillBlocks(raster.data(), blocks.data(), 0, 1, &fl), wantFill) << s.what;
        EXPECT_EQ(f->ExtractPlanes(raster.data(), planes.data(), 0, 2, &fl), s.extract) << s.what;
        if (wantFill != 0) { EXPECT_EQ(blocks, std::vector<int16_t>(4096, 0x1111)) << s.what; }
        if (s.extract != 0) { EXPECT_EQ(planes, std::vector<uint8_t>(8192, 0xEE)) << s.what; }
      }
      // Pointers, the line range and the plane geometry.
      auto f = Configured(r, simd, Desc{});
      const bool split = r == InRaster::kSplit28;
      EXPECT_EQ(f->FillBlocks(split ? raster.data() : nullptr, blocks.data(), 0, 1, split ? nullptr : &fl),
                kFmtNullPointer);
      EXPECT_EQ(f->FillBlocks(raster.data(), nullptr, 0, 1, &fl), kFmtNullPointer);
      EXPECT_EQ(f->ExtractPlanes(raster.data(), nullptr, 0, 2, &fl), kFmtNullPointer);
      if (!split) { EXPECT_EQ(f->ExtractPlanes(nullptr, planes.data(), 0, 2, &fl), kFmtNullPointer); }
      EXPECT_EQ(f->FillBlocks(raster.data(), blocks.data(), 0, 0, &fl), 0);
      std::fill(planes.begin(), planes.end(), 0xEE);
      EXPECT_EQ(f->ExtractPlanes(raster.data(), planes.data(), 1, 3, &fl), avci::kInOddLines);
      EXPECT_EQ(f->ExtractPlanes(raster.data(), planes.data(), 4, 18, &fl), kFmtBadGeometry);  // 16 lines
      EXPECT_EQ(planes, std::vector<uint8_t>(8192, 0xEE));
      EXPECT_EQ(f->ExtractPlanes(raster.data(), planes.data(), 6, 6, &fl), 0);
      EXPECT_EQ(f->ExtractPlanes(raster.data(), planes.data(), 14, 16, &fl), 0);
    }
}

// ExtractPlanes of the 2.14, float and v210 classes records its line step
// once the pointers pass, whatever it then answers: the pitch (the stride,
// or width x 4, width x 8, ceil(width / 48) x 128), twice it with the frame
// flag 0. The other rasters leave the field alone.
TEST(InputFormatter, RecordsItsLineStepAndPixelSize) {
  struct C {
    InRaster r;
    uint32_t stride, frameMb, fieldOrder;
    uint32_t want;  // width 32
  } cases[] = {
      {InRaster::kShort214, 0, 1, 1, 128}, {InRaster::kShort214, 0, 0, 1, 256}, {InRaster::kShort214, 512, 1, 1, 512},
      {InRaster::kShort214, 0, 1, 16, 128}, {InRaster::kFloat, 0, 1, 1, 256},   {InRaster::kFloat, 0, 0, 4, 512},
      {InRaster::kFloat, 0, 0, 16, 512},    {InRaster::kV210, 0, 1, 1, 128},    {InRaster::kV210, 0, 0, 1, 256},
      {InRaster::kV210, 384, 0, 8, 768},    {InRaster::kUchar, 0, 1, 1, 0},     {InRaster::kUshort106, 0, 0, 1, 0},
  };
  for (const C& c : cases)
    for (bool simd : {false, true}) {
      Desc d;
      d.pitch = c.stride, d.frameMb = c.frameMb, d.fieldOrder = c.fieldOrder, d.height = 16;
      auto f = Configured(c.r, simd, d);
      std::vector<uint8_t> raster(8192, 0), planes(8192, 0);
      EXPECT_EQ(f->ExtractPlanes(raster.data(), nullptr, 0, 2, nullptr), kFmtNullPointer);
      EXPECT_EQ(f->lineElements, 0u) << Name(c.r);
      f->ExtractPlanes(raster.data(), planes.data(), 0, 40, nullptr);  // refused (-3 or -7) or not
      EXPECT_EQ(f->lineElements, c.want) << Name(c.r) << " stride " << c.stride << " frame " << c.frameMb
                                         << " order " << c.fieldOrder << (simd ? " SIMD" : " plain");
      // FillBlocks of the 2.14 and float classes: two elements per pixel,
      // once the pointers and the field order pass.
      std::vector<int16_t> blocks(4096, 0);
      f->FillBlocks(raster.data(), nullptr, 0, 1, nullptr);
      EXPECT_EQ(f->elementsPerPixel, 0u);
      f->FillBlocks(raster.data(), blocks.data(), 0, 1, nullptr);
      const bool two = (c.r == InRaster::kShort214 || c.r == InRaster::kFloat) && c.fieldOrder != 16;
      EXPECT_EQ(f->elementsPerPixel, two ? 2u : 0u) << Name(c.r) << " order " << c.fieldOrder;
    }
}

TEST(InputFormatter, FactoryBuildsEveryYuvClassNotReady) {
  const uint32_t types[] = {1, 4, 8, 64, 32, 1024};
  for (uint32_t i = 0; i < 6; ++i) {
    const InputFormatterRow* row = CTransformFactory::SelectInputFormatter(0, types[i], 4);
    ASSERT_NE(row, nullptr);
    for (bool simd : {false, true}) {
      const auto f = Make(kAllRasters[i], simd);
      ASSERT_NE(f, nullptr) << types[i];
      const std::unique_ptr<CDCTInputFormatter> again((simd ? row->makeOpt : row->makeBase)());
      EXPECT_EQ(typeid(*f), typeid(*again));
      EXPECT_NE(std::string(typeid(*f).name()).find(simd ? row->optName : row->baseName), std::string::npos);
      EXPECT_EQ(f->ready, 0u);
      EXPECT_EQ(f->blockMode, 1u);
      EXPECT_EQ(f->planeSampleSize, 2u);
    }
  }
}

}  // namespace
