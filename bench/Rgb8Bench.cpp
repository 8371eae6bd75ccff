// ms per 1920x1080 frame of the RGB formatters from 8-bit sources: FormatPlanes
// and FormatLumaChromaLines by raster, chroma layout and class (the SIMD
// classes as two field passes in bands of 16 field rows, the plain planes
// operation in one call of consecutive rows); and the row kernels alone (one
// 1920-pixel row, SSE2 and model).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "transform/TransformFactory.h"
#include "transform/formatters/rgb/RgbFormatters.h"

namespace {

using avci::RgbRaster;
const RgbRaster kRasters[] = {RgbRaster::kUchar, RgbRaster::kShort, RgbRaster::kUshort106,
                              RgbRaster::kUshort214};
const char* kNames[] = {"RGB_UCHAR", "RGB_SHORT", "RGB_USHORT_10_6", "RGB_USHORT_2_14"};

std::vector<uint8_t> Random(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  std::mt19937 rng(seed);
  for (auto& x : v) x = uint8_t(16 + rng() % 220);
  return v;
}

// Args: raster, op (0 planes, 1 lines), 4:2:0, SIMD class.
void BM_Rgb8Frame1080(benchmark::State& st) {
  const RgbRaster r = kRasters[st.range(0)];
  const bool lines = st.range(1) == 1, is420 = st.range(2) == 1, simd = st.range(3) == 1;
  const uint32_t w = 1920, h = 1080;
  CTransformFactory factory;
  factory.SetUseBase(simd ? 0 : 1);
  std::unique_ptr<CDCTOutputFormatter> f(factory.CreateOutputFormatter(avci::RgbComponentType(r), 1, 0, 2));
  FormatterInfo_t info;
  info.chromaSubSampling = is420 ? 256 : 1;
  info.fieldOrder = 1;
  info.componentOrder = 8;
  info.resolution = 1;
  info.width = uint16_t(w);
  info.height = uint16_t(h);
  info.colourSpace = 2;
  info.sizeClass = 1;
  if (!f || f->Initialize(&info) != 0) {
    st.SkipWithError("formatter");
    return;
  }
  const uint32_t chromaRows = is420 ? h / 2 : h;
  const std::vector<uint8_t> y = Random(size_t(w) * h, 1);
  const std::vector<uint8_t> cb = Random(size_t(lines ? w : w / 2) * chromaRows, 2), cr = Random(cb.size(), 3);
  const size_t S = size_t(w) * avci::RgbBytesPerPixel(r);
  std::vector<uint8_t> out(S * h);
  OutputPlacement pl;
  pl.progressive = 1;
  pl.lineStep = 2;
  int32_t status = 0;
  for (auto _ : st) {
    if (!simd && !lines) {
      status |= f->FormatPlanes(y.data(), cb.data(), cr.data(), out.data(), 0, h, &pl);
      continue;
    }
    const size_t cRow = lines ? w : w / 2;  // bytes of one chroma plane row
    for (uint32_t fi = 0; fi < 2; ++fi) {
      for (uint32_t j0 = 0; j0 < h / 2; j0 += 16) {
        pl.fieldIndex = fi;
        pl.firstBand = j0 == 0;
        pl.lastBand = j0 + 16 >= h / 2;
        const uint32_t rows = std::min(16u, h / 2 - j0);
        const uint8_t* yy = y.data() + (2 * size_t(j0) + fi) * w;
        // 4:2:2 chroma rows follow the luma rows; 4:2:0 progressive passes
        // take one chroma row per output row, the second pass one row on.
        const size_t cAt = is420 ? (size_t(j0) + fi) * cRow : (2 * size_t(j0) + fi) * cRow;
        uint8_t* dst = out.data() + (2 * size_t(j0) + fi) * S;
        if (lines) {
          status |= f->FormatLumaChromaLines(yy, cb.data() + cAt, dst, 0, rows, &pl);
        } else {
          const size_t c0 = is420 ? cAt : size_t(fi) * cRow;
          status |= f->FormatPlanes(is420 ? yy : y.data() + size_t(fi) * w, cb.data() + c0, cr.data() + c0,
                                    dst, is420 ? 0 : j0, rows, &pl);
        }
      }
    }
  }
  if (status) st.SkipWithError("status");
  st.SetLabel(std::string(kNames[st.range(0)]) + (lines ? " lines" : " planes") + (is420 ? " 4:2:0" : " 4:2:2") +
              (simd ? " SIMD" : " plain"));
}

void Frames(benchmark::internal::Benchmark* b) {
  for (int r = 0; r < 4; ++r)
    for (int op = 0; op < 2; ++op)
      for (int c = 0; c < 2; ++c)
        for (int simd = 0; simd < 2; ++simd) {
          const bool plainForm = r == 0 || r == 3;
          if (!simd && (!plainForm || (op == 0 && c == 1))) continue;  // the plain classes' offer
          b->Args({r, op, c, simd});
        }
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Rgb8Frame1080)->Apply(Frames);

// Args: raster, kernel (0 plane, 1 plane model, 2 line, 3 line cached, 4 line model).
void BM_Rgb8Row1920(benchmark::State& st) {
  const RgbRaster r = kRasters[st.range(0)];
  const avci::Rgb8Kernels& k = avci::Rgb8KernelsFor(r);
  const avci::Rgb8RowFn fns[] = {k.plane, k.planeModel, k.line, k.lineCached, k.lineModel};
  const char* names[] = {"plane SSE2", "plane model", "line SSE2 streaming", "line SSE2 cached", "line model"};
  const int which = int(st.range(1));
  const bool line = which >= 2;
  const uint32_t n = 1920;
  const std::vector<uint8_t> y = Random(n, 4), cb = Random(n, 5), cr = Random(n, 6);
  alignas(16) static uint8_t out[1920 * 8];
  const avci::Rgb8Params p{line ? &avci::Rgb8LineMatrix(1) : &avci::kRec709Rgb, nullptr, 8, 255};
  const avci::Rgb8Row row{y.data(), cb.data(), line ? nullptr : cr.data(), nullptr, nullptr};
  for (auto _ : st) {
    fns[which](row, out, n, p);
    benchmark::ClobberMemory();
  }
  avci::Rgb8StoreFence();
  st.SetLabel(std::string(kNames[st.range(0)]) + " " + names[which]);
}
BENCHMARK(BM_Rgb8Row1920)->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2, 3, 4}});

}  // namespace
