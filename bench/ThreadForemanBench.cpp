// Cost of running one stage through the worker pool: jobs of a fixed small
// amount of work at 1..16 workers (one handler per worker, as the engine
// registers them). Items are jobs; the per-run cost at zero work is the
// dispatch overhead a frame pays per stage.
#include <benchmark/benchmark.h>

#include <vector>

#include "jobs/JobListMgr.h"
#include "jobs/ThreadForeman.h"

namespace {

class SpinHandler : public IJobHandler {
 public:
  explicit SpinHandler(int work) : work_(work) {}
  int32_t DoJob(JobParam* param) override {
    volatile uint32_t x = 0;
    for (int i = 0; i < work_; ++i) x = x * 1664525u + 1013904223u;
    param->SetState(kJobDone);
    return 0;
  }

 private:
  int work_;
};

// Arguments: workers, jobs per run, work per job (loop iterations).
void BM_PoolRun(benchmark::State& state) {
  const uint32_t workers = static_cast<uint32_t>(state.range(0));
  const int jobs = static_cast<int>(state.range(1));
  const int work = static_cast<int>(state.range(2));
  ThreadForeman pool;
  if (pool.CreateThreads(workers) != 0) {
    state.SkipWithError("no threads");
    return;
  }
  std::vector<JobParam> params(jobs);
  std::vector<JobParam*> pp;
  for (auto& p : params) {
    p.SetOwner(&p);
    pp.push_back(&p);
  }
  std::vector<SpinHandler> handlers(workers, SpinHandler(work));
  std::vector<IJobHandler*> hh;
  for (auto& h : handlers) hh.push_back(&h);
  JobListMgr list;
  list.AddJobParams(pp.data(), static_cast<uint32_t>(pp.size()));
  list.AddJobHandlers(hh.data(), static_cast<uint32_t>(hh.size()));
  for (auto _ : state) {
    list.ResetJobs();
    pool.SetJobMgr(&list);
    if (pool.ExecuteJobs(kExecuteContinue, 0) != 0) {
      state.SkipWithError("run failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * jobs);
}

BENCHMARK(BM_PoolRun)
    ->ArgNames({"workers", "jobs", "work"})
    ->ArgsProduct({{1, 2, 4, 8, 16}, {12, 68}, {0, 20000}})
    ->UseRealTime();

}  // namespace
