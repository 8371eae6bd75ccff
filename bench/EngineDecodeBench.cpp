// Whole-frame decode (core, resampling, formatting) of the engine against
// the independent decoder with the same number of slice threads on the same
// stream, in the same run. Counters: frames/s of both, their ratio and the
// engine's scaling over one lane.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "plugin/CompInfo.h"
#include "H264IFrameDecoder/H264IFrameDecoderEngine.h"
#include "H264IFrameDecoder/IMirelCodecInterface.h"
#include "plugin/UncompInfo.h"

namespace {

struct Format {
  uint32_t id;
  const char* stem;
  uint32_t width, height, fields, chroma, codedWidth, codedHeight;
};
const Format kFormats[] = {
    {3417, "3417_noise", 1920, 1080, 1, 1, 1920, 1080},
    {3410, "3410_noise", 1280, 720, 1, 1, 1280, 720},
    {3415, "3415_noise", 1920, 540, 2, 1, 1920, 540},
    {3407, "3407_noise", 1920, 1080, 1, 256, 1440, 1080},
    {3400, "3400_noise", 1280, 720, 1, 256, 960, 720},
    {3405, "3405_noise", 1920, 540, 2, 256, 1440, 540},
};

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Access units: split before each AUD (the stream maker writes one per frame).
std::vector<std::vector<uint8_t>> Frames(const std::vector<uint8_t>& s) {
  std::vector<size_t> starts;
  for (size_t i = 0; i + 4 < s.size(); ++i)
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1 && (s[i + 3] & 31) == 9) starts.push_back(i);
  std::vector<std::vector<uint8_t>> frames;
  for (size_t k = 0; k < starts.size(); ++k) {
    const size_t e = k + 1 < starts.size() ? starts[k + 1] : s.size();
    frames.emplace_back(s.begin() + starts[k], s.begin() + e);
  }
  return frames;
}

// The reference decoder's frames/s over the stream repeated 40 times.
double ReferenceFps(const Format& f, int threads) {
  static std::map<std::pair<uint32_t, int>, double> cache;
  const auto key = std::make_pair(f.id, threads);
  if (cache.count(key)) return cache[key];
  const std::string src = std::string(AVCI_STREAMS) + "/" + f.stem + ".264";
  const std::vector<uint8_t> data = ReadFile(src);
  const std::string tmp = "/tmp/avci_bench_" + std::to_string(f.id) + ".264";
  size_t frames = Frames(data).size() * 40;
  {
    std::ofstream o(tmp, std::ios::binary);
    for (int i = 0; i < 40; ++i) o.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }
  const std::string cmd = "ffmpeg -nostdin -v quiet -threads " + std::to_string(threads) +
                          " -thread_type slice -i " + tmp + " -f null - ";
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = std::system(cmd.c_str());
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::remove(tmp.c_str());
  const double fps = rc == 0 ? static_cast<double>(frames) / s : 0.0;
  cache[key] = fps;
  return fps;
}

std::map<uint32_t, double> engineOneLane;

void BM_EngineDecode(benchmark::State& state) {
  const Format& f = kFormats[state.range(0)];
  const int threads = static_cast<int>(state.range(1));
  const std::vector<uint8_t> data = ReadFile(std::string(AVCI_STREAMS) + "/" + f.stem + ".264");
  const auto frames = Frames(data);
  if (frames.empty()) {
    state.SkipWithError("stream missing");
    return;
  }
  MirelH264IFrameDecoder::StaticInit();
  IMirelCodecInterface* codec = MirelH264IFrameDecoder::CreateImplementor(nullptr);
  CompInfo_t comp;
  std::memset(&comp, 0, sizeof comp);
  comp.id = f.id;
  comp.fieldCount = f.fields;
  comp.width = comp.rasterWidth = f.width;
  comp.height = comp.rasterHeight = f.height;
  comp.frameLayout = static_cast<DF_FrameLayout_t>(f.fields == 2 ? 2 : 1);
  comp.chromaSubSampling = static_cast<DF_ChromaSubSampling_t>(f.chroma);
  comp.codedWidth = f.codedWidth;
  comp.codedHeight = f.codedHeight;
  UncompInfo_t out;
  std::memset(&out, 0, sizeof out);
  out.colorSpace = 8;
  out.componentOrder = 1;
  out.resolution = 1;
  out.componentType = 4;  // 10-bit-in-16 4:2:2
  out.fieldOrder = 64;
  out.rasterGeometry = 1;  // class 50 stretched to the raster
  if (codec->SetInputOutputTypes(&out, &comp, 0) != 0 || codec->SetNumThreads(threads) != 0) {
    state.SkipWithError("configuration refused");
    delete codec;
    return;
  }
  std::vector<uint8_t> buffer(static_cast<size_t>(f.width) * 4 * f.height * f.fields + 64);
  uint8_t* dst = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(buffer.data()) + 63) & ~uintptr_t{63});
  if (codec->Decode(frames[0].data(), dst, static_cast<uint32_t>(frames[0].size())) != 0) {
    state.SkipWithError("the engine does not decode this stream");
    delete codec;
    return;
  }
  size_t i = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const auto& fr = frames[i++ % frames.size()];
    benchmark::DoNotOptimize(codec->Decode(fr.data(), dst, static_cast<uint32_t>(fr.size())));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  delete codec;
  const double fps = seconds > 0 ? static_cast<double>(state.iterations()) / seconds : 0.0;
  if (threads == 1) engineOneLane[f.id] = fps;
  const double ref = ReferenceFps(f, threads);
  state.counters["fps"] = fps;
  state.counters["ref_fps"] = ref;
  state.counters["ratio"] = ref > 0 ? fps / ref : 0.0;
  if (engineOneLane.count(f.id) && engineOneLane[f.id] > 0) state.counters["scaling"] = fps / engineOneLane[f.id];
  state.SetLabel(std::string(f.stem) + " threads " + std::to_string(threads));
}

const int kThreads[] = {1, 2, 4, 8, 10, 16};
void Args(benchmark::internal::Benchmark* b) {
  for (int f = 0; f < 6; ++f)
    for (int t : kThreads) b->Args({f, t});
}
BENCHMARK(BM_EngineDecode)->Apply(Args)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

}  // namespace
