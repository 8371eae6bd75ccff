// The 8-bit-source operations of YUV_USHORT_2_14, YUV_FLOAT, YUV_V210 and
// YUV_10Bit_2_8: the documented values,
// the SIMD class against the plain class with the SIMD policy, and the
// places where the two classes differ.
#include <gtest/gtest.h>

#include <cstring>

#include "Yuv8BitTestSupport.h"
#include "transform/formatters/yuv/YuvRasters10.h"
#include "transform/formatters/yuv/YuvPacked.h"

using namespace yuv8test;
using yuvtest::GuardedOutput;

namespace {

std::vector<int16_t> Words(const std::vector<uint8_t>& r, size_t from, size_t n) {
  std::vector<int16_t> w(n);
  for (size_t i = 0; i < n; ++i) w[i] = int16_t(r[2 * (from + i)] | (r[2 * (from + i) + 1] << 8));
  return w;
}

TEST(Fixed214From8Bit, DocumentedValues) {
  // Two pixels, order 1, Y 16 and 235, Cb 128, Cr 240: 0, 0, 16384, 8192 in both classes.
  Geometry g;
  g.width = 2;
  const uint8_t y2[2] = {16, 235}, cb2[1] = {128}, cr2[1] = {240};
  for (bool simd : {false, true}) {
    std::unique_ptr<CDCTOutputFormatter> f(
        simd ? static_cast<CDCTOutputFormatter*>(Made<COptDCTOutputFormatterYUV_USHORT_2_14>(g).release())
             : Made<CBaseDCTOutputFormatterYUV_USHORT_2_14>(g).release());
    OutputPlacement pl;
    GuardedOutput out(8);
    ASSERT_EQ(f->FormatPlanes(y2, cb2, cr2, out.data(), 0, 1, &pl), 0);
    EXPECT_EQ(Words(out.raster(), 0, 4), (std::vector<int16_t>{0, 0, 16384, 8192}));
    EXPECT_TRUE(out.GuardsIntact());
  }
  // Y 255, Cb 255, Cr 0, W = 34: the SIMD blocks clamp to 1..254, its tail
  // pixels to 1..255; the plain class converts the bytes as they are.
  g.width = 34;
  std::vector<uint8_t> y(34, 255), cb(17, 255), cr(17, 0);
  for (bool simd : {false, true}) {
    std::unique_ptr<CDCTOutputFormatter> f(
        simd ? static_cast<CDCTOutputFormatter*>(Made<COptDCTOutputFormatterYUV_USHORT_2_14>(g).release())
             : Made<CBaseDCTOutputFormatterYUV_USHORT_2_14>(g).release());
    OutputPlacement pl;
    GuardedOutput out(34 * 4);
    ASSERT_EQ(f->FormatPlanes(y.data(), cb.data(), cr.data(), out.data(), 0, 1, &pl), 0);
    const std::vector<uint8_t> r = out.raster();
    const std::vector<int16_t> block = Words(r, 0, 4), tail = Words(r, 4 * 16, 4);
    if (simd) {
      EXPECT_EQ(block, (std::vector<int16_t>{17805, 9216, 17805, -9289}));
      EXPECT_EQ(tail, (std::vector<int16_t>{17880, 9289, 17880, -9289}));
    } else {
      EXPECT_EQ(block, (std::vector<int16_t>{17880, 9289, 17880, -9362}));
      EXPECT_EQ(tail, block);
    }
    // The SIMD class stores the raster's row bytes; the plain class writes no field.
    EXPECT_EQ(f->lineElements, simd ? 34u * 4u : 0u);
  }
  // The line operation: 4:2:2 matrix conversion of Y 128, 128, Cb 200, Cr 60.
  struct Conv { uint32_t cs; int16_t w[4]; };
  for (const Conv& c : {Conv{8, {8828, 4827, 8828, -4681}}, Conv{4, {7930, 5778, 7930, -5266}}}) {
    Geometry gc;
    gc.width = 16;
    gc.convert = true;
    gc.colorSpace = c.cs;
    auto f = Made<COptDCTOutputFormatterYUV_USHORT_2_14>(gc);
    std::vector<uint8_t> l(32, 128), ch(32);
    for (int i = 0; i < 32; i += 2) {
      ch[i] = 200;
      ch[i + 1] = 60;
    }
    OutputPlacement pl;
    std::vector<uint8_t> out(64);
    ASSERT_EQ(f->FormatLumaChromaLines(l.data(), ch.data(), out.data(), 0, 1, &pl), 0);
    EXPECT_EQ(Words(out, 0, 4), std::vector<int16_t>(c.w, c.w + 4)) << c.cs;
  }
}

TEST(Fixed214From8Bit, LineMeansAndBandEdges) {
  // 4:2:0, progressive, second field, three rows; chroma line 0 all 127,
  // line 1 all 128, line 2 all 200 (line -1 all 100). Row 1: the plain mean
  // is exact (-37), the SIMD mean 128 (0); row 2: the plain class takes line
  // 1 alone (whole field), the SIMD class the mean of lines 1 and 2.
  Geometry g;
  g.width = 16;
  g.chroma = 256;
  std::vector<uint8_t> luma(16 * 8, 100), chroma(16 * 5);
  const uint8_t lineValue[4] = {100, 127, 128, 200};
  for (int r = 0; r < 4; ++r) std::fill(chroma.begin() + 16 * r, chroma.begin() + 16 * (r + 1), lineValue[r]);
  OutputPlacement pl;
  pl.progressive = 1;
  pl.fieldIndex = 1;
  for (bool simd : {false, true}) {
    std::unique_ptr<CDCTOutputFormatter> f(
        simd ? static_cast<CDCTOutputFormatter*>(Made<COptDCTOutputFormatterYUV_USHORT_2_14>(g).release())
             : Made<CBaseDCTOutputFormatterYUV_USHORT_2_14>(g).release());
    std::vector<uint8_t> out(16 * 4 * 3);
    ASSERT_EQ(f->FormatLumaChromaLines(luma.data(), chroma.data() + 16, out.data(), 0, 3, &pl), 0);
    auto cbOf = [&](int row) { return Words(out, size_t(row) * 32 + 1, 1)[0]; };
    EXPECT_EQ(cbOf(1), simd ? 0 : -37);
    EXPECT_EQ(cbOf(2), simd ? avci::Chroma214(4 * ((128 + 200 + 1) / 2)) : avci::Chroma214(4 * 128));
    // Row 0 outside the first band: the mean of lines -1 and 0 (the plain
    // class keeps its half step).
    EXPECT_EQ(cbOf(0), simd ? avci::Chroma214(4 * ((100 + 127 + 1) / 2)) : avci::Chroma214(2 * (100 + 127)));
  }
}

TEST(Fixed214From8Bit, SimdEqualsPlainWithTheSimdPolicy) {
  const Family8 f{8, false, avci::Make<COptDCTOutputFormatterYUV_USHORT_2_14>,
                  avci::Make<CBaseDCTOutputFormatterYUV_USHORT_2_14>, &avci::kFixed214Planes8Simd,
                  &avci::kFixed214Lines8Simd, avci::Kernels8<avci::Fixed214Raster>(avci::Isa::kPlain)};
  CheckSimdEqualsPlain(f, 77);
}

TEST(Fixed214From8Bit, PitchAndRefusals) {
  // Stride 0, W = 1920, two rows: the plain class puts them a line apart,
  // the SIMD class one line step of lines apart.
  Geometry g;
  g.width = 1920;
  std::vector<uint8_t> y(1920 * 4, 50), c(960 * 4, 128);
  OutputPlacement pl;
  pl.lineStep = 2;
  for (bool simd : {false, true}) {
    std::unique_ptr<CDCTOutputFormatter> f(
        simd ? static_cast<CDCTOutputFormatter*>(Made<COptDCTOutputFormatterYUV_USHORT_2_14>(g).release())
             : Made<CBaseDCTOutputFormatterYUV_USHORT_2_14>(g).release());
    GuardedOutput out(7680 * 4);
    ASSERT_EQ(f->FormatPlanes(y.data(), c.data(), c.data(), out.data(), 0, 2, &pl), 0);
    const std::vector<uint8_t> r = out.raster();
    const size_t second = simd ? 2 * 7680 : 7680;
    EXPECT_NE(r[second], GuardedOutput::kCanary);
    EXPECT_EQ(r[simd ? 7680 : 2 * 7680], GuardedOutput::kCanary);
    EXPECT_TRUE(out.GuardsIntact());
  }
  // Odd width: -5 before anything is written; not ready: -1.
  Geometry odd;
  odd.width = 33;
  auto f = Made<COptDCTOutputFormatterYUV_USHORT_2_14>(odd);
  std::vector<uint8_t> out(33 * 4, 0xEE);
  EXPECT_EQ(f->FormatPlanes(y.data(), c.data(), c.data(), out.data(), 0, 1, &pl), -5);
  EXPECT_EQ(out, std::vector<uint8_t>(33 * 4, 0xEE));
  CBaseDCTOutputFormatterYUV_USHORT_2_14 fresh;
  EXPECT_EQ(fresh.FormatPlanes(y.data(), c.data(), c.data(), out.data(), 0, 1, &pl), -1);
  EXPECT_EQ(fresh.FormatLumaChromaLines(y.data(), c.data(), out.data(), 0, 1, &pl), -1);
}

std::vector<float> Floats(const std::vector<uint8_t>& r, size_t from, size_t n) {
  std::vector<float> f(n);
  std::memcpy(f.data(), r.data() + 4 * from, 4 * n);
  return f;
}

TEST(FloatFrom8Bit, DocumentedValuesAndRows) {
  // 4:2:2, line step 2, three rows: raster rows 0, 2, 4 from luma and chroma
  // rows 0, 2, 4; luma 235 is 0.99999994, chroma 128 is 0.0.
  Geometry g;
  g.width = 16;
  std::vector<uint8_t> luma(16 * 6), chroma(16 * 6, 128);
  for (int r = 0; r < 6; ++r) std::fill(luma.begin() + 16 * r, luma.begin() + 16 * (r + 1), uint8_t(r == 4 ? 235 : 16 + r));
  OutputPlacement pl;
  pl.lineStep = 2;
  for (bool simd : {false, true}) {
    std::unique_ptr<CDCTOutputFormatter> f(
        simd ? static_cast<CDCTOutputFormatter*>(Made<COptDCTOutputFormatter_YUV_FLOAT>(g).release())
             : Made<CBaseDCTOutputFormatterYUV_FLOAT>(g).release());
    GuardedOutput out(16 * 8 * 6);
    ASSERT_EQ(f->FormatLumaChromaLines(luma.data(), chroma.data(), out.data(), 0, 3, &pl), 0);
    const std::vector<uint8_t> r = out.raster();
    for (int row = 0; row < 3; ++row) {
      const std::vector<float> px = Floats(r, size_t(row) * 2 * 32, 4);
      EXPECT_EQ(px[0], avci::LumaFloat(4u * (row == 2 ? 235u : 16u + 2u * row)));
      EXPECT_EQ(px[1], 0.0f);
      EXPECT_EQ(r[(size_t(row) * 2 + 1) * 128], GuardedOutput::kCanary);  // the other field's rows
    }
    EXPECT_EQ(Floats(r, 4 * 32, 1)[0], 0.99999994f);
    // The 8-bit planes are not offered.
    EXPECT_EQ(f->FormatPlanes(luma.data(), chroma.data(), chroma.data(), out.data(), 0, 1, &pl), 3);
    EXPECT_TRUE(out.GuardsIntact());
  }
  // Chroma bytes 1 and 2 averaged (row 1: lines 0 and 1): the plain class
  // keeps the half (1.5), the SIMD class rounds up (2). Conversion, colour
  // space 8: Y 100, 100, Cb 128, Cr 228 -> 79, 79, 139, 231.
  Geometry g420;
  g420.width = 16;
  g420.chroma = 256;
  std::vector<uint8_t> l(16 * 8, 100), c(16 * 4);
  for (int i = 0; i < 16; i += 2) {
    c[16 + i] = 1, c[16 + i + 1] = 128;  // line 0
    c[32 + i] = 2, c[32 + i + 1] = 128;  // line 1
  }
  OutputPlacement p420;
  p420.progressive = 1;
  p420.fieldIndex = 1;
  p420.lineStep = 1;
  for (bool simd : {false, true}) {
    std::unique_ptr<CDCTOutputFormatter> f(
        simd ? static_cast<CDCTOutputFormatter*>(Made<COptDCTOutputFormatter_YUV_FLOAT>(g420).release())
             : Made<CBaseDCTOutputFormatterYUV_FLOAT>(g420).release());
    std::vector<uint8_t> out(16 * 8 * 3);
    ASSERT_EQ(f->FormatLumaChromaLines(l.data(), c.data() + 16, out.data(), 0, 3, &p420), 0);
    const float expect = simd ? avci::ChromaFloat(8) : float(256 * 1.5 - 32768) * avci::FloatFromBits(avci::kChromaScaleBits);
    EXPECT_EQ(Floats(out, 32 + 1, 1)[0], expect) << simd;
  }
  Geometry gc;
  gc.width = 16;
  gc.convert = true;
  gc.colorSpace = 8;
  auto f = Made<COptDCTOutputFormatter_YUV_FLOAT>(gc);
  std::vector<uint8_t> cl(32, 100), cc(32);
  for (int i = 0; i < 32; i += 2) cc[i] = 128, cc[i + 1] = 228;
  std::vector<uint8_t> out(16 * 8);
  ASSERT_EQ(f->FormatLumaChromaLines(cl.data(), cc.data(), out.data(), 0, 1, &pl), 0);
  EXPECT_EQ(Floats(out, 0, 4), (std::vector<float>{avci::LumaFloat(4 * 79), avci::ChromaFloat(4 * 139),
                                                   avci::LumaFloat(4 * 79), avci::ChromaFloat(4 * 231)}));
}

TEST(FloatFrom8Bit, SimdEqualsPlainWithTheSimdPolicy) {
  const Family8 f{32, false, avci::Make<COptDCTOutputFormatter_YUV_FLOAT>,
                  avci::Make<CBaseDCTOutputFormatterYUV_FLOAT>, &avci::kFloatPlanes8, &avci::kFloatLines8Simd,
                  avci::Kernels8<avci::FloatRaster>(avci::Isa::kPlain)};
  CheckSimdEqualsPlain(f, 91);
}

uint32_t Word(const std::vector<uint8_t>& r, size_t i) {
  return uint32_t(r[4 * i]) | uint32_t(r[4 * i + 1]) << 8 | uint32_t(r[4 * i + 2]) << 16 |
         uint32_t(r[4 * i + 3]) << 24;
}

TEST(V210From8Bit, DocumentedValues) {
  // Plain, w 10: a group and a 4-pixel partial group (word 2: Cr1 in bits
  // 0-9, Y3 in bits 10-19), rows 128 bytes apart from consecutive plane rows.
  Geometry g;
  g.width = 10;
  std::vector<uint8_t> y(20), cb(10), cr(10);
  for (int i = 0; i < 20; ++i) y[i] = uint8_t(10 + i);
  for (int i = 0; i < 10; ++i) cb[i] = uint8_t(100 + i), cr[i] = uint8_t(150 + i);
  auto plain = Made<CBaseDCTOutputFormatterYUV_V210>(g);
  OutputPlacement pl;
  GuardedOutput out(256);
  ASSERT_EQ(plain->FormatPlanes(y.data(), cb.data(), cr.data(), out.data(), 0, 2, &pl), 0);
  const std::vector<uint8_t> r = out.raster();
  EXPECT_EQ(Word(r, 0), 4u * 100 | (4u * 10) << 10 | (4u * 150) << 20);
  EXPECT_EQ(Word(r, 4 + 2), 4u * 154 | (4u * 19) << 10);  // the partial group's pairs are 3 and 4
  EXPECT_EQ(Word(r, 32), 4u * 105 | (4u * 20) << 10 | (4u * 155) << 20);  // row 1 from plane row 1
  EXPECT_EQ(r[7 * 4], GuardedOutput::kCanary);  // the plain rows are not cleared
  // SIMD, w 80, row bytes 256, line step 2, two rows: rows from plane rows 0
  // and 2, 32 + 22 words written, the rest of each row 0, the rows between untouched.
  Geometry gs;
  gs.width = 80;
  gs.pitch = 256;
  auto simd = Made<COptDCTOutputFormatterYUV_V210>(gs);
  std::vector<uint8_t> ys(80 * 4, 50), cs(40 * 4, 128);
  for (int i = 0; i < 80; ++i) ys[2 * 80 + i] = 60;
  pl.lineStep = 2;
  GuardedOutput o2(256 * 4);
  ASSERT_EQ(simd->FormatPlanes(ys.data(), cs.data(), cs.data(), o2.data(), 0, 2, &pl), 0);
  const std::vector<uint8_t> r2 = o2.raster();
  EXPECT_EQ(Word(r2, 0), 512u | 200u << 10 | 512u << 20);
  EXPECT_EQ(Word(r2, 2 * 64), 512u | 240u << 10 | 512u << 20);
  for (int b = 216; b < 256; ++b) ASSERT_EQ(r2[b], 0) << b;
  EXPECT_EQ(r2[256], GuardedOutput::kCanary);
  EXPECT_TRUE(o2.GuardsIntact());
  // Conversion, colour space 8: Y 100, 100, Cb 128, Cr 228 written as 316, 556, 924.
  Geometry gc;
  gc.width = 16;
  gc.convert = true;
  auto conv = Made<COptDCTOutputFormatterYUV_V210>(gc);
  std::vector<uint8_t> l(32, 100), c(32);
  for (int i = 0; i < 32; i += 2) c[i] = 128, c[i + 1] = 228;
  std::vector<uint8_t> o3(128);
  pl.lineStep = 1;
  ASSERT_EQ(conv->FormatLumaChromaLines(l.data(), c.data(), o3.data(), 0, 1, &pl), 0);
  EXPECT_EQ(Word(o3, 0), 556u | 316u << 10 | 924u << 20);
  // 4:2:0 at a divisor of 2: nothing written.
  Geometry g2;
  g2.width = 16;
  g2.chroma = 256;
  g2.d = 2;
  std::vector<uint8_t> o4(256, 0xEE);
  EXPECT_EQ(Made<COptDCTOutputFormatterYUV_V210>(g2)->FormatPlanes(l.data(), c.data(), c.data(), o4.data(), 0, 2, &pl), 0);
  EXPECT_EQ(Made<CBaseDCTOutputFormatterYUV_V210>(g2)->FormatLumaChromaLines(l.data(), c.data(), o4.data(), 0, 2, &pl), 0);
  EXPECT_EQ(o4, std::vector<uint8_t>(256, 0xEE));
}

TEST(V210From8Bit, SimdEqualsPlainWithTheSimdPolicy) {
  const Family8 f{1024, false, avci::Make<COptDCTOutputFormatterYUV_V210>,
                  avci::Make<CBaseDCTOutputFormatterYUV_V210>, &avci::kV210Planes8Simd, &avci::kV210Lines8Simd,
                  avci::Kernels8<avci::V210Raster>(avci::Isa::kPlain)};
  CheckSimdEqualsPlain(f, 123);
}

TEST(SplitFrom8Bit, PlanesAndPackedRows) {
  // 4:2:2, order 1, Y0 0, Cb 128, Y1 255, Cr 200: the SIMD class writes
  // MSB 1, 128, 254, 200 in a 32-pixel group and 0, 128, 255, 200 in the
  // tail (W 34, last pair); the LSB bytes are 0; the plain class never clamps.
  Geometry g;
  g.width = 34;
  std::vector<uint8_t> y(34 * 8, 77), cb(17 * 8, 128), cr(17 * 8, 200);
  for (int row = 0; row < 8; ++row) {
    y[row * 34 + 0] = 0, y[row * 34 + 1] = 255;
    y[row * 34 + 32] = 0, y[row * 34 + 33] = 255;
  }
  for (bool simd : {false, true}) {
    std::unique_ptr<CDCTOutputFormatter> f(
        simd ? static_cast<CDCTOutputFormatter*>(Made<COptOutputFormatter_YUV_10Bit_2_8>(g).release())
             : Made<CBaseOutputFormatter_YUV_10Bit_2_8>(g).release());
    GuardedOutput msb(68 * 2), lsb(17 * 2 + 2);
    OutputPlacement pl;
    pl.auxOutput1 = lsb.data();
    pl.auxOutput2 = msb.data();
    ASSERT_EQ(f->FormatPlanes(y.data(), cb.data(), cr.data(), nullptr, 0, 2, &pl), 0);
    const std::vector<uint8_t> m = msb.raster(), l = lsb.raster();
    EXPECT_EQ(std::vector<uint8_t>(m.begin(), m.begin() + 4),
              simd ? (std::vector<uint8_t>{1, 128, 254, 200}) : (std::vector<uint8_t>{0, 128, 255, 200}));
    EXPECT_EQ(std::vector<uint8_t>(m.begin() + 64, m.begin() + 68), (std::vector<uint8_t>{0, 128, 255, 200}));
    EXPECT_EQ(l[0], 0);
    EXPECT_EQ(l[16], 0);
    EXPECT_EQ(l[17], 0);  // the second row's LSB bytes, a quarter pitch on
    EXPECT_TRUE(msb.GuardsIntact() && lsb.GuardsIntact());
    // No placement, or no plane pointers in it: -2.
    EXPECT_EQ(f->FormatPlanes(y.data(), cb.data(), cr.data(), nullptr, 0, 2, nullptr), -2);
    OutputPlacement none;
    EXPECT_EQ(f->FormatPlanes(y.data(), cb.data(), cr.data(), nullptr, 0, 2, &none), -2);
  }
  // Row bytes 0, W 64, line step 2, first row 3: MSB rows 256 bytes apart
  // from plane row 6, LSB rows 64 apart.
  Geometry g64;
  g64.width = 64;
  auto f = Made<COptOutputFormatter_YUV_10Bit_2_8>(g64);
  std::vector<uint8_t> y64(64 * 12), c64(32 * 12, 128);
  for (int row = 0; row < 12; ++row) std::fill(y64.begin() + 64 * row, y64.begin() + 64 * (row + 1), uint8_t(10 + row));
  std::vector<uint8_t> msb(128 * 6, 0xEE), lsb(32 * 6, 0xEE);
  OutputPlacement pl;
  pl.lineStep = 2;
  pl.auxOutput1 = lsb.data();
  pl.auxOutput2 = msb.data();
  ASSERT_EQ(f->FormatPlanes(y64.data(), c64.data(), c64.data(), nullptr, 3, 2, &pl), 0);
  EXPECT_EQ(msb[0], 16);            // plane row 6
  EXPECT_EQ(msb[256], 18);          // plane row 8, two pitches on
  EXPECT_EQ(msb[128], 0xEE);        // the other field's row
  EXPECT_EQ(lsb[64], 0);
  EXPECT_EQ(lsb[32], 0xEE);
  // 4:2:0 planes: packed 8-bit rows at dst.
  Geometry g420;
  g420.width = 32;
  g420.chroma = 256;
  auto p420 = Made<COptOutputFormatter_YUV_10Bit_2_8>(g420);
  std::vector<uint8_t> out(64 * 2, 0xEE);
  pl.lineStep = 1;
  pl.progressive = 1;
  ASSERT_EQ(p420->FormatPlanes(y64.data(), c64.data(), c64.data(), out.data(), 0, 2, &pl), 0);
  EXPECT_EQ(out[0], 10);
  EXPECT_EQ(out[1], 128);
  EXPECT_EQ(out[64], y64[2 * 32]);  // luma row 2 of 32-byte rows
}

TEST(SplitFrom8Bit, SimdEqualsPlainWithTheSimdPolicy) {
  const Family8 f{1, false, avci::Make<COptOutputFormatter_YUV_10Bit_2_8>,
                  avci::Make<CBaseOutputFormatter_YUV_10Bit_2_8>, &avci::kSplitPlanes8Simd, &avci::kSplitLines8Simd,
                  avci::Kernels8<avci::UcharRaster>(avci::Isa::kPlain)};
  CheckSimdEqualsPlain(f, 555);
}

}  // namespace
