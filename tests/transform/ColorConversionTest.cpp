// Rec.601 <-> Rec.709 conversion: the worked examples, plain against SIMD
// over a grid of (Y, Cb, Cr) and random lines, in place against separate
// outputs, and the block path.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "transform/ColorConversion.h"

namespace {

struct Pair { uint32_t cs; int y0, y1, cb, cr, ey0, ey1, ecb, ecr; };

const Pair k10Bit[] = {
    {4, 500, 520, 600, 400, 487, 507, 612, 395},
    {8, 500, 520, 600, 400, 513, 533, 589, 404},
    {4, 940, 940, 960, 960, 1023, 1023, 906, 920},
    {8, 64, 64, 960, 960, 0, 0, 1020, 1005},
    {8, 940, 940, 960, 960, 795, 795, 1020, 1005},
    {4, 64, 64, 64, 64, 0, 0, 118, 104},
    {4, 300, 301, 512, 512, 300, 301, 512, 512},
    {8, 1023, 0, 512, 512, 1023, 0, 512, 512},
    {0, 1100, 4196, 600, 5000, 1023, 100, 600, 904},
};
const Pair k8Bit[] = {
    {4, 100, 110, 150, 90, 95, 105, 154, 89},
    {8, 16, 16, 240, 240, 0, 0, 255, 251},
    {8, 77, 200, 128, 128, 77, 200, 128, 128},
};

template <class Conv>
Conv Make(uint32_t cs, uint16_t width) {
  Conv c;
  FormatterInfo_t info;
  info.colourSpace = cs;
  info.width = width;
  c.LoadFormatterInfo(&info);
  return c;
}

TEST(ColorConversion, WorkedExamples10Bit) {
  for (const Pair& p : k10Bit) {
    SCOPED_TRACE(testing::Message() << "cs " << p.cs << " (" << p.y0 << "," << p.y1 << "," << p.cb << "," << p.cr << ")");
    // Base and Opt, a line of 2 and a line of 34 (whole SIMD steps + tail).
    for (uint16_t w : {2, 34}) {
      std::vector<uint16_t> y(w), cb(w / 2), cr(w / 2);
      for (int i = 0; i < w; i += 2) { y[i] = p.y0; y[i + 1] = p.y1; cb[i / 2] = p.cb; cr[i / 2] = p.cr; }
      std::vector<uint16_t> by = y, bcb = cb, bcr = cr;
      ASSERT_EQ(Make<BaseColorConversion>(p.cs, w).ConvertMatrix(by.data(), bcb.data(), bcr.data(), by.data(), bcb.data(), bcr.data()), 0);
      Make<OptColorConversion>(p.cs, w).ConvertLines10(y.data(), cb.data(), cr.data(), y.data(), cb.data(), cr.data());
      for (int i = 0; i < w; i += 2) {
        EXPECT_EQ(by[i], p.ey0); EXPECT_EQ(by[i + 1], p.ey1);
        EXPECT_EQ(bcb[i / 2], p.ecb); EXPECT_EQ(bcr[i / 2], p.ecr);
        EXPECT_EQ(y[i], p.ey0); EXPECT_EQ(y[i + 1], p.ey1);
        EXPECT_EQ(cb[i / 2], p.ecb); EXPECT_EQ(cr[i / 2], p.ecr);
      }
    }
  }
}

TEST(ColorConversion, WorkedExamples8Bit) {
  for (const Pair& p : k8Bit) {
    for (uint16_t w : {2, 66}) {
      std::vector<uint8_t> y(w), cb(w / 2), cr(w / 2), oy(w), ocb(w / 2), ocr(w / 2);
      for (int i = 0; i < w; i += 2) { y[i] = p.y0; y[i + 1] = p.y1; cb[i / 2] = p.cb; cr[i / 2] = p.cr; }
      Make<OptColorConversion>(p.cs, w).ConvertLines8(y.data(), cb.data(), cr.data(), oy.data(), ocb.data(), ocr.data());
      for (int i = 0; i < w; i += 2) {
        EXPECT_EQ(oy[i], p.ey0) << p.cs;
        EXPECT_EQ(oy[i + 1], p.ey1);
        EXPECT_EQ(ocb[i / 2], p.ecb);
        EXPECT_EQ(ocr[i / 2], p.ecr);
      }
    }
  }
}

TEST(ColorConversion, NullPointers) {
  const BaseColorConversion b = Make<BaseColorConversion>(4, 16);
  std::vector<uint16_t> y(16, 77), c(8, 99);
  EXPECT_EQ(b.ConvertMatrix(y.data(), c.data(), nullptr, y.data(), c.data(), c.data()), 1);
  EXPECT_EQ(b.ConvertMatrix(y.data(), c.data(), c.data(), y.data(), c.data(), nullptr), 1);
  const OptColorConversion o = Make<OptColorConversion>(4, 16);
  o.ConvertLines10(nullptr, c.data(), c.data(), y.data(), c.data(), c.data());
  o.ConvertBlocks(nullptr, y.data(), 1, nullptr);
  EXPECT_EQ(y, std::vector<uint16_t>(16, 77));
  EXPECT_EQ(c, std::vector<uint16_t>(8, 99));
  // The 8-bit lines test their pointers too: a null one returns at once.
  std::vector<uint8_t> y8(16, 77), c8(8, 99);
  o.ConvertLines8(y8.data(), c8.data(), nullptr, y8.data(), c8.data(), c8.data());
  o.ConvertLines8(y8.data(), c8.data(), c8.data(), y8.data(), nullptr, c8.data());
  EXPECT_EQ(y8, std::vector<uint8_t>(16, 77));
  EXPECT_EQ(c8, std::vector<uint8_t>(8, 99));
}

// Every (Y, Cb, Cr) on a grid of step 7 (plus the ends), both directions and
// pass-through, inputs beyond 10 bits included: SIMD equals plain.
TEST(ColorConversion, SimdEqualsPlainOverTheGrid) {
  std::vector<uint16_t> vals;
  for (int v = 0; v < 1024; v += 7) vals.push_back(uint16_t(v));
  for (int v : {1, 2, 1021, 1022, 1023, 1024, 2047, 4095, 4096, 65535}) vals.push_back(uint16_t(v));
  const uint32_t n = uint32_t(vals.size());
  for (uint32_t cs : {4u, 8u, 2u}) {
    // One line per (Cb, Cr): every Y value, each pair sharing the chroma.
    const uint16_t w = uint16_t(2 * n);
    const BaseColorConversion b = Make<BaseColorConversion>(cs, w);
    const OptColorConversion o = Make<OptColorConversion>(cs, w);
    for (uint16_t cbv : vals) {
      for (uint16_t crv : vals) {
        std::vector<uint16_t> y(w), cb(n, cbv), cr(n, crv);
        for (uint32_t i = 0; i < n; ++i) { y[2 * i] = vals[i]; y[2 * i + 1] = vals[n - 1 - i]; }
        std::vector<uint16_t> py(w), pcb(n), pcr(n), sy(w), scb(n), scr(n);
        b.ConvertMatrix(y.data(), cb.data(), cr.data(), py.data(), pcb.data(), pcr.data());
        o.ConvertLines10(y.data(), cb.data(), cr.data(), sy.data(), scb.data(), scr.data());
        ASSERT_EQ(py, sy) << cs << " " << cbv << " " << crv;
        ASSERT_EQ(pcb, scb);
        ASSERT_EQ(pcr, scr);
      }
    }
  }
}

// Widths past 1920 and lines of exactly their width: no scratch limits the
// width, and the SIMD forms neither read nor write past it (a plain tail).
TEST(ColorConversion, RandomLinesInPlaceEqualsSeparateAndSimdEqualsPlain) {
  std::mt19937 rng(1234);
  for (uint32_t cs : {4u, 8u, 3u}) {
    for (uint16_t w : {2, 16, 30, 32, 46, 1280, 1920, 1922, 4096}) {
      std::uniform_int_distribution<int> d10(0, 1023), d16(0, 65535), d8(0, 255);
      std::vector<uint16_t> y(w), cb(w / 2), cr(w / 2);
      for (auto& v : y) v = uint16_t(rng() % 8 == 0 ? d16(rng) : d10(rng));
      for (auto& v : cb) v = uint16_t(d10(rng));
      for (auto& v : cr) v = uint16_t(d10(rng));
      std::vector<uint16_t> py(w), pcb(w / 2), pcr(w / 2);
      Make<BaseColorConversion>(cs, w).ConvertMatrix(y.data(), cb.data(), cr.data(), py.data(), pcb.data(), pcr.data());
      std::vector<uint16_t> iy = y, icb = cb, icr = cr;
      Make<BaseColorConversion>(cs, w).ConvertMatrix(iy.data(), icb.data(), icr.data(), iy.data(), icb.data(), icr.data());
      EXPECT_EQ(iy, py);
      EXPECT_EQ(icb, pcb);
      std::vector<uint16_t> oy = y, ocb = cb, ocr = cr;
      Make<OptColorConversion>(cs, w).ConvertLines10(oy.data(), ocb.data(), ocr.data(), oy.data(), ocb.data(), ocr.data());
      EXPECT_EQ(oy, py) << cs << " " << w;
      EXPECT_EQ(ocb, pcb);
      EXPECT_EQ(ocr, pcr);

      // 8-bit lines: SIMD against the plain kernel, in place and separate.
      std::vector<uint8_t> y8(w), cb8(w / 2), cr8(w / 2);
      for (auto& v : y8) v = uint8_t(d8(rng));
      for (auto& v : cb8) v = uint8_t(d8(rng));
      for (auto& v : cr8) v = uint8_t(d8(rng));
      std::vector<uint8_t> qy(w), qcb(w / 2), qcr(w / 2);
      const avci::MatrixCoefs& k = avci::CoefsForColorSpace(cs);
      avci::ConvertLine8Plain(k, w, y8.data(), cb8.data(), cr8.data(), qy.data(), qcb.data(), qcr.data());
      Make<OptColorConversion>(cs, w).ConvertLines8(y8.data(), cb8.data(), cr8.data(), y8.data(), cb8.data(), cr8.data());
      EXPECT_EQ(y8, qy);
      EXPECT_EQ(cb8, qcb);
      EXPECT_EQ(cr8, qcr);
    }
  }
}

TEST(ColorConversion, LinesAreNeverTouchedPastTheWidth) {
  const uint16_t w = 40;  // two SIMD steps and a tail of 8
  std::vector<uint16_t> y(w + 16, 0xBEEF), cb(w / 2 + 8, 0xBEEF), cr(w / 2 + 8, 0xBEEF);
  for (int i = 0; i < w; ++i) y[i] = 500;
  for (int i = 0; i < w / 2; ++i) { cb[i] = 600; cr[i] = 400; }
  Make<OptColorConversion>(4, w).ConvertLines10(y.data(), cb.data(), cr.data(), y.data(), cb.data(), cr.data());
  for (size_t i = w; i < y.size(); ++i) EXPECT_EQ(y[i], 0xBEEF);
  for (size_t i = w / 2; i < cb.size(); ++i) { EXPECT_EQ(cb[i], 0xBEEF); EXPECT_EQ(cr[i], 0xBEEF); }
  EXPECT_EQ(y[w - 1], 487);
}

TEST(ColorConversion, BlocksNeutralChromaAndClamp) {
  // One macroblock of 8 blocks (layout 0): luma blocks 0..3, Cb 4 and 5, Cr 6 and 7.
  std::vector<uint16_t> mb(512);
  for (int i = 0; i < 256; ++i) mb[i] = uint16_t((i % 3 == 0 ? 1100 : 600) << 4);
  for (int i = 256; i < 512; ++i) mb[i] = uint16_t(512 << 4);
  OptColorConversion o = Make<OptColorConversion>(4, 16);
  o.resolution = 1;
  std::vector<uint16_t> out = mb;
  o.ConvertBlocks(out.data(), out.data(), 1, nullptr);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(out[i], uint16_t((i % 3 == 0 ? 1023 : 600) << 4)) << i;
  for (int i = 256; i < 512; ++i) EXPECT_EQ(out[i], uint16_t(512 << 4));
  // Non-neutral chroma at full resolution: every block row pairs luma with
  // its chroma column like a line, so the block result equals the line result.
  std::mt19937 rng(5);
  for (auto& v : mb) v = uint16_t((rng() % 1024) << 4);
  out = mb;
  o.ConvertBlocks(out.data(), out.data(), 1, nullptr);
  const BaseColorConversion b = Make<BaseColorConversion>(4, 16);
  for (int row = 0; row < 16; ++row) {
    const int g = row / 8, r = row % 8;
    uint16_t y[16], cb[8], cr[8];
    for (int i = 0; i < 8; ++i) {
      y[i] = mb[(g * 2) * 64 + r * 8 + i] >> 4;
      y[8 + i] = mb[(g * 2 + 1) * 64 + r * 8 + i] >> 4;
      cb[i] = mb[(4 + g) * 64 + r * 8 + i] >> 4;
      cr[i] = mb[(6 + g) * 64 + r * 8 + i] >> 4;
    }
    b.ConvertMatrix(y, cb, cr, y, cb, cr);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(out[(g * 2) * 64 + r * 8 + i], y[i] << 4);
      EXPECT_EQ(out[(g * 2 + 1) * 64 + r * 8 + i], y[8 + i] << 4);
      EXPECT_EQ(out[(4 + g) * 64 + r * 8 + i], cb[i] << 4);
      EXPECT_EQ(out[(6 + g) * 64 + r * 8 + i], cr[i] << 4);
    }
  }
}

}  // namespace
