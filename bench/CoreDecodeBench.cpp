// Single-thread decode speed of the core on class-100 streams (1080p and
// 720p, made by bench/compare.sh), next to ffmpeg -threads 1 decoding the
// same stream in the same run. Reported per benchmark: fps and MBps (ours),
// ffmpeg_fps, and ratio = fps / ffmpeg_fps (above 1: faster than ffmpeg).
// Both sides are timed by processor time, best of five passes over the
// stream, ffmpeg's start-up taken out.
//
// Streams: $AVCI_BENCH_STREAMS, or build/bench-streams of the source tree.
// AVCI_BENCH_NO_FFMPEG=1 skips the ffmpeg timing.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../tools/AvciStreamDecoder.h"

namespace {

std::string BenchStreamDir() {
  const char* dir = std::getenv("AVCI_BENCH_STREAMS");
  return dir ? dir : std::string(AVCI_SOURCE_DIR) + "/build/bench-streams";
}

// Processor time of this thread, in seconds (both sides are timed by the
// processor time they use, so that other work on the machine matters less).
// The time of a run that could not be measured.
constexpr double kNoTime = -1;

double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double ChildrenSeconds() {
  rusage u;
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Processor time of an ffmpeg decode of the first `frames` frames (0: all),
// best of five.
double TimeFfmpeg(const std::string& path, size_t frames) {
  std::string cmd = "ffmpeg -nostdin -v error -threads 1 -i " + path;
  if (frames) cmd += " -frames:v " + std::to_string(frames);
  cmd += " -f null - >/dev/null 2>&1";
  double best = 1e30;
  for (int i = 0; i < 5; ++i) {
    const double t0 = ChildrenSeconds();
    if (std::system(cmd.c_str()) != 0) return kNoTime;
    const double s = ChildrenSeconds() - t0;
    if (s < best) best = s;
  }
  return best;
}

void BM_CoreDecode(benchmark::State& state, const char* file) {
  const std::string path = BenchStreamDir() + "/" + file;
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) {
    state.SkipWithError(("no stream " + path + ": run bench/compare.sh").c_str());
    return;
  }
  const auto aus = avci_tool::GroupAccessUnits(avci_tool::SplitNalUnits(bytes.data(), bytes.size()));
  avci_tool::FrameDecoder decoder;
  decoder.SetClearPlanes(false);
  if (decoder.DecodeAccessUnit(aus[0]) != 1) {
    state.SkipWithError("the stream does not decode");
    return;
  }
  const uint32_t mbs = decoder.State()->PicSizeInMbs;
  size_t frames = 0;
  double best = 1e30;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (const auto& au : aus) {
      const int32_t rc = decoder.DecodeAccessUnit(au);
      benchmark::DoNotOptimize(rc);
    }
    const double s = ThreadSeconds() - t0;
    if (s < best) best = s;
    frames += aus.size();
  }
  const double fps = static_cast<double>(aus.size()) / best;  // best pass over the stream
  state.counters["frames"] = static_cast<double>(aus.size());
  state.counters["fps"] = fps;
  state.counters["MBps"] = fps * mbs;
  if (std::getenv("AVCI_BENCH_NO_FFMPEG") == nullptr) {
    // ffmpeg's start-up is taken out: (all frames - one frame) / (N - 1).
    const double all = TimeFfmpeg(path, 0), one = TimeFfmpeg(path, 1);
    if (all > 0 && one > 0 && all > one && aus.size() > 1) {
      const double ffmpegFps = static_cast<double>(aus.size() - 1) / (all - one);
      state.counters["ffmpeg_fps"] = ffmpegFps;
      state.counters["ratio"] = fps / ffmpegFps;
    }
  }
}

BENCHMARK_CAPTURE(BM_CoreDecode, class100_1080p, "class100_1920x1080.264")
    ->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_CoreDecode, class100_720p, "class100_1280x720.264")
    ->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
