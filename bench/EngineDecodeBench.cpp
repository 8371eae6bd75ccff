// Whole-frame decode per frame through the plug-in's implementor (core,
// resampling, formatting) for every family and output family, against the
// in-process reference decoder with the same number of threads as slice
// threads and as frame threads, on the same access units of each family's
// 120-frame stream (made by bench/compare.sh). Rounds alternate between the
// decoders; each is one pass over the stream after a warm-up pass.
//
// Counters (milliseconds per frame, best round): ours_ms, slice_ms, frame_ms;
// vs_slice = slice_ms / ours_ms and vs_frame = frame_ms / ours_ms (above 1:
// ours is faster); scaling = our one-lane time over this one (from the
// one-thread case of the same family and output, run first).
#include <benchmark/benchmark.h>

#include <map>
#include <tuple>

#include "BenchSupport.h"
#include "EngineTimeline.h"

namespace {

using namespace avci_bench;

std::map<std::pair<int, int>, double> oneLane;  // (family, output) -> ms per frame

void BM_EngineDecode(benchmark::State& state) {
  const int fi = static_cast<int>(state.range(0)), oi = static_cast<int>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  const Family& f = kFamilies[fi];
  const Output& o = kOutputs[oi];
  Stream s;
  if (!LoadStream(f, &s)) {
    state.SkipWithError(("no stream " + StreamPath(f) + ": run bench/compare.sh").c_str());
    return;
  }
  EngineDecoder ours(f, o, threads);
  if (!ours.Ok() || ours.Pass(s) != s.frames.size()) {
    state.SkipWithError(("the engine does not decode this stream to this output: " + std::to_string(ours.Code())).c_str());
    return;
  }
  // The reference beside every output family with threads, and once (with
  // the first output family) at one thread, where it takes longest; not
  // beside the further raster outputs.
  const bool withRef = oi < kRasterOutputsFrom && (oi == 0 || threads != 1);
  std::unique_ptr<ReferenceDecoder> slice, frame;
  if (withRef) {
    slice.reset(new ReferenceDecoder(threads == 1 ? RefThreads::kOne : RefThreads::kSlice, threads));
    frame.reset(new ReferenceDecoder(threads == 1 ? RefThreads::kOne : RefThreads::kFrame, threads));
    if (!slice->Ok() || !frame->Ok() || slice->Pass(s) != s.frames.size() || frame->Pass(s) != s.frames.size()) {
      state.SkipWithError("the reference does not decode the stream");
      return;
    }
  }
  Rounds a, b, c;
  for (auto _ : state) {
    double t0 = Now();
    ours.Pass(s);
    a.Add(Now() - t0, s.frames.size());
    if (!withRef) continue;
    t0 = Now();
    slice->Pass(s);
    b.Add(Now() - t0, s.frames.size());
    t0 = Now();
    frame->Pass(s);
    c.Add(Now() - t0, s.frames.size());
  }
  ReportEngineTimeline(std::string(f.name) + " " + o.name + " threads " + std::to_string(threads), s.frames.size(),
                       threads, [&](size_t i) { ours.Frame(s.frames[i]); });
  state.counters["ours_ms"] = 1e3 * a.Best();
  state.counters["ours_med"] = 1e3 * a.Median();
  if (withRef) {
    state.counters["slice_ms"] = 1e3 * b.Best();
    state.counters["frame_ms"] = 1e3 * c.Best();
    state.counters["vs_slice"] = b.Best() / a.Best();
    state.counters["vs_frame"] = c.Best() / a.Best();
  }
  const auto key = std::make_pair(fi, oi);
  if (threads == 1) oneLane[key] = a.Best();
  if (oneLane.count(key)) state.counters["scaling"] = oneLane[key] / a.Best();
  state.SetLabel(std::string(f.name) + " " + o.name + " threads " + std::to_string(threads));
}

// Every family and output family at one and ten threads; the scaling over
// 2, 4, 8 and 16 threads for the 10-bit output. The further raster outputs
// (v210, float, RGB) follow every family's first ones, with two rounds.
void Args(benchmark::internal::Benchmark* b) {
  for (int f = 0; f < kFamilyCount; ++f)
    for (int o = 0; o < kRasterOutputsFrom; ++o) {
      b->Args({f, o, 1});
      if (o == 1)
        for (int t : {2, 4, 8}) b->Args({f, o, t});
      b->Args({f, o, 10});
      if (o == 1) b->Args({f, o, 16});
    }
}
void RasterArgs(benchmark::internal::Benchmark* b) {
  for (int f = 0; f < kFamilyCount; ++f)
    for (int o = kRasterOutputsFrom; o < kOutputCount; ++o)
      for (int t : {1, 10}) b->Args({f, o, t});
}
BENCHMARK(BM_EngineDecode)->Apply(Args)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineDecode)->Apply(RasterArgs)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
