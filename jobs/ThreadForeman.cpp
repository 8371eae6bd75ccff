// The worker-thread pool and its workers.
#include "ThreadForeman.h"

#include <emmintrin.h>

#include <chrono>
#include <cstdio>
#include <new>
#include <thread>

#include "platform/Timeline.h"

namespace {

// Watches for done() for at most us microseconds with processor pauses
// (no yield, no system call); whether it came true.
template <class Done>
bool WatchFor(Done done, uint32_t us) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::microseconds(us);
  for (;;) {
    for (uint32_t i = 0; i < 64; ++i) {
      if (done()) return true;
      _mm_pause();
    }
    if (Clock::now() >= end) return done();
  }
}

}  // namespace

namespace {
// Indexed by the negated worker error code.
const char kWorkerErrorTexts[7][60] = {
    "Worker Thread Succesful\t\t\t\t\t\t",
    "Worker Thread Error during memory allocation\t",
    "Worker Thread Error during Create Sync Event\t",
    "Worker Thread Error during Thread creation\t\t",
    "Worker Thread Error Thread Not free to create\t",
    "Worker Thread Error Thread Not free to delete\t",
    "Worker Thread Error Thread Not free to start new job",
};
}  // namespace

// ---------------------------------------------------------------------------
// Workers

const char* WorkThread::GetErrorText() {
  if (error > 0 || error < -6) return "";
  return kWorkerErrorTexts[-error];
}

WorkThread_Win::~WorkThread_Win() {
  StopThread("WorkThread_Win::~WorkThread_Win");
  CloseEvents();
}

void WorkThread_Win::CloseEvents() {
  PlatformEvent::Close(startEvent);
  PlatformEvent::Close(exitEvent);
  startEvent = nullptr;
  exitEvent = nullptr;
}

int32_t WorkThread_Win::CreateThread(uint32_t idx) {
  index = idx;
  if (state != kWorkerNoThread || thread.IsStarted()) {
    error = kWorkerNotFreeToCreate;
    return error;
  }
  startEvent = PlatformEvent::Create(false, false);
  exitEvent = PlatformEvent::Create(false, false);
  if (!startEvent || !exitEvent) {
    CloseEvents();
    error = kWorkerEventFailed;
    return error;
  }
  if (!thread.Start(ThreadProc, this)) {
    CloseEvents();
    error = kWorkerThreadFailed;
    return error;
  }
  startEvent->Reset();
  exitEvent->Reset();
  state = kWorkerIdle;
  return 0;
}

int32_t WorkThread_Win::DestroyThread() {
  // The thread, not the state word, tells whether there is one: the state
  // is the worker thread's to write while a job runs.
  if (!thread.IsStarted()) {
    error = kWorkerNotFreeToDelete;
    return error;
  }
  StopThread("WorkThread_Win::DestroyThread");
  CloseEvents();
  state = kWorkerNoThread;
  return 0;
}

int32_t WorkThread_Win::StartJob(JobBlock* block) {
  if (state != kWorkerIdle) {
    error = kWorkerNotFreeToStart;
    return error;
  }
  state = kWorkerBusy;
  job = block;
  postedAt = std::chrono::steady_clock::now();
  posted.store(1, std::memory_order_release);
  startEvent->Set();
  return 0;
}

bool WorkThread_Win::TakeBackUntaken(std::chrono::steady_clock::time_point now, uint32_t us) {
  // The state word is the worker's to write once it has taken the job, so
  // only the posted flag is read. The worker takes its job by the same
  // exchange: exactly one side wins it, and the worker writes nothing for a
  // job it did not win.
  if (now - postedAt < std::chrono::microseconds(us)) return false;
  if (posted.load(std::memory_order_relaxed) == 0 || posted.exchange(0, std::memory_order_acq_rel) == 0)
    return false;
  state = kWorkerIdle;
  return true;
}

void WorkThread_Win::Rouse() {
  if (thread.IsStarted() && startEvent != nullptr && asleep.load(std::memory_order_relaxed) != 0)
    startEvent->Set();
}

void ThreadForeman::HoldWorkers(bool on) {
  held.store(on ? 1 : 0, std::memory_order_relaxed);
  if (!on) return;
  for (int32_t i = 0; i < workerCount; ++i)
    if (workers[i]) static_cast<WorkThread_Win*>(workers[i])->Rouse();
}

int32_t WorkThread_Win::SetPriority(int32_t priority) {
  if (thread.IsStarted() && !thread.SetPriority(priority)) return kWorkerPriorityFailed;
  return 0;
}

void WorkThread_Win::StopThread(const char* fn) {
  if (!thread.IsStarted()) return;
  exitEvent->Set();
  if (!thread.Join(stopWaitMs)) {
    // The thread is never ended from outside: its job is bounded, so tell
    // the debugger and go on waiting.
    char text[512];
    std::snprintf(text, sizeof text, "[0x%x]%s : TerminateThread for ThreadId(%d) \n",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)), fn,
                  static_cast<int>(index));
    PlatformOutputDebugString(text);
    thread.Join(kInfinite);
  }
}

uint32_t WorkThread_Win::ThreadProc(void* arg) {
  WorkThread_Win* self = static_cast<WorkThread_Win*>(arg);
  AVCI_TIMELINE_LANE(static_cast<int32_t>(self->index));
  PlatformEvent* events[2] = {self->startEvent, self->exitEvent};
  for (;;) {
    self->asleep.store(1, std::memory_order_relaxed);
    const uint32_t r = WaitForMultipleEvents(events, 2, false, kInfinite);
    self->asleep.store(0, std::memory_order_relaxed);
    if (r != kWaitObject0) return 0;  // exit event (or a failed wait): end
    // Started without a job posted: roused to watch for the frame's jobs.
    if (self->posted.exchange(0, std::memory_order_acq_rel) != 0) {
      JobBlock* block = self->job;
      AVCI_TIMELINE_MARK(kTlRunBegin, 0);
      self->callback->RunJob(block);
      AVCI_TIMELINE_MARK(kTlRunEnd, 0);
      self->state = kWorkerIdle;  // before the idle signal: a StartJob right after it is accepted
      self->callback->JobFinished(block);
    }
    // While held the next start usually follows within microseconds: watch
    // for it a bounded while before sleeping.
    if (self->held != nullptr && self->held->load(std::memory_order_relaxed) != 0)
      WatchFor([self] { return self->posted.load(std::memory_order_acquire) != 0; }, kHeldWatchUs);
  }
}

// ---------------------------------------------------------------------------
// Pool

ThreadForeman::~ThreadForeman() {
  HoldWorkers(false);  // a held worker would watch on instead of seeing its exit
  SettleWorkers();
  for (uint32_t i = 0; i < kMaxWorkers; ++i) {
    delete workers[i];
    workers[i] = nullptr;
  }
  CloseIdleEvents();
  PlatformEvent::Close(sharesDone);
}

void ThreadForeman::CloseIdleEvents() {
  for (uint32_t i = 0; i < kMaxWorkers; ++i) {
    PlatformEvent::Close(idleEvents[i]);
    idleEvents[i] = nullptr;
  }
  idleEventCount = 0;
}

bool ThreadForeman::MakeIdleEvents(uint32_t count, PlatformEvent** made) {
  for (uint32_t i = 0; i < count; ++i) {
    made[i] = PlatformEvent::Create(true, false);
    if (!made[i]) {
      for (uint32_t j = 0; j < i; ++j) PlatformEvent::Close(made[j]);
      return false;
    }
  }
  return true;
}

void ThreadForeman::InstallIdleEvents(PlatformEvent* const* made, uint32_t count) {
  CloseIdleEvents();
  for (uint32_t i = 0; i < count; ++i) {
    idleEvents[i] = made[i];
    blocks[i].idleEvent = idleEvents[i];
  }
  idleEventCount = count;
}

int32_t ThreadForeman::CreateIdleEvents(uint32_t count) {
  if (state != 1) return kPoolFailed;
  if (count == 0 || count > kMaxWorkers) return kPoolFailed;
  SettleWorkers();
  PlatformEvent* made[kMaxWorkers] = {};
  if (!MakeIdleEvents(count, made)) return kPoolFailed;
  InstallIdleEvents(made, count);
  // Between runs every worker is idle.
  for (uint32_t i = 0; i < count; ++i) idleEvents[i]->Set();
  return 0;
}

void ThreadForeman::SetStopWaitMs(uint32_t ms) {
  stopWaitMs = ms;
  for (uint32_t i = 0; i < kMaxWorkers; ++i)
    if (workers[i]) static_cast<WorkThread_Win*>(workers[i])->SetStopWaitMs(ms);
}

int32_t ThreadForeman::ResizeWorkers(uint32_t count) {
  if (state != 1) return kPoolFailed;
  if (count == 0 || count > kMaxWorkers) return kPoolFailed;
  SettleWorkers();
  const uint32_t oldCount = static_cast<uint32_t>(workerCount);
  // The new workers are made first, so a failure leaves the pool as it was.
  WorkThread_Win* made[kMaxWorkers] = {};
  for (uint32_t j = oldCount; j < count; ++j) {
    made[j] = new (std::nothrow) WorkThread_Win;
    if (!made[j]) {
      for (uint32_t k = oldCount; k < j; ++k) delete made[k];
      return kPoolFailed;
    }
    made[j]->SetStopWaitMs(stopWaitMs);
    made[j]->SetHold(&held);
  }
  // Workers beyond the new count end (their destructor stops the thread).
  if (count < oldCount) HoldWorkers(false);
  for (uint32_t j = count; j < oldCount; ++j) {
    delete workers[j];
    workers[j] = nullptr;
    blocks[j] = JobBlock();
  }
  for (uint32_t j = oldCount; j < count; ++j) {
    workers[j] = made[j];
    blocks[j] = JobBlock();
    blocks[j].idleEvent = j < idleEventCount ? idleEvents[j] : nullptr;
  }
  workerCount = static_cast<int32_t>(count);
  return 0;
}

int32_t ThreadForeman::CreateThreads(uint32_t count) {
  if (state != 1) return kPoolFailed;
  if (count == 0 || count > kMaxWorkers) return kPoolFailed;
  SettleWorkers();
  const uint32_t oldCount = static_cast<uint32_t>(workerCount);

  // Everything that can fail for want of memory or events is made first, so
  // such a failure leaves the pool as it was.
  if (sharesDone == nullptr) sharesDone = PlatformEvent::Create(false, false);
  if (sharesDone == nullptr) return kPoolFailed;
  PlatformEvent* newEvents[kMaxWorkers] = {};
  if (!MakeIdleEvents(count, newEvents)) return kPoolFailed;
  if (ResizeWorkers(count) != 0) {
    for (uint32_t k = 0; k < count; ++k) PlatformEvent::Close(newEvents[k]);
    return kPoolFailed;
  }
  for (uint32_t i = 0; i < count; ++i) blocks[i] = JobBlock();
  InstallIdleEvents(newEvents, count);

  // Start every worker without a thread.
  bool startedNow[kMaxWorkers] = {};
  int32_t result = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (workers[i]->GetState() != kWorkerNoThread) continue;
    const int32_t r = workers[i]->CreateThread(i);
    if (r != 0) {
      result = r;
      break;
    }
    workers[i]->SetCallback(this);
    startedNow[i] = true;
  }

  if (result != 0) {
    // Undo this call's starts: the threads started here stop again and the
    // workers made here go, so no later run waits on a worker that the
    // failed call left half made.
    for (uint32_t i = 0; i < count; ++i)
      if (startedNow[i]) workers[i]->DestroyThread();
    for (uint32_t j = oldCount; j < count; ++j) {
      delete workers[j];
      workers[j] = nullptr;
      blocks[j] = JobBlock();
    }
    if (oldCount < count) workerCount = static_cast<int32_t>(oldCount);
  }

  for (uint32_t i = 0; i < idleEventCount; ++i) {
    idleEvents[i]->Reset();
    idleEvents[i]->Set();
  }
  return result;
}

int32_t ThreadForeman::DestroyThreads() {
  if (state != 1) return kPoolFailed;
  HoldWorkers(false);
  SettleWorkers();
  for (int32_t i = 0; i < workerCount; ++i) {
    const int32_t r = workers[i]->DestroyThread();
    if (r != 0) return r;
  }
  return 0;
}

int32_t ThreadForeman::SetJobMgr(IJobMgr* list) {
  if (state != 1) return kPoolFailed;
  jobMgr = list;
  return 0;
}

int32_t ThreadForeman::RunJob(JobBlock* block) {
  block->handler->DoJob(block->param);
  return 0;
}

int32_t ThreadForeman::JobFinished(JobBlock* block) {
  block->idleEvent->Set();
  return 0;
}

void ThreadForeman::RunUntakenJobs(const uint32_t* active, uint32_t count) {
  if (held.load(std::memory_order_relaxed) == 0) return;
  const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  for (uint32_t k = 0; k < count; ++k) {
    JobBlock& b = blocks[active[k]];
    if (b.param == nullptr) continue;
    if (!static_cast<WorkThread_Win*>(workers[active[k]])->TakeBackUntaken(now, kUntakenJobUs)) continue;
    AVCI_TIMELINE_MARK(kTlTakeBack, static_cast<int32_t>(active[k]));
    RunJob(&b);
    JobFinished(&b);
  }
}

bool ThreadForeman::StartWorker(uint32_t w, JobBlock& block, JobParam* param, IJobHandler* handler) {
  block.param = param;
  block.handler = handler;
  block.idleEvent = idleEvents[w];
  idleEvents[w]->Reset();
  if (workers[w]->StartJob(&block) == 0) return true;
  idleEvents[w]->Set();
  return false;
}

int32_t ThreadForeman::RunOnWorkers(IJobHandler* const* handlers, JobParam* const* params, uint32_t count) {
  if (state != 1 || count == 0 || count > static_cast<uint32_t>(workerCount) || count > idleEventCount)
    return kPoolFailed;
  SettleWorkers();
  for (uint32_t i = 0; i < count; ++i)
    if (!handlers[i] || !params[i] || !workers[i] || workers[i]->GetState() != kWorkerIdle) return kPoolFailed;
  state = 2;
  int32_t result = 0;
  uint32_t started = 0;
  for (; started < count; ++started) {
    if (!StartWorker(started, blocks[started], params[started], handlers[started])) {
      result = kPoolFailed;
      break;
    }
  }
  // Every started job ends before this returns, whatever happened after it.
  if (started > 0 && WaitForMultipleEvents(idleEvents, started, true, kInfinite) != kWaitObject0)
    result = kPoolFailed;
  for (uint32_t i = 0; i < count; ++i) {
    blocks[i].param = nullptr;
    blocks[i].handler = nullptr;
  }
  state = 1;
  return result;
}

bool ThreadForeman::CollectJob(uint32_t w) {
  AVCI_TIMELINE_MARK(kTlJobCollect, static_cast<int32_t>(w));
  JobBlock& b = blocks[w];
  const bool done = b.param->GetState() == kJobDone;
  jobMgr->JobDone(b.param, b.handler);
  b.param = nullptr;
  b.handler = nullptr;
  return done;
}

int32_t ThreadForeman::ExecuteJobs(uint32_t mode, uint32_t timeoutMs) {
  if (state != 1 || !jobMgr) return kPoolFailed;
  state = 2;
  for (uint32_t i = 0; i < kMaxWorkers; ++i) {
    blocks[i].param = nullptr;
    blocks[i].handler = nullptr;
  }
  const uint32_t limit = timeoutMs ? timeoutMs : kInfinite;

  // The workers that have a thread; the others take no job.
  uint32_t active[kMaxWorkers];
  uint32_t activeCount = 0;
  for (int32_t i = 0; i < workerCount && i < static_cast<int32_t>(idleEventCount); ++i)
    if (workers[i] && static_cast<WorkThread_Win*>(workers[i])->HasThread()) active[activeCount++] = i;

  int32_t result;
  if (mode == kExecuteWithCaller) {
    // The idle events stay the workers' own: a late worker signals its own
    // when it has left its share.
    result = RunWithCaller(active, activeCount, limit);
  } else {
    SettleWorkers();
    result = Dispatch(active, activeCount, limit);
    for (uint32_t i = 0; i < idleEventCount; ++i) idleEvents[i]->Set();
  }
  state = 1;
  return result;
}

int32_t ThreadForeman::ShareHandler::DoJob(JobParam* param) {
  pool->TakeJobs(lane, run, false);
  param->SetState(kJobDone);
  return 0;
}

void ThreadForeman::SettleWorkers() {
  PlatformEvent* all[kMaxWorkers];
  uint32_t n = 0;
  for (int32_t i = 0; i < workerCount && i < static_cast<int32_t>(idleEventCount); ++i)
    if (workers[i] && static_cast<WorkThread_Win*>(workers[i])->HasThread()) all[n++] = idleEvents[i];
  if (n > 0) WaitForMultipleEvents(all, n, true, kInfinite);
}

uint32_t ThreadForeman::TakeJobs(uint32_t self, uint32_t run, bool caller) {
  takeLock.Enter();
  // A worker woken after the caller closed its run (or during a later
  // one) leaves the list alone.
  if (run != runNumber || !runOpen) {
    takeLock.Leave();
    return 0;
  }
  ++runLanes;
  while (!takeStopped) {
    JobParam* param = nullptr;
    IJobHandler* handler = nullptr;
    // No job, or none with a free handler: the lanes that hold the
    // handlers take the rest as their jobs end.
    if (jobMgr->GetNextJobFor(self, &param, &handler) != 0 || !param || !handler) break;
    if (handler->PrepareJob(param) != 0) {
      jobMgr->JobDone(param, handler);
      takeStopped = takeFailed = prepareFailed = true;
      break;
    }
    takeLock.Leave();
    AVCI_TIMELINE_MARK(kTlRunBegin, 0);
    handler->DoJob(param);
    AVCI_TIMELINE_MARK(kTlRunEnd, 0);
    takeLock.Enter();
    if (param->GetState() != kJobDone) takeFailed = true;
    jobMgr->JobDone(param, handler);
  }
  --runLanes;
  uint32_t left = 0;
  if (caller) {
    runOpen = false;
    left = runLanes;
  } else if (!runOpen && runLanes == 0) {
    sharesDone->Set();
  }
  takeLock.Leave();
  return left;
}

int32_t ThreadForeman::RunWithCaller(const uint32_t* active, uint32_t activeCount, uint32_t limit) {
  // CreateThreads makes the event; without it (no worker was ever started)
  // the caller takes every job.
  if (sharesDone == nullptr) activeCount = 0;
  takeLock.Enter();
  takeStopped = takeFailed = prepareFailed = false;
  const uint32_t run = ++runNumber;
  runOpen = true;
  runLanes = 0;
  if (sharesDone != nullptr) sharesDone->Reset();
  takeLock.Leave();
  // Every idle worker is started on its share; each takes its jobs itself,
  // and the caller takes its own beside them as the lane after them. A
  // worker still ending a share of an earlier run sits this one out.
  bool startFailed = false;
  for (uint32_t k = 0; k < activeCount; ++k) {
    const uint32_t w = active[k];
    if (!idleEvents[w]->IsSignalled()) continue;
    ShareHandler& h = shares[w];
    h.pool = this;
    h.lane = w;
    h.run = run;
    shareParams[w].SetState(kJobPending);
    if (!StartWorker(w, shareBlocks[w], &shareParams[w], &h)) {
      startFailed = true;
      continue;
    }
    AVCI_TIMELINE_MARK(kTlJobStart, static_cast<int32_t>(w));
  }
  // The caller's lane follows the workers': with the first workers running
  // (the engine's pool) it is their count.
  const bool firstRun = activeCount == 0 || active[activeCount - 1] == activeCount - 1;
  const uint32_t left = TakeJobs(firstRun ? activeCount : static_cast<uint32_t>(workerCount), run, true);
  // The run is closed: the lanes still in it end their jobs, and the last
  // one wakes the caller. A time-out fails the run, but the wait goes on:
  // no job of the list may still run when this returns.
  bool ok = !startFailed;
  if (left > 0) {
    const uint32_t r = sharesDone->Wait(limit);
    if (r != kWaitObject0) {
      ok = false;
      if (r == kWaitTimeout) sharesDone->Wait(kInfinite);
    }
  }
  // Every lane that took a job has stopped: the list is the caller's alone
  // again.
  takeLock.Enter();
  if (takeFailed) ok = false;
  // Jobs still pending that no handler could take.
  if (!takeStopped && jobMgr->HasPendingJob()) ok = false;
  const bool print = prepareFailed || startFailed;
  takeLock.Leave();
  if (print) PrintErrors();
  return ok ? 0 : kPoolFailed;
}

int32_t ThreadForeman::Dispatch(const uint32_t* active, uint32_t activeCount, uint32_t limit) {
  if (activeCount == 0) return kPoolFailed;
  int32_t result = 0;
  // A worker is parked while jobs are pending but no handler is free; it
  // leaves the wait set until some handler comes back.
  bool parked[kMaxWorkers] = {};
  PlatformEvent* waitSet[kMaxWorkers];
  uint32_t waitIndex[kMaxWorkers];
  for (;;) {
    uint32_t n = 0;
    for (uint32_t k = 0; k < activeCount; ++k) {
      if (parked[active[k]]) continue;
      waitSet[n] = idleEvents[active[k]];
      waitIndex[n++] = active[k];
    }
    if (n == 0) {  // every worker parked: no handler will come back
      result = kPoolFailed;
      break;
    }
    const uint32_t r = WaitForMultipleEvents(waitSet, n, false, limit);
    if (r >= n) {  // failed, or timed out: no worker to serve
      result = kPoolFailed;
      break;
    }
    const uint32_t w = waitIndex[r];
    if (blocks[w].param) {
      if (!CollectJob(w)) result = kPoolFailed;
      for (uint32_t k = 0; k < kMaxWorkers; ++k) parked[k] = false;
    }

    JobParam* param = nullptr;
    IJobHandler* handler = nullptr;
    const int32_t g = jobMgr->GetNextJobFor(w, &param, &handler);
    if (g != 0 || !param || !handler) {
      if (g == 0) {
        // Pending jobs, no free handler: wait for a busy worker to give
        // one back; with none busy the jobs can never run.
        bool anyBusy = false;
        for (uint32_t k = 0; k < activeCount; ++k)
          if (blocks[active[k]].param) anyBusy = true;
        if (anyBusy) {
          parked[w] = true;
          continue;
        }
        result = kPoolFailed;
      }
      break;
    }

    JobBlock& b = blocks[w];
    b.handler = handler;
    b.param = param;
    b.idleEvent = idleEvents[w];
    // A refused preparation or start stops the dispatch (the worker stays
    // idle, its handler goes back).
    const bool prepared = handler->PrepareJob(param) == 0;
    if (prepared) idleEvents[w]->Reset();
    if (!prepared || workers[w]->StartJob(&b) != 0) {
      if (prepared) idleEvents[w]->Set();
      PrintErrors();
      jobMgr->JobDone(param, handler);
      b.param = nullptr;
      b.handler = nullptr;
      result = kPoolFailed;
      break;
    }
    AVCI_TIMELINE_MARK(kTlJobStart, static_cast<int32_t>(w));
    // The last job is out: the final wait collects the rest.
    if (!jobMgr->HasPendingJob()) break;
  }

  // Final wait: every worker idle. A time-out fails the run but the wait
  // goes on: no job of the list may still run when this returns. While
  // held, the dispatcher wakes now and then to run any job its worker has
  // left untaken.
  PlatformEvent* all[kMaxWorkers];
  for (uint32_t k = 0; k < activeCount; ++k) all[k] = idleEvents[active[k]];
  uint32_t r = kWaitTimeout;
  if (held.load(std::memory_order_relaxed) != 0) {
    const std::chrono::steady_clock::time_point until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(limit == kInfinite ? 0 : limit);
    for (;;) {
      r = WaitForMultipleEvents(all, activeCount, true, kUntakenPollMs);
      if (r != kWaitTimeout) break;
      RunUntakenJobs(active, activeCount);
      if (limit != kInfinite && std::chrono::steady_clock::now() >= until) break;
    }
  } else {
    r = WaitForMultipleEvents(all, activeCount, true, limit);
  }
  if (r == kWaitTimeout) {
    result = kPoolFailed;
    r = WaitForMultipleEvents(all, activeCount, true, kInfinite);
  }
  if (r != kWaitObject0) result = kPoolFailed;
  for (uint32_t k = 0; k < activeCount; ++k)
    if (blocks[active[k]].param && !CollectJob(active[k])) result = kPoolFailed;
  return result;
}

int32_t ThreadForeman::PrintErrors() {
  std::printf("Job Parameter Error :\n");
  char text[256];
  for (int32_t i = 0; i < workerCount; ++i) {
    if (!blocks[i].param) continue;
    blocks[i].param->GetStatusText(text);
    std::printf("Thread Index = %d, Job Status %s \n", i, text);
  }
  std::printf("Worker Thread Errors :\n");
  for (int32_t i = 0; i < workerCount; ++i)
    if (workers[i]) std::printf("Thread Index = %d, Job Status %s \n", i, workers[i]->GetErrorText());
  std::printf("Job List Manager Error's :\n");
  text[0] = '\0';
  if (jobMgr) jobMgr->GetErrorText(text);
  std::printf("%s", text);
  return 0;
}

int32_t ThreadForeman::SetThreadsPriority(int32_t priority) {
  for (int32_t i = 0; i < workerCount; ++i)
    if (workers[i] && workers[i]->SetPriority(priority) != 0) break;
  return 0;
}

int32_t ThreadForeman::WaitForEvents(PlatformEvent* const* handles, uint32_t count,
                                     int32_t waitAll, uint32_t timeoutMs, uint32_t* outcome) {
  if (count == 0 || count > kMaxWorkers) return kPoolFailed;
  const uint32_t r =
      WaitForMultipleEvents(handles, count, waitAll != 0, timeoutMs ? timeoutMs : kInfinite);
  if (outcome) *outcome = r;
  return r == kWaitFailed ? kPoolFailed : 0;
}
