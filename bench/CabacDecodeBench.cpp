// Single-thread decode speed of class-50 (4:2:0 CABAC) frames, 720p and
// 1080p, against ffmpeg -threads 1 on the same stream in the same run.
//
// Our time is the CPU time of decoding the stream's frames through the core
// (one lane, no output conversion). ffmpeg's per-frame time is its CPU time
// decoding the stream repeated 40 times minus decoding it once (which
// removes start-up), divided by the extra frames; it is measured when the
// benchmark runs, best of three. The counters give both per-frame times and
// speed_ratio = ffmpeg time / our time (above 1: we are faster).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "../tools/AvciStreamDecoder.h"

namespace {

std::string StreamFile(const std::string& stem) { return std::string(AVCI_STREAMS) + "/" + stem + ".264"; }

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> v;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return v;
  std::fseek(f, 0, SEEK_END);
  const long n = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  v.resize(n > 0 ? static_cast<size_t>(n) : 0);
  if (std::fread(v.data(), 1, v.size(), f) != v.size()) v.clear();
  std::fclose(f);
  return v;
}

double ChildrenCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + 1e-6 * (u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// CPU seconds of one ffmpeg -threads 1 decode of path, or a negative value.
double FfmpegSeconds(const std::string& path) {
  const std::string cmd = "ffmpeg -nostdin -v error -threads 1 -i " + path + " -f null - >/dev/null 2>&1";
  const double before = ChildrenCpuSeconds();
  if (std::system(cmd.c_str()) != 0) return -1;
  return ChildrenCpuSeconds() - before;
}

// ffmpeg's CPU time per frame of the stream (seconds), measured once per stem.
double FfmpegPerFrame(const std::string& stem, size_t framesPerCopy) {
  static std::map<std::string, double> cache;
  auto it = cache.find(stem);
  if (it != cache.end()) return it->second;
  const std::vector<uint8_t> one = ReadAll(StreamFile(stem));
  const int kCopies = 40;
  const std::string many = "/tmp/avci_bench_" + stem + "_x40.264";
  {
    FILE* f = std::fopen(many.c_str(), "wb");
    if (!f) return -1;
    for (int i = 0; i < kCopies; ++i) std::fwrite(one.data(), 1, one.size(), f);
    std::fclose(f);
  }
  double best = -1;
  for (int rep = 0; rep < 3; ++rep) {
    const double t1 = FfmpegSeconds(StreamFile(stem));
    const double tn = FfmpegSeconds(many);
    if (t1 < 0 || tn < 0) break;
    const double perFrame = (tn - t1) / static_cast<double>((kCopies - 1) * framesPerCopy);
    if (best < 0 || perFrame < best) best = perFrame;
  }
  std::remove(many.c_str());
  cache[stem] = best;
  return best;
}

void BM_DecodeClass50(benchmark::State& state, const char* stem) {
  const std::vector<uint8_t> stream = ReadAll(StreamFile(stem));
  if (stream.empty()) {
    state.SkipWithError("stream missing: run tests/oracle/make_streams.sh build/streams");
    return;
  }
  const auto aus = avci_tool::GroupAccessUnits(avci_tool::SplitNalUnits(stream.data(), stream.size()));
  avci_tool::FrameDecoder decoder;
  for (const auto& au : aus) {
    if (decoder.DecodeAccessUnit(au) != 1) {
      state.SkipWithError("the stream does not decode");
      return;
    }
  }
  for (auto _ : state) {
    for (const auto& au : aus) benchmark::DoNotOptimize(decoder.DecodeAccessUnit(au));
  }
  const double frames = static_cast<double>(state.iterations()) * static_cast<double>(aus.size());
  state.SetItemsProcessed(static_cast<int64_t>(frames));
  state.counters["ms_per_frame"] =
      benchmark::Counter(frames / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  const double ffmpeg = FfmpegPerFrame(stem, aus.size());
  if (ffmpeg > 0) {
    state.counters["ffmpeg_ms_per_frame"] = 1000.0 * ffmpeg;
    // speed_ratio: ffmpeg time per frame / ours (CPU time of this thread).
    state.counters["speed_ratio"] =
        benchmark::Counter(ffmpeg * frames, benchmark::Counter::kIsRate);
  }
}

BENCHMARK_CAPTURE(BM_DecodeClass50, 720p_testsrc, "3400_testsrc")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_DecodeClass50, 720p_noise, "3400_noise")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_DecodeClass50, 1080p_testsrc, "3407_testsrc")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_DecodeClass50, 1080p_noise, "3407_noise")->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
