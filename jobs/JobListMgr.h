// Jobs of one stage: the job parameter block, the handler interface and the
// job list that hands (parameter, handler) pairs to the worker pool.
//
// One JobListMgr per stage. The engine registers the stage's parameters and
// the handler of every lane, calls ResetJobs before each run and hands the
// list to the pool, which calls GetNextJob and JobDone from its dispatching
// thread, or (the calling thread as a lane) from whichever lane holds the
// pool's lock. The list never creates, copies or deletes a parameter or
// handler. It has no lock: one thread uses it at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Job states.
constexpr uint32_t kJobPending = 1;
constexpr uint32_t kJobRunning = 2;
constexpr uint32_t kJobDone = 3;
constexpr uint32_t kJobNoData = 4;

// A list operation that could not get the memory it needs (the list is as it was).
constexpr int32_t kJobListNoMemory = -1;

// One job. Created, owned and deleted by the engine. The state and result
// are written by the handler on the worker thread and read by the
// dispatcher after the worker's idle signal.
class JobParam {
 public:
  JobParam() = default;

  int32_t SetOwner(void* data) { owner = data; return 0; }
  int32_t GetOwner(void** out) const { *out = owner; return 0; }
  int32_t SetState(uint32_t value) { state = value; return 0; }
  uint32_t GetState() const { return state; }
  int32_t SetResult(int32_t value) { result = value; return 0; }
  int32_t GetResult() const { return result; }
  // Copies the status text with its NUL into out (256 bytes).
  int32_t GetStatusText(char* out) const;
  // Copies text (at most 255 characters); a longer text empties the status.
  int32_t SetStatusText(const char* text);
  // The status becomes a single blank.
  int32_t ResetStatusText();

  const uint32_t* jobType = nullptr;  // job type id; matched by RemoveJobParam
  uint32_t state = kJobPending;       // kJobPending .. kJobNoData
  int32_t result = 0;                 // 0, or the handler's negative engine code
  char statusText[256] = {};
  void* owner = nullptr;              // the job's data record
  // The worker this job is meant for, or -1 for any: a lane that decodes
  // the same part of the picture on the same thread every frame finds the
  // lines it writes in its own caches. GetNextJobFor hands a worker its own
  // jobs and those meant for any before another worker's; set by the
  // engine, never by the list.
  int32_t preferredWorker = -1;
};

// A job handler: holds one lane's state for one stage and runs one job at a
// time, on whichever worker the pool chose.
class IJobHandler {
 public:
  virtual ~IJobHandler() = default;
  // On a worker thread: runs the job. Sets the parameter's state to
  // kJobDone when the job was processed (whatever its result) or kJobNoData
  // when the parameter has no job data, and its result. The returned value
  // is not looked at.
  virtual int32_t DoJob(JobParam* param) = 0;
  // Just before the job goes to a worker (on the dispatching thread, or on
  // the lane that takes it); a non-zero result aborts the run.
  virtual int32_t PrepareJob(JobParam* param) { (void)param; return 0; }

  const uint32_t* jobType = nullptr;  // job type id; matched by RemoveJobHandler
};

// The job list interface the pool runs.
class IJobMgr {
 public:
  virtual ~IJobMgr() = default;
  virtual int32_t AddJobParams(JobParam** params, uint32_t count) = 0;
  virtual int32_t AddJobHandlers(IJobHandler** handlers, uint32_t count) = 0;
  virtual int32_t RemoveJobParam(uint32_t jobTypeId) = 0;
  virtual int32_t RemoveJobHandler(uint32_t jobTypeId) = 0;
  virtual int32_t ClearJobParams() = 0;
  virtual int32_t ClearJobHandlers() = 0;
  virtual int32_t ClearAll() = 0;
  virtual int32_t ResetJobs() = 0;
  // Next pending parameter with a free handler, in list order (whatever
  // worker it is meant for). 0 with both set: a job;
  // 0 with both null: no handler registered or free (error code 0); 1 with
  // both null: no pending parameter (error code 1).
  virtual int32_t GetNextJob(JobParam** param, IJobHandler** handler) = 0;
  // The same for the worker numbered worker: a list that keeps each
  // worker's own handler (a lane's state stays with the thread that runs
  // it) hands that one out when it is free, and a list that knows the
  // worker a job is meant for hands out, in list order, the first pending
  // job meant for this worker or for any, else the first pending job. By
  // default as GetNextJob.
  virtual int32_t GetNextJobFor(uint32_t worker, JobParam** param, IJobHandler** handler) {
    (void)worker;
    return GetNextJob(param, handler);
  }
  // Takes a handled-out handler back to the end of the free list.
  virtual int32_t JobDone(JobParam* param, IJobHandler* handler) = 0;
  // Whether a parameter is still pending (not yet handed out). A list that
  // cannot tell answers true.
  virtual bool HasPendingJob() { return true; }
  virtual void SetError(int32_t code) = 0;
  // Copies the text of the error code with its NUL into buffer (256 bytes).
  virtual int32_t GetErrorText(char* buffer) = 0;
};

// Error codes of the list and their texts.
constexpr int32_t kJobListNoHandler = 0;  // "Job Handler List Is Empty\t\t "
constexpr int32_t kJobListNoParam = 1;    // "Job Parameter List Is Empty\t "

// The only job list. Parameters are handed out in the order added, handlers
// in rotation (first-in first-out through the free list), except that
// GetNextJobFor hands worker i the handler added i-th whenever it is free
// (the engine adds lane i's handler i-th and sets the lane up on worker i),
// and prefers the jobs meant for worker i (JobParam::preferredWorker). The
// list marks every parameter it hands out and never reads the state of a
// marked one (ResetJobs, ClearAll, ClearJobParams and RemoveJobParam clear
// the marks): the states of jobs already handed out belong to the workers
// until the run ends. The lists keep room for every handler in each list,
// and a mark for every parameter, so a run allocates nothing. Adding
// returns -1 when memory runs out (the lists keep their previous content);
// nothing throws.
class JobListMgr : public IJobMgr {
 public:
  JobListMgr() = default;
  ~JobListMgr() override = default;

  int32_t AddJobParams(JobParam** params, uint32_t count) override;
  int32_t AddJobHandlers(IJobHandler** handlers, uint32_t count) override;
  int32_t RemoveJobParam(uint32_t jobTypeId) override;
  int32_t RemoveJobHandler(uint32_t jobTypeId) override;
  int32_t ClearJobParams() override;
  int32_t ClearJobHandlers() override;
  int32_t ClearAll() override;
  int32_t ResetJobs() override;
  int32_t GetNextJob(JobParam** param, IJobHandler** handler) override;
  int32_t GetNextJobFor(uint32_t worker, JobParam** param, IJobHandler** handler) override;
  int32_t JobDone(JobParam* param, IJobHandler* handler) override;
  bool HasPendingJob() override;
  void SetError(int32_t code) override { error_ = code; }
  int32_t GetErrorText(char* buffer) override;

  // Inspection for tests and the engine.
  uint32_t ParamCount() const { return static_cast<uint32_t>(params_.size()); }
  JobParam* Param(uint32_t i) const { return params_[i]; }
  uint32_t HandlerCount() const { return static_cast<uint32_t>(handlers_.size()); }
  uint32_t FreeCount() const { return static_cast<uint32_t>(free_.size()); }
  uint32_t BusyCount() const { return static_cast<uint32_t>(busy_.size()); }
  int32_t ErrorCode() const { return error_; }

 private:
  // The first index of params_ the list may hand out (every parameter
  // before it is handed out or not pending); the scans start there.
  size_t FirstUnhanded();
  std::vector<JobParam*> params_;
  std::vector<uint8_t> handed_;  // per parameter: handed out since the last reset
  size_t nextPending_ = 0;  // no parameter before it is still to hand out (0 after any reset)
  std::vector<IJobHandler*> handlers_;
  std::vector<IJobHandler*> free_;  // a queue: taken from the front, returned to the back
  std::vector<IJobHandler*> busy_;
  int32_t error_ = kJobListNoHandler;
};
