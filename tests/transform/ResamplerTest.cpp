// The quality line resampler: the reference arithmetic on constant lines,
// phase 0 and the edges, the decoder's widths, SIMD against plain (and the
// lines that keep their source), and the refusals.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "transform/Formatter.h"
#include "transform/ProcessorTest.h"
#include "transform/Resampler.h"
#include "transform/ResamplerInternal.h"
#include "transform/TransformFactory.h"

namespace {

ResamplerConfig Config(uint32_t sourceWidth, uint32_t targetWidth, uint32_t mode = 1) {
  ResamplerConfig c;
  c.direction = 1;
  c.sourceWidth = sourceWidth;
  c.sourceHeight = 16;
  c.resolution = 1;
  c.componentType = 1;
  c.colourSpace = 8;
  c.ratioMode = mode;
  c.targetWidth = targetWidth;
  c.targetHeight = 16;
  c.outputSamples = 4;
  c.inputSamples = 3;
  c.filterGain = 2048;
  c.option1 = 1;
  c.option2 = 1;
  c.option3 = 8;
  return c;
}

int RequantRef(int v, bool removeOffset) {
  int x = removeOffset ? v - 512 : v;
  x = std::min(507, std::max(-508, x));
  int q = x >= 0 ? (x + 2) >> 2 : -((2 - x) >> 2);
  return 4 * std::min(127, std::max(-128, q));
}

template <class R>
std::unique_ptr<CResampler> Make(const ResamplerConfig& c) {
  std::unique_ptr<CResampler> r(new R);
  EXPECT_EQ(r->Initialize(&c), 0u);
  return r;
}

TEST(QualityResampler, DescriptorPhasesSumToTheGain) {
  struct D { const ResampleDescriptor* d; int gain; };
  for (const D& e : {D{&ResampleFilter3To4, 2048}, D{&ResampleFilter4To3, 2048},
                     D{&ResampleFilter2To3Luma, 2048}, D{&ResampleFilter3To2Chroma, 2048},
                     D{&ResampleFilter1To4, 512}, D{&ResampleFilter4To1, 2048}}) {
    int next = 0;
    for (int p = 0; p < e.d->phases; ++p) {
      EXPECT_EQ(e.d->coefStart[p], next);
      int sum = 0;
      for (int t = 0; t < e.d->tapCount[p]; ++t) sum += e.d->coef[e.d->coefStart[p] + t];
      EXPECT_EQ(sum, e.gain) << "phase " << p;
      next += e.d->tapCount[p];
    }
  }
}

TEST(QualityResampler, ConstantLinesPhaseZeroAndWidths) {
  struct W { uint32_t src, dst; uint32_t plane; int n, m; };
  const W widths[] = {{960, 1280, 1, 960, 1280}, {960, 1280, 3, 480, 640},
                      {1440, 1920, 1, 1440, 1920}, {1440, 1920, 2, 720, 960}};
  // A constant 10-bit line v (removeOffset 1): x = v - 512 clamped to
  // -508..507, requantised half away from zero to 4q, the output
  // clamp(4q, -508, 504) + 512; the source keeps 4q. 512 stays 512, 1023
  // becomes 1016, 0 becomes 4.
  struct V { int v, out, requantised; };
  const V values[] = {{0, 4, -508},      {1, 4, -508},      {2, 4, -508},    {4, 4, -508},
                      {300, 300, -212},  {509, 508, -4},    {510, 508, -4},  {511, 512, 0},
                      {512, 512, 0},     {513, 512, 0},     {514, 516, 4},   {700, 700, 188},
                      {1019, 1016, 508}, {1020, 1016, 508}, {1023, 1016, 508}};
  for (bool simd : {false, true}) {
    for (const W& w : widths) {
      auto r = simd ? Make<COptQualityPolyLine>(Config(w.src, w.dst))
                    : Make<CBaseQualityPolyLine>(Config(w.src, w.dst));
      for (const V& k : values) {
        std::vector<int16_t> src(w.n, int16_t(k.v)), dst(w.m + 8, int16_t(-1));
        ASSERT_EQ(r->ResampleLine(src.data(), dst.data(), w.plane, &ResampleFilter3To4, 1), 0u);
        for (int i = 0; i < w.m; ++i) ASSERT_EQ(dst[i], k.out) << k.v << " at " << i;
        for (int i = w.m; i < w.m + 8; ++i) ASSERT_EQ(dst[i], -1);  // exactly m written
        for (int i = 0; i < w.n; ++i) ASSERT_EQ(src[i], k.requantised) << k.v << " at " << i;
      }
    }
  }
}

TEST(QualityResampler, PhaseZeroIsTheIdentityAndEdgesReplicate) {
  std::mt19937 rng(7);
  std::vector<int16_t> line(480);
  for (auto& v : line) v = int16_t(rng() % 1024);
  for (bool simd : {false, true}) {
    auto r = simd ? Make<COptQualityPolyLine>(Config(960, 1280)) : Make<CBaseQualityPolyLine>(Config(960, 1280));
    std::vector<int16_t> src = line, dst(640);
    r->ResampleLine(src.data(), dst.data(), 3, &ResampleFilter3To4, 1);
    for (int k = 0; k < 160; ++k) {
      const int x = RequantRef(line[3 * k], true);
      EXPECT_EQ(dst[4 * k], std::min(504, std::max(-508, x)) + 512) << k;
    }
    // Left edge: phase 1 of group 0 reads three copies of sample 0 before it.
    auto tap = [&](int i) { return src[std::min(479, std::max(0, i))]; };
    const int32_t* c1 = ResampleFilter3To4.coef + ResampleFilter3To4.coefStart[1];
    for (int g : {0, 159}) {
      int acc = 0;
      for (int t = 0; t < 8; ++t) acc += tap(3 * g - 3 + t) * c1[t];
      int q = acc >= 0 ? (acc + 4096) >> 13 : -((4096 - acc) >> 13);
      q = 4 * std::min(127, std::max(-128, q));
      EXPECT_EQ(dst[4 * g + 1], std::min(504, std::max(-508, q)) + 512) << g;
    }
  }
}

TEST(QualityResampler, SimdEqualsPlainForEverySampleValue) {
  struct W { uint32_t src, dst, plane; };
  const W widths[] = {{960, 1280, 1}, {960, 1280, 3}, {1440, 1920, 1}, {1440, 1920, 2}};
  for (const W& w : widths) {
    auto base = Make<CBaseQualityPolyLine>(Config(w.src, w.dst));
    auto opt = Make<COptQualityPolyLine>(Config(w.src, w.dst));
    const int n = w.plane == 1 ? int(w.src) : int(w.src) / 2;
    const int m = w.plane == 1 ? int(w.dst) : int(w.dst) / 2;
    // Each line carries every sample value 0..1023 in a rotating order, and
    // constant stretches at the extremes.
    for (int shift = 0; shift < 1024; shift += 61) {
      std::vector<int16_t> a(n);
      for (int i = 0; i < n; ++i) a[i] = int16_t((i * 389 + shift) % 1024);
      for (int i = 0; i < 8 && i < n; ++i) a[(shift + i) % n] = (shift & 1) ? 1023 : 0;
      std::vector<int16_t> b = a, da(m), db(m);
      ASSERT_EQ(base->ResampleLine(a.data(), da.data(), w.plane, &ResampleFilter3To4, 1), 0u);
      ASSERT_EQ(opt->ResampleLine(b.data(), db.data(), w.plane, &ResampleFilter3To4, 1), 0u);
      ASSERT_EQ(da, db) << w.src << " plane " << w.plane << " shift " << shift;
      ASSERT_EQ(a, b);
    }
  }
}

// The SIMD lines follow the descriptor passed, at any length: exactly the
// output width's samples, never past a target sized by it.
TEST(QualityResampler, SimdEqualsPlainForEveryDescriptorAndOddLengths) {
  std::mt19937 rng(99);
  struct D { const ResampleDescriptor* d; uint32_t mode; uint32_t num, den; };
  const D ds[] = {{&ResampleFilter3To4, 1, 4, 3}, {&ResampleFilter4To3, 1, 3, 4},
                  {&ResampleFilter2To3Luma, 2, 3, 2}, {&ResampleFilter3To2Luma, 2, 2, 3},
                  {&ResampleFilter1To4, 4, 4, 1}, {&ResampleFilter4To1, 4, 1, 4}};
  for (const D& d : ds) {
    for (uint32_t n : {2u, 6u, 50u, 96u, 97u, 480u, 721u}) {
      const uint32_t m = std::max(2u, n * d.num / d.den);
      ResamplerConfig c = Config(n, m, d.mode);
      for (uint32_t removeOffset : {0u, 1u}) {
        c.option2 = removeOffset;
        auto base = Make<CBaseQualityPolyLine>(c);
        auto opt = Make<COptQualityPolyLine>(c);
        std::vector<int16_t> a(n);
        for (auto& v : a) v = int16_t(int(rng() % 1400) - 300);  // out-of-range samples too
        // The SIMD class takes modes 1 to 3 only; with mode 1 it filters the
        // mode-4 descriptors as the plain class does.
        const uint32_t optMode = d.mode == 4 ? 1 : d.mode;
        for (bool isSigned : {false, true}) {
          std::vector<int16_t> x = a, y = a, dx(m), dy(m);
          if (isSigned) {
            ASSERT_EQ(base->ResampleLineSigned(x.data(), dx.data(), 1, d.d, d.mode), 0u);
            ASSERT_EQ(opt->ResampleLineSigned(y.data(), dy.data(), 1, d.d, optMode), 0u);
            for (int16_t v : dx) ASSERT_TRUE(v >= -508 && v <= 507);
          } else {
            ASSERT_EQ(base->ResampleLine(x.data(), dx.data(), 1, d.d, d.mode), 0u);
            ASSERT_EQ(opt->ResampleLine(y.data(), dy.data(), 1, d.d, optMode), 0u);
            for (int16_t v : dx) ASSERT_TRUE(v >= 4 && v <= 1016 && v % 4 == 0);
          }
          ASSERT_EQ(dx, dy) << "mode " << d.mode << " n " << n << " signed " << isSigned;
          ASSERT_EQ(x, y);
          if (isSigned) continue;
          // The same target from a source that is left as it was.
          for (CResampler* r : {base.get(), opt.get()}) {
            const std::vector<int16_t> kept = a;
            std::vector<int16_t> dk(m);
            ASSERT_EQ(r->ResampleLineKeep(kept.data(), dk.data(), 1, d.d, r == opt.get() ? optMode : d.mode), 0u);
            ASSERT_EQ(dk, dx) << "kept source, mode " << d.mode << " n " << n;
            ASSERT_EQ(kept, a);
          }
        }
      }
    }
  }
}

// The 10-bit line kernels of each level the processor has against the plain
// arithmetic: the requantisation over lengths around the vector steps and
// every 16-bit value, and the whole-line stretch over output lengths around
// its 16-output step, for the decoder's descriptor and one with every tap
// slot used and extreme coefficients, on lines of extreme and random
// samples. The padded line holds exactly what the kernel may read and the
// output exactly m entries (the sanitizer tree catches a step past either).
TEST(QualityResampler, LineKernelsEqualThePlainArithmetic) {
  std::vector<const avci::rs::QualityLineKernels*> levels = {&avci::rs::QualityKernelsSse2};
  if (GetProcessorFeatures().sse41) levels.push_back(&avci::rs::QualityKernelsSse41);
  if (GetProcessorFeatures().avx2) levels.push_back(&avci::rs::QualityKernelsAvx2);
  std::mt19937 rng(123);
  for (const avci::rs::QualityLineKernels* k : levels) {
    for (int32_t n : {1, 7, 8, 9, 15, 16, 17, 31, 33, 720, 1440}) {
      for (int16_t offset : {int16_t(0), int16_t(512)}) {
        std::vector<int16_t> s(n), copy(n);
        for (int32_t i = 0; i < n; ++i)
          s[i] = int16_t(i % 5 == 0 ? (i & 8 ? 32767 : -32768) : int32_t(rng() % 65536) - 32768);
        std::vector<int16_t> expect(n);
        for (int32_t i = 0; i < n; ++i) expect[i] = int16_t(avci::rs::Requant(s[i] - offset));
        // Into the work line alone (the source kept), then in place.
        const std::vector<int16_t> source = s;
        k->requantCopy(s.data(), n, offset, copy.data(), nullptr);
        ASSERT_EQ(s, source) << n;
        ASSERT_EQ(copy, expect) << n;
        std::fill(copy.begin(), copy.end(), int16_t(0));
        k->requantCopy(s.data(), n, offset, copy.data(), s.data());
        ASSERT_EQ(s, expect) << n;
        ASSERT_EQ(copy, expect) << n;
      }
    }
  }
  ResampleDescriptor full = ResampleFilter3To4;
  const int32_t starts[4] = {2, 1, 0, 2};
  for (int p = 0; p < 4; ++p) {
    full.tapStart[p] = starts[p];
    full.tapCount[p] = 8;
    full.coefStart[p] = 8 * p;
    for (int t = 0; t < 8; ++t) full.coef[8 * p + t] = (t + p) % 3 == 0 ? 32767 : (t & 1) ? -32768 : 1500 - 700 * t;
  }
  for (const ResampleDescriptor* d : {&ResampleFilter3To4, static_cast<const ResampleDescriptor*>(&full)}) {
    avci::rs::Stretch34Taps taps;
    ASSERT_TRUE(avci::rs::PrepareStretch34(d, &taps));
    for (const avci::rs::QualityLineKernels* k : levels) {
      if (!k->stretch34) continue;
      for (int32_t m : {1, 2, 3, 4, 5, 12, 15, 16, 17, 31, 32, 33, 47, 100, 640, 961, 1920}) {
        const int32_t reach = 3 * ((m + 3) / 4) + 18;
        for (int pattern = 0; pattern < 12; ++pattern) {  // 3 on: random lines
          std::vector<int16_t> line(avci::rs::kStretchLead + reach);
          for (size_t i = 0; i < line.size(); ++i)
            line[i] = int16_t(pattern == 0 ? -512 : pattern == 1 ? 508 : pattern == 2 ? (i & 1 ? 508 : -512)
                                                                     : 4 * (int32_t(rng() % 256) - 128));
          const int16_t* padded = line.data() + avci::rs::kStretchLead;
          for (bool restore : {false, true}) {
            std::vector<int16_t> a(m), b(m);
            avci::rs::FilterLinePlain(d, padded, m, a.data(), restore);
            k->stretch34(taps, padded, m, b.data(), restore);
            ASSERT_EQ(a, b) << "m " << m << " pattern " << pattern << " restore " << restore
                            << (d == &full ? " full taps" : "");
          }
        }
      }
    }
  }
  // The byte kernels of the levels that have them: the requantisation over
  // lengths around their 32-sample step and every 16-bit value, and the
  // byte stretch over the same output lengths and lines, held as bytes, for
  // the decoder's descriptor and one whose coefficient halves reach the
  // limits the byte sums are exact in (high halves of 64 and -64, low
  // halves of -16 and 15, and phases 1 and 3 within 100 of the 16-bit
  // bound PrepareStretch34Bytes sets).
  ResampleDescriptor edge = ResampleFilter3To4;
  const int32_t edgeTaps[4][8] = {{2048, -16, 15, 1023, -2064, 0, 0, 0},
                                  {-1713, 656, 207, -112, 272, 1455, -1445, -16},
                                  {-13, 62, -182, 577, 1834, -307, 109, -32},
                                  {-16, -1445, 1455, 272, -112, 207, 656, -1713}};
  for (int p = 0; p < 4; ++p) {
    edge.tapStart[p] = p == 0 ? 0 : p - 1;
    edge.tapCount[p] = 8;
    edge.coefStart[p] = 8 * p;
    for (int t = 0; t < 8; ++t) edge.coef[8 * p + t] = edgeTaps[p][t];
  }
  for (const avci::rs::QualityLineKernels* k : levels) {
    if (!k->requantBytes) continue;
    for (int32_t n : {1, 15, 16, 31, 32, 33, 63, 65, 720, 1440}) {
      for (int16_t offset : {int16_t(0), int16_t(512), int16_t(-300), int16_t(32000), int16_t(-32768)}) {
        std::vector<int16_t> s(n);
        for (int32_t i = 0; i < n; ++i)
          s[i] = int16_t(i % 5 == 0 ? (i & 8 ? 32767 : -32768) : int32_t(rng() % 65536) - 32768);
        std::vector<uint8_t> u(n), expect(n);
        for (int32_t i = 0; i < n; ++i) expect[i] = uint8_t(avci::rs::Requant(s[i] - offset) / 4 + 128);
        k->requantBytes(s.data(), n, offset, u.data());
        ASSERT_EQ(u, expect) << n;
      }
    }
    for (const ResampleDescriptor* d : {&ResampleFilter3To4, static_cast<const ResampleDescriptor*>(&edge)}) {
      avci::rs::Stretch34ByteTaps byteTaps;
      ASSERT_TRUE(avci::rs::PrepareStretch34Bytes(d, &byteTaps));
      for (int32_t m : {1, 2, 3, 4, 5, 12, 15, 16, 17, 31, 32, 33, 47, 100, 640, 961, 1920}) {
        const int32_t reach = avci::rs::StretchByteReach(m);
        for (int pattern = 0; pattern < 12; ++pattern) {  // 4 on: random lines
          std::vector<uint8_t> line(avci::rs::kStretchByteLead + reach);
          for (size_t i = 0; i < line.size(); ++i)
            line[i] = uint8_t(pattern == 0 ? 0 : pattern == 1 ? 255 : pattern == 2 ? (i & 1 ? 255 : 0)
                              : pattern == 3 ? (i % 3 ? 1 : 255) : rng() % 256);
          std::vector<int16_t> words(line.size());
          for (size_t i = 0; i < line.size(); ++i) words[i] = int16_t(4 * (line[i] - 128));
          for (bool restore : {false, true}) {
            std::vector<int16_t> a(m), b(m);
            avci::rs::FilterLinePlain(d, words.data() + avci::rs::kStretchByteLead, m, a.data(), restore);
            k->stretch34Bytes(byteTaps, line.data() + avci::rs::kStretchByteLead, m, b.data(), restore);
            ASSERT_EQ(a, b) << "m " << m << " pattern " << pattern << " restore " << restore
                            << (d == &edge ? " edge taps" : "");
          }
        }
      }
    }
  }
  // The shapes the stretch kernels do not take; the byte kernel also takes
  // no coefficient whose halves would leave its sums.
  avci::rs::Stretch34ByteTaps byteTaps;
  EXPECT_FALSE(avci::rs::PrepareStretch34Bytes(&full, &byteTaps));
  ResampleDescriptor steep = ResampleFilter3To4;
  steep.coef[10] = 2064;  // a high half of 65
  EXPECT_FALSE(avci::rs::PrepareStretch34Bytes(&steep, &byteTaps));
  ResampleDescriptor heavy = ResampleFilter3To4;
  for (int t = 0; t < 8; ++t) heavy.coef[15 + t] = t & 1 ? -1000 : 2000;  // highs sum past 16 bits
  EXPECT_FALSE(avci::rs::PrepareStretch34Bytes(&heavy, &byteTaps));
  avci::rs::Stretch34Taps taps;
  ResampleDescriptor late = ResampleFilter3To4;
  late.tapStart[3] = 3;
  ResampleDescriptor wide = ResampleFilter3To4;
  wide.coef[10] = 40000;
  for (const ResampleDescriptor* d : {&ResampleFilter4To3, &ResampleFilter2To3Luma, &ResampleFilter1To4,
                                      static_cast<const ResampleDescriptor*>(&late),
                                      static_cast<const ResampleDescriptor*>(&wide)}) {
    EXPECT_FALSE(avci::rs::PrepareStretch34(d, &taps));
    EXPECT_FALSE(avci::rs::PrepareStretch34Bytes(d, &byteTaps));
  }
}

// A caller's descriptor changed between two lines is filtered as it is then,
// not as the SIMD class last laid its taps out.
TEST(QualityResampler, SimdFollowsADescriptorChangedInPlace) {
  auto base = Make<CBaseQualityPolyLine>(Config(96, 128));
  auto opt = Make<COptQualityPolyLine>(Config(96, 128));
  ResampleDescriptor d = ResampleFilter3To4;
  std::mt19937 rng(5);
  for (int round = 0; round < 3; ++round) {
    std::vector<int16_t> a(96);
    for (auto& v : a) v = int16_t(rng() % 1024);
    std::vector<int16_t> b = a, da(128), db(128);
    ASSERT_EQ(base->ResampleLine(a.data(), da.data(), 1, &d, 1), 0u);
    ASSERT_EQ(opt->ResampleLine(b.data(), db.data(), 1, &d, 1), 0u);
    ASSERT_EQ(da, db) << round;
    d.coef[3] = 2048 - 300 * (round + 1);  // phase 0 no longer the identity
    d.tapStart[3] = round % 3;
  }
}

TEST(QualityResampler, SignedLineAndRemoveOffsetZero) {
  // removeOffset 0: the input is taken as signed, yet 512 is added back.
  ResamplerConfig c = Config(48, 64);
  c.option2 = 0;
  auto r = Make<COptQualityPolyLine>(c);
  std::vector<int16_t> src(48, 100), dst(64);
  r->ResampleLine(src.data(), dst.data(), 1, &ResampleFilter3To4, 1);
  for (int16_t v : dst) EXPECT_EQ(v, 100 + 512);
  // Signed: the filtered 508 comes out as 507 and nothing is added.
  std::vector<int16_t> s2(48, 600), d2(64);
  r->ResampleLineSigned(s2.data(), d2.data(), 1, &ResampleFilter3To4, 1);
  for (int16_t v : d2) EXPECT_EQ(v, 507);
}

// Refusals leave the object as it was, and no line is filtered without
// descriptors (they would be dereferenced null).
TEST(QualityResampler, RefusalsLeaveNoTablesToFilterWith) {
  for (bool simd : {false, true}) {
    std::unique_ptr<CResampler> r(simd ? static_cast<CResampler*>(new COptQualityPolyLine)
                                       : new CBaseQualityPolyLine);
    std::vector<int16_t> src(960, 512), dst(1280, -1);
    // Not initialised: the line operations fail and write nothing.
    EXPECT_NE(r->ResampleLine(src.data(), dst.data(), 1, &ResampleFilter3To4, 1), 0u);
    ResamplerConfig c = Config(960, 1280, 5);
    EXPECT_EQ(r->Initialize(&c), 3u);
    EXPECT_EQ(r->initialised, 0);
    EXPECT_EQ(r->upFilters[0], nullptr);
    EXPECT_NE(r->ResampleLine(src.data(), dst.data(), 1, &ResampleFilter3To4, 1), 0u);
    EXPECT_NE(r->ResampleLineSigned(src.data(), dst.data(), 1, &ResampleFilter4To3, 1), 0u);
    EXPECT_EQ(dst, std::vector<int16_t>(1280, -1));
    EXPECT_EQ(src, std::vector<int16_t>(960, 512));
    EXPECT_EQ(r->Initialize(nullptr), 1u);
    ResamplerConfig huge = Config(100000, 140000);
    EXPECT_EQ(r->Initialize(&huge), 1u);
    c.ratioMode = 1;
    ASSERT_EQ(r->Initialize(&c), 0u);
    EXPECT_EQ(r->upFilters[0], &ResampleFilter3To4);
    EXPECT_EQ(r->downFilters[1], &ResampleFilter4To3);
    // Null lines or descriptor fail; a refused re-initialisation keeps the
    // working configuration.
    EXPECT_NE(r->ResampleLine(nullptr, dst.data(), 1, &ResampleFilter3To4, 1), 0u);
    EXPECT_NE(r->ResampleLine(src.data(), dst.data(), 1, nullptr, 1), 0u);
    c.ratioMode = 7;
    EXPECT_EQ(r->Initialize(&c), 3u);
    EXPECT_EQ(r->ResampleLine(src.data(), dst.data(), 1, &ResampleFilter3To4, 1), 0u);
    EXPECT_EQ(dst[100], 512);
    // The draft operations are not the quality classes' own.
    std::vector<uint8_t> b(1440, 7), bt(960, 0);
    EXPECT_EQ(r->ResampleBlockDraft(b.data(), bt.data(), 1), 3u);
    int16_t hist[8] = {};
    int32_t phase = 6, remaining = 4, written = 0;
    const uint8_t* sp = b.data();
    uint8_t* tp = bt.data();
    EXPECT_EQ(r->ResampleLineDraft(hist, 4, 3, &phase, &remaining, 4, &sp, &tp, 1,
                                   DraftTable4Phase, 2048, &written), 3u);
    EXPECT_EQ(bt, std::vector<uint8_t>(960, 0));
  }
}

TEST(QualityResampler, InitializeSelectsByMode) {
  struct C { uint32_t mode; const ResampleDescriptor* up; const ResampleDescriptor* down; };
  for (const C& c : {C{1, &ResampleFilter3To4, &ResampleFilter4To3}, C{3, &ResampleFilter3To4, &ResampleFilter4To3},
                     C{2, &ResampleFilter2To3Luma, &ResampleFilter3To2Luma}, C{4, &ResampleFilter1To4, &ResampleFilter4To1}}) {
    CBaseQualityPolyLine r;
    ResamplerConfig cfg = Config(960, 1280, c.mode);
    ASSERT_EQ(r.Initialize(&cfg), 0u);
    EXPECT_EQ(r.upFilters[0], c.up);
    EXPECT_EQ(r.downFilters[0], c.down);
    EXPECT_EQ(r.sourceWidth, 960);
    EXPECT_EQ(r.outputWidth, 1280);
    EXPECT_EQ(r.removeOffset, 1u);
    EXPECT_EQ(r.fieldHandling, 1u);
  }
}

// The resamplers' slots, for each class the factory builds (quality 1: the
// quality classes, any other: the draft classes), on an empty
// call (every pointer null) before and after Initialize: an operation the
// class does not offer answers 3 (where its slot would return 0 doing
// nothing); an offered one refuses the null pointers with 1,
// or answers 3 before Initialize.
TEST(QualityResampler, FactoryClassesSlotTable) {
  enum Slot { kInit, kProcess, kDraftLine, kLine, kUp, kSigned, kBlock, kDown, kQ11, kQ9, kDecimate, kInterpolate, kKeep, kSlots };
  auto call = [](CResampler& r, int slot) -> uint32_t {
    switch (slot) {
      case kInit: return r.Initialize(nullptr);
      case kProcess: return r.ProcessLines(nullptr, nullptr, nullptr, nullptr);
      case kDraftLine:
        return r.ResampleLineDraft(nullptr, 4, 3, nullptr, nullptr, 0, nullptr, nullptr, 1, nullptr, 2048, nullptr);
      case kLine: return r.ResampleLine(nullptr, nullptr, 1, nullptr, 1);
      case kUp: return r.ResampleLine8Up(nullptr, nullptr, 1, nullptr, 1);
      case kSigned: return r.ResampleLineSigned(nullptr, nullptr, 1, nullptr, 1);
      case kBlock: return r.ResampleBlockDraft(nullptr, nullptr, 1);
      case kDown: return r.ResampleLine8Down(nullptr, nullptr, 1, nullptr, 1);
      case kQ11: return r.ResampleLine8Q11(nullptr, nullptr, 1, nullptr);
      case kQ9: return r.ResampleLine8Q9(nullptr, nullptr, 1, nullptr);
      case kDecimate: return r.Decimate2To1(nullptr, nullptr, 1);
      case kInterpolate: return r.Interpolate1To2(nullptr, nullptr, 1);
      default: return r.ResampleLineKeep(nullptr, nullptr, 1, nullptr, 1);
    }
  };
  struct Row {
    int32_t quality;
    uint32_t useBase;
    const char* name;
    uint32_t fresh[kSlots];   // before Initialize
    uint32_t ready[kSlots];   // after Initialize
  };
  //                               init proc draft line up sign block down q11 q9 dec int keep
  const Row rows[] = {
      {1, 1, "CBaseQualityPolyLine", {1, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, {1, 1, 3, 1, 1, 1, 3, 1, 1, 1, 1, 1, 1}},
      {1, 0, "COptQualityPolyLine", {1, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, {1, 1, 3, 1, 1, 1, 3, 1, 1, 1, 1, 1, 1}},
      {0, 1, "CBaseDraftPolyLine", {1, 1, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, {1, 1, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
      {0, 0, "COptiDraftPolyLine", {1, 1, 1, 3, 3, 3, 1, 3, 3, 3, 3, 3, 3}, {1, 1, 1, 3, 3, 3, 1, 3, 3, 3, 3, 3, 3}},
  };
  const ResamplerConfig c = Config(96, 128);
  for (const Row& row : rows) {
    CTransformFactory f;
    f.SetUseBase(row.useBase);
    std::unique_ptr<CResampler> r(f.CreateResampler(row.quality));
    ASSERT_NE(r, nullptr);
    EXPECT_NE(std::string(typeid(*r).name()).find(row.name), std::string::npos) << row.name;
    for (int slot = 0; slot < kSlots; ++slot) EXPECT_EQ(call(*r, slot), row.fresh[slot]) << row.name << " fresh, slot " << slot;
    ASSERT_EQ(r->Initialize(&c), 0u) << row.name;
    for (int slot = 0; slot < kSlots; ++slot) EXPECT_EQ(call(*r, slot), row.ready[slot]) << row.name << " ready, slot " << slot;
  }
}

// A recording formatter for ProcessLines; it refuses the line numbered
// refuseAt (counting its calls from 0) with refusal.
class Recorder : public CDCTOutputFormatter {
 public:
  std::vector<uint8_t*> lines;
  std::vector<int16_t> firstY;
  int refuseAt = -1;
  int32_t refusal = kFmtBadGeometry;
  int32_t FormatPlanes(const void* y, const void*, const void*, uint8_t* dst, uint32_t,
                       uint32_t rows, const OutputPlacement* p) override {
    EXPECT_EQ(rows, 1u);
    EXPECT_NE(p, nullptr);
    if (int(lines.size()) == refuseAt) return refusal;
    lines.push_back(dst);
    firstY.push_back(static_cast<const int16_t*>(y)[0]);
    return 0;
  }
};

// A line operation's refusal stops ProcessLines with its code before
// anything is written: the SIMD class takes ratio mode 4 at Initialize but
// its line operations refuse it, and a chroma line of no samples is refused
// by both classes. A formatter's refusal stops the range with 2 at that
// line (the range never reports success over a refusal).
TEST(QualityResampler, ProcessLinesStopsAtTheFirstRefusal) {
  struct Case { bool simd; uint32_t mode, width, direction; uint32_t expect; };
  const Case cases[] = {
      {true, 4, 48, 1, 3},  {true, 4, 48, 0, 3},  // the SIMD line operations refuse mode 4
      {false, 4, 48, 1, 0}, {false, 4, 48, 0, 0},  // the plain class runs it
      {false, 1, 1, 1, 1},  {true, 1, 1, 0, 1},    // a one-sample luma line: no chroma samples
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.simd ? "simd" : "plain") + " mode " + std::to_string(k.mode) +
                 " width " + std::to_string(k.width) + " direction " + std::to_string(k.direction));
    ResamplerConfig c = Config(k.width, k.mode == 4 ? 4 * k.width : (k.width * 4 + 2) / 3, k.mode);
    c.sourceHeight = 4;
    c.targetHeight = 4;
    c.direction = uint8_t(k.direction);
    c.outputLineBytes = 1024;
    std::unique_ptr<CResampler> r(k.simd ? static_cast<CResampler*>(new COptQualityPolyLine)
                                         : new CBaseQualityPolyLine);
    ASSERT_EQ(r->Initialize(&c), 0u);
    const size_t sw = k.width, ow = c.targetWidth;
    std::vector<int16_t> planes(sw * 4 + 2 * (sw / 2) * 4, 600);
    std::vector<int16_t> target(ow * 4 + 2 * (ow / 2) * 4, -1);
    Recorder rec;
    std::vector<uint8_t> out(1024 * 4);
    LineRange range{0, 4, nullptr, out.data()};
    EXPECT_EQ(r->ProcessLines(planes.data(), target.data(), &rec, &range), k.expect);
    if (k.expect != 0) {
      EXPECT_TRUE(rec.lines.empty());
      EXPECT_EQ(target, std::vector<int16_t>(target.size(), -1));
    } else if (k.direction == 1) {
      EXPECT_EQ(rec.lines.size(), 4u);
    } else {
      EXPECT_EQ(target[0], 507);  // signed lines: 600 clamps to 507, requantises to 508, ends at 507
    }
  }
  for (bool simd : {false, true}) {
    ResamplerConfig c = Config(48, 64);
    c.sourceHeight = 4;
    c.targetHeight = 4;
    c.outputLineBytes = 256;
    std::unique_ptr<CResampler> r(simd ? static_cast<CResampler*>(new COptQualityPolyLine)
                                       : new CBaseQualityPolyLine);
    ASSERT_EQ(r->Initialize(&c), 0u);
    std::vector<int16_t> planes(48 * 4 * 2, 512);
    std::vector<uint8_t> out(256 * 4);
    for (int refuseAt : {0, 2}) {
      Recorder rec;
      rec.refuseAt = refuseAt;
      LineRange range{0, 4, nullptr, out.data()};
      EXPECT_EQ(r->ProcessLines(planes.data(), nullptr, &rec, &range), uint32_t(kRsFormatterRefused));
      EXPECT_EQ(rec.lines.size(), size_t(refuseAt));  // no line after the refused one
    }
  }
}

TEST(QualityResampler, ProcessLinesPlacesFieldsAndKeepsSourceConst) {
  ResamplerConfig c = Config(48, 64);
  c.sourceHeight = 8;
  c.targetHeight = 8;
  c.fieldOrder = 4;
  c.outputLineBytes = 256;
  COptQualityPolyLine r;
  ASSERT_EQ(r.Initialize(&c), 0u);
  std::vector<int16_t> planes(48 * 8 * 2);
  for (int l = 0; l < 8; ++l)
    for (int i = 0; i < 48; ++i) planes[l * 48 + i] = int16_t(100 * l);
  const std::vector<int16_t> before = planes;
  std::vector<uint8_t> out(256 * 8);
  Recorder rec;
  LineRange range{0, 8, nullptr, out.data()};
  ASSERT_EQ(r.ProcessLines(planes.data(), nullptr, &rec, &range), 0u);
  EXPECT_EQ(planes, before);
  ASSERT_EQ(rec.lines.size(), 8u);
  for (int l = 0; l < 8; ++l) {
    const size_t expect = size_t(l / 2) * 256 + (l % 2 ? 4 * 256 : 0);
    EXPECT_EQ(rec.lines[l], out.data() + expect) << l;
  }
  EXPECT_EQ(r.ProcessLines(planes.data(), nullptr, nullptr, &range), 1u);
  LineRange bad{6, 4, nullptr, out.data()};
  EXPECT_EQ(r.ProcessLines(planes.data(), nullptr, &rec, &bad), 1u);
}

// Keeps the line and plane pointers of every call.
class PlacementRecorder : public CDCTOutputFormatter {
 public:
  struct Call { const void* y; const void* c1; const void* c2; uint8_t* dst; uint8_t* aux1; uint8_t* aux2; };
  std::vector<Call> calls;
  int32_t FormatPlanes(const void* y, const void* c1, const void* c2, uint8_t* dst, uint32_t,
                       uint32_t, const OutputPlacement* p) override {
    calls.push_back({y, c1, c2, dst, p->auxOutput1, p->auxOutput2});
    return 0;
  }
};

TEST(QualityResampler, ProcessLinesPlacementByForm) {
  // 48 -> 64 samples, 8 source lines, 6 output lines, alternating fields.
  struct Case {
    uint32_t componentType, colourSpace, lineBytes, fieldGap;
    bool quarterPlane;
    int64_t plainPitch, simdPitch;
    int64_t plainField, simdField;  // field offset
  };
  const Case cases[] = {
      // V210: plain 64 x 8 / 3, SIMD 64 x 4 x 4 / 3; the SIMD field offset
      // comes from the output height when there is no gap.
      {1024, 2, 0, 0, false, 170, 341, 8 * 170 / 2, 6 * 341 / 2},
      {1024, 8, 0, 0, true, 170, 170, 8 * 170 / 2, 6 * 170 / 2},
      // With a gap both take the source height; a host pitch is taken only
      // when positive.
      {1, 8, 0, 10, true, 128, 128, 8 * 128 / 2 + 10, 8 * 128 / 2 + 10},
      {32, 4, 0x80000000u, 0, false, 512, 512, 8 * 512 / 2, 6 * 512 / 2},
      {1, 8, 300, 0, true, 300, 300, 8 * 300 / 2, 6 * 300 / 2},
  };
  for (const Case& k : cases) {
    ResamplerConfig c = Config(48, 64);
    c.sourceHeight = 8;
    c.targetHeight = 6;
    c.fieldOrder = 4;
    c.componentType = k.componentType;
    c.colourSpace = k.colourSpace;
    c.outputLineBytes = k.lineBytes;
    c.fieldGap = k.fieldGap;
    std::vector<int16_t> planes(48 * 8 * 2, 512);
    std::vector<uint8_t> out(8192), quarter(4096);
    for (bool simd : {false, true}) {
      std::unique_ptr<CResampler> r(simd ? static_cast<CResampler*>(new COptQualityPolyLine)
                                         : new CBaseQualityPolyLine);
      ASSERT_EQ(r->Initialize(&c), 0u);
      PlacementRecorder rec;
      LineRange range{0, 4, k.quarterPlane ? quarter.data() : nullptr, out.data()};
      ASSERT_EQ(r->ProcessLines(planes.data(), nullptr, &rec, &range), 0u);
      ASSERT_EQ(rec.calls.size(), 4u);
      const int64_t pitch = simd ? k.simdPitch : k.plainPitch;
      const int64_t field = simd ? k.simdField : k.plainField;
      const int64_t quarterField = 4 * pitch / 4;  // half the source lines per field
      for (int L = 0; L < 4; ++L) {
        const PlacementRecorder::Call& call = rec.calls[L];
        const int64_t row = L / 2, term = (L % 2) ? field : 0;
        EXPECT_EQ(call.dst, out.data() + row * pitch + term) << L << (simd ? " simd" : " plain");
        // The SIMD form leaves 16 bytes between the work lines.
        const int gap = simd ? 8 : 0;
        EXPECT_EQ(static_cast<const int16_t*>(call.c1), static_cast<const int16_t*>(call.y) + 64 + gap);
        EXPECT_EQ(static_cast<const int16_t*>(call.c2), static_cast<const int16_t*>(call.c1) + 32 + gap);
        if (k.quarterPlane) {
          const int64_t planeTerm = simd ? term * 5 / 4 : term;
          EXPECT_EQ(call.aux1, quarter.data() + row * pitch / 4 + planeTerm) << L;
          EXPECT_EQ(call.aux2, out.data() + row * pitch + planeTerm) << L;
        } else {
          EXPECT_EQ(call.aux1, out.data() + row * pitch / 4 + term + ((L % 2) ? quarterField : 0)) << L;
          EXPECT_EQ(call.aux2, call.dst + quarterField * ((L % 2) ? 2 : 1)) << L;
        }
      }
    }
  }
}

}  // namespace
