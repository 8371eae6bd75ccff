// The accuracy guard of the full-resolution inverse DCTs against a
// double-precision inverse DCT, the round trips through the forward and
// inverse classes, and the reduced-resolution classes against the
// full-resolution transform.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

#include "DctTestSupport.h"
#include "transform/dct/ForwardDctClasses.h"
#include "transform/dct/InverseDctClasses.h"

using namespace dcttest;

namespace {

// One block through an inverse class in block mode; the slot's 64 words.
std::vector<int32_t> Inverse(CInverseDCT& o, const Block& coef, uint8_t kind, uint32_t fieldLayout = 0) {
  const uint8_t kinds[8] = {kind, kind, kind, kind, kind, kind, kind, kind};
  const MacroblockPlacement_t p{0, 0, fieldLayout};
  std::vector<int16_t> slot(64, 0);
  EXPECT_EQ(o.Transform(coef.data(), reinterpret_cast<uint8_t*>(slot.data()), 1, kinds, &p), kDctOk);
  return std::vector<int32_t>(slot.begin(), slot.end());
}

template <class T>
std::unique_ptr<T> Make() {
  auto o = std::make_unique<T>();
  o->ready = 1, o->kindPeriod = 8, o->naturalOrder = 1;
  return o;
}

}  // namespace

// Error statistics of one class over one input range: the peak error, the
// mean square and the mean error at each of the 64 positions and over all.
struct ErrorStats {
  int peak = 0;
  double sq[64] = {}, sum[64] = {};
  long blocks = 0;
  void Add(int at, int err) {
    peak = std::max(peak, std::abs(err));
    sq[at] += double(err) * err;
    sum[at] += err;
  }
  double PositionMse(int at) const { return sq[at] / double(blocks); }
  double PositionMean(int at) const { return sum[at] / double(blocks); }
  double Mse() const {
    double s = 0;
    for (double x : sq) s += x;
    return s / (64.0 * double(blocks));
  }
  double Mean() const {
    double s = 0;
    for (double x : sum) s += x;
    return s / (64.0 * double(blocks));
  }
};

// Bounds of one class, just outside what its network gives over 10,000
// blocks of each input range.
struct ErrorBounds {
  double positionMse, positionMean, mse, mean;
};

// Random samples of the usual ranges ([-256, 255], [-5, 5], [-300, 300],
// each also negated), their exact DCT rounded to integers and limited to
// -2048..2047, the exact inverse of those coefficients, rounded and limited
// to -256..255, as reference: every class within 1 of it at every sample,
// and its mean square and mean errors, at every position and over the
// block, within the bounds its network gives, so that a bias or a lost
// rounding at any one position fails.
TEST(InverseDctAccuracy, FullResolutionErrorsWithinWhatTheNetworksGive) {
  struct Candidate {
    const char* name;
    std::unique_ptr<CInverseDCT> o;
    int scale;  // coefficients are handed over multiplied by this
    ErrorBounds bounds;
  };
  std::vector<Candidate> cs;
  // Measured (worst range): 10-bit position MSE 0.0365, position |mean|
  // 0.0134, MSE 0.0241; 8-bit plain 0.0272, 0.0108, 0.0182; 8-bit SIMD
  // 0.0522, 0.0155, 0.0356; overall |mean| at most 0.0004 in every class.
  const ErrorBounds tenBit{0.040, 0.016, 0.026, 0.001};
  cs.push_back({"CBaseIDCT_10Bit_FullRes_IEEE", Make<CBaseIDCT_10Bit_FullRes_IEEE>(), 1, tenBit});
  cs.push_back({"COptIDCT_10Bit_FullRes_IEEE", Make<COptIDCT_10Bit_FullRes_IEEE>(), 1, tenBit});
  cs.push_back({"CBaseIDCT_8Bit_FullRes_IEEE", Make<CBaseIDCT_8Bit_FullRes_IEEE>(), 1, {0.030, 0.013, 0.020, 0.001}});
  cs.push_back({"COptIDCT_8Bit_FullRes_IEEE", Make<COptIDCT_8Bit_FullRes_IEEE>(), 8, {0.056, 0.018, 0.038, 0.001}});
  for (auto& c : cs) c.o->signedOutput = 1;
  const int ranges[][2] = {{256, 255}, {5, 5}, {300, 300}};
  for (const auto& r : ranges)
    for (int sign : {1, -1}) {
      std::vector<ErrorStats> stats(cs.size());
      std::mt19937 rng(1180 + r[0]);
      std::uniform_int_distribution<int> d(-r[0], r[1]);
      for (int t = 0; t < 10000; ++t) {
        double f[64], cf[64], ref[64];
        for (double& x : f) x = sign * d(rng);
        ExactForward(f, cf);
        for (double& x : cf) {
          const long v = std::lround(x);
          x = double(v < -2048 ? -2048 : v > 2047 ? 2047 : v);
        }
        ExactInverse(cf, ref);
        int want[64];
        for (int i = 0; i < 64; ++i) {
          const long e = std::lround(ref[i]);
          want[i] = int(e < -256 ? -256 : e > 255 ? 255 : e);
        }
        for (size_t k = 0; k < cs.size(); ++k) {
          Block coef(64);
          for (int i = 0; i < 64; ++i) coef[i] = int16_t(cf[i] * cs[k].scale);
          const auto got = Inverse(*cs[k].o, coef, 2);
          for (int i = 0; i < 64; ++i) {
            const int have = got[i] < -256 ? -256 : got[i] > 255 ? 255 : got[i];
            stats[k].Add(i, have - want[i]);
          }
          ++stats[k].blocks;
        }
      }
      for (size_t k = 0; k < cs.size(); ++k) {
        const ErrorStats& e = stats[k];
        const ErrorBounds& b = cs[k].bounds;
        SCOPED_TRACE(::testing::Message() << cs[k].name << " range " << sign * r[0] << ".." << sign * r[1]);
        double worstMse = 0, worstMean = 0;
        for (int i = 0; i < 64; ++i) {
          worstMse = std::max(worstMse, e.PositionMse(i));
          worstMean = std::max(worstMean, std::abs(e.PositionMean(i)));
          EXPECT_LE(e.PositionMse(i), b.positionMse) << "position " << i;
          EXPECT_LE(std::abs(e.PositionMean(i)), b.positionMean) << "position " << i;
        }
        std::printf("%-30s %4d..%-4d peak %d  mse %.4f  mean %+.5f  position mse %.4f  position |mean| %.4f\n",
                    cs[k].name, sign > 0 ? -r[0] : -r[1], sign > 0 ? r[1] : r[0], e.peak, e.Mse(), e.Mean(),
                    worstMse, worstMean);
        EXPECT_LE(e.peak, 1);
        EXPECT_LE(e.Mse(), b.mse);
        EXPECT_LE(std::abs(e.Mean()), b.mean);
      }
    }
}

// Samples through the forward and back through the inverse classes come
// back within one step; flat blocks exactly.
TEST(DctRoundTrip, TenAndEightBit) {
  std::mt19937 rng(77);
  struct Path {
    const char* name;
    int bits;
    std::unique_ptr<CForwardDCT> f;
    std::unique_ptr<CInverseDCT> i;
    int shift;  // block words are samples << shift
  };
  std::vector<Path> paths;
  const std::vector<uint16_t> eight(64, 8), sixteen(64, 16);
  auto fwd = [](std::unique_ptr<CForwardDCT> f, uint16_t order, int kernel) {
    f->ready = 1, f->blocksPerUnit = 1, f->zigzagOutput = order;
    f->SelectKernel(kernel);
    return f;
  };
  auto inv = [](std::unique_ptr<CInverseDCT> i, uint32_t natural, const uint16_t* m) {
    i->ready = 1, i->kindPeriod = 8, i->naturalOrder = natural, i->clampInput = 1;
    if (m) {
      i->dequantize = 1, i->lumaMatrix = i->chromaMatrix = m;
    }
    return i;
  };
  paths.push_back({"10: plain natural -> plain", 10, fwd(std::make_unique<CBaseFDCT_10Bit_FullRes_IEEE>(), 0, 0),
                   inv(std::make_unique<CBaseIDCT_10Bit_FullRes_IEEE>(), 1, nullptr), 4});
  paths.push_back({"10: plain natural -> SIMD", 10, fwd(std::make_unique<CBaseFDCT_10Bit_FullRes_IEEE>(), 0, 0),
                   inv(std::make_unique<COptIDCT_10Bit_FullRes_IEEE>(), 1, nullptr), 4});
  paths.push_back({"10: plain zig-zag -> plain dequantised", 10, fwd(std::make_unique<CBaseFDCT_10Bit_FullRes_IEEE>(), 1, 0),
                   inv(std::make_unique<CBaseIDCT_10Bit_FullRes_IEEE>(), 0, eight.data()), 4});
  paths.push_back({"10: SIMD zig-zag -> SIMD dequantised", 10, fwd(std::make_unique<COptFDCT_10Bit_FullRes_IEEE>(), 1, 0),
                   inv(std::make_unique<COptIDCT_10Bit_FullRes_IEEE>(), 0, eight.data()), 4});
  paths.push_back({"8: cosine natural -> plain", 8, fwd(std::make_unique<CBaseFDCT_8Bit_FullRes_IEEE>(), 0, 1),
                   inv(std::make_unique<CBaseIDCT_8Bit_FullRes_IEEE>(), 1, nullptr), 6});
  paths.push_back({"8: cosine natural -> SIMD", 8, fwd(std::make_unique<CBaseFDCT_8Bit_FullRes_IEEE>(), 0, 1),
                   inv(std::make_unique<COptIDCT_8Bit_FullRes_IEEE>(), 1, nullptr), 6});
  auto zz = inv(std::make_unique<COptIDCT_8Bit_FullRes_IEEE>(), 0, nullptr);
  zz->zigzagInput = 1;
  paths.push_back({"8: SIMD scaled zig-zag -> SIMD zig-zag", 8, fwd(std::make_unique<COptFDCT_8Bit_FullRes_IEEE>(), 1, 0),
                   std::move(zz), 6});
  for (auto& p : paths) {
    const int half = p.bits == 8 ? 128 : 512;
    int peak = 0;
    for (int t = 0; t < 600; ++t) {
      const bool flat = t % 10 == 0;
      Block s = flat ? Block(64, int16_t(int(rng() % (2 * half)) - half)) : Random(rng, -half, half - 1);
      if (t % 3 == 1) {  // smooth blocks, like pictures
        const int a = int(rng() % 40), b = int(rng() % 40), base = int(rng() % half) - half / 2;
        for (int n = 0; n < 64; ++n) s[n] = int16_t(base + a * (n % 8) / 8 + b * (n / 8) / 8);
      }
      Block c(64);
      ASSERT_EQ(p.f->Transform(s.data(), c.data(), 1, nullptr, nullptr), kDctOk);
      const auto back = Inverse(*p.i, c, 1);
      for (int n = 0; n < 64; ++n) {
        const int err = (back[n] >> p.shift) - (s[n] + half);
        if (flat) {
          ASSERT_EQ(err, 0) << p.name << " flat " << s[0];
        }
        peak = std::max(peak, std::abs(err));
      }
    }
    EXPECT_LE(peak, 1) << p.name;
  }
}

// Half resolution against the full-resolution transform of the same block:
// chroma keeps the even columns of the full-resolution class and of the
// exact inverse DCT; luma, a 4-point transform of the low horizontal
// frequencies, matches the exact inverse DCT between the columns of each
// pair. All eight lines, in block order. Bounds: 2 steps for the 8-bit
// classes, 4 ten-bit steps (one step of the 8-bit raster they write) for the
// 10-bit ones, one more against the full-resolution class.
TEST(DctReducedResolution, AgreesWithFullResolution) {
  std::mt19937 rng(33);
  struct Pair {
    const char* name;
    std::unique_ptr<CInverseDCT> reduced, full;
    int shift, mid;  // block words are samples << shift; the level shift
    int bound;
  };
  std::vector<Pair> ps;
  ps.push_back({"10-bit plain", Make<CBaseIDCT_10Bit_Half_QuartRes_IEEE>(), Make<CBaseIDCT_10Bit_FullRes_IEEE>(), 4, 512, 4});
  ps.push_back({"10-bit SIMD", Make<COptIDCT_10Bit_Half_QuartRes_IEEE>(), Make<COptIDCT_10Bit_FullRes_IEEE>(), 4, 512, 4});
  ps.push_back({"8-bit plain", Make<CBaseIDCT_8Bit_Half_QuartRes_IEEE>(), Make<CBaseIDCT_8Bit_FullRes_IEEE>(), 6, 128, 2});
  ps.push_back({"8-bit SIMD", Make<COptIDCT_8Bit_Half_QuartRes_IEEE>(), Make<COptIDCT_8Bit_FullRes_IEEE>(), 6, 128, 2});
  const uint8_t evenFirst[8] = {0, 2, 4, 6, 1, 3, 5, 7};
  for (auto& p : ps) {
    p.reduced->resolution = 2, p.reduced->fieldOnly = 0;
    p.full->clampInput = 1;
    int peakLuma = 0, peakChroma = 0, peakChromaFull = 0;
    for (int t = 0; t < 500; ++t)
      for (uint8_t kind : {1, 2}) {
        Block c = Zero();
        for (int u = 0; u < 8; ++u)
          for (int v = 0; v < (kind == 1 ? 4 : 8); ++v)
            if (rng() % 3 == 0) c[8 * u + v] = int16_t(int(rng() % 121) - 60);
        c[0] = int16_t(int(rng() % 400) - 200);
        const auto r = Inverse(*p.reduced, c, kind), f = Inverse(*p.full, c, kind);
        for (int j = 0; j < 8; ++j)
          for (int n = 0; n < 4; ++n) {
            const int m = evenFirst[j];
            const double x = kind == 1 ? 2 * n + 0.5 : 2 * n;
            double e = 0;
            for (int u = 0; u < 8; ++u)
              for (int v = 0; v < 8; ++v)
                e += (u ? 1 : M_SQRT1_2) * (v ? 1 : M_SQRT1_2) * c[8 * u + v] *
                     std::cos((2 * m + 1) * u * M_PI / 16) * std::cos((2 * x + 1) * v * M_PI / 16) / 4;
            const int red = r[4 * j + n] >> p.shift;
            const int exact = int(std::lround(e)) + p.mid;
            if (kind == 1) {
              peakLuma = std::max(peakLuma, std::abs(red - exact));
            } else {
              peakChroma = std::max(peakChroma, std::abs(red - exact));
              peakChromaFull = std::max(peakChromaFull, std::abs(red - (f[8 * m + 2 * n] >> p.shift)));
            }
          }
      }
    EXPECT_LE(peakLuma, p.bound) << p.name;
    EXPECT_LE(peakChroma, p.bound) << p.name;
    EXPECT_LE(peakChromaFull, p.bound + 1) << p.name;
  }
}

// Where the plain and SIMD 8-bit classes round differently, on ordinary
// blocks: full resolution within 2 (their prescales differ), half resolution
// within 1.
TEST(DctPlainAndSimd, EightBitClassesWithinTheirBounds) {
  std::mt19937 rng(61);
  struct Pair {
    const char* name;
    std::unique_ptr<CInverseDCT> plain, simd;
    int bound, words;
  };
  std::vector<Pair> ps;
  ps.push_back({"full", Make<CBaseIDCT_8Bit_FullRes_IEEE>(), Make<COptIDCT_8Bit_FullRes_IEEE>(), 2, 64});
  ps.push_back({"half", Make<CBaseIDCT_8Bit_Half_QuartRes_IEEE>(), Make<COptIDCT_8Bit_Half_QuartRes_IEEE>(), 1, 16});
  for (auto& p : ps) {
    p.simd->clampInput = 1;
    p.plain->resolution = p.simd->resolution = 2;
    int peak = 0;
    for (int t = 0; t < 1000; ++t)
      for (uint8_t kind : {1, 2}) {
        Block c = Zero();
        for (int n = 0; n < 64; ++n)
          if (rng() % 4 == 0) c[n] = int16_t(int(rng() % 301) - 150);
        c[0] = int16_t(int(rng() % 1600) - 800);
        const auto a = Inverse(*p.plain, c, kind), b = Inverse(*p.simd, c, kind);
        for (int n = 0; n < p.words; ++n) peak = std::max(peak, std::abs((a[n] >> 6) - (b[n] >> 6)));
      }
    EXPECT_LE(peak, p.bound) << p.name;
    EXPECT_GT(peak, 0) << p.name << ": the classes are expected to round differently somewhere";
  }
}
