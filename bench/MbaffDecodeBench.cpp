// Single-thread decode speed of the core on the interlaced (MBAFF) 1080i
// test streams, class 100 (CAVLC 4:2:2) and class 50 (CABAC 4:2:0), next to
// ffmpeg -threads 1 on the same streams in the same run.
//
// The test streams are short (made by tests/oracle/make_streams.sh into
// build/streams), so both sides decode them many times: ours decodes the
// stream's frames kPasses times per timed pass (best of five passes, thread
// CPU time); ffmpeg decodes the stream repeated kCopies times minus the
// stream once (which removes its start-up), best of three, CPU time of the
// child. Counters: fps, MBps (ours), ffmpeg_fps and ratio = fps / ffmpeg_fps
// (above 1: faster than ffmpeg). AVCI_BENCH_NO_FFMPEG=1 skips ffmpeg.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../tools/AvciStreamDecoder.h"

namespace {

constexpr int kPasses = 10;
constexpr int kCopies = 40;

// The time of a run that could not be measured.
constexpr double kNoTime = -1;

double ThreadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double ChildrenCpu() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

double FfmpegCpu(const std::string& path) {
  const std::string cmd = "ffmpeg -nostdin -v error -threads 1 -f h264 -i " + path + " -f null - >/dev/null 2>&1";
  const double t0 = ChildrenCpu();
  if (std::system(cmd.c_str()) != 0) return kNoTime;
  return ChildrenCpu() - t0;
}

// ffmpeg's frames per second of CPU time on the stream, or a negative value.
double FfmpegFps(const std::string& path, const std::vector<uint8_t>& bytes, size_t frames) {
  const std::string many = "/tmp/avci_bench_mbaff_" + std::to_string(getpid()) + ".264";
  {
    FILE* f = std::fopen(many.c_str(), "wb");
    if (f == nullptr) return kNoTime;
    for (int i = 0; i < kCopies; ++i) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  double best = -1;
  for (int rep = 0; rep < 3; ++rep) {
    const double one = FfmpegCpu(path), all = FfmpegCpu(many);
    if (one < 0 || all <= one) break;
    const double fps = static_cast<double>((kCopies - 1) * frames) / (all - one);
    if (fps > best) best = fps;
  }
  std::remove(many.c_str());
  return best;
}

void BM_MbaffDecode(benchmark::State& state, const char* stem) {
  const std::string path = std::string(AVCI_STREAMS) + "/" + stem + ".264";
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) {
    state.SkipWithError(("no stream " + path + ": run tests/oracle/make_streams.sh").c_str());
    return;
  }
  const auto aus = avci_tool::GroupAccessUnits(avci_tool::SplitNalUnits(bytes.data(), bytes.size()));
  avci_tool::FrameDecoder decoder;
  decoder.SetClearPlanes(false);
  if (aus.empty() || decoder.DecodeAccessUnit(aus[0]) != 1 || decoder.Progressive()) {
    state.SkipWithError("the stream does not decode as an interlaced picture");
    return;
  }
  const uint32_t mbs = decoder.State()->PicSizeInMbs;
  double best = 1e30;
  for (auto _ : state) {
    const double t0 = ThreadCpu();
    for (int pass = 0; pass < kPasses; ++pass) {
      for (const auto& au : aus) {
        const int32_t rc = decoder.DecodeAccessUnit(au);
        benchmark::DoNotOptimize(rc);
      }
    }
    const double s = ThreadCpu() - t0;
    if (s < best) best = s;
  }
  const double fps = static_cast<double>(kPasses * aus.size()) / best;
  state.counters["fps"] = fps;
  state.counters["MBps"] = fps * mbs;
  if (std::getenv("AVCI_BENCH_NO_FFMPEG") == nullptr) {
    const double ffmpegFps = FfmpegFps(path, bytes, aus.size());
    if (ffmpegFps > 0) {
      state.counters["ffmpeg_fps"] = ffmpegFps;
      state.counters["ratio"] = fps / ffmpegFps;
    }
  }
}

BENCHMARK_CAPTURE(BM_MbaffDecode, class100_1080i_noise, "3415_noise")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_MbaffDecode, class100_1080i_testsrc, "3415_testsrc")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_MbaffDecode, class50_1080i_noise, "3405_noise")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_MbaffDecode, class50_1080i_testsrc, "3405_testsrc")->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
