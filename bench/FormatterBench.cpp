// ms per 1920x1080 frame of the YUV formatters from 10-bit planes, in the
// engine's bands (4:2:2: 16 rows, 8 at quarter resolution; 4:2:0: two field
// passes of 16 field rows at full resolution, one pass at reduced), by
// raster (component type), resolution, chroma layout, conversion and form;
// bytes/s is the rate the raster is written at. BM_WriteBandwidth gives one
// core's memory write rate over a buffer of the same size, for comparison.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "FormatterBenchSupport.h"
#include "transform/OutputGeometry.h"
#include "transform/TransformFactory.h"
#include "transform/formatters/KernelRegistry.h"

namespace {

void BM_FormatFrame1080(benchmark::State& st) {
  const uint32_t type = uint32_t(st.range(0));
  const uint32_t d = uint32_t(st.range(1));
  const bool is420 = st.range(2) == 1;
  const bool convert = st.range(3) == 1;
  const bool simd = st.range(4) == 1;
  const uint32_t w = 1920, h = 1080;
  CTransformFactory factory;
  factory.SetUseBase(simd ? 0 : 1);
  std::unique_ptr<CDCTOutputFormatter> f(factory.CreateOutputFormatter(d == 1 ? type : 2, d, 1, 8));
  if (!f) {
    st.SkipWithError("no formatter");
    return;
  }
  FormatterInfo_t info = benchsupport::FrameInfo(w, h, is420, 2, convert ? 4 : 8);
  info.resolution = d;
  info.convertMatrix = convert ? 1 : 0;
  if (f->Initialize(&info) != 0) {
    st.SkipWithError("Initialize");
    return;
  }
  const uint32_t chromaRows = is420 ? h / 2 : h;
  std::vector<uint16_t> y(size_t(w) * h), cb(size_t(w / 2) * chromaRows), cr(cb.size());
  benchsupport::FillVideo10({&y, &cb, &cr}, 1);
  const uint32_t S = uint32_t(avci::YuvRowBytes(type, w / d));
  const uint32_t lines = d == 1 ? h : h / d;
  std::vector<uint8_t> out(size_t(avci::OutputBufferBytes(type, S, lines, info.fieldOrder)));
  OutputPlacement pl;
  pl.progressive = 1;
  // Split planes: the LSB plane first, the MSB plane behind it.
  uint8_t* const msb = out.data() + size_t(S) * lines / 4;
  auto planes = [&](size_t line) {
    pl.auxOutput1 = out.data() + line * S / 4;
    pl.auxOutput2 = msb + line * S;
  };
  for (auto _ : st) {
    if (!is420) {
      const uint32_t band = d == 4 ? 8 : 16;
      for (uint32_t r0 = 0; r0 < h; r0 += band) {
        planes(r0);
        f->FormatPlanes(&y[size_t(r0) * w], &cb[size_t(r0) * (w / 2)], &cr[size_t(r0) * (w / 2)],
                        &out[size_t(r0 / d) * S], 0, std::min(band, h - r0), &pl);
      }
    } else {
      const uint32_t fieldRows = h / 2, passes = d == 1 ? 2 : 1;
      for (uint32_t fi = 0; fi < passes; ++fi) {
        for (uint32_t j0 = 0; j0 < fieldRows; j0 += 16) {
          pl.fieldIndex = fi;
          pl.lineStep = uint8_t(d == 1 ? 2 : 1);
          pl.firstBand = j0 == 0;
          pl.lastBand = j0 + 16 >= fieldRows;
          const size_t line = d == 1 ? 2 * j0 + fi : (d == 2 ? j0 : j0 / 2);
          planes(2 * j0);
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
  const char* name = type == 1 ? "UCHAR" : type == 4 ? "USHORT_10_6" : type == 8 ? "USHORT_2_14"
                     : type == 0x40 ? "10Bit_2_8" : type == 0x20 ? "FLOAT" : "V210";
  st.SetLabel(std::string(name) + " 1/" + std::to_string(d) +
              (is420 ? " 4:2:0" : " 4:2:2") + (convert ? " conv" : "") + (simd ? " SIMD" : " plain"));
}

void Args(benchmark::internal::Benchmark* b) {
  for (int type : {1, 4})
    for (int d : {1, 2, 4}) {
      if (type == 4 && d != 1) continue;
      for (int is420 : {0, 1})
        for (int conv : {0, 1})
          for (int simd : {0, 1}) b->Args({type, d, is420, conv, simd});
    }
  for (int type : {8, 0x40, 0x20, 0x400})
    for (int is420 : {0, 1})
      for (int simd : {0, 1}) b->Args({type, 1, is420, 0, simd});
}
BENCHMARK(BM_FormatFrame1080)->Apply(Args)->Unit(benchmark::kMillisecond);

// Every registered line kernel on one 1920-pixel line, at each level
// (0 plain, 1 SSE2, 2 SSE4.1, 3 AVX2; a level a set leaves empty runs the level below).
void BM_LineKernel(benchmark::State& st) {
  size_t n = 0;
  const avci::KernelEntry& e = avci::KernelRegistry(&n)[st.range(0)];
  const avci::Isa isa = avci::Isa(st.range(1));
  if (isa != avci::Isa::kPlain && avci::ProcessorIsa() < isa) {
    st.SkipWithError("level not on this processor");
    return;
  }
  const uint32_t pairs = 960;
  std::vector<uint16_t> y(2 * pairs), cb(pairs), cr(pairs);
  benchsupport::FillVideo10({&y, &cb, &cr}, 2);
  std::vector<uint8_t> out(e.outBytes(pairs) + 32);
  const avci::KernelLine line{y.data(), cb.data(), cr.data(), pairs, 2, {1, 254, 0, 4, 1019}};
  for (auto _ : st) {
    e.run(isa, line, out.data());
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(e.outBytes(pairs)));
  static const char* const kLevel[] = {" plain", " SSE2", " SSE4.1", " AVX2"};
  st.SetLabel(std::string(e.name) + kLevel[int(isa)]);
}
void LineKernelArgs(benchmark::internal::Benchmark* b) {
  size_t n = 0;
  avci::KernelRegistry(&n);
  for (size_t e = 0; e < n; ++e)
    for (int isa : {0, 1, 2, 3}) b->Args({int64_t(e), isa});
}
BENCHMARK(BM_LineKernel)->Apply(LineKernelArgs);

// One core writing a buffer of a 1080-line float frame's size (33 MB).
void BM_WriteBandwidth(benchmark::State& st) {
  std::vector<uint8_t> out(size_t(1920) * 8 * 1080);
  uint8_t v = 0;
  for (auto _ : st) {
    std::memset(out.data(), ++v, out.size());
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_WriteBandwidth)->Unit(benchmark::kMillisecond);

}  // namespace
