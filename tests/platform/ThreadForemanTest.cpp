// The worker-thread pool: dispatch order, run results, sizing, failures and
// a stress run of many lists with random job durations.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "jobs/JobListMgr.h"
#include "platform/Platform.h"
#include "jobs/ThreadForeman.h"

namespace {

// What a job does, set per job by the test.
struct TestJob {
  int index = 0;
  uint32_t endState = kJobDone;  // 0: leave the state as running
  int32_t result = 0;
  uint32_t sleepUs = 0;
  PlatformEvent* waitFor = nullptr;  // blocks on this before ending
  std::atomic<int> runs{0};
  std::atomic<int> order{-1};        // position in the global start order
  std::thread::id thread;
  IJobHandler* handler = nullptr;    // the handler of its last run
};

class TestHandler : public IJobHandler {
 public:
  std::atomic<int> inside{0};
  std::atomic<int> jobs{0};
  std::atomic<bool> doubleEntry{false};
  std::atomic<int>* startCounter = nullptr;
  int32_t prepareResult = 0;

  int32_t DoJob(JobParam* param) override {
    if (inside.fetch_add(1) != 0) doubleEntry = true;
    ++jobs;
    void* data = nullptr;
    param->GetOwner(&data);
    TestJob* job = static_cast<TestJob*>(data);
    if (!job) {
      param->SetState(kJobNoData);
      inside.fetch_sub(1);
      return -1;
    }
    if (startCounter) job->order = startCounter->fetch_add(1);
    job->thread = std::this_thread::get_id();
    job->handler = this;
    NoteThread();
    ++job->runs;
    if (job->waitFor) job->waitFor->Wait(kInfinite);
    if (job->sleepUs) std::this_thread::sleep_for(std::chrono::microseconds(job->sleepUs));
    param->SetResult(job->result);
    if (job->endState) param->SetState(job->endState);
    inside.fetch_sub(1);
    return 0;
  }
  int32_t PrepareJob(JobParam*) override { return prepareResult; }
  // The thread of the handler's last job, and whether an earlier one ran on
  // another (each job's is written before its end is signalled).
  std::thread::id lastThread;
  bool movedThread = false;
  void NoteThread() {
    if (lastThread != std::thread::id() && lastThread != std::this_thread::get_id()) movedThread = true;
    lastThread = std::this_thread::get_id();
  }
};

// A stage: jobs, their parameters, handlers and the list.
struct Stage {
  std::vector<std::unique_ptr<TestJob>> jobs;
  std::vector<JobParam> params;
  std::vector<std::unique_ptr<TestHandler>> handlers;
  JobListMgr list;
  std::atomic<int> started{0};

  Stage(int nJobs, int nHandlers) : params(nJobs) {
    std::vector<JobParam*> pp;
    for (int i = 0; i < nJobs; ++i) {
      jobs.push_back(std::make_unique<TestJob>());
      jobs.back()->index = i;
      params[i].SetOwner(jobs.back().get());
      pp.push_back(&params[i]);
    }
    std::vector<IJobHandler*> hh;
    for (int i = 0; i < nHandlers; ++i) {
      handlers.push_back(std::make_unique<TestHandler>());
      handlers.back()->startCounter = &started;
      hh.push_back(handlers.back().get());
    }
    list.AddJobParams(pp.data(), static_cast<uint32_t>(pp.size()));
    list.AddJobHandlers(hh.data(), static_cast<uint32_t>(hh.size()));
  }

  int32_t Run(ThreadForeman& pool, uint32_t timeoutMs = 0, uint32_t mode = kExecuteContinue) {
    list.ResetJobs();
    for (auto& j : jobs) {
      j->runs = 0;
      j->order = -1;
    }
    started = 0;
    if (pool.SetJobMgr(&list) != 0) return -100;
    return pool.ExecuteJobs(mode, timeoutMs);
  }
};

// Processor time of the whole process, and of the calling thread, in
// microseconds.
int64_t ProcessCpuUs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}
int64_t ThreadCpuUs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

TEST(ThreadForeman, OneWorkerRunsJobsStrictlyInListOrder) {
  ThreadForeman pool;
  ASSERT_EQ(pool.Initialize(1), 0);
  Stage s(8, 1);
  for (int i = 0; i < 8; ++i) s.jobs[i]->sleepUs = (8 - i) * 200;
  ASSERT_EQ(s.Run(pool), 0);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(s.jobs[i]->order.load(), i);
    EXPECT_EQ(s.params[i].GetState(), kJobDone);
  }
}

TEST(ThreadForeman, WorkersRunJobsTogetherAndTheFirstIdleWorkerIsServed) {
  ThreadForeman pool;
  ASSERT_EQ(pool.CreateThreads(4), 0);
  PlatformEvent* release = PlatformEvent::Create(true, false);
  // Four blocking jobs: they can end only if all four run at once.
  Stage s(4, 4);
  std::atomic<int> arrived{0};
  for (auto& j : s.jobs) j->waitFor = release;
  std::thread opener([&] {
    while (s.started.load() < 4) std::this_thread::yield();
    arrived = s.started.load();
    release->Set();
  });
  ASSERT_EQ(s.Run(pool), 0);
  opener.join();
  EXPECT_EQ(arrived.load(), 4);
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < i; ++k) EXPECT_NE(s.jobs[i]->thread, s.jobs[k]->thread);

  // With every worker idle, the next run's first job goes to worker 0, the
  // worker that took job 0 above.
  Stage single(1, 1);
  ASSERT_EQ(single.Run(pool), 0);
  EXPECT_EQ(single.jobs[0]->thread, s.jobs[0]->thread);
  PlatformEvent::Close(release);
}

TEST(ThreadForeman, MoreWorkersThanJobsWaitsForEveryJob) {
  ThreadForeman pool;
  ASSERT_EQ(pool.CreateThreads(8), 0);
  Stage s(3, 8);
  for (auto& j : s.jobs) j->sleepUs = 20000;
  ASSERT_EQ(s.Run(pool), 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(s.params[i].GetState(), kJobDone);  // ended before the run returned
    EXPECT_EQ(s.jobs[i]->runs.load(), 1);
  }
}

// Run results by how the jobs end, one row per case.
struct EndCase {
  const char* name;
  uint32_t workers;
  std::vector<uint32_t> endStates;  // per job; kJobNoData means no job data
  std::vector<int32_t> results;
  int32_t expected;
};

TEST(ThreadForeman, RunResultByJobEnd) {
  const EndCase cases[] = {
      {"empty list", 2, {}, {}, 0},
      {"results do not fail the run", 2, {kJobDone, kJobDone, kJobDone}, {0, -5, -53}, 0},
      {"only job without data", 1, {kJobNoData}, {0}, -1},
      {"only job left running", 1, {0}, {0}, -1},
      {"middle job without data", 1, {kJobDone, kJobNoData, kJobDone, kJobDone}, {0, 0, 0, 0}, -1},
      {"middle job left running", 3, {kJobDone, 0, kJobDone, kJobDone, kJobDone}, {0, 0, 0, 0, 0}, -1},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    ThreadForeman pool;
    ASSERT_EQ(pool.CreateThreads(c.workers), 0);
    const int n = static_cast<int>(c.endStates.size());
    Stage s(n, static_cast<int>(c.workers));
    for (int i = 0; i < n; ++i) {
      s.jobs[i]->endState = c.endStates[i];
      s.jobs[i]->result = c.results[i];
      if (c.endStates[i] == kJobNoData) s.params[i].SetOwner(nullptr);
    }
    EXPECT_EQ(s.Run(pool), c.expected);
    // Every job ran exactly once: a job that ended in another state gave its
    // handler back, so the jobs after it still ran.
    for (int i = 0; i < n; ++i) {
      if (c.endStates[i] != kJobNoData) {
        EXPECT_EQ(s.jobs[i]->runs.load(), 1) << i;
      }
      if (c.endStates[i] == kJobDone) {
        EXPECT_EQ(s.params[i].GetResult(), c.results[i]);
      }
    }
    int handled = 0;
    for (auto& h : s.handlers) handled += h->jobs.load();
    EXPECT_EQ(handled, n);
    EXPECT_EQ(s.list.BusyCount(), 0u);
    // The pool is usable again.
    Stage after(2, 1);
    EXPECT_EQ(after.Run(pool), 0);
  }
}

TEST(ThreadForeman, EmptyListStartsNoWorker) {
  ThreadForeman pool;
  ASSERT_EQ(pool.CreateThreads(3), 0);
  Stage s(0, 3);
  EXPECT_EQ(s.Run(pool), 0);
  for (auto& h : s.handlers) EXPECT_EQ(h->jobs.load(), 0);
}

TEST(ThreadForeman, FewerHandlersThanWorkersStillRunsEveryJob) {
  ThreadForeman pool;
  ASSERT_EQ(pool.CreateThreads(6), 0);
  Stage s(20, 2);
  for (auto& j : s.jobs) j->sleepUs = 300;
  EXPECT_EQ(s.Run(pool), 0);
  for (auto& j : s.jobs) EXPECT_EQ(j->runs.load(), 1);
  for (auto& h : s.handlers) EXPECT_FALSE(h->doubleEntry.load());
}

TEST(ThreadForeman, JobsWithoutAnyHandlerFailTheRun) {
  ThreadForeman pool;
  ASSERT_EQ(pool.CreateThreads(2), 0);
  Stage s(3, 0);
  EXPECT_EQ(s.Run(pool), -1);
}

TEST(ThreadForeman, PrepareJobFailureStopsDispatchButWaitsForRunningJobs) {
  ThreadForeman pool;
  ASSERT_EQ(pool.CreateThreads(2), 0);
  Stage s(4, 2);
  s.jobs[0]->sleepUs = 30000;
  s.handlers[1]->prepareResult = 1;  // the second job's handler refuses
  EXPECT_EQ(s.Run(pool), -1);
  EXPECT_EQ(s.params[0].GetState(), kJobDone);  // the run waited for it
  EXPECT_EQ(s.jobs[1]->runs.load(), 0);
  EXPECT_EQ(s.jobs[3]->runs.load(), 0);
  Stage after(3, 2);
  EXPECT_EQ(after.Run(pool), 0);
}

TEST(ThreadForeman, TimeOutFailsTheRunButNeverLeavesAJobRunning) {
  ThreadForeman pool;
  ASSERT_EQ(pool.CreateThreads(1), 0);
  Stage s(2, 1);
  s.jobs[0]->sleepUs = 80000;
  EXPECT_EQ(s.Run(pool, 10), -1);
  EXPECT_EQ(s.params[0].GetState(), kJobDone);
  EXPECT_EQ(s.jobs[1]->runs.load(), 0);
  Stage after(2, 1);
  EXPECT_EQ(after.Run(pool), 0);
}

TEST(ThreadForeman, ConfigurationRefusedWhileExecuting) {
  ThreadForeman pool;
  ASSERT_EQ(pool.CreateThreads(2), 0);
  struct Meddler : IJobHandler {
    ThreadForeman* pool = nullptr;
    int32_t codes[4] = {};
    int32_t DoJob(JobParam* param) override {
      codes[0] = pool->CreateThreads(3);
      codes[1] = pool->DestroyThreads();
      codes[2] = pool->SetJobMgr(nullptr);
      codes[3] = pool->CreateIdleEvents(2);
      param->SetState(kJobDone);
      return 0;
    }
  } meddler;
  meddler.pool = &pool;
  JobParam p;
  JobParam* pp = &p;
  IJobHandler* hh = &meddler;
  JobListMgr list;
  list.AddJobParams(&pp, 1);
  list.AddJobHandlers(&hh, 1);
  list.ResetJobs();
  ASSERT_EQ(pool.SetJobMgr(&list), 0);
  EXPECT_EQ(pool.ExecuteJobs(kExecuteContinue, 0), 0);
  EXPECT_EQ(meddler.codes[0], -1);
  EXPECT_EQ(meddler.codes[1], -1);
  EXPECT_EQ(meddler.codes[2], -1);
  EXPECT_EQ(meddler.codes[3], -1);
  EXPECT_EQ(pool.GetThreadCount(), 2u);
}

TEST(ThreadForeman, SizingKeepsLowWorkersAndEndsHighOnes) {
  ThreadForeman pool;
  EXPECT_EQ(pool.CreateThreads(0), -1);
  EXPECT_EQ(pool.CreateThreads(17), -1);
  EXPECT_EQ(pool.GetThreadCount(), 0u);

  ASSERT_EQ(pool.CreateThreads(2), 0);
  ICodecWorkThread* w0 = pool.Worker(0);
  ICodecWorkThread* w1 = pool.Worker(1);
  EXPECT_EQ(pool.CreateThreads(17), -1);  // refused, nothing changed
  EXPECT_EQ(pool.GetThreadCount(), 2u);
  EXPECT_EQ(pool.Worker(0), w0);

  ASSERT_EQ(pool.CreateThreads(4), 0);
  EXPECT_EQ(pool.GetThreadCount(), 4u);
  EXPECT_EQ(pool.Worker(0), w0);
  EXPECT_EQ(pool.Worker(1), w1);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(pool.Worker(i)->GetState(), kWorkerIdle) << i;
  Stage s(12, 4);
  EXPECT_EQ(s.Run(pool), 0);

  ASSERT_EQ(pool.CreateThreads(2), 0);
  EXPECT_EQ(pool.GetThreadCount(), 2u);
  EXPECT_EQ(pool.Worker(2), nullptr);
  EXPECT_EQ(pool.Worker(3), nullptr);
  Stage s2(5, 2);
  EXPECT_EQ(s2.Run(pool), 0);
}

// ResizeWorkers, offered for callers: sizes the worker array without
// starting threads; CreateThreads later starts the new workers.
TEST(ThreadForeman, ResizeWorkersMakesThreadlessWorkersThatCreateThreadsStarts) {
  ThreadForeman pool;
  ASSERT_EQ(pool.CreateThreads(2), 0);
  ICodecWorkThread* w0 = pool.Worker(0);
  EXPECT_EQ(pool.ResizeWorkers(17), -1);
  EXPECT_EQ(pool.ResizeWorkers(0), -1);
  ASSERT_EQ(pool.ResizeWorkers(4), 0);
  EXPECT_EQ(pool.GetThreadCount(), 4u);
  EXPECT_EQ(pool.Worker(0), w0);
  EXPECT_EQ(pool.Worker(0)->GetState(), kWorkerIdle);
  EXPECT_EQ(pool.Worker(3)->GetState(), kWorkerNoThread);
  Stage s(6, 4);
  EXPECT_EQ(s.Run(pool), 0);  // the two running workers take every job
  ASSERT_EQ(pool.CreateThreads(4), 0);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(pool.Worker(i)->GetState(), kWorkerIdle) << i;
  ASSERT_EQ(pool.ResizeWorkers(1), 0);
  EXPECT_EQ(pool.Worker(1), nullptr);
  EXPECT_EQ(s.Run(pool), 0);
}

TEST(ThreadForeman, DestroyAndRecreateThreads) {
  ThreadForeman pool;
  EXPECT_EQ(pool.ExecuteJobs(kExecuteContinue, 0), -1);  // no list
  Stage s(3, 3);
  EXPECT_EQ(s.Run(pool), -1);                            // no workers
  EXPECT_EQ(s.jobs[0]->runs.load(), 0);

  ASSERT_EQ(pool.CreateThreads(3), 0);
  EXPECT_EQ(pool.DestroyThreads(), 0);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(pool.Worker(i)->GetState(), kWorkerNoThread);
  EXPECT_EQ(pool.DestroyThreads(), kWorkerNotFreeToDelete);  // at worker 0
  EXPECT_STREQ(pool.Worker(0)->GetErrorText(), "Worker Thread Error Thread Not free to delete\t");
  EXPECT_EQ(s.Run(pool), -1);  // workers without threads take no job, nothing hangs

  ASSERT_EQ(pool.CreateThreads(3), 0);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(pool.Worker(i)->GetState(), kWorkerIdle);
  EXPECT_EQ(s.Run(pool), 0);
  for (auto& j : s.jobs) EXPECT_EQ(j->runs.load(), 1);
}

// A CreateThreads that fails part-way stops the threads it started and
// leaves a pool that runs (or refuses) without hanging.
TEST(ThreadForeman, PartlyFailedCreateThreadsStopsWhatItStarted) {
  {
    ThreadForeman pool;
    PlatformInjectFailures(2, -1);  // the third thread start fails
    const int32_t r = pool.CreateThreads(4);
    PlatformInjectFailures(-1, -1);
    EXPECT_EQ(r, kWorkerThreadFailed);
    EXPECT_EQ(pool.GetThreadCount(), 0u);
    Stage s(2, 2);
    EXPECT_EQ(s.Run(pool), -1);
    ASSERT_EQ(pool.CreateThreads(4), 0);
    EXPECT_EQ(s.Run(pool), 0);
  }
  {
    ThreadForeman pool;
    ASSERT_EQ(pool.CreateThreads(2), 0);
    ICodecWorkThread* w0 = pool.Worker(0);
    PlatformInjectFailures(1, -1);  // worker 3 cannot start
    const int32_t r = pool.CreateThreads(4);
    PlatformInjectFailures(-1, -1);
    EXPECT_EQ(r, kWorkerThreadFailed);
    EXPECT_EQ(pool.GetThreadCount(), 2u);
    EXPECT_EQ(pool.Worker(0), w0);
    EXPECT_EQ(pool.Worker(0)->GetState(), kWorkerIdle);
    EXPECT_EQ(pool.Worker(2), nullptr);
    Stage s(6, 2);
    EXPECT_EQ(s.Run(pool), 0);
    for (auto& j : s.jobs) EXPECT_EQ(j->runs.load(), 1);
  }
  {
    ThreadForeman pool;
    ASSERT_EQ(pool.CreateThreads(2), 0);
    // Worker events: 3 idle events succeed, the fourth fails.
    PlatformInjectFailures(-1, 3);
    const int32_t r = pool.CreateThreads(4);
    PlatformInjectFailures(-1, -1);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(pool.GetThreadCount(), 2u);
    Stage s(4, 2);
    EXPECT_EQ(s.Run(pool), 0);
  }
  {
    ThreadForeman pool;
    // Idle events (4) succeed; the second worker's start event fails.
    PlatformInjectFailures(-1, 4 + 2);
    const int32_t r = pool.CreateThreads(4);
    PlatformInjectFailures(-1, -1);
    EXPECT_EQ(r, kWorkerEventFailed);
    EXPECT_EQ(pool.GetThreadCount(), 0u);
    Stage s(1, 1);
    EXPECT_EQ(s.Run(pool), -1);
  }
}

void CollectText(const char* text, void* context) { static_cast<std::string*>(context)->append(text); }

class BlockingCallback : public IThreadCallback {
 public:
  PlatformEvent* release = nullptr;
  std::atomic<bool> ran{false};
  int32_t RunJob(JobBlock*) override {
    release->Wait(kInfinite);
    ran = true;
    return 0;
  }
  int32_t JobFinished(JobBlock* block) override {
    block->idleEvent->Set();
    return 0;
  }
};

TEST(WorkThread_Win, SlowStopTellsTheDebuggerAndWaits) {
  std::string debug;
  PlatformSetDebugSink(CollectText, &debug);
  PlatformEvent* release = PlatformEvent::Create(true, false);
  PlatformEvent* idle = PlatformEvent::Create(true, false);
  BlockingCallback cb;
  cb.release = release;
  int32_t destroyed = 1;
  {
    WorkThread_Win w;
    w.SetStopWaitMs(20);
    ASSERT_EQ(w.CreateThread(5), 0);
    EXPECT_EQ(w.CreateThread(5), kWorkerNotFreeToCreate);
    EXPECT_STREQ(w.GetErrorText(), "Worker Thread Error Thread Not free to create\t");
    w.SetCallback(&cb);
    JobBlock block;
    block.idleEvent = idle;
    ASSERT_EQ(w.StartJob(&block), 0);
    EXPECT_EQ(w.StartJob(&block), kWorkerNotFreeToStart);
    std::thread releaser([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      release->Set();
    });
    destroyed = w.DestroyThread();
    releaser.join();
    EXPECT_TRUE(cb.ran.load());  // the job finished: the thread was not cut off
    EXPECT_EQ(w.GetState(), kWorkerNoThread);
    EXPECT_EQ(w.DestroyThread(), kWorkerNotFreeToDelete);
    EXPECT_EQ(w.StartJob(&block), kWorkerNotFreeToStart);
    EXPECT_STREQ(w.GetErrorText(), "Worker Thread Error Thread Not free to start new job");

    char expected[512];
    std::snprintf(expected, sizeof expected, "[0x%x]%s : TerminateThread for ThreadId(%d) \n",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(&w)),
                  "WorkThread_Win::DestroyThread", 5);
    EXPECT_EQ(debug, expected);
  }
  PlatformSetDebugSink(nullptr, nullptr);
  EXPECT_EQ(destroyed, 0);
  PlatformEvent::Close(release);
  PlatformEvent::Close(idle);
}

TEST(WorkThread_Win, FreshWorkerTexts) {
  WorkThread_Win w;
  EXPECT_EQ(w.GetState(), kWorkerNoThread);
  EXPECT_STREQ(w.GetErrorText(), "Worker Thread Succesful\t\t\t\t\t\t");
  EXPECT_EQ(w.SetPriority(2), 0);
  ASSERT_EQ(w.CreateThread(0), 0);
  EXPECT_EQ(w.SetPriority(2), 0);
}  // the destructor stops the idle thread at once

// Many runs of lists with random sizes and job durations over pools resized
// between runs: every job runs exactly once per run, no handler is entered
// twice at once, every run succeeds.
// Holding the workers (the frame's stages back to back): rousing sleeping
// workers runs no job, runs while held and after the hold behave as without
// it, and a pool still held stops its threads when sized down, destroyed or
// deleted.
TEST(ThreadForeman, HeldWorkersRunEveryJobOnceAndStillStop) {
  auto pool = std::make_unique<ThreadForeman>();
  ASSERT_EQ(pool->CreateThreads(6), 0);
  Stage s(20, 6);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the workers sleep
  pool->HoldWorkers(true);  // rouses them without a job
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  for (auto& h : s.handlers) EXPECT_EQ(h->jobs.load(), 0);
  for (int round = 0; round < 3; ++round) {
    for (auto& j : s.jobs) j->sleepUs = round == 1 ? 300 : 0;
    ASSERT_EQ(s.Run(*pool), 0) << "round " << round;
    for (auto& j : s.jobs) EXPECT_EQ(j->runs.load(), 1) << "round " << round;
    // Between runs the held workers watch, past their usual while.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  pool->HoldWorkers(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(s.Run(*pool), 0);
  for (auto& j : s.jobs) EXPECT_EQ(j->runs.load(), 1);

  pool->HoldWorkers(true);
  ASSERT_EQ(pool->CreateThreads(3), 0);  // workers 3 to 5 end while held
  Stage three(9, 3);
  ASSERT_EQ(three.Run(*pool), 0);
  pool->HoldWorkers(true);
  ASSERT_EQ(pool->DestroyThreads(), 0);
  ASSERT_EQ(pool->CreateThreads(2), 0);
  pool->HoldWorkers(true);
  pool.reset();  // deleted while held: returns
}

// While held, a job that its worker leaves untaken (the worker waits for a
// processor: here every processor is taken by spinning threads) is run by
// the dispatcher itself, once every job is handed out: each job still runs
// exactly once, on one thread, and the run still waits for every job.
TEST(ThreadForeman, HeldDispatcherRunsJobsTheirWorkersLeaveUntaken) {
  ThreadForeman pool;
  ASSERT_EQ(pool.CreateThreads(kMaxWorkers), 0);
  std::atomic<bool> stop{false};
  std::vector<std::thread> hogs;
  const unsigned n = 2 * std::max(1u, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < n; ++i)
    hogs.emplace_back([&] {
      while (!stop.load(std::memory_order_relaxed)) {
      }
    });
  pool.HoldWorkers(true);
  Stage s(kMaxWorkers, kMaxWorkers);
  const std::thread::id self = std::this_thread::get_id();
  int onDispatcher = 0;
  for (int run = 0; run < 2000 && onDispatcher == 0; ++run) {
    for (auto& j : s.jobs) j->sleepUs = run % 2 ? 200 : 0;
    ASSERT_EQ(s.Run(pool), 0) << "run " << run;
    for (auto& j : s.jobs) {
      ASSERT_EQ(j->runs.load(), 1) << "run " << run << " job " << j->index;
      if (j->thread == self) ++onDispatcher;
    }
    for (auto& h : s.handlers) ASSERT_FALSE(h->doubleEntry.load()) << "run " << run;
    for (auto& p : s.params) ASSERT_EQ(p.GetState(), kJobDone);
  }
  pool.HoldWorkers(false);
  stop = true;
  for (auto& t : hogs) t.join();
  EXPECT_GT(onDispatcher, 0);
}

TEST(ThreadForeman, StressRandomRuns) {
  std::mt19937 rng(20240611);
  ThreadForeman pool;
  uint32_t workers = 4;
  ASSERT_EQ(pool.CreateThreads(workers), 0);
  constexpr int kRuns = 400;
  for (int run = 0; run < kRuns; ++run) {
    if (rng() % 16 == 0) {
      workers = 1 + rng() % kMaxWorkers;
      ASSERT_EQ(pool.CreateThreads(workers), 0);
    }
    const int nJobs = static_cast<int>(rng() % 40);
    // Mostly one handler per worker, as the engine has; sometimes fewer or more.
    int nHandlers = static_cast<int>(workers);
    const uint32_t pick = rng() % 6;
    if (pick == 0) nHandlers = 1 + static_cast<int>(rng() % workers);
    if (pick == 1) nHandlers = static_cast<int>(workers + rng() % 4);
    Stage s(nJobs, nHandlers);
    for (auto& j : s.jobs) j->sleepUs = (rng() % 4 == 0) ? 0 : rng() % 300;
    if (rng() % 8 == 0) pool.HoldWorkers(rng() % 2 == 0);
    ASSERT_EQ(s.Run(pool), 0) << "run " << run;
    for (auto& j : s.jobs) ASSERT_EQ(j->runs.load(), 1) << "run " << run << " job " << j->index;
    for (auto& h : s.handlers) ASSERT_FALSE(h->doubleEntry.load()) << "run " << run;
    for (auto& p : s.params) ASSERT_EQ(p.GetState(), kJobDone);
  }
}

// RunOnWorkers runs job i on worker i, all at once and on the same thread
// every time; a run of a list then keeps each worker's own handler on it.
TEST(ThreadForeman, RunOnWorkersBindsJobsToWorkersAndRunsKeepTheirHandlers) {
  ThreadForeman pool;
  ASSERT_EQ(pool.CreateThreads(3), 0);
  Stage s(3, 3);
  IJobHandler* hh[3];
  JobParam* pp[3];
  for (int i = 0; i < 3; ++i) {
    hh[i] = s.handlers[i].get();
    pp[i] = &s.params[i];
  }
  std::thread::id first[3];
  for (int round = 0; round < 2; ++round) {
    for (auto& p : s.params) p.SetState(kJobPending);
    ASSERT_EQ(pool.RunOnWorkers(hh, pp, 3), 0);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(s.params[i].GetState(), kJobDone);
      EXPECT_NE(s.jobs[i]->thread, std::this_thread::get_id());
      if (round == 0) first[i] = s.jobs[i]->thread;
      EXPECT_EQ(s.jobs[i]->thread, first[i]) << i;
    }
  }
  EXPECT_NE(first[0], first[1]);
  EXPECT_NE(first[1], first[2]);
  EXPECT_NE(first[0], first[2]);

  // The list's handlers in the same order: each stays on its worker.
  Stage run(12, 3);
  for (int i = 0; i < 3; ++i) run.handlers[i]->lastThread = first[i];
  for (int i = 0; i < 12; ++i) run.jobs[i]->sleepUs = 100 * (i % 4);
  for (int k = 0; k < 3; ++k) ASSERT_EQ(run.Run(pool), 0);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(run.handlers[i]->movedThread) << i;

  // Refusals start nothing.
  EXPECT_EQ(pool.RunOnWorkers(hh, pp, 0), -1);
  EXPECT_EQ(pool.RunOnWorkers(hh, pp, 4), -1);
  ASSERT_EQ(pool.DestroyThreads(), 0);
  for (auto& j : s.jobs) j->runs = 0;
  EXPECT_EQ(pool.RunOnWorkers(hh, pp, 3), -1);
  for (auto& j : s.jobs) EXPECT_EQ(j->runs.load(), 0);
}

// Jobs meant for workers go to them: with every worker free at the start,
// each worker runs the job meant for it (and its own handler), whatever the
// list order, and the job meant for any goes to the first worker served.
TEST(ThreadForeman, JobsMeantForWorkersRunOnThem) {
  ThreadForeman pool;
  ASSERT_EQ(pool.CreateThreads(4), 0);
  Stage s(5, 4);
  const int32_t meant[5] = {-1, 2, 0, 3, 1};
  for (int i = 0; i < 5; ++i) {
    s.params[i].preferredWorker = meant[i];
    // Long enough that no worker but the first comes back for a second job
    // before every worker has been served; the first is back at once.
    s.jobs[i]->sleepUs = i == 0 ? 0 : 20000;
  }
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(s.Run(pool), 0);
    EXPECT_EQ(s.jobs[0]->handler, s.handlers[0].get());  // any: the first served, worker 0
    for (int i = 1; i < 5; ++i)
      EXPECT_EQ(s.jobs[i]->handler, s.handlers[static_cast<size_t>(meant[i])].get()) << "job " << i;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s.jobs[i]->runs.load(), 1);
  }
}

// The offered helpers. SetThreadsPriority answers 0 on a pool without
// workers, with running workers and with workers whose threads were
// stopped, for any priority, and leaves the pool able to run.
TEST(ThreadForeman, SetThreadsPriorityAnswersZeroAndKeepsThePoolRunning) {
  const int32_t priorities[] = {-15, -2, 0, 1, 2, 15};
  ThreadForeman empty;
  for (int32_t p : priorities) EXPECT_EQ(empty.SetThreadsPriority(p), 0) << p;
  ThreadForeman pool;
  ASSERT_EQ(pool.Initialize(3), 0);
  Stage s(6, 3);
  for (int32_t p : priorities) {
    EXPECT_EQ(pool.SetThreadsPriority(p), 0) << p;
    ASSERT_EQ(s.Run(pool), 0) << p;
    for (auto& j : s.jobs) EXPECT_EQ(j->runs.load(), 1) << p;
  }
  ASSERT_EQ(pool.DestroyThreads(), 0);
  for (int32_t p : priorities) EXPECT_EQ(pool.SetThreadsPriority(p), 0) << p;
  ASSERT_EQ(pool.CreateThreads(3), 0);
  EXPECT_EQ(s.Run(pool), 0);
}

// CreateIdleEvents replaces the idle events with new ones that are
// signalled (the workers are idle between runs), so the next run proceeds;
// a count of 0 or above 16 is refused and the events stay as they were
// (events left clear would make the next run wait forever).
TEST(ThreadForeman, CreateIdleEventsKeepsThePoolRunnable) {
  ThreadForeman pool;
  ASSERT_EQ(pool.Initialize(3), 0);
  Stage s(9, 3);
  for (uint32_t count : {3u, 5u, 16u}) {
    EXPECT_EQ(pool.CreateIdleEvents(count), 0) << count;
    ASSERT_EQ(s.Run(pool, 5000), 0) << count;  // a time-out would mean a worker seen busy
    for (auto& j : s.jobs) EXPECT_EQ(j->runs.load(), 1) << count;
  }
  for (uint32_t count : {0u, 17u}) {
    EXPECT_EQ(pool.CreateIdleEvents(count), kPoolFailed) << count;
    ASSERT_EQ(s.Run(pool, 5000), 0) << count;
  }
  // CreateThreads makes its own idle events again.
  ASSERT_EQ(pool.CreateThreads(2), 0);
  EXPECT_EQ(s.Run(pool, 5000), 0);
}

// WaitForEvents: the wait's outcome stored, 0 for any wait that did not
// fail (a time-out too), -1 for a count of 0 or above 16 and for a wait
// that fails; timeout 0 waits without limit.
TEST(ThreadForeman, WaitForEventsStoresTheOutcome) {
  ThreadForeman pool;
  PlatformEvent* e[17];
  for (auto& ev : e) ev = PlatformEvent::Create(true, false);
  e[1]->Set();
  e[2]->Set();
  struct Case { uint32_t count; int32_t waitAll; uint32_t timeoutMs; int32_t result; uint32_t outcome; };
  const Case cases[] = {
      {3, 0, 10, 0, kWaitObject0 + 1},  // wait-any: the lowest signalled
      {3, 1, 10, 0, kWaitTimeout},      // wait-all with event 0 clear
      {1, 0, 10, 0, kWaitTimeout},
      {0, 0, 10, kPoolFailed, 12345},   // nothing waited for, outcome untouched
      {17, 0, 10, kPoolFailed, 12345},
  };
  for (const Case& k : cases) {
    uint32_t outcome = 12345;
    EXPECT_EQ(pool.WaitForEvents(e, k.count, k.waitAll, k.timeoutMs, &outcome), k.result) << k.count << " " << k.waitAll;
    EXPECT_EQ(outcome, k.outcome) << k.count << " " << k.waitAll;
  }
  e[0]->Set();
  uint32_t outcome = 12345;
  EXPECT_EQ(pool.WaitForEvents(e + 1, 2, 1, 10, &outcome), 0);
  EXPECT_EQ(outcome, kWaitObject0);
  EXPECT_EQ(pool.WaitForEvents(e, 3, 1, 10, nullptr), 0);  // no outcome wanted
  // A wait that fails: a null event among them.
  PlatformEvent* withNull[2] = {e[0], nullptr};
  EXPECT_EQ(pool.WaitForEvents(withNull, 2, 1, 10, &outcome), kPoolFailed);
  EXPECT_EQ(outcome, kWaitFailed);
  // Timeout 0: no limit; another thread signals after a while.
  e[3]->Reset();
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    e[3]->Set();
  });
  EXPECT_EQ(pool.WaitForEvents(e + 3, 1, 0, 0, &outcome), 0);
  EXPECT_EQ(outcome, kWaitObject0);
  late.join();
  for (auto& ev : e) PlatformEvent::Close(ev);
}

// SignalEvent and ClearEvent set and clear the event (a manual-reset event
// stays set until cleared; an auto-reset one is cleared by the wait that
// takes it); a null event is refused with -1.
TEST(ThreadForeman, SignalAndClearEvent) {
  ThreadForeman pool;
  for (bool manual : {true, false}) {
    PlatformEvent* ev = PlatformEvent::Create(manual, false);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(pool.SignalEvent(ev), 0);
    EXPECT_TRUE(ev->IsSignalled());
    EXPECT_EQ(ev->Wait(0), kWaitObject0);
    EXPECT_EQ(ev->IsSignalled(), manual);
    EXPECT_EQ(pool.SignalEvent(ev), 0);
    EXPECT_EQ(pool.ClearEvent(ev), 0);
    EXPECT_FALSE(ev->IsSignalled());
    EXPECT_EQ(ev->Wait(5), kWaitTimeout);
    EXPECT_EQ(pool.ClearEvent(ev), 0);  // clearing a clear event
    EXPECT_FALSE(ev->IsSignalled());
    PlatformEvent::Close(ev);
  }
  EXPECT_EQ(pool.SignalEvent(nullptr), kPoolFailed);
  EXPECT_EQ(pool.ClearEvent(nullptr), kPoolFailed);
}

}  // namespace

namespace {

// With the calling thread as a lane: every job runs exactly once, each
// handler one job at a time, for pools of 0 (every job on the calling
// thread, in list order), 1, 3 and 16 workers and lists of 0 to 40 jobs,
// with one handler per lane, fewer, or more.
TEST(ThreadForeman, CallerLaneRunsEveryJobOnce) {
  for (uint32_t workers : {0u, 1u, 3u, 16u}) {
    ThreadForeman pool;
    if (workers > 0) {
      ASSERT_EQ(pool.CreateThreads(workers), 0);
    }
    for (int nJobs : {0, 1, 5, 40}) {
      for (int nHandlers : {int(workers) + 1, 1, int(workers) + 3}) {
        SCOPED_TRACE(testing::Message() << workers << " workers, " << nJobs << " jobs, " << nHandlers << " handlers");
        Stage s(nJobs, nHandlers);
        for (auto& j : s.jobs) j->sleepUs = j->index % 3 == 0 ? 200 : 0;
        for (int round = 0; round < 3; ++round) {
          ASSERT_EQ(s.Run(pool, 0, kExecuteWithCaller), 0);
          for (auto& j : s.jobs) ASSERT_EQ(j->runs.load(), 1) << "job " << j->index;
          for (auto& h : s.handlers) ASSERT_FALSE(h->doubleEntry.load());
          for (auto& p : s.params) ASSERT_EQ(p.GetState(), kJobDone);
          if (workers == 0) {
            for (auto& j : s.jobs) {
              EXPECT_EQ(j->thread, std::this_thread::get_id());
              EXPECT_EQ(j->order.load(), j->index);
            }
          }
        }
      }
    }
  }
}

// With one lane per handler the calling thread takes the handler after the
// workers' (lane GetThreadCount()), and each worker its own: a handler's
// jobs stay on one thread, run after run.
TEST(ThreadForeman, CallerLaneKeepsEachLanesHandlerOnItsThread) {
  ThreadForeman pool;
  ASSERT_EQ(pool.CreateThreads(3), 0);
  Stage s(4, 4);
  for (auto& j : s.jobs) j->sleepUs = 2000;  // long enough that every lane takes one
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(s.Run(pool, 0, kExecuteWithCaller), 0);
    for (auto& h : s.handlers) EXPECT_FALSE(h->movedThread);
  }
  EXPECT_EQ(s.handlers[3]->lastThread, std::this_thread::get_id());
  for (int i = 0; i < 3; ++i) EXPECT_NE(s.handlers[i]->lastThread, std::this_thread::get_id()) << i;
}

// Failures with the calling thread as a lane: a job that does not end done
// fails the run but every other job still runs; a PrepareJob refusal stops
// the taking of jobs, and the run waits for the jobs already running;
// pending jobs without any handler fail the run; a list without jobs runs.
TEST(ThreadForeman, CallerLaneFailures) {
  for (uint32_t workers : {0u, 2u}) {
    SCOPED_TRACE(workers);
    ThreadForeman pool;
    if (workers > 0) {
      ASSERT_EQ(pool.CreateThreads(workers), 0);
    }
    {
      Stage s(6, int(workers) + 1);
      s.jobs[2]->endState = kJobNoData;
      EXPECT_EQ(s.Run(pool, 0, kExecuteWithCaller), -1);
      for (auto& j : s.jobs) EXPECT_EQ(j->runs.load(), 1) << j->index;
      s.jobs[2]->endState = kJobDone;
      EXPECT_EQ(s.Run(pool, 0, kExecuteWithCaller), 0);
    }
    {
      Stage s(6, int(workers) + 1);
      for (auto& j : s.jobs) j->sleepUs = 3000;
      // The calling thread's own lane (it always takes part) is refused.
      s.handlers[workers]->prepareResult = -1;
      testing::internal::CaptureStdout();
      EXPECT_EQ(s.Run(pool, 0, kExecuteWithCaller), -1);
      EXPECT_NE(testing::internal::GetCapturedStdout().find("Job Parameter Error"), std::string::npos);
      // No job runs after the run returned.
      int ran = 0;
      for (auto& j : s.jobs) ran += j->runs.load();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      int later = 0;
      for (auto& j : s.jobs) later += j->runs.load();
      EXPECT_EQ(ran, later);
      EXPECT_LT(ran, 6);
    }
    {
      Stage s(3, 0);
      EXPECT_EQ(s.Run(pool, 0, kExecuteWithCaller), -1);
    }
    {
      Stage s(0, 2);
      EXPECT_EQ(s.Run(pool, 0, kExecuteWithCaller), 0);
    }
  }
}

// Runs with the calling thread as a lane, mixed with dispatched runs, runs
// on given workers, resizes and holds, with random job durations: every job
// runs exactly once per run, no handler is entered twice at once, every run
// succeeds (a worker that wakes after the caller closed its run sits out
// until it is idle, and the other operations wait for it).
TEST(ThreadForeman, CallerLaneStressMixedWithTheOtherOperations) {
  std::mt19937 rng(20261229);
  ThreadForeman pool;
  uint32_t workers = 3;
  ASSERT_EQ(pool.CreateThreads(workers), 0);
  for (int run = 0; run < 400; ++run) {
    const uint32_t pick = rng() % 16;
    if (pick == 0) {
      workers = 1 + rng() % kMaxWorkers;
      ASSERT_EQ(pool.CreateThreads(workers), 0);
    } else if (pick == 1) {
      pool.HoldWorkers(rng() % 2 == 0);
    } else if (pick == 2) {
      Stage on(static_cast<int>(workers), static_cast<int>(workers));
      std::vector<IJobHandler*> hh;
      std::vector<JobParam*> pp;
      for (uint32_t i = 0; i < workers; ++i) {
        hh.push_back(on.handlers[i].get());
        pp.push_back(&on.params[i]);
      }
      ASSERT_EQ(pool.RunOnWorkers(hh.data(), pp.data(), workers), 0) << "run " << run;
    }
    const int nJobs = static_cast<int>(rng() % 30);
    const int nHandlers = rng() % 4 == 0 ? 1 + static_cast<int>(rng() % (workers + 2)) : static_cast<int>(workers) + 1;
    Stage s(nJobs, nHandlers);
    for (auto& j : s.jobs) j->sleepUs = (rng() % 3 == 0) ? 0 : rng() % 200;
    const uint32_t mode = rng() % 4 == 0 ? kExecuteContinue : kExecuteWithCaller;
    ASSERT_EQ(s.Run(pool, 0, mode), 0) << "run " << run;
    for (auto& j : s.jobs) ASSERT_EQ(j->runs.load(), 1) << "run " << run << " job " << j->index;
    for (auto& h : s.handlers) ASSERT_FALSE(h->doubleEntry.load()) << "run " << run;
    for (auto& p : s.params) ASSERT_EQ(p.GetState(), kJobDone);
  }
  pool.HoldWorkers(false);
}

// Waiting gives the processor away: while one long job runs (it sleeps),
// the other workers and the waiting caller spend next to no processor
// time, held or not and in either mode; a held pool between runs spends
// none either once its bounded watch is over.
TEST(ThreadForeman, WaitsSleep) {
  ThreadForeman pool;
  ASSERT_EQ(pool.CreateThreads(6), 0);
  Stage s(1, 7);
  s.jobs[0]->sleepUs = 100000;
  for (bool held : {false, true}) {
    for (uint32_t mode : {kExecuteContinue, kExecuteWithCaller}) {
      SCOPED_TRACE(testing::Message() << "held " << held << " mode " << mode);
      pool.HoldWorkers(held);
      const int64_t process0 = ProcessCpuUs(), thread0 = ThreadCpuUs();
      ASSERT_EQ(s.Run(pool, 0, mode), 0);
      const int64_t process = ProcessCpuUs() - process0, thread = ThreadCpuUs() - thread0;
      // A spinning thread would take about 100 ms of its own.
      EXPECT_LT(process, 40000);
      EXPECT_LT(thread, 20000);
      const int64_t idle0 = ProcessCpuUs();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_LT(ProcessCpuUs() - idle0, 20000);
    }
  }
  pool.HoldWorkers(false);
}

}  // namespace
