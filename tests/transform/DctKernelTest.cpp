// Every SSE2 kernel of the DCT classes against its scalar model, bit for bit:
// first the block kernels over the input table, then whole SIMD classes run
// on the SSE2 table and on the model table for every input order,
// dequantisation option, output form and layout.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>

#include "transform/dct/DctArith.h"
#include "transform/dct/DctKernels.h"
#include "DctTestSupport.h"
#include "transform/dct/ForwardDctClasses.h"
#include "transform/dct/InverseDctClasses.h"
#include "transform/ProcessorTest.h"

using namespace dcttest;

namespace {

const dct::DctKernels& Model() { return dct::DctModelKernels(); }
const dct::DctKernels& Sse2() {
  static const dct::DctKernels k = [] {
    dct::DctKernels t = dct::DctModelKernels();
    dct::FillSse2Kernels(t);
    return t;
  }();
  return k;
}

using InverseKernel = void (*)(const int16_t*, bool, int16_t*);
using ReducedKernel = void (*)(const int16_t*, bool, bool, int16_t*);

// Inputs of an inverse kernel: the table at the class's scale, plus blocks
// over the whole 16-bit range (the models define every input).
std::vector<Block> InverseInputs(int scale, uint32_t seed) {
  const Block cb = CheckerboardCoefficients(0, 1023, 512);
  Block scaled = cb;
  for (auto& x : scaled) x = int16_t(dct::Clamp(int32_t(x) * scale, -32768, 32767));
  std::vector<Block> v = KernelInputs(2048 * scale, 64 * scale, {4096 * scale, -4096 * scale, 1024 * scale, -1024 * scale,
                                                                 32767, -32768},
                                      scaled, seed);
  std::mt19937 rng(seed + 1);
  for (int i = 0; i < 100; ++i) v.push_back(Random(rng, -32768, 32767));
  for (auto& b : v)
    for (auto& x : b) x = int16_t(dct::Clamp(x, -32768, 32767));
  return v;
}

}  // namespace

TEST(DctKernels, InverseFullResolutionSse2EqualsModel) {
  ASSERT_TRUE(DetectSIMDSupport());
  const struct {
    const char* name;
    InverseKernel model, sse2;
    int scale;
  } ks[] = {{"idct10", Model().idct10, Sse2().idct10, 1}, {"idct8", Model().idct8, Sse2().idct8, 16}};
  for (const auto& k : ks) {
    ASSERT_NE(k.model, k.sse2) << k.name;
    for (const Block& in : InverseInputs(k.scale, 21)) {
      for (bool sgn : {false, true}) {
        alignas(16) int16_t a[64], b[64];
        k.model(in.data(), sgn, a);
        k.sse2(in.data(), sgn, b);
        ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << k.name << " signed " << sgn;
      }
    }
  }
}

TEST(DctKernels, InverseReducedSse2EqualsModel) {
  const struct {
    const char* name;
    ReducedKernel model, sse2;
    int scale;
  } ks[] = {{"idct10Reduced", Model().idct10Reduced, Sse2().idct10Reduced, 8},
            {"idct8Reduced", Model().idct8Reduced, Sse2().idct8Reduced, 16}};
  for (const auto& k : ks) {
    ASSERT_NE(k.model, k.sse2) << k.name;
    for (const Block& in : InverseInputs(k.scale, 22))
      for (bool luma : {false, true})
        for (bool sgn : {false, true}) {
          alignas(16) int16_t a[32], b[32];
          k.model(in.data(), luma, sgn, a);
          k.sse2(in.data(), luma, sgn, b);
          ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << k.name << " luma " << luma << " signed " << sgn;
        }
  }
}

TEST(DctKernels, ForwardSse2EqualsModel) {
  const struct {
    const char* name;
    dct::FdctBlock model, sse2;
    int half;
  } ks[] = {{"scaled", Model().fdctScaled, Sse2().fdctScaled, 128},
            {"cosine", Model().fdctCosine, Sse2().fdctCosine, 128},
            {"10-bit", Model().fdct10, Sse2().fdct10, 512}};
  for (const auto& k : ks) {
    ASSERT_NE(k.model, k.sse2) << k.name;
    std::vector<Block> in;
    std::mt19937 rng(5);
    for (int i = 0; i < 500; ++i) in.push_back(Random(rng, -k.half, k.half - 1));
    for (int at = 0; at < 64; ++at) in.push_back(Single(at, int16_t(k.half - 1))), in.push_back(Single(at, int16_t(-k.half)));
    in.push_back(Block(64, int16_t(-k.half)));
    in.push_back(Block(64, int16_t(k.half - 1)));
    Block cb(64);
    for (int n = 0; n < 64; ++n) cb[n] = int16_t(((n >> 3) + n) & 1 ? k.half - 1 : -k.half);
    in.push_back(cb);
    for (const Block& b : in) {
      alignas(16) int16_t x[64], y[64];
      k.model(b.data(), x);
      k.sse2(b.data(), y);
      ASSERT_EQ(0, std::memcmp(x, y, sizeof x)) << k.name;
    }
  }
}

// The natural-to-butterfly permutation of the SIMD input stages.
TEST(DctKernels, ReorderSse2EqualsModel) {
  ASSERT_NE(Model().reorder, Sse2().reorder);
  Block in(64);
  for (int n = 0; n < 64; ++n) in[n] = int16_t(n * 517 - 9000);
  alignas(16) int16_t a[64], b[64];
  Model().reorder(in.data(), a);
  Sse2().reorder(in.data(), b);
  ASSERT_EQ(0, std::memcmp(a, b, sizeof a));
  EXPECT_EQ(a[1], in[32]);  // element 1: vertical frequency 4
  EXPECT_EQ(a[8], in[4]);   // element 8: horizontal frequency 4
}

// The division of the dividing order: random coefficients over random,
// tiny, huge, zero, negative, infinite and NaN divisors, ties included.
TEST(DctKernels, DivisionSse2EqualsModel) {
  ASSERT_NE(Model().divide, Sse2().divide);
  std::mt19937 rng(12);
  const float special[] = {0.0f, -0.0f, 1e-30f, -1e-30f, 1e30f, 2.0f, 0.5f, -3.0f,
                           std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                           1.0f / 65536.0f, 4.0f};
  for (int t = 0; t < 300; ++t) {
    alignas(16) int16_t zz[64], a[64], b[64];
    alignas(16) float d[64];
    for (int k = 0; k < 64; ++k) {
      zz[k] = int16_t(t % 3 == 0 ? int(rng() % 65536) - 32768 : int(rng() % 2001) - 1000);
      d[k] = t % 2 ? special[rng() % 12] : 0.25f + float(rng() % 4000) / 16.0f;
    }
    Model().divide(zz, d, a);
    Sse2().divide(zz, d, b);
    ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "trial " << t;
  }
}

namespace {

// One configuration of an inverse class.
struct Config {
  uint32_t dequantize, naturalOrder, zigzagInput, clampInput, mismatchControl, signedOutput;
  uint32_t raster, strip, field, fieldOnly, fieldOrder, resolution;
};

template <class T>
std::vector<uint8_t> RunInverse(const dct::DctKernels& k, const Config& c, const std::vector<int16_t>& coef,
                                const std::vector<uint16_t>& lm, const std::vector<uint16_t>& cm,
                                const uint8_t* kinds, int32_t* result) {
  T o(k);
  o.ready = 1;
  o.dequantize = c.dequantize, o.naturalOrder = c.naturalOrder, o.zigzagInput = c.zigzagInput;
  o.clampInput = c.clampInput, o.mismatchControl = c.mismatchControl, o.signedOutput = c.signedOutput;
  o.rasterOutput = c.raster, o.fieldOnly = c.fieldOnly, o.fieldOrder = c.fieldOrder;
  o.resolution = c.resolution, o.kindPeriod = 8, o.width = 64, o.height = 32;
  o.lumaMatrix = lm.data(), o.chromaMatrix = cm.data();
  const MacroblockPlacement_t p{c.strip, 32, c.field};
  std::vector<uint8_t> dst(64 * 32 * 4 + 2048, 0x5A);
  *result = o.Transform(coef.data(), dst.data(), uint16_t(coef.size() / 64), kinds, &p);
  return dst;
}

template <class T>
void CompareClass(const char* name, bool reduced) {
  std::mt19937 rng(99);
  const uint8_t kindSets[2][8] = {{1, 1, 1, 1, 2, 2, 3, 3}, {1, 0, 1, 1, 2, 3, 2, 3}};
  int runs = 0;
  for (int trial = 0; trial < 4; ++trial) {
    std::vector<int16_t> coef(8 * 64);
    const int range = trial == 0 ? 32768 : trial == 1 ? 64 : 2048;
    for (auto& x : coef) x = int16_t(int(rng() % (2 * range)) - range);
    if (trial == 3)  // sparse: mostly zero, like real blocks
      for (auto& x : coef) x = rng() % 6 ? 0 : x;
    std::vector<uint16_t> lm(64), cm(64);
    for (auto& x : lm) x = uint16_t(rng() % (trial == 0 ? 65536 : 40));
    for (auto& x : cm) x = uint16_t(rng() % (trial == 0 ? 65536 : 40));
    for (uint32_t bits = 0; bits < (1u << 6); ++bits) {
      Config c{};
      c.dequantize = bits & 1, c.naturalOrder = (bits >> 1) & 1, c.zigzagInput = (bits >> 2) & 1;
      c.clampInput = (bits >> 3) & 1, c.mismatchControl = (bits >> 4) & 1, c.signedOutput = (bits >> 5) & 1;
      for (uint32_t layout = 0; layout < 4; ++layout)
        for (uint32_t raster = 0; raster < 2; ++raster)
          for (uint32_t shape = 0; shape < (reduced ? 8u : 1u); ++shape) {
            c.raster = raster, c.strip = layout & 1, c.field = layout >> 1;
            c.resolution = shape & 1 ? 4 : 2, c.fieldOnly = (shape >> 1) & 1, c.fieldOrder = shape & 4 ? 32 : 16;
            for (const auto& kinds : kindSets) {
              int32_t ra, rb;
              const auto a = RunInverse<T>(Model(), c, coef, lm, cm, kinds, &ra);
              const auto b = RunInverse<T>(Sse2(), c, coef, lm, cm, kinds, &rb);
              ASSERT_EQ(ra, rb);
              ASSERT_EQ(a, b) << name << " options " << bits << " layout " << layout << " raster " << raster
                              << " shape " << shape << " trial " << trial;
              runs += ra == kDctOk;
            }
          }
    }
  }
  EXPECT_GT(runs, 0);
}

}  // namespace

TEST(DctKernels, SimdInverseClassesEqualTheirModelsForEveryOption) {
  CompareClass<COptIDCT_10Bit_FullRes_IEEE>("10-bit full", false);
  CompareClass<COptIDCT_8Bit_FullRes_IEEE>("8-bit full", false);
  CompareClass<COptIDCT_10Bit_Half_QuartRes_IEEE>("10-bit reduced", true);
  CompareClass<COptIDCT_8Bit_Half_QuartRes_IEEE>("8-bit reduced", true);
}

TEST(DctKernels, SimdForwardClassesEqualTheirModelsForEveryOrder) {
  std::mt19937 rng(17);
  std::vector<int16_t> s8(16 * 64), s10(16 * 64);
  for (auto& x : s8) x = int16_t(int(rng() % 256) - 128);
  for (auto& x : s10) x = int16_t(int(rng() % 1024) - 512);
  std::vector<float> lt(64), ct(64);
  for (auto& x : lt) x = 0.5f + float(rng() % 100) / 7.0f;
  for (auto& x : ct) x = 0.5f + float(rng() % 100) / 3.0f;
  const FdctQuantTables q{lt.data(), ct.data()};
  const uint8_t kinds[8] = {1, 1, 1, 1, 2, 2, 3, 3};
  for (uint16_t order : {0, 1, 2, 0x100}) {
    for (int kernel = 0; kernel < 3; ++kernel) {
      std::unique_ptr<CForwardDCT> a, b;
      if (kernel < 2) {
        a = std::make_unique<COptFDCT_8Bit_FullRes_IEEE>(Model());
        b = std::make_unique<COptFDCT_8Bit_FullRes_IEEE>(Sse2());
        a->SelectKernel(kernel), b->SelectKernel(kernel);
      } else {
        a = std::make_unique<COptFDCT_10Bit_FullRes_IEEE>(Model());
        b = std::make_unique<COptFDCT_10Bit_FullRes_IEEE>(Sse2());
      }
      const auto& s = kernel < 2 ? s8 : s10;
      std::vector<int16_t> ca(s.size()), cb(s.size());
      for (auto* o : {a.get(), b.get()}) o->ready = 1, o->blocksPerUnit = 8, o->zigzagOutput = order;
      ASSERT_EQ(a->Transform(s.data(), ca.data(), 2, kinds, &q), kDctOk);
      ASSERT_EQ(b->Transform(s.data(), cb.data(), 2, kinds, &q), kDctOk);
      EXPECT_EQ(ca, cb) << "kernel " << kernel << " order " << order;
    }
  }
}
