// The quality resampler's 8-bit line filters against a model written from
// their formulas (edge samples by clamped index, the zero-stuffed line by
// position), plain and SIMD, over descriptors, line lengths down to one
// sample and both planes, with guarded targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "transform/Resampler.h"

namespace {

enum class Op { kUp, kDown, kQ11, kQ9, kDecimate, kInterpolate };

ResamplerConfig Config(uint32_t sourceWidth) {
  ResamplerConfig c;
  c.direction = 1;
  c.sourceWidth = sourceWidth;
  c.sourceHeight = 4;
  c.ratioMode = 1;
  c.targetWidth = sourceWidth * 4 / 3 + 1;
  c.option1 = 1;
  c.option2 = 1;
  return c;
}

int Clamp(int v, int lo, int hi) { return std::min(hi, std::max(lo, v)); }
int Sym13(int acc) { return acc >= 0 ? (acc + 4096) >> 13 : -((4096 - acc) >> 13); }

int OutLength(Op op, int n, const ResampleDescriptor* d) {
  if (op == Op::kDecimate) return (n + 1) / 2;
  if (op == Op::kInterpolate) return 2 * n;
  return d->phases * ((n + d->step - 1) / d->step);
}

// The zero-stuffed copy of a line as its layout is stated: each of the pad
// entries three zeros, the first byte and three zeros (7 bytes); each byte
// of the line followed by three zeros; then pad + 1 entries of the last
// byte, each followed by three zeros: 4n + 11 pad + 4 bytes.
std::vector<int> Stuffed(const std::vector<uint8_t>& x, int pad) {
  std::vector<int> s;
  for (int i = 0; i < pad; ++i) s.insert(s.end(), {0, 0, 0, x.front(), 0, 0, 0});
  for (uint8_t v : x) s.insert(s.end(), {v, 0, 0, 0});
  for (int i = 0; i < pad + 1; ++i) s.insert(s.end(), {x.back(), 0, 0, 0});
  return s;
}
// A tap past the copy reads further entries of the last byte (the copy is
// never read short: the tail entries go as far as the taps reach).
int StuffedAt(const std::vector<int>& s, int last, int q) {
  if (q < int(s.size())) return s[q];
  return (q - int(s.size())) % 4 == 0 ? last : 0;
}

// The filters as their formulas state them.
std::vector<uint8_t> Model(Op op, const std::vector<uint8_t>& x, const ResampleDescriptor* d) {
  const int n = int(x.size());
  auto at = [&](int i) { return int(x[Clamp(i, 0, n - 1)]); };
  const std::vector<int> stuffed = d != nullptr ? Stuffed(x, d->pad) : std::vector<int>();
  std::vector<uint8_t> out;
  if (op == Op::kDecimate) {
    for (int k = 0; 2 * k < n; ++k)
      out.push_back(uint8_t(Clamp((8 * (at(2 * k - 3) + at(2 * k + 3)) + 160 * (at(2 * k - 2) + at(2 * k + 2)) +
                                   503 * (at(2 * k - 1) + at(2 * k + 1)) + 706 * at(2 * k) + 1024) >> 11,
                                  0, 255)));
    return out;
  }
  if (op == Op::kInterpolate) {
    for (int i = 0; i < n; ++i) {
      out.push_back(uint8_t(Clamp((90 * (at(i - 1) + at(i + 1)) + 844 * at(i) + 512) >> 10, 0, 255)));
      out.push_back(uint8_t(
          Clamp((527 * (at(i) + at(i + 1)) - 15 * (at(i - 1) + at(i + 2)) + 512) >> 10, 0, 255)));
    }
    return out;
  }
  for (int g = 0; g < n; g += d->step) {
    for (int p = 0; p < d->phases; ++p) {
      int acc = 0;
      for (int t = 0; t < d->tapCount[p]; ++t) {
        const int c = d->coef[d->coefStart[p] + t];
        int v;
        if (op == Op::kQ9) {
          v = StuffedAt(stuffed, x.back(), (g / d->step) * (d->step + 3) + d->tapStart[p] + t);
        } else {
          const int s = at(g + d->tapStart[p] + t - d->pad);
          v = op == Op::kUp ? 4 * s - 512 : op == Op::kDown ? Clamp(4 * s - 512, -508, 507) : s;
        }
        acc += v * c;
      }
      int r;
      switch (op) {
        case Op::kUp: r = Clamp(Sym13(acc), -127, 126) + 128; break;
        case Op::kDown: r = Clamp(Sym13(acc), -128, 127) + 128; break;
        case Op::kQ11: r = Clamp((acc + 1024) >> 11, 0, 255); break;
        default: r = Clamp((acc + 256) >> 9, 0, 255); break;
      }
      out.push_back(uint8_t(r));
    }
  }
  return out;
}

uint32_t RunFilter(CResampler& r, Op op, const uint8_t* s, uint8_t* t, uint32_t plane,
             const ResampleDescriptor* d, uint32_t mode) {
  switch (op) {
    case Op::kUp: return r.ResampleLine8Up(s, t, plane, d, mode);
    case Op::kDown: return r.ResampleLine8Down(s, t, plane, d, mode);
    case Op::kQ11: return r.ResampleLine8Q11(s, t, plane, d);
    case Op::kQ9: return r.ResampleLine8Q9(s, t, plane, d);
    case Op::kDecimate: return r.Decimate2To1(s, t, plane);
    case Op::kInterpolate: return r.Interpolate1To2(s, t, plane);
  }
  return 99;
}

constexpr int kGuard = 32;
constexpr uint8_t kCanary = 0xA5;

TEST(QualityResampler8Bit, BothFormsEqualTheModelAtEveryLength) {
  const ResampleDescriptor* descriptors[] = {&ResampleFilter3To4, &ResampleFilter4To3,
                                             &ResampleFilter2To3Luma, &ResampleFilter3To2Chroma,
                                             &ResampleFilter1To4, &ResampleFilter4To1};
  const Op ops[] = {Op::kUp, Op::kDown, Op::kQ11, Op::kQ9, Op::kDecimate, Op::kInterpolate};
  std::mt19937 rng(5);
  for (uint32_t sw : {1u, 2u, 3u, 7u, 12u, 32u, 96u, 97u, 200u, 960u, 1280u, 1920u}) {
    const ResamplerConfig c = Config(sw);
    CBaseQualityPolyLine base;
    COptQualityPolyLine opt;
    ASSERT_EQ(base.Initialize(&c), 0u);
    ASSERT_EQ(opt.Initialize(&c), 0u);
    for (uint32_t plane : {1u, 2u}) {
      const int n = plane == 1 ? int(sw) : int(sw) / 2;
      if (n == 0) continue;
      // Random bytes with runs of the extremes; the source has exactly n
      // bytes so that a read past it is caught in the sanitizer build.
      std::vector<uint8_t> x(n);
      for (auto& v : x) v = uint8_t(rng());
      for (int i = 0; i < n; i += 23) std::fill(x.begin() + i, x.begin() + std::min(n, i + 5), (i & 1) ? 255 : 0);
      const std::vector<uint8_t> before = x;
      for (Op op : ops) {
        const bool fixed = op == Op::kDecimate || op == Op::kInterpolate;
        for (const ResampleDescriptor* d : descriptors) {
          if (fixed && d != descriptors[0]) continue;
          for (CResampler* r : {static_cast<CResampler*>(&base), static_cast<CResampler*>(&opt)}) {
            // The SIMD unsigned-byte filters have their coefficients built
            // in: Q11 the 4:1 filter stepping by the descriptor's step, Q9
            // the 1:4 filter.
            const ResampleDescriptor* model = d;
            ResampleDescriptor q11 = ResampleFilter4To1;
            q11.step = d->step;
            if (r == &opt && op == Op::kQ11) model = &q11;
            if (r == &opt && op == Op::kQ9) model = &ResampleFilter1To4;
            const std::vector<uint8_t> expect = Model(op, x, model);
            ASSERT_EQ(int(expect.size()), OutLength(op, n, model));
            for (uint32_t mode : {1u, 2u, 3u}) {
              std::vector<uint8_t> t(expect.size() + 2 * kGuard, kCanary);
              ASSERT_EQ(RunFilter(*r, op, x.data(), t.data() + kGuard, plane, d, mode), 0u);
              const std::vector<uint8_t> got(t.begin() + kGuard, t.end() - kGuard);
              ASSERT_EQ(got, expect) << "op " << int(op) << " n " << n << " phases " << d->phases
                                     << " step " << d->step << (r == &opt ? " simd" : " plain");
              for (int i = 0; i < kGuard; ++i)
                ASSERT_TRUE(t[i] == kCanary && t[t.size() - 1 - i] == kCanary);
              ASSERT_EQ(x, before);  // the source is not changed
              if (fixed || op == Op::kQ11 || op == Op::kQ9) break;  // no mode argument
            }
          }
        }
      }
    }
  }
}

TEST(QualityResampler8Bit, ConstantLinesAndEdgeWeights) {
  struct Case { Op op; const ResampleDescriptor* d; uint8_t in, out; };
  const Case cases[] = {
      {Op::kUp, &ResampleFilter3To4, 128, 128}, {Op::kUp, &ResampleFilter3To4, 255, 254},
      {Op::kUp, &ResampleFilter3To4, 0, 1},     {Op::kDown, &ResampleFilter4To3, 255, 255},
      {Op::kDown, &ResampleFilter4To3, 128, 128}, {Op::kDown, &ResampleFilter4To3, 0, 1},
      {Op::kQ9, &ResampleFilter1To4, 77, 77},   {Op::kQ9, &ResampleFilter1To4, 255, 255},
      {Op::kQ11, &ResampleFilter4To1, 200, 200}, {Op::kDecimate, nullptr, 99, 99},
      {Op::kInterpolate, nullptr, 255, 255},
  };
  const ResamplerConfig c = Config(96);
  for (bool simd : {false, true}) {
    std::unique_ptr<CResampler> r(simd ? static_cast<CResampler*>(new COptQualityPolyLine)
                                       : new CBaseQualityPolyLine);
    ASSERT_EQ(r->Initialize(&c), 0u);
    for (const Case& k : cases) {
      std::vector<uint8_t> x(96, k.in), t(400, 0);
      ASSERT_EQ(RunFilter(*r, k.op, x.data(), t.data(), 1, k.d, 1), 0u);
      const int m = OutLength(k.op, 96, k.d ? k.d : &ResampleFilter3To4);
      for (int i = 0; i < m; ++i) ASSERT_EQ(t[i], k.out) << int(k.op) << " in " << int(k.in) << " at " << i;
    }
    // Q9 with the 1:4 descriptor gives 4n bytes; the first decimated byte
    // weights the first sample by 706 + 503 + 160 + 8.
    std::vector<uint8_t> x(96, 0), t(400, 0);
    x[0] = 200;
    ASSERT_EQ(r->Decimate2To1(x.data(), t.data(), 1), 0u);
    EXPECT_EQ(t[0], (200 * (706 + 503 + 160 + 8) + 1024) >> 11);
    // Interpolate1To2 of a 2-sample line writes 4 bytes.
    const ResamplerConfig two = Config(2);
    ASSERT_EQ(r->Initialize(&two), 0u);
    std::vector<uint8_t> s2 = {10, 250}, t2(4 + kGuard, kCanary);
    ASSERT_EQ(r->Interpolate1To2(s2.data(), t2.data(), 1), 0u);
    for (int i = 4; i < 4 + kGuard; ++i) ASSERT_EQ(t2[i], kCanary);
    EXPECT_EQ(t2[0], 31);  // (90 (10 + 250) + 844 x 10 + 512) >> 10, x[-1] read as x[0]
    EXPECT_EQ(t2[3], 254);  // (527 (250 + 250) - 15 (10 + 250) + 512) >> 10: x[2] read as x[1]
  }
}

// The stuffed copy's layout, from the 3:4 descriptor (pad 3, step 3, phase 0
// the identity at tap 3): output 4g reads stuffed byte 6g + 3, four times
// over (2048 / 512). The pad entries put the first byte at 3, 10 and 17, the
// line's bytes start at 21 (byte j at 21 + 4j).
TEST(QualityResampler8Bit, PlainQ9StuffsSevenBytePadEntries) {
  const ResamplerConfig c = Config(24);
  CBaseQualityPolyLine r;
  ASSERT_EQ(r.Initialize(&c), 0u);
  std::vector<uint8_t> x(24, 1);
  x[0] = 10;
  x[3] = 40;
  x[6] = 50;
  std::vector<uint8_t> t(32 + kGuard, kCanary);
  ASSERT_EQ(r.ResampleLine8Q9(x.data(), t.data(), 1, &ResampleFilter3To4), 0u);
  struct Case { int g; int out; };
  // g 0: byte 3 (pad, x0); 1, 2: bytes 9, 15 (zeros inside the pad entries);
  // 3: byte 21 (x0); 4: 27 (a zero); 5: 33 (x3); 6: 39 (a zero); 7: 45 (x6).
  const Case cases[] = {{0, 40}, {1, 0}, {2, 0}, {3, 40}, {4, 0}, {5, 160}, {6, 0}, {7, 200}};
  for (const Case& k : cases) EXPECT_EQ(t[4 * k.g], k.out) << "group " << k.g;
  for (int i = 32; i < 32 + kGuard; ++i) ASSERT_EQ(t[i], kCanary);
}

// The SIMD unsigned-byte filters use their built-in coefficients whatever
// descriptor is passed: Q9 is the unity-gain 1:4 interpolator (a constant
// line of n bytes gives 4n bytes of the constant, also with the 3:4
// descriptor), Q11 the 4:1 decimator stepping by the passed step.
TEST(QualityResampler8Bit, SimdByteFiltersUseTheirBuiltInCoefficients) {
  const ResamplerConfig c = Config(48);
  COptQualityPolyLine opt;
  ASSERT_EQ(opt.Initialize(&c), 0u);
  for (const ResampleDescriptor* d : {&ResampleFilter3To4, &ResampleFilter4To3, &ResampleFilter1To4}) {
    std::vector<uint8_t> x(48, 77), t(4 * 48 + kGuard, kCanary);
    ASSERT_EQ(opt.ResampleLine8Q9(x.data(), t.data(), 1, d), 0u);
    for (int i = 0; i < 4 * 48; ++i) ASSERT_EQ(t[i], 77) << i;
    for (int i = 4 * 48; i < 4 * 48 + kGuard; ++i) ASSERT_EQ(t[i], kCanary);
  }
  // Q11: one output per step; the 4:1 taps sum to 2048, so a constant stays.
  struct Case { const ResampleDescriptor* d; int outputs; };
  const Case cases[] = {{&ResampleFilter4To3, 12}, {&ResampleFilter3To4, 16}, {&ResampleFilter1To4, 48}};
  for (const Case& k : cases) {
    std::vector<uint8_t> x(48, 200), t(k.outputs + kGuard, kCanary);
    ASSERT_EQ(opt.ResampleLine8Q11(x.data(), t.data(), 1, k.d), 0u);
    for (int i = 0; i < k.outputs; ++i) ASSERT_EQ(t[i], 200) << i;
    for (int i = k.outputs; i < k.outputs + kGuard; ++i) ASSERT_EQ(t[i], kCanary) << k.outputs;
  }
  EXPECT_EQ(opt.ResampleLine8Q9(std::vector<uint8_t>(48).data(), std::vector<uint8_t>(200).data(), 1, nullptr), 1u);
}

// A mode the SIMD filters do not take answers 3 (not 0 with nothing
// written); null pointers, no samples and no configuration are refused.
TEST(QualityResampler8Bit, SimdTakesModesOneToThreeAndRefusalsTouchNothing) {
  const ResamplerConfig c = Config(96);
  CBaseQualityPolyLine base;
  COptQualityPolyLine opt;
  ASSERT_EQ(base.Initialize(&c), 0u);
  ASSERT_EQ(opt.Initialize(&c), 0u);
  std::vector<uint8_t> x(96, 40), t(200, kCanary);
  const std::vector<uint8_t> untouched = t;
  for (uint32_t mode : {0u, 4u, 5u}) {
    EXPECT_EQ(opt.ResampleLine8Up(x.data(), t.data(), 1, &ResampleFilter3To4, mode), 3u);
    EXPECT_EQ(opt.ResampleLine8Down(x.data(), t.data(), 1, &ResampleFilter4To3, mode), 3u);
    std::vector<int16_t> s16(96, 600), t16(128, -1);
    EXPECT_EQ(opt.ResampleLine(s16.data(), t16.data(), 1, &ResampleFilter3To4, mode), 3u);
    EXPECT_EQ(opt.ResampleLineSigned(s16.data(), t16.data(), 1, &ResampleFilter4To3, mode), 3u);
    EXPECT_EQ(s16, std::vector<int16_t>(96, 600));
    EXPECT_EQ(t16, std::vector<int16_t>(128, -1));
  }
  EXPECT_EQ(t, untouched);
  // The plain class is driven by the descriptor alone.
  EXPECT_EQ(base.ResampleLine8Up(x.data(), t.data(), 1, &ResampleFilter3To4, 4), 0u);
  EXPECT_EQ(t[0], 40);
  // Null pointers, a null descriptor, a chroma line of no samples, and no
  // configuration are refused without writing.
  t = untouched;
  for (CResampler* r : {static_cast<CResampler*>(&base), static_cast<CResampler*>(&opt)}) {
    EXPECT_EQ(r->ResampleLine8Q11(nullptr, t.data(), 1, &ResampleFilter4To1), 1u);
    EXPECT_EQ(r->ResampleLine8Q9(x.data(), nullptr, 1, &ResampleFilter1To4), 1u);
    EXPECT_EQ(r->ResampleLine8Up(x.data(), t.data(), 1, nullptr, 1), 1u);
    EXPECT_EQ(r->Decimate2To1(nullptr, t.data(), 2), 1u);
  }
  const ResamplerConfig one = Config(1);
  ASSERT_EQ(base.Initialize(&one), 0u);
  EXPECT_EQ(base.Interpolate1To2(x.data(), t.data(), 2), 1u);
  EXPECT_EQ(t, untouched);
  CBaseQualityPolyLine fresh;
  EXPECT_EQ(fresh.Decimate2To1(x.data(), t.data(), 1), 3u);
  EXPECT_EQ(t, untouched);
}

}  // namespace
