// Colour conversion per 1920-sample line and the quality resampler per
// 1440x1080 4:2:0 frame (1080 luma lines, 540 lines of each chroma plane),
// plain and SIMD side by side.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "transform/ColorConversion.h"
#include "transform/Resampler.h"

namespace {

// Serves the plain and the SIMD class alike, so both run with the same colour space and width and
// their timings compare directly.
template <class Conv>
Conv MakeConv(uint16_t width) {
  Conv c;
  FormatterInfo_t info;
  info.colourSpace = 4;
  info.width = width;
  c.LoadFormatterInfo(&info);
  return c;
}

// The fixed seed gives both variants identical samples on every run, and the modulo keeps them
// within the 10-bit range 0..1023.
std::vector<uint16_t> Random10(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint16_t> v(n);
  for (auto& x : v) x = uint16_t(rng() % 1024);
  return v;
}

void BM_ConvertLine1920_Plain(benchmark::State& st) {
  const BaseColorConversion c = MakeConv<BaseColorConversion>(1920);
  auto y = Random10(1920, 1), cb = Random10(960, 2), cr = Random10(960, 3);
  for (auto _ : st) {
    // Source and destination are the same buffers, so each iteration converts what the previous
    // one left, not the original random samples.
    c.ConvertMatrix(y.data(), cb.data(), cr.data(), y.data(), cb.data(), cr.data());
    benchmark::ClobberMemory();
  }
  // Counts luma samples only, so the reported rate is pixels per second; the 1920 chroma samples
  // converted alongside are not included.
  st.SetItemsProcessed(st.iterations() * 1920);
}
void BM_ConvertLine1920_Simd(benchmark::State& st) {
  const OptColorConversion c = MakeConv<OptColorConversion>(1920);
  auto y = Random10(1920, 1), cb = Random10(960, 2), cr = Random10(960, 3);
  for (auto _ : st) {
    c.ConvertLines10(y.data(), cb.data(), cr.data(), y.data(), cb.data(), cr.data());
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * 1920);
}
BENCHMARK(BM_ConvertLine1920_Plain);
BENCHMARK(BM_ConvertLine1920_Simd);

template <class R>
void ResampleFrame1440(benchmark::State& st) {
  ResamplerConfig c;
  c.direction = 1;
  c.sourceWidth = 1440;
  c.sourceHeight = 1080;
  c.resolution = 1;
  c.ratioMode = 1;
  c.targetWidth = 1920;
  c.targetHeight = 1080;
  c.option1 = 1;
  c.option2 = 1;
  R r;
  // Any nonzero code ends the benchmark before its timed loop, so a failed setup yields no timing.
  if (r.Initialize(&c) != 0) {
    st.SkipWithError("Initialize");
    return;
  }
  std::vector<int16_t> y(1440 * 1080), cb(720 * 540), cr(720 * 540);
  std::mt19937 rng(4);
  for (auto* p : {&y, &cb, &cr})
    for (auto& v : *p) v = int16_t(rng() % 1024);
  // The width grows by 4/3 (1440 to 1920 luma, 720 to 960 chroma) while the line counts stay,
  // since only lines are resampled.
  std::vector<int16_t> ty(1920 * 1080), tcb(960 * 540), tcr(960 * 540);
  for (auto _ : st) {
    for (int l = 0; l < 1080; ++l)
      r.ResampleLine(&y[size_t(l) * 1440], &ty[size_t(l) * 1920], 1, &ResampleFilter3To4, 1);
    // With the 1080 luma calls this makes 2160 calls per iteration. The third argument differs by
    // plane: 1 for luma, 3 for cb, 2 for cr.
    for (int l = 0; l < 540; ++l) {
      r.ResampleLine(&cb[size_t(l) * 720], &tcb[size_t(l) * 960], 3, &ResampleFilter3To4, 1);
      r.ResampleLine(&cr[size_t(l) * 720], &tcr[size_t(l) * 960], 2, &ResampleFilter3To4, 1);
    }
    benchmark::ClobberMemory();
  }
}
void BM_ResampleFrame1440x1080_420_Plain(benchmark::State& st) { ResampleFrame1440<CBaseQualityPolyLine>(st); }
void BM_ResampleFrame1440x1080_420_Simd(benchmark::State& st) { ResampleFrame1440<COptQualityPolyLine>(st); }
BENCHMARK(BM_ResampleFrame1440x1080_420_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResampleFrame1440x1080_420_Simd)->Unit(benchmark::kMillisecond);

}  // namespace
