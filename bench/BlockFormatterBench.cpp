// ms per 1920x1088 frame of block output (68 macroblock rows of 120
// macroblocks, frame layout, 4:2:2 blocks), plain class against SIMD class,
// for the packed rasters with a 16-pixel row kernel and the RGB rasters.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "transform/formatters/rgb/RgbFormatters.h"
#include "transform/formatters/yuv/YuvUcharFormatter.h"
#include "transform/formatters/yuv/YuvUshort106Formatter.h"

namespace {

// One output raster to time: factories for its two classes, the component order and colour space
// handed to Initialize, and the bytes per pixel that size the output rows.
struct Raster {
  const char* name;
  CDCTOutputFormatter* (*plain)();
  CDCTOutputFormatter* (*simd)();
  uint32_t order, colorSpace, bytesPerPixel;
};

// Gives each class a plain function whose address fits the table; the caller owns the object.
template <class T>
CDCTOutputFormatter* New() {
  return new T;
}

// The benchmark's first argument indexes this table, so an added row runs only once ArgsProduct
// lists its index.
const Raster kRasters[] = {
    {"YUV_UCHAR", New<CBaseDCTOutputFormatter_YUV_UCHAR>, New<COptDCTOutputFormatter_YUV_UCHAR>, 1, 8, 2},
    {"YUV_USHORT_10_6", New<CBaseDCTOutputFormatterYUV_USHORT_10_6>, New<COptDCTOutputFormatterYUV_USHORT_10_6>, 1, 8, 4},
    {"RGB_UCHAR", New<CBaseDCTOutputFormatter_RGB_UCHAR>, New<COptDCTOutputFormatter_RGB_UCHAR>, 8, 2, 4},
    {"RGB_USHORT_10_6", New<CBaseDCTOutputFormatter_RGB_USHORT_10_6>, New<COptDCTOutputFormatter_RGB_USHORT_10_6>, 8, 2, 8},
};

void BM_BlockFrame1088(benchmark::State& st) {
  const Raster& r = kRasters[st.range(0)];
  const bool simd = st.range(1) == 1;
  const uint32_t w = 1920, mbs = w / 16, mbRows = 68;
  std::unique_ptr<CDCTOutputFormatter> f(simd ? r.simd() : r.plain());
  FormatterInfo_t info;
  info.chromaSubSampling = 1, info.fieldOrder = 1, info.componentOrder = r.order, info.resolution = 1;
  info.width = uint16_t(w), info.height = uint16_t(16 * mbRows), info.colourSpace = r.colorSpace;
  if (f->Initialize(&info) != 0) {
    st.SkipWithError("formatter");
    return;
  }
  // One macroblock row: 512 samples per macroblock, 256 luma and 128 for each chroma in 4:2:2.
  std::vector<int16_t> blocks(size_t(mbs) * 512);
  std::mt19937 rng(1);
  // Values 64 to 940 times 16, so 1024 to 15040; the fixed seed gives plain and SIMD runs the same
  // samples.
  for (auto& s : blocks) s = int16_t(16 * (64 + rng() % 877));
  const size_t rowBytes = size_t(w) * r.bytesPerPixel;
  std::vector<uint8_t> out(rowBytes * 16 * mbRows);
  OutputPlacement pl;
  for (auto _ : st) {
    // Every row reads the same blocks but writes its own 16 lines: at 2 bytes per pixel, row 1
    // starts at byte 61440.
    for (uint32_t row = 0; row < mbRows; ++row)
      f->FormatBlocks(blocks.data(), out.data() + row * 16 * rowBytes, 0, mbs, &pl);
    benchmark::DoNotOptimize(out.data());
  }
  st.SetLabel(std::string(r.name) + (simd ? " SIMD" : " plain"));
}
BENCHMARK(BM_BlockFrame1088)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
