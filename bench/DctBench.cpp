// The 8x8 DCT classes, plain and SIMD side by side: nanoseconds per block
// (counter per_block, seconds per block) over runs of eight blocks (one 4:2:2 macroblock),
// inverse classes in block mode with typical sparse coefficients, forward
// classes in zig-zag order.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "transform/dct/ForwardDctClasses.h"
#include "transform/dct/InverseDctClasses.h"

namespace {

constexpr int kBlocks = 8;
// Four blocks of kind 1 and two each of kinds 2 and 3 make up the eight blocks of one 4:2:2
// macroblock, so this table and kBlocks have to change together.
const uint8_t kKinds[8] = {1, 1, 1, 1, 2, 2, 3, 3};

// The fixed seed gives every class the same input, so plain and SIMD times compare. In each block
// the first ten positions always get a value and each of the other 54 gets one with a chance of
// one in five, about 21 filled positions of 64. Values run from -100 to 100.
std::vector<int16_t> Coefficients() {
  std::mt19937 rng(1);
  std::vector<int16_t> c(kBlocks * 64, 0);
  for (int b = 0; b < kBlocks; ++b)
    for (int n = 0; n < 64; ++n)
      if (n < 10 || rng() % 5 == 0) c[64 * b + n] = int16_t(int(rng() % 201) - 100);
  return c;
}

// Call it after the timing loop, when the iteration count is final. kIsRate divides the block
// count by the time and kInvert turns the quotient over: 1000 iterations in 80 us are 8000 blocks,
// reported as 10 ns each.
void PerBlock(benchmark::State& st) {
  st.counters["per_block"] = benchmark::Counter(double(st.iterations()) * kBlocks,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class T>
void Inverse(benchmark::State& st, uint32_t resolution) {
  T o;
  o.ready = 1, o.kindPeriod = 8, o.naturalOrder = 1, o.clampInput = 1, o.resolution = resolution;
  const std::vector<int16_t> c = Coefficients();
  // Aligned to 16 bytes, the width of an SSE register. Being static, it is one buffer per class,
  // shared by the benchmarks that instantiate the same class.
  alignas(16) static int16_t out[kBlocks * 64];
  const MacroblockPlacement_t p{0, 0, 0};
  for (auto _ : st) {
    benchmark::DoNotOptimize(o.Transform(c.data(), reinterpret_cast<uint8_t*>(out), kBlocks, kKinds, &p));
    benchmark::ClobberMemory();
  }
  PerBlock(st);
}

template <class T>
void Forward(benchmark::State& st, int32_t kernel, uint16_t order, int half) {
  T o;
  o.ready = 1, o.blocksPerUnit = kBlocks, o.zigzagOutput = order;
  o.SelectKernel(kernel);
  std::mt19937 rng(2);
  std::vector<int16_t> s(kBlocks * 64), c(kBlocks * 64);
  // Samples cover -half to half - 1: 128 gives the 8-bit range -128..127, 512 the 10-bit range
  // -512..511.
  for (auto& x : s) x = int16_t(int(rng() % (2 * half)) - half);
  std::vector<float> q(64, 3.0f);
  const FdctQuantTables t{q.data(), q.data()};
  for (auto _ : st) {
    // The count here is 1, not kBlocks, because blocksPerUnit already makes one unit eight blocks;
    // PerBlock relies on that.
    benchmark::DoNotOptimize(o.Transform(s.data(), c.data(), 1, kKinds, &t));
    benchmark::ClobberMemory();
  }
  PerBlock(st);
}

// Defines one benchmark function and registers it; res must be a resolution that the class
// handles, since Inverse stores it unchecked.
#define IDCT(Name, Class, res)                                            \
  void BM_##Name(benchmark::State& st) { Inverse<Class>(st, res); }       \
  BENCHMARK(BM_##Name);
IDCT(Idct10Full_Plain, CBaseIDCT_10Bit_FullRes_IEEE, 1)
IDCT(Idct10Full_Simd, COptIDCT_10Bit_FullRes_IEEE, 1)
IDCT(Idct8Full_Plain, CBaseIDCT_8Bit_FullRes_IEEE, 1)
IDCT(Idct8Full_Simd, COptIDCT_8Bit_FullRes_IEEE, 1)
IDCT(Idct10Half_Plain, CBaseIDCT_10Bit_Half_QuartRes_IEEE, 2)
IDCT(Idct10Half_Simd, COptIDCT_10Bit_Half_QuartRes_IEEE, 2)
IDCT(Idct10Quarter_Plain, CBaseIDCT_10Bit_Half_QuartRes_IEEE, 4)
IDCT(Idct10Quarter_Simd, COptIDCT_10Bit_Half_QuartRes_IEEE, 4)
IDCT(Idct8Half_Plain, CBaseIDCT_8Bit_Half_QuartRes_IEEE, 2)
IDCT(Idct8Half_Simd, COptIDCT_8Bit_Half_QuartRes_IEEE, 2)
IDCT(Idct8Quarter_Plain, CBaseIDCT_8Bit_Half_QuartRes_IEEE, 4)
IDCT(Idct8Quarter_Simd, COptIDCT_8Bit_Half_QuartRes_IEEE, 4)
#undef IDCT

#define FDCT(Name, Class, kernel, order, half)                                        \
  void BM_##Name(benchmark::State& st) { Forward<Class>(st, kernel, order, half); }   \
  BENCHMARK(BM_##Name);
FDCT(Fdct8Scaled_Plain, CBaseFDCT_8Bit_FullRes_IEEE, 0, 1, 128)
FDCT(Fdct8Scaled_Simd, COptFDCT_8Bit_FullRes_IEEE, 0, 1, 128)
FDCT(Fdct8ScaledDivided_Simd, COptFDCT_8Bit_FullRes_IEEE, 0, 0, 128)
FDCT(Fdct8Cosine_Plain, CBaseFDCT_8Bit_FullRes_IEEE, 1, 1, 128)
FDCT(Fdct8Cosine_Simd, COptFDCT_8Bit_FullRes_IEEE, 1, 1, 128)
FDCT(Fdct10_Plain, CBaseFDCT_10Bit_FullRes_IEEE, 0, 1, 512)
FDCT(Fdct10_Simd, COptFDCT_10Bit_FullRes_IEEE, 0, 1, 512)
#undef FDCT

}  // namespace
