// ms per 1920x1080 4:2:2 frame of the 8-bit-source YUV operations, plain
// and SIMD: FormatPlanes from 8-bit planes and FormatLumaChromaLines, by
// raster (0 YUV_UCHAR, 1 YUV_USHORT_10_6, 2 YUV_USHORT_2_14, 3 YUV_FLOAT,
// 4 YUV_V210), with and without the matrix
// conversion. The plain classes take consecutive rows (one call per 16
// rows); the SIMD classes one field's rows of the frame (two passes of 540
// rows, 16 per call, line step 2).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "transform/OutputGeometry.h"
#include "transform/formatters/yuv/YuvUcharFormatter.h"
#include "transform/formatters/yuv/YuvRasters10.h"
#include "transform/formatters/yuv/YuvUshort106Formatter.h"

namespace {

// The class pairs by raster: component type, SIMD and plain makers, and
// whether each form offers 8-bit planes.
struct Pair8 {
  uint32_t type;
  CDCTOutputFormatter* (*simd)();
  CDCTOutputFormatter* (*plain)();
  bool simdPlanes, plainPlanes;
};
const Pair8 kPairs[] = {
    {1, avci::Make<COptDCTOutputFormatter_YUV_UCHAR>, avci::Make<CBaseDCTOutputFormatter_YUV_UCHAR>, true, true},
    {4, avci::Make<COptDCTOutputFormatterYUV_USHORT_10_6>, avci::Make<CBaseDCTOutputFormatterYUV_USHORT_10_6>,
     true, false},
    {8, avci::Make<COptDCTOutputFormatterYUV_USHORT_2_14>, avci::Make<CBaseDCTOutputFormatterYUV_USHORT_2_14>,
     true, true},
    {32, avci::Make<COptDCTOutputFormatter_YUV_FLOAT>, avci::Make<CBaseDCTOutputFormatterYUV_FLOAT>, false, false},
    {1024, avci::Make<COptDCTOutputFormatterYUV_V210>, avci::Make<CBaseDCTOutputFormatterYUV_V210>, true, true},
};

void BM_Yuv8BitFrame1080(benchmark::State& st) {
  const Pair8& pair = kPairs[st.range(0)];
  const bool lines = st.range(1) == 1;
  const bool convert = st.range(2) == 1;
  const bool simd = st.range(3) == 1;
  if (!lines && !(simd ? pair.simdPlanes : pair.plainPlanes)) {
    st.SkipWithError("not offered");
    return;
  }
  const uint32_t w = 1920, h = 1080;
  std::unique_ptr<CDCTOutputFormatter> f(simd ? pair.simd() : pair.plain());
  FormatterInfo_t info;
  info.chromaSubSampling = 1;
  info.fieldOrder = 1;
  info.componentOrder = 2;
  info.resolution = 1;
  info.width = uint16_t(w);
  info.height = uint16_t(h);
  info.convertMatrix = convert ? 1 : 0;
  info.colourSpace = convert ? 4 : 8;
  if (f->Initialize(&info) != 0) {
    st.SkipWithError("Initialize");
    return;
  }
  std::vector<uint8_t> y(size_t(w) * h), cb(size_t(w / 2) * h), cr(cb.size()), cbcr(y.size());
  std::mt19937 rng(6);
  for (auto* v : {&y, &cb, &cr, &cbcr})
    for (auto& x : *v) x = uint8_t(rng());
  const size_t S = size_t(avci::YuvRowBytes(pair.type, w));
  std::vector<uint8_t> out(S * h);
  OutputPlacement pl;
  pl.lineStep = simd || lines ? 2 : 1;
  for (auto _ : st) {
    if (!simd && !lines) {
      for (uint32_t r = 0; r < h; r += 16)
        f->FormatPlanes(&y[size_t(r) * w], &cb[size_t(r) * (w / 2)], &cr[size_t(r) * (w / 2)],
                        &out[r * S], 0, std::min(16u, h - r), &pl);
    } else {
      // One field at a time: rows 2k (+ field) of the frame, 16 per call.
      for (uint32_t field = 0; field < 2; ++field)
        for (uint32_t k = 0; k < h / 2; k += 16) {
          const size_t src = size_t(field) + 2 * size_t(k);
          const uint32_t n = std::min(16u, h / 2 - k);
          uint8_t* dst = &out[src * S];
          if (lines)
            f->FormatLumaChromaLines(&y[src * w], &cbcr[src * w], dst, 0, n, &pl);
          else
            f->FormatPlanes(&y[size_t(field) * w], &cb[size_t(field) * (w / 2)],
                            &cr[size_t(field) * (w / 2)], dst, k, n, &pl);
        }
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Yuv8BitFrame1080)
    ->ArgNames({"raster", "lines", "convert", "simd"})
    ->ArgsProduct({benchmark::CreateDenseRange(0, int64_t(sizeof(kPairs) / sizeof(kPairs[0])) - 1, 1),
                   {0, 1}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
