// ms per 1920x1080 frame of the input formatters, per raster and form:
// FillBlocks over every macroblock row (4:2:2 macroblocks, the last row cut
// by 8 lines) and ExtractPlanes into 16-bit planes in bands of 16 lines.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "transform/TransformFactory.h"
#include "transform/formatters/input/InputFormatter.h"

namespace {

using avci::InRaster;

// The plane pointers in flags point into raster. Moving a Setup keeps the vector's storage and so
// the pointers; resizing raster afterwards would break them.
struct Setup {
  std::unique_ptr<CDCTInputFormatter> f;
  std::vector<uint8_t> raster;
  uint32_t pitch = 0;
  InputCallFlags flags;
};

Setup Make(InRaster r, bool simd) {
  // This table, bytesPerPixel and kNames are all indexed by the InRaster value and must keep the
  // same order.
  constexpr uint32_t kComponentType[6] = {1, 4, 8, 64, 32, 1024};
  CTransformFactory factory;
  factory.SetUseBase(simd ? 0 : 1);
  const uint32_t bytesPerPixel[6] = {2, 4, 4, 2, 8, 0};
  Setup s;
  s.f.reset(factory.CreateInputFormatter(kComponentType[int(r)], 8));
  const uint32_t w = 1920, h = 1080;
  // v210 lines are padded to whole groups of 48 pixels in 128 bytes: 1920 pixels are 40 groups,
  // 5120 bytes. Its 0 in the table above is therefore never used.
  s.pitch = r == InRaster::kV210 ? (w + 47) / 48 * 128 : w * bytesPerPixel[int(r)];
  FormatterInfo_t info;
  info.chromaSubSampling = 1;
  info.fieldOrder = 1;
  info.componentOrder = 2;
  info.bitDepth = 10;
  info.width = uint16_t(w);
  info.height = uint16_t(h);
  info.cutLines = 8;
  info.lumaMax = info.chromaMax = 1023;
  s.f->Configure(&info);
  const uint32_t lines = h + 8;
  // Room for either layout: one interleaved raster from the start, or the LSB plane at a quarter
  // of the pitch with the full-pitch MSB plane behind it.
  s.raster.resize(size_t(s.pitch) * lines + size_t(s.pitch / 4) * lines + 64);
  std::mt19937 rng(1);
  // Random bytes read as floats would include NaNs, infinities and denormals, so floats are drawn
  // from 0 to 0.999 instead.
  if (r == InRaster::kFloat) {
    for (size_t i = 0; i + 4 <= s.raster.size(); i += 4) {
      const float v = float(rng() % 1000) / 1000.0f;
      std::memcpy(&s.raster[i], &v, 4);
    }
  } else {
    for (auto& b : s.raster) b = uint8_t(rng());
  }
  s.flags.lsbPlane = s.raster.data();
  s.flags.msbPlane = s.raster.data() + size_t(s.pitch / 4) * lines;
  return s;
}

const char* kNames[] = {"UCHAR", "USHORT_10_6", "2_14", "10Bit_2_8", "FLOAT", "V210"};

void BM_FillBlocks1080(benchmark::State& st) {
  const InRaster r = InRaster(st.range(0));
  const bool simd = st.range(1) == 1;
  Setup s = Make(r, simd);
  // One row of 120 macroblocks, each 8 blocks of 64 coefficients; every row overwrites it.
  std::vector<int16_t> blocks(120 * 512);
  for (auto _ : st) {
    for (uint32_t row = 0; row < 68; ++row) {
      InputCallFlags fl = s.flags;
      fl.lastBand = row == 67;
      const size_t off = size_t(row) * 16 * s.pitch;
      fl.msbPlane = s.flags.msbPlane + off;
      // The LSB plane has a quarter of the pitch, so its offset is a quarter too: with a pitch of
      // 3840, row 1 starts at 61440 in the MSB plane and 15360 in the LSB plane.
      fl.lsbPlane = s.flags.lsbPlane + off / 4;
      s.f->FillBlocks(s.raster.data() + off, blocks.data(), 0, 120, &fl);
      benchmark::ClobberMemory();
    }
  }
  st.SetLabel(std::string(kNames[int(r)]) + (simd ? " SIMD" : " plain"));
}

void BM_ExtractPlanes1080(benchmark::State& st) {
  const InRaster r = InRaster(st.range(0));
  const bool simd = st.range(1) == 1;
  Setup s = Make(r, simd);
  std::vector<uint8_t> planes(size_t(1920) * 2 * 2 * 1088);
  for (auto _ : st) {
    // Unlike FillBlocks, the base pointers stay put and the line range selects the band; the last
    // one is cut to 1072..1080.
    for (uint32_t r0 = 0; r0 < 1080; r0 += 16)
      s.f->ExtractPlanes(s.raster.data(), planes.data(), r0, std::min(r0 + 16, 1080u), &s.flags);
    benchmark::ClobberMemory();
  }
  st.SetLabel(std::string(kNames[int(r)]) + (simd ? " SIMD" : " plain"));
}

void Args(benchmark::internal::Benchmark* b) {
  for (int r = 0; r < 6; ++r)
    for (int simd : {0, 1}) b->Args({r, simd});
}
// One iteration is a whole frame, so the time shown is already ms per frame.
BENCHMARK(BM_FillBlocks1080)->Apply(Args)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractPlanes1080)->Apply(Args)->Unit(benchmark::kMillisecond);

}  // namespace
