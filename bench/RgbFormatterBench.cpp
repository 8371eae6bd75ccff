// ms per 1920x1080 frame of the RGB formatters from 10-bit planes, in the
// engine's bands (4:2:2: 16 rows; 4:2:0: two field passes of 16 field rows),
// by raster, chroma layout and form; and the line kernels alone (one 1920
// pixel row, SIMD and model) for the same rasters.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "transform/formatters/rgb/RgbFormatters.h"
#include "transform/TransformFactory.h"

namespace {

// Index order is shared with kNames and with the rasters table in BM_RgbLine1920, so a change of
// order must be made in all three.
const uint32_t kTypes[] = {1, 16, 4, 8};  // RGB_UCHAR, RGB_SHORT, RGB_USHORT_10_6, RGB_USHORT_2_14
const char* kNames[] = {"RGB_UCHAR", "RGB_SHORT", "RGB_USHORT_10_6", "RGB_USHORT_2_14"};

void BM_RgbFrame1080(benchmark::State& st) {
  const int raster = int(st.range(0));
  const bool is420 = st.range(1) == 1;
  const bool simd = st.range(2) == 1;
  const uint32_t w = 1920, h = 1080, type = kTypes[raster];
  CTransformFactory factory;
  // The class choice is set before the create call, which has no argument of its own for it.
  factory.SetUseBase(simd ? 0 : 1);
  std::unique_ptr<CDCTOutputFormatter> f(factory.CreateOutputFormatter(type, 1, 1, 2));
  FormatterInfo_t info;
  info.chromaSubSampling = is420 ? 256 : 1;
  info.fieldOrder = 1;
  info.componentOrder = 8;
  info.resolution = 1;
  info.width = uint16_t(w);
  info.height = uint16_t(h);
  info.colourSpace = 2;
  // The null test comes first, so Initialize is not reached without a formatter; both failures end
  // the run before the planes are allocated.
  if (!f || f->Initialize(&info) != 0) {
    st.SkipWithError("formatter");
    return;
  }
  const uint32_t chromaRows = is420 ? h / 2 : h;
  std::vector<uint16_t> y(size_t(w) * h), cb(size_t(w / 2) * chromaRows), cr(cb.size());
  // A fixed seed gives each run the same picture. Samples are 64 + 0..876, so 64..940, the nominal
  // 10-bit luma range.
  std::mt19937 rng(1);
  for (auto* v : {&y, &cb, &cr})
    for (auto& x : *v) x = uint16_t(64 + rng() % 877);
  // Bytes per output row: 1920 x 4 = 7680 for RGB_UCHAR, 1920 x 8 = 15360 for the other three.
  const uint32_t S = w * (type == 1 ? 4 : 8);
  std::vector<uint8_t> out(size_t(S) * h);
  OutputPlacement pl;
  pl.progressive = 1;
  for (auto _ : st) {
    if (!is420) {
      // 1080 is not a multiple of 16: the last band starts at row 1072 and passes 8 rows. Luma and
      // chroma start at the same row here, as 4:2:2 keeps full chroma height.
      for (uint32_t r0 = 0; r0 < h; r0 += 16)
        f->FormatPlanes(&y[size_t(r0) * w], &cb[size_t(r0) * (w / 2)], &cr[size_t(r0) * (w / 2)],
                        &out[size_t(r0) * S], 0, std::min(16u, h - r0), nullptr);
    } else {
      const uint32_t fieldRows = h / 2;
      for (uint32_t fi = 0; fi < 2; ++fi) {
        // Luma and output start at row 2 * j0 + fi, chroma at row j0 + fi: for fi = 1, j0 = 16
        // that is row 33 and chroma row 17. The last band of a field starts at field row 528 and
        // has 12 rows.
        for (uint32_t j0 = 0; j0 < fieldRows; j0 += 16) {
          // The one placement object serves all bands, so the field index and both band flags must
          // be renewed before each call.
          pl.fieldIndex = fi;
          pl.lineStep = 2;
          pl.firstBand = j0 == 0;
          pl.lastBand = j0 + 16 >= fieldRows;
          f->FormatPlanes(&y[size_t(fi) * w + size_t(j0) * 2 * w],
                          &cb[size_t(fi) * (w / 2) + size_t(j0) * (w / 2)],
                          &cr[size_t(fi) * (w / 2) + size_t(j0) * (w / 2)],
                          &out[size_t(2 * j0 + fi) * S], 0, std::min(16u, fieldRows - j0), &pl);
        }
      }
    }
    benchmark::ClobberMemory();
  }
  // Counts output bytes, so rates of RGB_UCHAR and of the 8-byte rasters differ by pixel size as
  // well as by speed.
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(out.size()));
  st.SetLabel(std::string(kNames[raster]) + (is420 ? " 4:2:0" : " 4:2:2") + (simd ? " SIMD" : " plain"));
}

void FrameArgs(benchmark::internal::Benchmark* b) {
  for (int r = 0; r < 4; ++r)
    for (int is420 : {0, 1})
      for (int simd : {0, 1}) b->Args({r, is420, simd});
}
BENCHMARK(BM_RgbFrame1080)->Apply(FrameArgs)->Unit(benchmark::kMillisecond);

// One row of 1920 pixels through a line kernel: the SSE2 groups, or the model.
void BM_RgbLine1920(benchmark::State& st) {
  const int raster = int(st.range(0));
  const bool simd = st.range(1) == 1;
  const avci::RgbRaster rasters[] = {avci::RgbRaster::kUchar, avci::RgbRaster::kShort,
                                     avci::RgbRaster::kUshort106, avci::RgbRaster::kUshort214};
  const avci::RgbLineKernels& k = avci::RgbKernelsFor(rasters[raster]);
  std::vector<uint16_t> y(1920), cb(960), cr(960);
  std::mt19937 rng(2);
  for (auto* v : {&y, &cb, &cr})
    for (auto& x : *v) x = uint16_t(64 + rng() % 877);
  // Sized for the widest pixel, 8 bytes; at 4 bytes per pixel RGB_UCHAR needs only half of it.
  std::vector<uint8_t> out(1920 * 8);
  const avci::RgbLineParams p{&avci::kRec709Rgb, 8, 65535, false};
  for (auto _ : st) {
    (simd ? k.simd : k.model)(y.data(), cb.data(), cr.data(), out.data(), 1920, p);
    benchmark::ClobberMemory();
  }
  // Items are pixels, which makes the rates comparable between rasters of different pixel size.
  st.SetItemsProcessed(int64_t(st.iterations()) * 1920);
  st.SetLabel(std::string(kNames[raster]) + (simd ? " SSE2" : " model"));
}
BENCHMARK(BM_RgbLine1920)->ArgsProduct({{0, 1, 2, 3}, {0, 1}});

}  // namespace
