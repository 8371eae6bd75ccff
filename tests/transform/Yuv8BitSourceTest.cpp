// The 8-bit-source operations of the packed YCbCr families: golden rows
// from the documented cases, each SIMD class against the plain class run
// with the SIMD policy over a table of geometry, chroma codes, layouts,
// band flags and conversion (guarded rasters), the field-pass contract
// against consecutive rows, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "Yuv8BitTestSupport.h"
#include "transform/formatters/yuv/Yuv8BitSource.h"
#include "transform/formatters/yuv/YuvUcharFormatter.h"
#include "transform/formatters/yuv/YuvUshort106Formatter.h"

using namespace yuvtest;
using namespace yuv8test;
using avci::Lines8Policy;
using avci::Planes8Policy;
using avci::YuvRaster;

namespace {
// At W = 40 the SIMD class covers pixels 0 to 31 as one group, limited to 1..254, and handles
// pixels 32 to 39 as a tail that keeps the full byte range. The mostly zero source makes the
// boundary visible: a zero comes out as 1 inside the group and as 0 after it. The plain class
// keeps 0 and 255 throughout.
TEST(Yuv8BitSource, GoldenRowsOfTheBytePlanes) {
  // One 4:2:2 row, W = 40: the first pair (0, 200 | 255, 60), the tail pixels
  // 32..39 all 0.
  Geometry g;
  g.width = 40;
  std::vector<uint8_t> y(40, 0), cb(20, 0), cr(20, 0);
  y[1] = 200;
  cb[0] = 255;
  cr[0] = 60;
  struct Case { bool simd; uint32_t order; uint8_t first[4]; uint8_t tail; };
  // The expected bytes follow the order code: order 1 is Y0 Cb Y1 Cr and order 2 is Cb Y0 Cr Y1.
  // The same limited values 1, 254, 200, 60 therefore appear as 254, 1, 60, 200 in the last case.
  for (const Case& c : {Case{true, 1, {1, 254, 200, 60}, 0}, Case{false, 1, {0, 255, 200, 60}, 0},
                        Case{true, 2, {254, 1, 60, 200}, 0}}) {
    g.order = c.order;
    // The two arms release pointers to different classes, so one is cast to the base to give the
    // conditional a common type. The unique_ptr then takes over ownership of whichever was made.
    std::unique_ptr<CDCTOutputFormatter> f(
        c.simd ? static_cast<CDCTOutputFormatter*>(Made<COptDCTOutputFormatter_YUV_UCHAR>(g).release())
               : Made<CBaseDCTOutputFormatter_YUV_UCHAR>(g).release());
    GuardedOutput out(80);
    ASSERT_EQ(f->FormatPlanes(y.data(), cb.data(), cr.data(), out.data(), 0, 1, nullptr), 0);
    const std::vector<uint8_t> r = out.raster();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i], c.first[i]) << c.simd << " " << i;
    EXPECT_EQ(r[4], c.simd ? 1 : 0);          // inside the first 32-pixel group: limited
    // Two bytes per pixel put pixel 32 at byte 64, so bytes 64 to 79 are the eight tail pixels.
    for (int i = 64; i < 80; ++i) EXPECT_EQ(r[i], c.tail) << i;  // the tail is not
    EXPECT_TRUE(out.GuardsIntact());
    EXPECT_EQ(f->lineElements, 80u);
  }
  // Conversion: colour space 4 (100, 110 | 150, 90) -> (95, 105 | 154, 89);
  // colour space 8 (16, 16 | 240, 240) -> (0, 0 | 255, 251), written 1, 1, 254, 251.
  struct Conv { uint32_t cs; uint8_t in[4]; uint8_t out[4]; };
  // The input array is in the order Y0, Y1, Cb, Cr but the output array is in raster order, Y0,
  // Cb, Y1, Cr. So 100, 110, 150, 90 under colour space 4 is expected as 95, 154, 105, 89. Colour
  // space 2 leaves the samples as they are even though conversion is switched on.
  for (const Conv& c : {Conv{4, {100, 110, 150, 90}, {95, 154, 105, 89}},
                        Conv{8, {16, 16, 240, 240}, {1, 254, 1, 251}},
                        Conv{2, {16, 16, 240, 240}, {16, 240, 16, 240}}}) {
    Geometry gc;
    gc.convert = true;
    gc.colorSpace = c.cs;
    auto f = Made<COptDCTOutputFormatter_YUV_UCHAR>(gc);
    std::vector<uint8_t> yy(32), u(16, c.in[2]), v(16, c.in[3]);
    for (int i = 0; i < 32; i += 2) {
      yy[i] = c.in[0];
      yy[i + 1] = c.in[1];
    }
    std::vector<uint8_t> out(64);
    ASSERT_EQ(f->FormatPlanes(yy.data(), u.data(), v.data(), out.data(), 0, 1, nullptr), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.out[i]) << c.cs << " " << i;
  }
}

// The planes encode their own row numbers, so one output byte tells which source rows were used.
// Buffer row r holds Cb 10 r + 2, and plane row p sits at buffer row p + 2, which makes plane row
// 0 read as 22 and plane row 14 as 162. These values lie inside 1..254, so the SIMD limit cannot
// hide a wrong row.
TEST(Yuv8BitSource, GoldenHalfQuarterAndChromaRows) {
  // 4:2:0, W = 64: luma sample i = i, chroma row r all 10 r (+1 for Cr).
  const uint32_t W = 64, rows = 16;
  std::vector<uint8_t> y(W * 2 * rows), cb(W / 2 * (rows + 4)), cr(cb.size());
  for (size_t i = 0; i < y.size(); ++i) y[i] = uint8_t((i % W) + 2 * (i / W));
  for (uint32_t r = 0; r < rows + 4; ++r)
    for (uint32_t i = 0; i < W / 2; ++i) {
      // Odd samples are one higher than even ones, so a horizontal slip by one sample changes the
      // result as well as a wrong row does.
      cb[r * (W / 2) + i] = uint8_t(10 * r + 2 + (i & 1));
      cr[r * (W / 2) + i] = uint8_t(10 * r + 3);
    }
  const uint8_t* cbp = cb.data() + 2 * (W / 2);  // rows -2 and -1 above
  const uint8_t* crp = cr.data() + 2 * (W / 2);
  auto chromaOf = [&](uint8_t cbByte) { return (int(cbByte) - 2) / 10 - 2; };  // the row number
  struct Case { uint32_t d; bool progressive; uint32_t field; bool first, last; uint32_t line; int row, row2; };
  const Case cases[] = {
      {1, false, 1, true, false, 0, 0, -99},  {1, false, 1, false, false, 0, -2, 0},
      {1, false, 0, false, false, 15, 14, 16}, {1, false, 0, false, true, 15, 14, -99},
      {1, true, 1, false, false, 0, -1, 0},   {1, true, 1, true, false, 0, 0, -99},
      {4, false, 0, false, false, 7, 14, -99}, {2, false, 0, false, false, 3, 4, -99},
      {2, false, 1, false, false, 2, 2, -99},  {4, false, 1, false, false, 3, 4, 6},
  };
  for (const Case& c : cases) {
    Geometry g;
    g.width = W;
    g.chroma = 256;
    g.d = c.d;
    auto f = Made<COptDCTOutputFormatter_YUV_UCHAR>(g);
    OutputPlacement pl;
    pl.progressive = c.progressive ? 1 : 0;
    pl.fieldIndex = c.field;
    pl.firstBand = c.first;
    pl.lastBand = c.last;
    pl.lineStep = 1;
    const size_t S = 2 * W / c.d;
    GuardedOutput out(S * rows);
    ASSERT_EQ(f->FormatPlanes(y.data(), cbp, crp, out.data(), 0, rows, &pl), 0);
    const std::vector<uint8_t> r = out.raster();
    const uint8_t* line = r.data() + c.line * S;
    const int expectCb = c.row2 == -99 ? 10 * (c.row + 2) + 2
                                       : (10 * (c.row + 2) + 2 + 10 * (c.row2 + 2) + 2 + 1) / 2;
    EXPECT_EQ(line[1], std::min(254, expectCb)) << c.d << " " << c.progressive << " " << c.field << " "
                                               << c.line << " row " << chromaOf(line[1]);
    // Luma: line j from luma row 2j (4j at quarter resolution), samples d i.
    const uint32_t lumaRow = c.d == 4 ? 4 * c.line : 2 * c.line;
    EXPECT_EQ(line[0], uint8_t(std::max(1, std::min(254, int(2 * lumaRow)))));
    EXPECT_EQ(line[2], uint8_t(std::max(1, std::min(254, int(c.d + 2 * lumaRow)))));
    EXPECT_EQ(line[4], uint8_t(std::max(1, std::min(254, int(2 * c.d + 2 * lumaRow)))));
    EXPECT_TRUE(out.GuardsIntact());
  }
  // The mean rounds up: chroma rows 100 and 101 give 101 (interlaced first
  // field, line 1 between the field's chroma rows 0 and 1, plane rows 0 and 2).
  Geometry g;
  g.width = 32;
  g.chroma = 256;
  auto f = Made<COptDCTOutputFormatter_YUV_UCHAR>(g);
  std::vector<uint8_t> yy(32 * 4, 50), cbm(16 * 4, 100), crm(16 * 4, 128);
  // Plane row 1 stays at 100, so pairing neighbouring rows instead of rows of one field would give
  // 100. A mean that rounds down would give 100 too, so the 101 expected below confirms both the
  // row choice and the rounding.
  std::fill(cbm.begin() + 2 * 16, cbm.begin() + 3 * 16, 101);
  OutputPlacement pl;
  pl.lineStep = 1;
  pl.firstBand = 1;
  GuardedOutput out(64 * 2);
  ASSERT_EQ(f->FormatPlanes(yy.data(), cbm.data(), crm.data(), out.data(), 0, 2, &pl), 0);
  EXPECT_EQ(out.raster()[1], 100);       // line 0: row 0 (order 1: Y0 Cb Y1 Cr)
  EXPECT_EQ(out.raster()[64 + 1], 101);  // line 1: (100 + 101 + 1) >> 1
}

// A byte lands in the upper half of its 16-bit word, so there is room for a fraction. The mean of
// 10 and 13 is 11.5: the plain class keeps it as 11.5 x 256 = 0x0B80, while the SIMD class rounds
// to 12 first and gives 0x0C00.
TEST(Yuv8BitSource, GoldenWordsAndLines) {
  // 10_6 words: 0 -> 0x0000 plain, 0x0100 SIMD; 255 -> 0xFF00 / 0xFE00;
  // chroma means of 10 and 13: 0x0C00 SIMD, 0x0B80 plain (the half step).
  const uint32_t W = 16;
  Geometry g;
  g.width = W;
  g.chroma = 256;
  std::vector<uint8_t> luma(W * 8), chroma(W * 6);
  for (uint32_t i = 0; i < W; ++i) luma[i] = i < 8 ? 0 : 255;
  for (uint32_t i = 0; i < W; ++i) {
    chroma[i] = 10;           // c(-1)
    chroma[W + i] = 13;       // c(0)
  }
  const uint8_t* c0 = chroma.data() + W;
  OutputPlacement pl;
  pl.progressive = 1;
  pl.fieldIndex = 1;
  pl.lineStep = 1;
  for (bool simd : {false, true}) {
    std::unique_ptr<CDCTOutputFormatter> f(
        simd ? static_cast<CDCTOutputFormatter*>(Made<COptDCTOutputFormatterYUV_USHORT_10_6>(g).release())
             : Made<CBaseDCTOutputFormatterYUV_USHORT_10_6>(g).release());
    GuardedOutput out(W * 4 * 2);
    ASSERT_EQ(f->FormatLumaChromaLines(luma.data(), c0, out.data(), 0, 2, &pl), 0);
    const std::vector<uint8_t> r = out.raster();
    auto word = [&](size_t i) { return uint16_t(r[2 * i] | (r[2 * i + 1] << 8)); };
    EXPECT_EQ(word(1), simd ? 0x0C00 : 0x0B80) << "cb of line 0";  // not the first band: the mean
    EXPECT_EQ(word(0), simd ? 0x0100 : 0x0000);
    // Each pixel takes two words, luma then chroma, so word 16 is the luma of pixel 8, the first
    // one set to 255.
    EXPECT_EQ(word(2 * 8), simd ? 0xFE00 : 0xFF00);
    EXPECT_TRUE(out.GuardsIntact());
  }
  // The plain mean keeps the half step: c(0) = 10, c(1) = 13, line 1.
  for (uint32_t i = 0; i < W; ++i) {
    chroma[W + i] = 10;
    chroma[2 * W + i] = 13;
  }
  auto f = Made<CBaseDCTOutputFormatterYUV_USHORT_10_6>(g);
  std::vector<uint8_t> out(W * 4 * 3);
  ASSERT_EQ(f->FormatLumaChromaLines(luma.data(), c0, out.data(), 0, 3, &pl), 0);
  EXPECT_EQ(out[W * 4 + 2] | (out[W * 4 + 3] << 8), 0x0B80);
  // Luma / interleaved chroma into bytes, 4:2:2, W = 4, order 1 and 2.
  Geometry gl;
  gl.width = 4;
  const uint8_t l[8] = {10, 11, 12, 13, 0, 0, 0, 0}, c[8] = {100, 200, 101, 201, 0, 0, 0, 0};
  for (uint32_t order : {1u, 2u}) {
    gl.order = order;
    auto u = Made<CBaseDCTOutputFormatter_YUV_UCHAR>(gl);
    uint8_t o[8] = {};
    ASSERT_EQ(u->FormatLumaChromaLines(l, c, o, 0, 1, &pl), 0);
    const uint8_t e1[8] = {10, 100, 11, 200, 12, 101, 13, 201};
    const uint8_t e2[8] = {100, 10, 200, 11, 101, 12, 201, 13};
    EXPECT_EQ(std::vector<uint8_t>(o, o + 8), std::vector<uint8_t>(order == 1 ? e1 : e2, (order == 1 ? e1 : e2) + 8));
  }
  // Half resolution: pair 0 takes luma 0 and 2 with chroma bytes 0, 1; pair 1
  // luma 4 and 6 with chroma bytes 4, 5.
  gl.width = 8;
  // The loop above left the order at 2, so it is set back before the half-resolution case, whose
  // expected row is in order 1.
  gl.order = 1;
  gl.d = 2;
  auto u = Made<CBaseDCTOutputFormatter_YUV_UCHAR>(gl);
  const uint8_t lh[16] = {0, 1, 2, 3, 4, 5, 6, 7}, ch[16] = {50, 51, 52, 53, 54, 55, 56, 57};
  uint8_t oh[8] = {};
  ASSERT_EQ(u->FormatLumaChromaLines(lh, ch, oh, 0, 1, &pl), 0);
  // Chroma bytes 2, 3, 6 and 7 are skipped: halving the width drops every second Cb/Cr pair whole,
  // so a Cb is not matched with the Cr of another pair.
  const uint8_t eh[8] = {0, 50, 2, 51, 4, 54, 6, 55};
  EXPECT_EQ(std::vector<uint8_t>(oh, oh + 8), std::vector<uint8_t>(eh, eh + 8));
}

// The plain class is driven with the SIMD policy and plain kernels, so the documented differences
// in limiting and rounding drop out and any remaining mismatch lies in the SIMD rows themselves.
TEST(Yuv8BitSource, SimdEqualsPlainWithTheSimdPolicy) {
  const yuv8test::Family8 families[] = {
      {1, true, avci::Make<COptDCTOutputFormatter_YUV_UCHAR>, avci::Make<CBaseDCTOutputFormatter_YUV_UCHAR>,
       &avci::kUcharPlanes8Simd, &avci::kUcharLines8Simd, avci::Kernels8<avci::UcharRaster>(avci::Isa::kPlain)},
      {4, false, avci::Make<COptDCTOutputFormatterYUV_USHORT_10_6>, avci::Make<CBaseDCTOutputFormatterYUV_USHORT_10_6>,
       &avci::kUshort106Planes8Simd, &avci::kUshort106Lines8Simd,
       avci::Kernels8<avci::Ushort106Raster>(avci::Isa::kPlain)},
  };
  uint32_t seed = 1;
  // The seed grows before each call, so the families run with 1001 and 2001. The numbers are
  // fixed, which keeps a failure repeatable.
  for (const yuv8test::Family8& f : families) yuv8test::CheckSimdEqualsPlain(f, seed += 1000);
}

TEST(Yuv8BitSource, FieldPassEqualsConsecutiveRowsWithTheSimdClamp) {
  // The SIMD pass over a frame (rows 2 x (firstLine + i), line step 2)
  // equals the plain form over the frame's even rows with the SIMD stages,
  // the rows two pitches apart.
  for (uint32_t w : {34u, 64u, 1000u}) {
    // The widths cover 32-pixel groups with a tail of 2 (34), no tail (64) and a tail of 8 (1000).
    // Conversion is switched on for 64 alone.
    for (bool uchar : {true, false}) {
      Geometry g;
      g.width = w;
      g.convert = w == 64;
      const uint32_t rows = 5, firstLine = 1;
      const Planes8 frame(w, 2 * (firstLine + rows) + 1, 40 + w);
      std::vector<uint8_t> y, cb, cr;
      for (uint32_t i = 0; i < rows; ++i) {
        const size_t r = 2 * (firstLine + i);
        y.insert(y.end(), frame.Y() + r * w, frame.Y() + (r + 1) * w);
        cb.insert(cb.end(), frame.Cb() + r * (w / 2), frame.Cb() + (r + 1) * (w / 2));
        cr.insert(cr.end(), frame.Cr() + r * (w / 2), frame.Cr() + (r + 1) * (w / 2));
      }
      std::unique_ptr<CDCTOutputFormatter> simd(
          uchar ? static_cast<CDCTOutputFormatter*>(Made<COptDCTOutputFormatter_YUV_UCHAR>(g).release())
                : Made<COptDCTOutputFormatterYUV_USHORT_10_6>(g).release());
      const uint32_t type = uchar ? 1 : 4;
      const size_t line = size_t(w) * (uchar ? 2 : 4);
      OutputPlacement pl;
      pl.lineStep = 2;
      GuardedOutput a(line * 2 * rows), b(line * 2 * rows);
      ASSERT_EQ(simd->FormatPlanes(frame.Y(), frame.Cb(), frame.Cr(), a.data(), firstLine, rows, &pl), 0);
      avci::Planes8Policy adapted = uchar ? avci::kUcharPlanes8Plain : avci::kUshort106Planes8Plain;
      // The plain 10_6 policy does not offer 8-bit planes, so the copy has to be marked as offered
      // before it can be run. Taking the 4:2:2 row stage from the SIMD policy gives both sides the
      // same limiting.
      adapted.offered = true;
      adapted.rows422 = (uchar ? avci::kUcharPlanes8Simd : avci::kUshort106Planes8Simd).rows422;
      const avci::Row8Kernels k = avci::Yuv8Kernels(uchar ? YuvRaster::kUchar : YuvRaster::kUshort106,
                                                    avci::Isa::kPlain);
      // The pitch is changed only after the SIMD formatter has been made, so it affects the plain
      // one alone. Two lines per row put consecutive plain rows at the offsets that line step 2
      // gives the SIMD class: at W = 34 in bytes, row 1 starts at 136 in both rasters.
      g.pitch = uint32_t(2 * line);
      std::unique_ptr<CDCTOutputFormatter> base(
          uchar ? static_cast<CDCTOutputFormatter*>(Made<CBaseDCTOutputFormatter_YUV_UCHAR>(g).release())
                : Made<CBaseDCTOutputFormatterYUV_USHORT_10_6>(g).release());
      ASSERT_EQ(avci::FormatPlanes8(*base, adapted, k, type, y.data(), cb.data(), cr.data(), b.data(), 0,
                                    rows, nullptr),
                0);
      const std::vector<uint8_t> ra = a.raster(), rb = b.raster();
      for (uint32_t i = 0; i < rows; ++i)
        ASSERT_TRUE(std::equal(ra.begin() + 2 * i * line, ra.begin() + (2 * i + 1) * line,
                               rb.begin() + 2 * i * line))
            << w << " row " << i;
      // The rows between stay untouched.
      for (size_t i = line; i < 2 * line; ++i) ASSERT_EQ(ra[i], GuardedOutput::kCanary);
    }
  }
}

// The status codes also show the order of the checks. The plain 10_6 class answers 3 even before
// it is initialised, so the test for an offered operation comes ahead of the test for readiness.
TEST(Yuv8BitSource, Refusals) {
  Geometry g;
  std::vector<uint8_t> y(64 * 4, 9), c(64 * 4, 9), out(1024, 0xEE);
  const std::vector<uint8_t> untouched = out;
  OutputPlacement pl;
  // The plain 10_6 class offers no 8-bit planes, initialised or not.
  CBaseDCTOutputFormatterYUV_USHORT_10_6 fresh;
  EXPECT_EQ(fresh.FormatPlanes(y.data(), c.data(), c.data(), out.data(), 0, 2, &pl), 3);
  auto plain106 = Made<CBaseDCTOutputFormatterYUV_USHORT_10_6>(g);
  EXPECT_EQ(plain106->FormatPlanes(y.data(), c.data(), c.data(), out.data(), 0, 2, &pl), 3);
  // Not ready: -1 (the line operation too); null pointers: -2.
  COptDCTOutputFormatter_YUV_UCHAR notReady;
  EXPECT_EQ(notReady.FormatPlanes(y.data(), c.data(), c.data(), out.data(), 0, 1, &pl), -1);
  EXPECT_EQ(notReady.FormatLumaChromaLines(y.data(), c.data(), out.data(), 0, 1, &pl), -1);
  COptDCTOutputFormatterYUV_USHORT_10_6 notReady106;
  EXPECT_EQ(notReady106.FormatLumaChromaLines(y.data(), c.data(), out.data(), 0, 1, &pl), -1);
  auto u = Made<COptDCTOutputFormatter_YUV_UCHAR>(g);
  auto w = Made<COptDCTOutputFormatterYUV_USHORT_10_6>(g);
  for (CDCTOutputFormatter* f : {static_cast<CDCTOutputFormatter*>(u.get()), static_cast<CDCTOutputFormatter*>(w.get())}) {
    EXPECT_EQ(f->FormatPlanes(nullptr, c.data(), c.data(), out.data(), 0, 1, &pl), -2);
    EXPECT_EQ(f->FormatLumaChromaLines(y.data(), nullptr, out.data(), 0, 1, &pl), -2);
    EXPECT_EQ(f->FormatLumaChromaLines(y.data(), c.data(), out.data(), 0, 1, nullptr), -2);
    // Two rows need a placement, whereas the golden byte rows above pass a null one for a single
    // row and get 0.
    EXPECT_EQ(f->FormatPlanes(y.data(), c.data(), c.data(), out.data(), 0, 2, nullptr), -2);
    pl.lineStep = 3;
    EXPECT_EQ(f->FormatPlanes(y.data(), c.data(), c.data(), out.data(), 0, 2, &pl), -3);
    // The placement is shared by both formatters and by the calls that follow, so the rejected
    // step must not remain in it.
    pl.lineStep = 1;
  }
  // An odd width is refused before anything is written.
  Geometry odd;
  odd.width = 35;
  auto uo = Made<COptDCTOutputFormatter_YUV_UCHAR>(odd);
  auto bo = Made<CBaseDCTOutputFormatter_YUV_UCHAR>(odd);
  EXPECT_EQ(uo->FormatPlanes(y.data(), c.data(), c.data(), out.data(), 0, 1, &pl), -5);
  EXPECT_EQ(bo->FormatPlanes(y.data(), c.data(), c.data(), out.data(), 0, 1, &pl), -5);
  // Another chroma code: 0 (UCHAR) or 12 (10_6), nothing written; a divisor
  // of 3 on 4:2:0: 0.
  Geometry other;
  other.chroma = 2;
  EXPECT_EQ(Made<COptDCTOutputFormatter_YUV_UCHAR>(other)->FormatPlanes(y.data(), c.data(), c.data(), out.data(), 0, 2, &pl), 0);
  EXPECT_EQ(Made<COptDCTOutputFormatterYUV_USHORT_10_6>(other)->FormatPlanes(y.data(), c.data(), c.data(), out.data(), 0, 2, &pl), 12);
  EXPECT_EQ(Made<COptDCTOutputFormatter_YUV_UCHAR>(other)->FormatLumaChromaLines(y.data(), c.data(), out.data(), 0, 2, &pl), 0);
  Geometry three;
  three.chroma = 256;
  three.d = 3;
  EXPECT_EQ(Made<COptDCTOutputFormatter_YUV_UCHAR>(three)->FormatPlanes(y.data(), c.data(), c.data(), out.data(), 0, 2, &pl), 0);
  EXPECT_EQ(Made<CBaseDCTOutputFormatter_YUV_UCHAR>(three)->FormatLumaChromaLines(y.data(), c.data(), out.data(), 0, 2, &pl), 0);
  // Several of the calls above return 0, the same code as success, so this comparison is what
  // shows that they wrote nothing.
  EXPECT_EQ(out, untouched);
  // Interlaced 4:2:0 works on pairs of lines: five rows write four.
  Geometry g420;
  g420.chroma = 256;
  for (bool simd : {false, true}) {
    std::unique_ptr<CDCTOutputFormatter> f(
        simd ? static_cast<CDCTOutputFormatter*>(Made<COptDCTOutputFormatter_YUV_UCHAR>(g420).release())
             : Made<CBaseDCTOutputFormatter_YUV_UCHAR>(g420).release());
    std::vector<uint8_t> rows5(64 * 5, 0xEE);
    pl.progressive = 0;
    // Marking the band as both first and last keeps the chroma inside the plane, since this buffer
    // has no rows above its start.
    pl.firstBand = pl.lastBand = 1;
    ASSERT_EQ(f->FormatLumaChromaLines(y.data(), c.data(), rows5.data(), 0, 5, &pl), 0);
    if (simd) {
      ASSERT_EQ(f->FormatPlanes(y.data(), c.data(), c.data(), rows5.data(), 0, 5, &pl), 0);
    }
    EXPECT_NE(rows5[3 * 64], 0xEE);
    EXPECT_EQ(std::vector<uint8_t>(rows5.begin() + 4 * 64, rows5.end()), std::vector<uint8_t>(64, 0xEE));
  }
  // Rows of 0: nothing.
  EXPECT_EQ(u->FormatPlanes(y.data(), c.data(), c.data(), out.data(), 0, 0, &pl), 0);
  EXPECT_EQ(out, untouched);
}

// Widths of 2, 4 and 6 are far below a 32-pixel group, so a full-width store would run past the
// row. The buffers hold exactly two rows, which puts the rear guard directly behind the last
// pixel.
TEST(Yuv8BitSource, NarrowWidthsAndPitchZeroStayInTheRow) {
  for (uint32_t w : {2u, 4u, 6u}) {
    for (uint32_t chroma : {1u, 256u}) {
      Geometry g;
      g.width = w;
      g.chroma = chroma;
      const Planes8 p(w, 8, w);
      OutputPlacement pl;
      pl.lineStep = 1;
      pl.progressive = 1;
      auto u = Made<COptDCTOutputFormatter_YUV_UCHAR>(g);
      auto v = Made<COptDCTOutputFormatterYUV_USHORT_10_6>(g);
      for (CDCTOutputFormatter* f : {static_cast<CDCTOutputFormatter*>(u.get()), static_cast<CDCTOutputFormatter*>(v.get())}) {
        // The loop sees base pointers, so comparing with the byte formatter selects 2 or 4 bytes
        // per pixel.
        const size_t line = size_t(w) * (f == u.get() ? 2 : 4);
        GuardedOutput out(line * 2);
        ASSERT_EQ(f->FormatPlanes(p.Y(), p.Cb(), p.Cr(), out.data(), 0, 2, &pl), 0);
        ASSERT_TRUE(out.GuardsIntact());
        GuardedOutput out2(line * 2);
        ASSERT_EQ(f->FormatLumaChromaLines(p.Y(), p.CbCr(), out2.data(), 0, 2, &pl), 0);
        ASSERT_TRUE(out2.GuardsIntact());
      }
    }
  }
}

}  // namespace
