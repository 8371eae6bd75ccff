// Single-thread decode per frame: our core alone against the in-process
// reference decoder (libavcodec, one thread, decoding on the calling
// thread) on the same access units of each family's 120-frame stream (made
// by bench/compare.sh). Rounds of the two alternate, so that both see the
// same machine; each round is one whole pass over the stream after a
// warm-up pass, timed by the thread's processor time.
//
// Counters: ours_ms and ref_ms (best round, milliseconds per frame), their
// medians, and ratio = ref_ms / ours_ms of the best rounds (above 1: ours is
// faster).
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

namespace {

using namespace avci_bench;

void BM_CoreDecode(benchmark::State& state) {
  const Family& f = kFamilies[state.range(0)];
  Stream s;
  if (!LoadStream(f, &s)) {
    state.SkipWithError(("no stream " + StreamPath(f) + ": run bench/compare.sh").c_str());
    return;
  }
  CoreDecoder ours;
  ReferenceDecoder ref(RefThreads::kOne, 1);
  if (!ref.Ok() || ours.Pass(s) != s.units.size() || ref.Pass(s) != s.frames.size()) {
    state.SkipWithError("a decoder does not decode the stream");
    return;
  }
  Rounds a, b;
  for (auto _ : state) {
    double t0 = ThreadNow();
    ours.Pass(s);
    a.Add(ThreadNow() - t0, s.units.size());
    t0 = ThreadNow();
    ref.Pass(s);
    b.Add(ThreadNow() - t0, s.frames.size());
  }
  state.counters["frames"] = static_cast<double>(s.frames.size());
  state.counters["ours_ms"] = 1e3 * a.Best();
  state.counters["ref_ms"] = 1e3 * b.Best();
  state.counters["ours_med"] = 1e3 * a.Median();
  state.counters["ref_med"] = 1e3 * b.Median();
  state.counters["ratio"] = b.Best() / a.Best();
  state.SetLabel(f.name);
}

void Families(benchmark::internal::Benchmark* b) {
  for (int i = 0; i < kFamilyCount; ++i) b->Arg(i);
}
BENCHMARK(BM_CoreDecode)->Apply(Families)->Iterations(BenchRounds(7))->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
