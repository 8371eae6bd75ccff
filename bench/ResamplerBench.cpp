// ms per frame of the resampler: the 10-bit line filter the engine runs on
// the AVC-Intra 50 4:2:0 planes (1440x1080 stretched to 1920, 960x720 to
// 1280: every luma line and every line of both half-height chroma planes,
// source and target frames as the engine lays them out), plain and SIMD;
// then, per 1920x1080 4:2:2 frame, the 8-bit paths: each quality 8-bit line filter over 1080 luma lines and 2 x 1080
// chroma lines (source widths chosen so that the wide side is 1920 luma
// samples), and the draft resampler's ProcessLines over a half-resolution
// frame (540 lines of 720 luma samples stretched to 960) into a formatter
// that does nothing.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "transform/Formatter.h"
#include "transform/Resampler.h"

namespace {

// A quality resampler, plain or SIMD, configured for sw x h stretched to
// ow; null when Initialize refuses.
std::unique_ptr<CResampler> MakeQuality(bool simd, uint32_t sw, uint32_t ow, uint32_t h) {
  ResamplerConfig c;
  c.direction = 1;
  c.sourceWidth = sw;
  c.sourceHeight = h;
  c.ratioMode = 1;
  c.targetWidth = ow;
  c.targetHeight = h;
  c.option1 = 1;
  c.option2 = 1;
  std::unique_ptr<CResampler> r(simd ? static_cast<CResampler*>(new COptQualityPolyLine)
                                     : new CBaseQualityPolyLine);
  if (r->Initialize(&c) != 0) r.reset();
  return r;
}

void BM_ResampleFrame10(benchmark::State& st) {
  const bool hd = st.range(0) == 0;
  const bool simd = st.range(1) == 1;
  const uint32_t sw = hd ? 1440 : 960, ow = hd ? 1920 : 1280, h = hd ? 1080 : 720;
  std::unique_ptr<CResampler> r = MakeQuality(simd, sw, ow, h);
  if (!r) {
    st.SkipWithError("Initialize");
    return;
  }
  const size_t inSamples = size_t(sw) * h * 3 / 2, outSamples = size_t(ow) * h * 3 / 2;
  std::vector<int16_t> fresh(inSamples), src(inSamples), dst(outSamples);
  std::mt19937 rng(4);
  for (auto& v : fresh) v = int16_t(64 + rng() % 877);
  for (auto _ : st) {
    st.PauseTiming();
    src = fresh;  // the filter requantises its source in place
    st.ResumeTiming();
    int16_t* s = src.data();
    int16_t* t = dst.data();
    for (uint32_t l = 0; l < h; ++l, s += sw, t += ow)
      r->ResampleLine(s, t, 1, &ResampleFilter3To4, 1);
    for (uint32_t l = 0; l < h; ++l, s += sw / 2, t += ow / 2)
      r->ResampleLine(s, t, l < h / 2 ? 3 : 2, &ResampleFilter3To4, 1);
    benchmark::ClobberMemory();
  }
  st.SetLabel(std::string(hd ? "1440x1080" : "960x720") + (simd ? " SIMD" : " plain"));
}
BENCHMARK(BM_ResampleFrame10)
    ->ArgNames({"size", "simd"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The same frame through the lines that keep their source (the engine's
// fused bands), SIMD only: no copy of the source per pass.
void BM_ResampleFrame10Kept(benchmark::State& st) {
  const bool hd = st.range(0) == 0;
  const uint32_t sw = hd ? 1440 : 960, ow = hd ? 1920 : 1280, h = hd ? 1080 : 720;
  std::unique_ptr<CResampler> r = MakeQuality(true, sw, ow, h);
  if (!r) {
    st.SkipWithError("Initialize");
    return;
  }
  std::vector<int16_t> src(size_t(sw) * h * 3 / 2), dst(size_t(ow) * h * 3 / 2);
  std::mt19937 rng(4);
  for (auto& v : src) v = int16_t(64 + rng() % 877);
  for (auto _ : st) {
    const int16_t* s = src.data();
    int16_t* t = dst.data();
    for (uint32_t l = 0; l < h; ++l, s += sw, t += ow)
      r->ResampleLineKeep(s, t, 1, &ResampleFilter3To4, 1);
    for (uint32_t l = 0; l < h; ++l, s += sw / 2, t += ow / 2)
      r->ResampleLineKeep(s, t, l < h / 2 ? 3 : 2, &ResampleFilter3To4, 1);
    benchmark::ClobberMemory();
  }
  st.SetLabel(std::string(hd ? "1440x1080" : "960x720") + " SIMD, source kept");
}
BENCHMARK(BM_ResampleFrame10Kept)->ArgNames({"size"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

enum Op : int { kUp, kDown, kQ11, kQ9, kDecimate, kInterpolate };
constexpr uint32_t kSourceWidth[] = {1440, 1920, 1920, 480, 1920, 960};

void BM_Filter8Frame1080(benchmark::State& st) {
  const Op op = Op(st.range(0));
  const bool simd = st.range(1) == 1;
  const uint32_t sw = kSourceWidth[op];
  std::unique_ptr<CResampler> r = MakeQuality(simd, sw, 1920, 1080);
  if (!r) {
    st.SkipWithError("Initialize");
    return;
  }
  std::vector<uint8_t> src(size_t(sw) * 1080 * 2);
  std::mt19937 rng(2);
  for (auto& v : src) v = uint8_t(rng());
  std::vector<uint8_t> dst(size_t(4 * sw + 64));
  const ResampleDescriptor* d = op == kUp     ? &ResampleFilter3To4
                                : op == kDown ? &ResampleFilter4To3
                                : op == kQ11  ? &ResampleFilter4To1
                                              : &ResampleFilter1To4;
  auto line = [&](const uint8_t* s, uint32_t plane) {
    switch (op) {
      case kUp: r->ResampleLine8Up(s, dst.data(), plane, d, 1); break;
      case kDown: r->ResampleLine8Down(s, dst.data(), plane, d, 1); break;
      case kQ11: r->ResampleLine8Q11(s, dst.data(), plane, d); break;
      case kQ9: r->ResampleLine8Q9(s, dst.data(), plane, d); break;
      case kDecimate: r->Decimate2To1(s, dst.data(), plane); break;
      case kInterpolate: r->Interpolate1To2(s, dst.data(), plane); break;
    }
  };
  for (auto _ : st) {
    for (size_t l = 0; l < 1080; ++l) line(&src[l * sw], 1);
    for (size_t l = 0; l < 2 * 1080; ++l) line(&src[1080 * size_t(sw) + l * (sw / 2)], 2);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Filter8Frame1080)
    ->ArgNames({"op", "simd"})
    ->ArgsProduct({{kUp, kDown, kQ11, kQ9, kDecimate, kInterpolate}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

class NullFormatter : public CDCTOutputFormatter {
 public:
  int32_t FormatPlanes(const void*, const void*, const void*, uint8_t*, uint32_t, uint32_t,
                       const OutputPlacement*) override {
    return 0;
  }
};

void BM_DraftFrame1080Half(benchmark::State& st) {
  const bool simd = st.range(0) == 1;
  ResamplerConfig c;
  c.direction = 1;
  c.sourceWidth = 720;
  c.sourceHeight = 540;
  c.resolution = 2;
  c.componentType = 1;
  c.colourSpace = 8;
  c.ratioMode = 1;
  c.targetWidth = 960;
  c.targetHeight = 540;
  c.outputSamples = 4;
  c.inputSamples = 3;
  c.filterGain = 2048;
  c.option1 = 1;
  c.option3 = 8;
  std::unique_ptr<CResampler> r(simd ? static_cast<CResampler*>(new COptiDraftPolyLine)
                                     : new CBaseDraftPolyLine);
  if (r->Initialize(&c) != 0) {
    st.SkipWithError("Initialize");
    return;
  }
  std::vector<uint8_t> planes(720 * 540 * 2);
  std::mt19937 rng(3);
  for (auto& v : planes) v = uint8_t(rng());
  std::vector<uint8_t> out(1920 * 540);
  NullFormatter f;
  LineRange range{0, 540, nullptr, out.data()};
  for (auto _ : st) {
    if (r->ProcessLines(planes.data(), nullptr, &f, &range) != 0) {
      st.SkipWithError("ProcessLines");
      return;
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DraftFrame1080Half)->ArgName("simd")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
