// The forward DCTs: the frame's checks, the orders, the division stage and
// the coefficients of both 8-bit kernels and the 10-bit kernel, against the
// documented values and a double-precision DCT.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>

#include "DctTestSupport.h"
#include "transform/dct/ForwardDctClasses.h"

using namespace dcttest;

namespace {

template <class T>
std::unique_ptr<CForwardDCT> Ready(uint16_t order, int32_t kernel = 0) {
  auto o = std::make_unique<T>();
  o->ready = 1;
  o->blocksPerUnit = 1;
  o->zigzagOutput = order;
  o->SelectKernel(kernel);
  return o;
}

Block Fdct(CForwardDCT& o, const Block& in) {
  Block out(64, 0x7777);
  EXPECT_EQ(o.Transform(in.data(), out.data(), 1, nullptr, nullptr), kDctOk);
  return out;
}

Block Ramp(int step, int base, bool down) {
  Block b(64);
  for (int n = 0; n < 64; ++n) b[n] = int16_t(step * (down ? n / 8 : n % 8) + base);
  return b;
}

Block Natural(const Block& zz) {
  Block n(64);
  for (int i = 0; i < 64; ++i) n[i] = zz[dct::kOrder.zigzagOf[i]];
  return n;
}

}  // namespace

// The documented coefficients: flat blocks, ramps across and down, a corner.
TEST(ForwardDct, DocumentedCoefficients) {
  struct Case {
    int bits;
    int kernel;  // 8-bit: 0 scaled, 1 cosine
    Block samples;
    std::vector<std::pair<int, int>> natural;  // (element, value); the rest 0
  };
  const Case cases[] = {
      {8, 0, Block(64, -128), {{0, -1024}}},
      {8, 1, Block(64, 127), {{0, 1016}}},
      {8, 0, Ramp(16, -56, false), {{1, -291}, {3, -30}, {5, -9}, {7, -2}}},
      {8, 1, Ramp(16, -56, false), {{1, -292}, {3, -30}, {5, -9}, {7, -2}}},
      {8, 0, Ramp(16, -56, true), {{8, -292}, {24, -30}, {40, -9}, {56, -2}}},
      {8, 1, Ramp(16, -56, true), {{8, -292}, {24, -30}, {40, -9}, {56, -2}}},
      {10, 0, Block(64, -512), {{0, -4096}}},
      {10, 0, Block(64, 511), {{0, 4088}}},
      {10, 0, Ramp(64, -224, false), {{1, -1166}, {3, -122}, {5, -36}, {7, -9}}},
      {10, 0, Ramp(64, -224, true), {{8, -1166}, {24, -122}, {40, -36}, {56, -9}}},
  };
  for (const Case& c : cases) {
    Block expect = Zero();
    for (auto [at, v] : c.natural) expect[at] = int16_t(v);
    std::unique_ptr<CForwardDCT> objs[2];
    if (c.bits == 8)
      objs[0] = Ready<CBaseFDCT_8Bit_FullRes_IEEE>(1, c.kernel), objs[1] = Ready<COptFDCT_8Bit_FullRes_IEEE>(1, c.kernel);
    else
      objs[0] = Ready<CBaseFDCT_10Bit_FullRes_IEEE>(1), objs[1] = Ready<COptFDCT_10Bit_FullRes_IEEE>(1);
    for (auto& o : objs) EXPECT_EQ(Natural(Fdct(*o, c.samples)), expect) << c.bits << " bit, kernel " << c.kernel;
  }
  // A lone corner sample starts 16, 22, 22, 21 in zig-zag order with both kernels.
  for (int k = 0; k < 2; ++k) {
    const Block z = Fdct(*Ready<CBaseFDCT_8Bit_FullRes_IEEE>(1, k), Single(0, 127));
    EXPECT_EQ(Block(z.begin(), z.begin() + 4), (Block{16, 22, 22, 21}));
  }
}

// Every kernel lies within 1 of the rounded exact DCT for samples in range.
TEST(ForwardDct, WithinOneOfTheExactTransform) {
  struct Kernel {
    int bits, select;
    std::unique_ptr<CForwardDCT> o;
  };
  Kernel ks[6] = {{8, 0, Ready<CBaseFDCT_8Bit_FullRes_IEEE>(1, 0)}, {8, 1, Ready<CBaseFDCT_8Bit_FullRes_IEEE>(1, 1)},
                  {8, 0, Ready<COptFDCT_8Bit_FullRes_IEEE>(1, 0)},  {8, 1, Ready<COptFDCT_8Bit_FullRes_IEEE>(1, 1)},
                  {10, 0, Ready<CBaseFDCT_10Bit_FullRes_IEEE>(1)},  {10, 0, Ready<COptFDCT_10Bit_FullRes_IEEE>(1)}};
  std::mt19937 rng(7);
  for (Kernel& k : ks) {
    const int half = k.bits == 8 ? 128 : 512;
    int peak = 0;
    for (int t = 0; t < 3000; ++t) {
      // Random blocks over the whole range, smooth ones and extremes.
      Block s = t % 3 == 0 ? Random(rng, -half, half - 1)
              : t % 3 == 1 ? Random(rng, -half / 8, half / 8)
                           : Block(64, int16_t(t & 8 ? half - 1 : -half));
      if (t % 3 == 2)
        for (int n = 0; n < 64; ++n)
          if ((rng() & 7) == 0) s[n] = int16_t(-half + int(rng() % (2 * half)));
      double f[64], c[64];
      for (int n = 0; n < 64; ++n) f[n] = s[n];
      ExactForward(f, c);
      const Block got = Natural(Fdct(*k.o, s));
      for (int n = 0; n < 64; ++n) peak = std::max(peak, int(std::abs(got[n] - std::lround(c[n]))));
    }
    EXPECT_LE(peak, 1) << k.bits << "-bit kernel " << k.select << (k.o->zigzagOutput ? "" : "");
  }
}

// The order chosen by the low byte of zigzagOutput, per kernel.
TEST(ForwardDct, Orders) {
  const Block ramp = Ramp(16, -56, false), ramp10 = Ramp(64, -224, false);
  // Scaled plain kernel, order 0: transposed (the ramp's -291 at element 8).
  EXPECT_EQ(Fdct(*Ready<CBaseFDCT_8Bit_FullRes_IEEE>(0, 0), ramp)[8], -291);
  // Cosine plain kernel, order 0: natural.
  EXPECT_EQ(Fdct(*Ready<CBaseFDCT_8Bit_FullRes_IEEE>(0, 1), ramp)[1], -292);
  // Plain kernels with 2 (and 0x102, low byte 2): zig-zag.
  EXPECT_EQ(Natural(Fdct(*Ready<CBaseFDCT_8Bit_FullRes_IEEE>(2, 0), ramp))[1], -291);
  EXPECT_EQ(Natural(Fdct(*Ready<CBaseFDCT_8Bit_FullRes_IEEE>(0x102, 1), ramp))[1], -292);
  // Cosine SIMD kernel: zig-zag whatever the byte.
  for (uint16_t order : {0, 1, 2})
    EXPECT_EQ(Natural(Fdct(*Ready<COptFDCT_8Bit_FullRes_IEEE>(order, 1), ramp))[1], -292);
  // 10-bit: plain natural / zig-zag; SIMD natural times 8 for every byte but 1.
  EXPECT_EQ(Fdct(*Ready<CBaseFDCT_10Bit_FullRes_IEEE>(0), ramp10)[1], -1166);
  EXPECT_EQ(Natural(Fdct(*Ready<CBaseFDCT_10Bit_FullRes_IEEE>(2), ramp10))[1], -1166);
  EXPECT_EQ(Fdct(*Ready<COptFDCT_10Bit_FullRes_IEEE>(0), ramp10)[1], -9328);
  EXPECT_EQ(Fdct(*Ready<COptFDCT_10Bit_FullRes_IEEE>(2), ramp10)[1], -9328);
  EXPECT_EQ(Fdct(*Ready<COptFDCT_10Bit_FullRes_IEEE>(0), Block(64, -512))[0], -32768);
  // SelectKernel: 2 picks the default kernel, 1 then 0 restores it; the
  // 10-bit classes ignore it.
  auto o = Ready<CBaseFDCT_8Bit_FullRes_IEEE>(0, 2);
  EXPECT_EQ(Fdct(*o, ramp)[8], -291);
  EXPECT_EQ(o->SelectKernel(1), 0);
  EXPECT_EQ(o->SelectKernel(0), 0);
  EXPECT_EQ(Fdct(*o, ramp)[8], -291);
  auto t = Ready<COptFDCT_10Bit_FullRes_IEEE>(1);
  EXPECT_EQ(t->SelectKernel(1), 0);
  EXPECT_EQ(Natural(Fdct(*t, ramp10))[1], -1166);
}

// The dividing order of the scaled SIMD kernel: IEEE single division, ties
// to even, saturation, -32768 for a zero divisor; tables chosen by kind.
TEST(ForwardDct, Division) {
  auto o = Ready<COptFDCT_8Bit_FullRes_IEEE>(0);
  o->blocksPerUnit = 3;
  std::vector<float> luma(64, 1.0f), chroma(64, 2.0f);
  const FdctQuantTables q{luma.data(), chroma.data()};
  const uint8_t kinds[3] = {1, 0, 1};
  std::mt19937 rng(3);
  std::vector<int16_t> s(6 * 64), c(6 * 64);
  for (auto& x : s) x = int16_t(int(rng() % 256) - 128);
  ASSERT_EQ(o->Transform(s.data(), c.data(), 2, kinds, &q), kDctOk);
  auto z = Ready<COptFDCT_8Bit_FullRes_IEEE>(1);
  for (int b = 0; b < 6; ++b) {
    const Block in(s.begin() + 64 * b, s.begin() + 64 * b + 64);
    const Block ref = Fdct(*z, in);
    for (int k = 0; k < 64; ++k) {
      const float d = kinds[b % 3] == 1 ? 1.0f : 2.0f;
      EXPECT_EQ(c[64 * b + k], int16_t(std::nearbyint(float(ref[k]) / d))) << "block " << b;
    }
  }
  // Ties go to even (-291 / 2 = -146, -9 / 2 = -4); a zero divisor (0 / 0)
  // and a NaN give -32768.
  std::vector<float> two(64, 2.0f);
  two[2] = 0.0f, two[4] = std::numeric_limits<float>::quiet_NaN();
  const FdctQuantTables t2{two.data(), two.data()};
  const uint8_t one = 1;
  o->blocksPerUnit = 1;
  Block d(64);
  ASSERT_EQ(o->Transform(Ramp(16, -56, false).data(), d.data(), 1, &one, &t2), kDctOk);
  const Block n = Natural(d);
  EXPECT_EQ(n[1], -146);
  EXPECT_EQ(n[5], -4);
  EXPECT_EQ(n[7], -1);
  EXPECT_EQ(d[2], -32768);
  EXPECT_EQ(d[4], -32768);
  EXPECT_EQ(d[3], 0);
}

// The frame: ready test in every kernel (-1, nothing written, not 0), null buffers,
// null tables when dividing (-2), no work for zero units or blocks, in-place transforms, the
// blocks of a run at their own indices.
TEST(ForwardDct, Frame) {
  std::vector<std::unique_ptr<CForwardDCT>> all;
  all.push_back(std::make_unique<CBaseFDCT_8Bit_FullRes_IEEE>());
  all.push_back(std::make_unique<COptFDCT_8Bit_FullRes_IEEE>());
  all.push_back(std::make_unique<COptFDCT_8Bit_FullRes_IEEE>());
  all.back()->SelectKernel(1);
  all.push_back(std::make_unique<CBaseFDCT_10Bit_FullRes_IEEE>());
  all.push_back(std::make_unique<COptFDCT_10Bit_FullRes_IEEE>());
  std::mt19937 rng(11);
  for (auto& o : all) {
    EXPECT_EQ(o->zigzagOutput, 1);
    EXPECT_EQ(o->blocksPerUnit, 0);
    Block s = Random(rng, -128, 127), c(64, 99);
    EXPECT_EQ(o->Transform(s.data(), c.data(), 1, nullptr, nullptr), kDctNotReady);
    o->ready = 1;
    EXPECT_EQ(o->Transform(s.data(), c.data(), 1, nullptr, nullptr), kDctOk);  // no blocks per unit
    EXPECT_EQ(c, Block(64, 99));
    o->blocksPerUnit = 2;
    EXPECT_EQ(o->Transform(nullptr, c.data(), 1, nullptr, nullptr), kDctNullBuffer);
    EXPECT_EQ(o->Transform(s.data(), nullptr, 1, nullptr, nullptr), kDctNullBuffer);
    std::vector<int16_t> run(4 * 64), out(4 * 64, 5), in;
    for (auto& x : run) x = int16_t(int(rng() % 256) - 128);
    EXPECT_EQ(o->Transform(run.data(), out.data(), 0, nullptr, nullptr), kDctOk);
    EXPECT_EQ(out, std::vector<int16_t>(4 * 64, 5));
    ASSERT_EQ(o->Transform(run.data(), out.data(), 2, nullptr, nullptr), kDctOk);
    o->blocksPerUnit = 1;
    for (int b = 0; b < 4; ++b) {
      const Block one(run.begin() + 64 * b, run.begin() + 64 * b + 64);
      EXPECT_EQ(Block(out.begin() + 64 * b, out.begin() + 64 * b + 64), Fdct(*o, one));
    }
    o->blocksPerUnit = 2;
    in = run;
    ASSERT_EQ(o->Transform(in.data(), in.data(), 2, nullptr, nullptr), kDctOk);
    EXPECT_EQ(in, out);
  }
  // The dividing kernel needs its kinds and both tables.
  auto o = Ready<COptFDCT_8Bit_FullRes_IEEE>(0);
  std::vector<float> t(64, 1.0f);
  const FdctQuantTables good{t.data(), t.data()}, half{t.data(), nullptr};
  const uint8_t kind = 1;
  Block s = Zero(), c(64);
  EXPECT_EQ(o->Transform(s.data(), c.data(), 1, nullptr, &good), kDctNullBuffer);
  EXPECT_EQ(o->Transform(s.data(), c.data(), 1, &kind, nullptr), kDctNullBuffer);
  EXPECT_EQ(o->Transform(s.data(), c.data(), 1, &kind, &half), kDctNullBuffer);
  EXPECT_EQ(o->Transform(s.data(), c.data(), 1, &kind, &good), kDctOk);
  o->zigzagOutput = 1;  // not dividing: the tables are not needed
  EXPECT_EQ(o->Transform(s.data(), c.data(), 1, nullptr, nullptr), kDctOk);
}
