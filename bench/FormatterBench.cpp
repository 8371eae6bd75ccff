// ms per 1920x1080 frame of the YUV formatters from 10-bit planes, in the
// engine's bands (4:2:2: 16 rows, 8 at quarter resolution; 4:2:0: two field
// passes of 16 field rows at full resolution, one pass at reduced), by
// family, resolution, chroma layout, conversion and form.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "transform/formatters/yuv/YuvUcharFormatter.h"
#include "transform/formatters/yuv/YuvUshort106Formatter.h"

namespace {

void BM_FormatFrame1080(benchmark::State& st) {
  const bool word = st.range(0) == 1;
  const uint32_t d = uint32_t(st.range(1));
  const bool is420 = st.range(2) == 1;
  const bool convert = st.range(3) == 1;
  const bool simd = st.range(4) == 1;
  const uint32_t w = 1920, h = 1080;
  std::unique_ptr<CDCTOutputFormatter> f(
      word ? (simd ? avci::MakeOptYuvUshort10610BitIn() : avci::MakeBaseYuvUshort10610BitIn())
           : (simd ? avci::MakeOptYuvUchar10BitIn() : avci::MakeBaseYuvUchar10BitIn()));
  FormatterInfo_t info;
  info.chromaSubSampling = is420 ? 256 : 1;
  info.fieldOrder = 1;
  info.componentOrder = 2;
  info.resolution = d;
  info.width = uint16_t(w);
  info.height = uint16_t(h);
  info.convertMatrix = convert ? 1 : 0;
  info.colourSpace = convert ? 4 : 8;
  if (f->Initialize(&info) != 0) {
    st.SkipWithError("Initialize");
    return;
  }
  const uint32_t chromaRows = is420 ? h / 2 : h;
  std::vector<uint16_t> y(size_t(w) * h), cb(size_t(w / 2) * chromaRows), cr(cb.size());
  std::mt19937 rng(1);
  for (auto* v : {&y, &cb, &cr})
    for (auto& x : *v) x = uint16_t(64 + rng() % 877);
  const uint32_t S = (w / d) * (word ? 4 : 2);
  const uint32_t lines = d == 1 ? h : h / d;
  std::vector<uint8_t> out(size_t(S) * lines);
  OutputPlacement pl;
  pl.progressive = 1;
  for (auto _ : st) {
    if (!is420) {
      const uint32_t band = d == 4 ? 8 : 16;
      for (uint32_t r0 = 0; r0 < h; r0 += band)
        f->FormatPlanes(&y[size_t(r0) * w], &cb[size_t(r0) * (w / 2)], &cr[size_t(r0) * (w / 2)],
                        &out[size_t(r0 / d) * S], 0, std::min(band, h - r0), nullptr);
    } else {
      const uint32_t fieldRows = h / 2, passes = d == 1 ? 2 : 1;
      for (uint32_t fi = 0; fi < passes; ++fi) {
        for (uint32_t j0 = 0; j0 < fieldRows; j0 += 16) {
          pl.fieldIndex = fi;
          pl.lineStep = uint8_t(d == 1 ? 2 : 1);
          pl.firstBand = j0 == 0;
          pl.lastBand = j0 + 16 >= fieldRows;
          const size_t line = d == 1 ? 2 * j0 + fi : (d == 2 ? j0 : j0 / 2);
          f->FormatPlanes(&y[size_t(fi) * w + size_t(j0) * 2 * w],
                          &cb[size_t(fi) * (w / 2) + size_t(j0) * (w / 2)],
                          &cr[size_t(fi) * (w / 2) + size_t(j0) * (w / 2)], &out[line * S], 0,
                          std::min(16u, fieldRows - j0), &pl);
        }
      }
    }
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(out.size()));
  st.SetLabel(std::string(word ? "USHORT_10_6" : "UCHAR") + " 1/" + std::to_string(d) +
              (is420 ? " 4:2:0" : " 4:2:2") + (convert ? " conv" : "") + (simd ? " SIMD" : " plain"));
}

void Args(benchmark::internal::Benchmark* b) {
  for (int word : {0, 1})
    for (int d : {1, 2, 4}) {
      if (word && d != 1) continue;
      for (int is420 : {0, 1})
        for (int conv : {0, 1})
          for (int simd : {0, 1}) b->Args({word, d, is420, conv, simd});
    }
}
BENCHMARK(BM_FormatFrame1080)->Apply(Args)->Unit(benchmark::kMillisecond);

}  // namespace
