// The worker-thread pool: runs the jobs of one job list on up to 16 worker
// threads and returns when every job it handed out has ended.
//
// Two ways to run a list (ExecuteJobs' mode):
// - kExecuteContinue: the thread that calls ExecuteJobs is the dispatcher.
//   It waits until a worker is idle, hands the lowest-numbered idle worker
//   the next pending job with a free handler, and at the end waits for
//   every worker. Ordering comes from the events alone: one manual-reset
//   idle event per worker (signalled while idle), an auto-reset start and
//   exit event per worker.
// - kExecuteWithCaller: the calling thread is one more lane (numbered
//   GetThreadCount(), after the workers). Each idle worker is started once
//   per run and then, like the caller, takes its next job from the list
//   itself (under the pool's lock) as soon as its last one has ended, until
//   none is pending. Nobody waits for a dispatcher to notice a job ending,
//   and nobody waits for a worker that has not got a processor: once the
//   caller runs out of jobs it closes the run, waits only for the lanes
//   still running jobs (the last one wakes it), and a worker that wakes
//   after the close leaves the list alone and goes idle again. Such a late
//   worker sits out the runs that start before it is idle again; every
//   other operation of the pool first waits for it. A pool without workers
//   runs the whole list on the calling thread.
// Every wait sleeps in the platform's events: nothing yields in a loop.
// While the owner holds the workers (HoldWorkers: the stages of one frame),
// a worker that ended its jobs watches for its next start for at most
// kHeldWatchUs, with processor pauses only, before it sleeps; in
// kExecuteContinue the dispatcher's final wait then wakes every
// kUntakenPollMs to take back any job whose worker has not taken it within
// kUntakenJobUs (the worker waits for a processor) and run it itself;
// worker and dispatcher take a job by one exchange of the worker's posted
// flag, so exactly one of them runs it.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>

#include "JobListMgr.h"
#include "platform/Platform.h"

constexpr uint32_t kMaxWorkers = 16;
// The dispatching mode: a job that did not end done does not stop the
// dispatch.
constexpr uint32_t kExecuteContinue = 2;
// The calling thread runs jobs beside the workers, and every thread takes
// its next job itself (the engine's mode). A job that did not end done does
// not stop the run either.
constexpr uint32_t kExecuteWithCaller = 3;
// How long a stopping worker is given before the debugger is told.
constexpr uint32_t kWorkerStopWaitMs = 20000;
// While held, a worker that ended its jobs watches this long for its next
// start before it sleeps (pauses only: a bounded watch, never a yield loop).
constexpr uint32_t kHeldWatchUs = 30;
// While held, a job handed out but not taken by its worker this long after
// (the worker is off its processor: another thread or the host holds it)
// is taken back by the dispatcher, which runs it itself, once every job of
// the run is handed out; the dispatcher's final wait wakes every
// kUntakenPollMs to look.
constexpr uint32_t kUntakenJobUs = 50;
constexpr uint32_t kUntakenPollMs = 1;

// Filled by the dispatcher before a worker starts; reused for every job of
// that worker.
struct JobBlock {
  JobParam* param = nullptr;        // current or last job of the worker
  IJobHandler* handler = nullptr;   // its handler
  PlatformEvent* idleEvent = nullptr;  // the worker's idle event
};

// How a worker reports to its pool (on the worker's thread).
class IThreadCallback {
 public:
  virtual ~IThreadCallback() = default;
  // Runs the block's job; returns 0 whatever the handler returned.
  virtual int32_t RunJob(JobBlock* block) = 0;
  // Reports the worker idle: signals the block's idle event; returns 0.
  virtual int32_t JobFinished(JobBlock* block) = 0;
};

// The pool's face to its owner. Deleted through IThreadCallback.
class ISyncThreadForeman {
 public:
  virtual int32_t Initialize(uint32_t count) = 0;
  virtual int32_t DestroyThreads() = 0;
  virtual int32_t CreateThreads(uint32_t count) = 0;
  virtual uint32_t GetThreadCount() = 0;
  virtual int32_t SetJobMgr(IJobMgr* list) = 0;
  virtual int32_t ExecuteJobs(uint32_t mode, uint32_t timeoutMs) = 0;
  virtual int32_t PrintErrors() = 0;

 protected:
  ~ISyncThreadForeman() = default;
};

// The pool's refusal or failed run (a bad count, a call while executing, no
// memory or event, a run that did not end every job done).
constexpr int32_t kPoolFailed = -1;

// Worker states.
constexpr uint32_t kWorkerNoThread = 0;
constexpr uint32_t kWorkerIdle = 1;
constexpr uint32_t kWorkerBusy = 2;

// Worker error codes.
constexpr int32_t kWorkerOk = 0;
constexpr int32_t kWorkerNoMemory = -1;
constexpr int32_t kWorkerEventFailed = -2;
constexpr int32_t kWorkerThreadFailed = -3;
constexpr int32_t kWorkerNotFreeToCreate = -4;
constexpr int32_t kWorkerNotFreeToDelete = -5;
constexpr int32_t kWorkerNotFreeToStart = -6;
constexpr int32_t kWorkerPriorityFailed = -8;

// The worker interface.
class ICodecWorkThread {
 public:
  virtual ~ICodecWorkThread() = default;
  // Creates the events and starts the thread: 0, -2, -3, or -4 when the
  // worker already has a thread.
  virtual int32_t CreateThread(uint32_t index) = 0;
  // Stops and releases the thread: 0, or -5 when there is none.
  virtual int32_t DestroyThread() = 0;
  virtual int32_t SetCallback(IThreadCallback* pool) = 0;
  // Hands the idle worker a job: 0, or -6 when it is not idle.
  virtual int32_t StartJob(JobBlock* block) = 0;
  virtual uint32_t GetState() = 0;
  // The text of the worker's last error.
  virtual const char* GetErrorText() = 0;
  // 0, or -8 when the thread's priority cannot be set.
  virtual int32_t SetPriority(int32_t priority) = 0;
};

// The state and texts shared by workers.
class WorkThread : public ICodecWorkThread {
 public:
  uint32_t GetState() override { return state; }
  const char* GetErrorText() override;
  int32_t SetPriority(int32_t priority) override { (void)priority; return 0; }

 protected:
  IThreadCallback* callback = nullptr;
  JobBlock* job = nullptr;
  PlatformEvent* startEvent = nullptr;  // auto-reset
  PlatformEvent* exitEvent = nullptr;   // auto-reset
  uint32_t state = kWorkerNoThread;
  int32_t error = kWorkerOk;
};

// The worker the pool creates: one platform thread.
class alignas(64) WorkThread_Win : public WorkThread {
 public:
  WorkThread_Win() = default;
  // Stops a thread that still runs (waiting for a job in progress).
  ~WorkThread_Win() override;
  WorkThread_Win(const WorkThread_Win&) = delete;
  WorkThread_Win& operator=(const WorkThread_Win&) = delete;

  int32_t CreateThread(uint32_t index) override;
  int32_t DestroyThread() override;
  int32_t SetCallback(IThreadCallback* pool) override { callback = pool; return 0; }
  int32_t StartJob(JobBlock* block) override;
  int32_t SetPriority(int32_t priority) override;

  uint32_t Index() const { return index; }
  bool HasThread() const { return thread.IsStarted(); }
  // Time a stop waits before it tells the debugger (tests shorten it); the
  // stop then goes on waiting without limit.
  void SetStopWaitMs(uint32_t ms) { stopWaitMs = ms; }
  // The pool's hold, watched after each job (null: never held); set before
  // the thread starts.
  void SetHold(const std::atomic<uint32_t>* flag) { held = flag; }
  // Wakes the thread when it sleeps, without a job: it then watches for the
  // jobs of the runs its pool is held for.
  void Rouse();
  // On the dispatcher's thread: takes back the job handed out by the last
  // StartJob when the thread has not taken it within us microseconds. true:
  // the job is the caller's to run and to report (the worker is idle again
  // and will not run it); false: the worker has it, or had it too recently.
  bool TakeBackUntaken(std::chrono::steady_clock::time_point now, uint32_t us);

 private:
  static uint32_t ThreadProc(void* self);
  // Signals the exit event and waits for the thread to end; fn names the
  // caller in the debugger message.
  void StopThread(const char* fn);
  void CloseEvents();

  PlatformThread thread;
  uint32_t index = 0;
  uint32_t stopWaitMs = kWorkerStopWaitMs;
  const std::atomic<uint32_t>* held = nullptr;
  std::atomic<uint32_t> asleep{0};  // 1 while the thread waits on its events
  // 1 from StartJob until the worker takes the job. On a line of its own
  // (as every worker is): the worker watches it while the dispatcher starts
  // the others.
  alignas(64) std::atomic<uint32_t> posted{0};
  std::chrono::steady_clock::time_point postedAt;  // the dispatcher's alone
};

// The pool. Created without workers; Initialize/CreateThreads size it.
class ThreadForeman : public IThreadCallback, public ISyncThreadForeman {
 public:
  ThreadForeman() = default;
  ~ThreadForeman() override;
  ThreadForeman(const ThreadForeman&) = delete;
  ThreadForeman& operator=(const ThreadForeman&) = delete;

  // Same as CreateThreads.
  int32_t Initialize(uint32_t count) override { return CreateThreads(count); }
  // Stops every worker's thread (workers, blocks and events remain):
  // 0, the first worker's failure code, or -1 while executing.
  int32_t DestroyThreads() override;
  // Sizes the pool to count (1..16) workers, keeping running workers of a
  // smaller index, and starts every worker without thread. 0, -1 (bad
  // count, executing, or no memory/event), or a worker's failure code; on
  // any failure every thread started by this call is stopped again.
  int32_t CreateThreads(uint32_t count) override;
  uint32_t GetThreadCount() override { return static_cast<uint32_t>(workerCount); }
  // 0, or -1 while executing.
  int32_t SetJobMgr(IJobMgr* list) override;
  // Runs the list set by SetJobMgr. 0 when every job of the list was handed
  // out and ended done; -1 when the run failed (no running worker, failed
  // wait or time-out, PrepareJob or StartJob failure, a job that ended in
  // another state, or pending jobs no handler can take). Never returns
  // while a worker still runs a job of the list. timeoutMs 0: no limit.
  // mode kExecuteWithCaller: the calling thread takes jobs too, and needs
  // no running worker; its lane number is the count of workers with a
  // thread when those are the first ones (the engine's pool: no worker has
  // a thread, or all have), else GetThreadCount(). Any other mode
  // dispatches (kExecuteContinue).
  int32_t ExecuteJobs(uint32_t mode, uint32_t timeoutMs) override;
  // The error listing on standard output; 0.
  int32_t PrintErrors() override;

  int32_t RunJob(JobBlock* block) override;
  int32_t JobFinished(JobBlock* block) override;

  // Runs handlers[i]->DoJob(params[i]) on worker i itself, for every i below
  // count, all at once, and returns when each has ended: work that must be
  // done by one given worker's thread (what it allocates and first writes
  // is then its own). 0, or -1 while executing, for a count of 0 or above
  // the workers, or when one of them has no thread or cannot start (no job
  // is started then); each job's state and result are its handler's.
  int32_t RunOnWorkers(IJobHandler* const* handlers, JobParam* const* params, uint32_t count);

  // Holds the workers between the runs that follow (on: a worker watches
  // for kHeldWatchUs before it sleeps, and holding rouses the sleeping ones
  // to watch) or lets them sleep at once (off). The owner's thread calls
  // it; it changes no result and no order of the runs.
  void HoldWorkers(bool on);

  // Offered helpers, for callers of the library.
  int32_t SetThreadsPriority(int32_t priority);
  // Sizes the worker array to count (1..16): workers beyond it end, new ones
  // are made without a thread (CreateThreads starts them); idle events are
  // not touched. 0, or -1 (bad count, executing, no memory; the pool is then
  // as it was).
  int32_t ResizeWorkers(uint32_t count);
  // Replaces the idle events with count (1..16) new ones, signalled (every
  // worker is idle between runs), as CreateThreads makes them. 0, or -1 (bad
  // count, executing, no event; the events are then as they were). A run
  // waits on the first GetThreadCount() of them.
  int32_t CreateIdleEvents(uint32_t count);
  // Waits on up to 16 events (timeout 0: no limit); stores the wait result.
  int32_t WaitForEvents(PlatformEvent* const* handles, uint32_t count, int32_t waitAll,
                        uint32_t timeoutMs, uint32_t* outcome);
  int32_t SignalEvent(PlatformEvent* event) { return event && event->Set() ? 0 : kPoolFailed; }
  int32_t ClearEvent(PlatformEvent* event) { return event && event->Reset() ? 0 : kPoolFailed; }

  // Inspection for tests.
  ICodecWorkThread* Worker(uint32_t i) const { return i < kMaxWorkers ? workers[i] : nullptr; }
  void SetStopWaitMs(uint32_t ms);

 private:
  // count new idle events (manual-reset, clear) into made: all, or none
  // and false.
  static bool MakeIdleEvents(uint32_t count, PlatformEvent** made);
  // Closes the idle events and takes made's count events in their place,
  // each worker's block naming its own.
  void InstallIdleEvents(PlatformEvent* const* made, uint32_t count);
  void CloseIdleEvents();
  // Gives a collected job's handler back; false when the job did not end done.
  bool CollectJob(uint32_t w);
  // While held: runs on this thread every job of the given workers that its
  // worker has left untaken for kUntakenJobUs.
  void RunUntakenJobs(const uint32_t* active, uint32_t count);
  // The two modes of ExecuteJobs, on the workers with a thread.
  int32_t Dispatch(const uint32_t* active, uint32_t activeCount, uint32_t limit);
  int32_t RunWithCaller(const uint32_t* active, uint32_t activeCount, uint32_t limit);
  // One lane's share of run number run of kExecuteWithCaller: unless that
  // run is closed (or over), takes the next job for lane self, runs it,
  // gives its handler back, until none is left or the run failed. The
  // caller's share closes the run and answers the lanes still in it; a
  // worker's share answers 0.
  uint32_t TakeJobs(uint32_t self, uint32_t run, bool caller);
  // Waits until no worker still ends a kExecuteWithCaller share (every
  // worker with a thread is idle).
  void SettleWorkers();
  // Fills block with the job and starts idle worker w on it (its idle event
  // cleared); false when the worker refuses (its idle event signalled
  // again).
  bool StartWorker(uint32_t w, JobBlock& block, JobParam* param, IJobHandler* handler);

  // The job a worker runs in a kExecuteWithCaller run: its share of the
  // list (TakeJobs for its own lane).
  class ShareHandler : public IJobHandler {
   public:
    int32_t DoJob(JobParam* param) override;
    ThreadForeman* pool = nullptr;
    uint32_t lane = 0;
    uint32_t run = 0;
  };

  ICodecWorkThread* workers[kMaxWorkers] = {};
  uint32_t state = 1;  // 1 idle, 2 executing
  JobBlock blocks[kMaxWorkers];
  int32_t workerCount = 0;
  IJobMgr* jobMgr = nullptr;
  // HoldWorkers; read by every worker after its job, written once per frame.
  alignas(64) std::atomic<uint32_t> held{0};
  // kExecuteWithCaller: the list, the failures and the counts below are
  // used under takeLock by whichever lane takes a job.
  PlatformCriticalSection takeLock;
  bool takeStopped = false;   // a PrepareJob failed: no more jobs are taken
  bool takeFailed = false;    // a job did not end done, or a PrepareJob failed
  bool prepareFailed = false; // print the error listing at the end
  // The runs of kExecuteWithCaller (the current one's number), whether it
  // still takes lanes in, and the lanes in it; after the close the last lane
  // to stop signals sharesDone (auto-reset), so the caller sleeps at most
  // once per run.
  uint32_t runNumber = 0;
  bool runOpen = false;
  uint32_t runLanes = 0;
  PlatformEvent* sharesDone = nullptr;
  ShareHandler shares[kMaxWorkers];
  JobParam shareParams[kMaxWorkers];
  JobBlock shareBlocks[kMaxWorkers];
  PlatformEvent* idleEvents[kMaxWorkers] = {};
  uint32_t idleEventCount = 0;
  uint32_t stopWaitMs = kWorkerStopWaitMs;
};
