// ms per 1920x1080 frame of the RGB input formatters, per pixel type and
// class: YCbCr FillBlocks over every macroblock row (4:2:2, chroma filter on,
// the last row cut by 8 lines), ExtractPlanes into 16-bit planes in bands of
// 16 lines, and the RGB block classes' FillBlocks (twelve blocks per
// macroblock); plus one 16-pixel step of the conversion kernels.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "transform/TransformFactory.h"
#include "transform/formatters/input/RgbInput.h"

namespace {

using avci::RgbIn;
constexpr uint32_t kW = 1920, kH = 1080;
// Indexed by the value of RgbIn, as is kComponentType; here 2_14 comes before 10_6, unlike the
// tables of the output formatter benchmark.
const char* kNames[] = {"RGB_UCHAR", "RGB_SHORT", "RGB_USHORT_2_14", "RGB_USHORT_10_6"};
constexpr uint32_t kComponentType[] = {1, 16, 8, 4};

// Owns the formatter and its source raster; pitch is the length of one raster line in bytes.
struct Setup {
  std::unique_ptr<CDCTInputFormatter> f;
  std::vector<uint8_t> raster;
  uint32_t pitch = 0;
};

// The factory is destroyed on return while the formatter lives on in the Setup, so the formatter
// must not depend on it afterwards.
Setup Make(RgbIn t, bool simd, bool rgbBlocks) {
  CTransformFactory factory;
  // Both switches are set before the create call, which itself receives only the component type
  // and a constant.
  factory.SetUseBase(simd ? 0 : 1);
  factory.SetRGBSource(rgbBlocks ? 1 : 0);
  Setup s;
  s.f.reset(factory.CreateInputFormatter(kComponentType[int(t)], 2));
  s.pitch = kW * (t == RgbIn::kUchar ? 4 : 8);
  FormatterInfo_t info;
  info.chromaSubSampling = rgbBlocks ? 4 : 1;
  info.fieldOrder = 1;
  info.componentOrder = 8;
  info.bitDepth = 10;
  info.width = uint16_t(kW);
  info.height = uint16_t(kH);
  info.cutLines = 8;
  info.blockLayout = rgbBlocks ? 7 : 0;
  info.formatterOption3 = 1;  // chroma filter
  info.lumaMax = info.chromaMax = 1023;
  s.f->Configure(&info);
  // Macroblock rows cover 68 x 16 = 1088 lines, 8 more than the picture, so the raster has those
  // lines too, plus 64 spare bytes.
  s.raster.resize(size_t(s.pitch) * (kH + 8) + 64);
  std::mt19937 rng(1);
  for (auto& b : s.raster) b = uint8_t(rng());
  // Odd offsets are the high bytes of little-endian words; the mask caps a word at 0x3FFF, just
  // under 1.0 (0x4000) in 2.14.
  if (t == RgbIn::kUshort214)  // words of 0..1.0 mostly
    for (size_t i = 1; i < s.raster.size(); i += 2) s.raster[i] &= 0x3F;
  return s;
}

void FillFrame(benchmark::State& st, bool rgbBlocks) {
  const RgbIn t = RgbIn(st.range(0));
  const bool simd = st.range(1) == 1;
  Setup s = Make(t, simd, rgbBlocks);
  // One macroblock row: 1920 / 16 = 120 macroblocks with room for 12 blocks of 64 values each, the
  // RGB case. Each row overwrites the one before.
  std::vector<int16_t> blocks(120 * 768);
  for (auto _ : st) {
    for (uint32_t row = 0; row < 68; ++row) {
      InputCallFlags fl;
      fl.lastBand = row == 67;
      s.f->FillBlocks(s.raster.data() + size_t(row) * 16 * s.pitch, blocks.data(), 0, 120, &fl);
      benchmark::ClobberMemory();
    }
  }
  st.SetLabel(std::string(kNames[int(t)]) + (simd ? " SIMD" : " plain"));
}
void BM_RgbFillBlocks1080(benchmark::State& st) { FillFrame(st, false); }
void BM_RgbBlockFill1080(benchmark::State& st) { FillFrame(st, true); }

void BM_RgbExtractPlanes1080(benchmark::State& st) {
  const RgbIn t = RgbIn(st.range(0));
  const bool simd = st.range(1) == 1;
  Setup s = Make(t, simd, false);
  // A 4:2:2 line has 1920 luma and 2 x 960 chroma samples, hence kW * 2, at 2 bytes each.
  std::vector<uint8_t> planes(size_t(kW) * 2 * 2 * (kH + 8));
  for (auto _ : st) {
    // Both pointers stay at the start of the frame and the line range selects the band. The last
    // range is 1072..1088, past kH, which is why both buffers hold kH + 8 lines.
    for (uint32_t r0 = 0; r0 < kH; r0 += 16) s.f->ExtractPlanes(s.raster.data(), planes.data(), r0, r0 + 16, nullptr);
    benchmark::ClobberMemory();
  }
  st.SetLabel(std::string(kNames[int(t)]) + (simd ? " SIMD" : " plain"));
}

void BM_RgbScale16Step(benchmark::State& st) {
  const avci::RgbInputKernels& k = st.range(0) ? avci::Sse2RgbInputKernels() : avci::PlainRgbInputKernels();
  alignas(16) uint16_t c[3][16];
  std::mt19937 rng(2);
  for (auto& comp : c)
    for (uint16_t& v : comp) v = uint16_t(rng());
  avci::Scale16Row out;
  // Sixteen pixels give 16 luma samples but only 8 of each chroma component, as chroma is halved
  // horizontally.
  int16_t y[16], cb[8], cr[8];
  const avci::FinishRule rule{32, 6, 0, 1023, 512};
  for (auto _ : st) {
    // The scaling step fills out, which the three finish calls then read, so it has to come first.
    k.scale16(c[0], c[1], c[2], avci::RgbToYuvMatrixFor(1), true, out);
    k.finish(out.y, y, 16, rule);
    k.finish(out.cb, cb, 8, rule);
    k.finish(out.cr, cr, 8, rule);
    // The results are read nowhere else; marking them as used keeps the compiler from dropping the
    // work.
    benchmark::DoNotOptimize(y);
    benchmark::DoNotOptimize(cb);
    benchmark::DoNotOptimize(cr);
  }
  st.SetLabel(st.range(0) ? "SSE2" : "plain");
}

// Argument order must match the readers: range(0) is the RgbIn value, range(1) the class. Four
// types by two classes give 8 runs per benchmark.
void Args(benchmark::internal::Benchmark* b) {
  for (int t = 0; t < 4; ++t)
    for (int simd : {0, 1}) b->Args({t, simd});
}
BENCHMARK(BM_RgbFillBlocks1080)->Apply(Args)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RgbExtractPlanes1080)->Apply(Args)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RgbBlockFill1080)->Apply(Args)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RgbScale16Step)->Arg(0)->Arg(1);

}  // namespace
