// Single-thread decode speed of class-50 (4:2:0 CABAC) frames, 720p and
// 1080p, against ffmpeg -threads 1 on the same stream in the same run.
//
// Our time is the CPU time of decoding the stream's frames through the core
// (one lane, no output conversion). ffmpeg's per-frame time is its CPU time
// decoding the stream repeated 40 times minus decoding it once (which
// removes start-up), divided by the extra frames. The machine's speed varies
// with its load, so the two are measured in turns, five times, and the best
// of each is kept. The counters give both per-frame times and speed_ratio =
// ffmpeg time / our time (above 1: we are faster).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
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

// The time of a run that could not be measured.
constexpr double kNoTime = -1;

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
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
  if (std::system(cmd.c_str()) != 0) return kNoTime;
  return ChildrenCpuSeconds() - before;
}

// Writes the stream repeated kCopies times to a scratch file; its path.
constexpr int kCopies = 40;
std::string RepeatedStream(const std::string& stem) {
  const std::vector<uint8_t> one = ReadAll(StreamFile(stem));
  const std::string many = "/tmp/avci_bench_" + stem + "_x40.264";
  FILE* f = std::fopen(many.c_str(), "wb");
  if (!f) return "";
  for (int i = 0; i < kCopies; ++i) std::fwrite(one.data(), 1, one.size(), f);
  std::fclose(f);
  return many;
}

// ffmpeg's CPU time per frame of the stream (seconds), or a negative value.
double FfmpegPerFrame(const std::string& stem, const std::string& many, size_t framesPerCopy) {
  const double t1 = FfmpegSeconds(StreamFile(stem));
  const double tn = FfmpegSeconds(many);
  if (t1 < 0 || tn < 0) return kNoTime;
  return (tn - t1) / static_cast<double>((kCopies - 1) * framesPerCopy);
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
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(aus.size()));

  // Ours and ffmpeg's in turns; the best of each.
  const std::string many = RepeatedStream(stem);
  double ours = -1, ffmpeg = -1;
  for (int turn = 0; turn < 5; ++turn) {
    const int kRounds = 10;
    const double t0 = ThreadCpuSeconds();
    for (int round = 0; round < kRounds; ++round)
      for (const auto& au : aus) benchmark::DoNotOptimize(decoder.DecodeAccessUnit(au));
    const double perFrame = (ThreadCpuSeconds() - t0) / static_cast<double>(kRounds * aus.size());
    if (ours < 0 || perFrame < ours) ours = perFrame;
    const double theirs = many.empty() ? -1 : FfmpegPerFrame(stem, many, aus.size());
    if (theirs > 0 && (ffmpeg < 0 || theirs < ffmpeg)) ffmpeg = theirs;
  }
  if (!many.empty()) std::remove(many.c_str());
  state.counters["ms_per_frame"] = 1000.0 * ours;
  if (ffmpeg > 0) {
    state.counters["ffmpeg_ms_per_frame"] = 1000.0 * ffmpeg;
    state.counters["speed_ratio"] = ffmpeg / ours;  // above 1: faster than ffmpeg
  }
}

BENCHMARK_CAPTURE(BM_DecodeClass50, 720p_testsrc, "3400_testsrc")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_DecodeClass50, 720p_noise, "3400_noise")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_DecodeClass50, 1080p_testsrc, "3407_testsrc")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_DecodeClass50, 1080p_noise, "3407_noise")->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
