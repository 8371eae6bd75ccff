// The job list of one stage.
#include "JobListMgr.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
const char kErrorTexts[2][60] = {
    "Job Handler List Is Empty\t\t ",
    "Job Parameter List Is Empty\t ",
};
}  // namespace

int32_t JobParam::GetStatusText(char* out) const {
  std::memcpy(out, statusText, sizeof statusText);
  return 0;
}

int32_t JobParam::SetStatusText(const char* text) {
  const size_t n = text ? std::strlen(text) : 0;
  std::memset(statusText, 0, sizeof statusText);
  if (text && n < sizeof statusText) std::memcpy(statusText, text, n);
  return 0;
}

int32_t JobParam::ResetStatusText() {
  statusText[0] = ' ';
  statusText[1] = '\0';
  return 0;
}

int32_t JobListMgr::AddJobParams(JobParam** params, uint32_t count) {
  try {
    // Both reserved first, so that a failure leaves both as they were.
    params_.reserve(params_.size() + count);
    handed_.reserve(params_.size() + count);
  } catch (const std::bad_alloc&) {
    return kJobListNoMemory;
  }
  params_.insert(params_.end(), params, params + count);
  handed_.insert(handed_.end(), count, 0);
  return 0;
}

int32_t JobListMgr::AddJobHandlers(IJobHandler** handlers, uint32_t count) {
  // Room for every handler in the free and the busy list is made here, so a
  // run never allocates; a failure leaves every list as it was.
  try {
    const size_t total = handlers_.size() + count;
    handlers_.reserve(total);
    free_.reserve(std::max(total, free_.size() + count));
    busy_.reserve(total);
  } catch (const std::bad_alloc&) {
    return kJobListNoMemory;
  }
  handlers_.insert(handlers_.end(), handlers, handlers + count);
  free_.insert(free_.end(), handlers, handlers + count);
  return 0;
}

int32_t JobListMgr::RemoveJobParam(uint32_t jobTypeId) {
  nextPending_ = 0;
  params_.erase(std::remove_if(params_.begin(), params_.end(),
                               [&](JobParam* p) { return p->jobType && *p->jobType == jobTypeId; }),
                params_.end());
  handed_.assign(params_.size(), 0);  // never grows: no allocation
  return 0;
}

int32_t JobListMgr::RemoveJobHandler(uint32_t jobTypeId) {
  handlers_.erase(
      std::remove_if(handlers_.begin(), handlers_.end(),
                     [&](IJobHandler* h) { return h->jobType && *h->jobType == jobTypeId; }),
      handlers_.end());
  return 0;
}

int32_t JobListMgr::ClearJobParams() {
  nextPending_ = 0;
  params_.clear();
  handed_.clear();
  return 0;
}

int32_t JobListMgr::ClearJobHandlers() {
  handlers_.clear();
  return 0;
}

int32_t JobListMgr::ClearAll() {
  nextPending_ = 0;
  handlers_.clear();
  params_.clear();
  handed_.clear();
  return 0;
}

int32_t JobListMgr::ResetJobs() {
  nextPending_ = 0;
  std::fill(handed_.begin(), handed_.end(), uint8_t{0});
  for (JobParam* p : params_) {
    p->state = kJobPending;
    p->result = 0;
  }
  free_.clear();
  busy_.clear();
  free_.insert(free_.end(), handlers_.begin(), handlers_.end());
  return 0;
}

int32_t JobListMgr::GetNextJob(JobParam** param, IJobHandler** handler) {
  return GetNextJobFor(UINT32_MAX, param, handler);
}

int32_t JobListMgr::GetNextJobFor(uint32_t worker, JobParam** param, IJobHandler** handler) {
  *param = nullptr;
  *handler = nullptr;
  if (params_.empty()) {
    error_ = kJobListNoParam;
    return 1;
  }
  if (handlers_.empty()) {
    error_ = kJobListNoHandler;
    return 0;
  }
  // Parameters handed out are marked and their state is not read: a worker
  // may be writing it right now.
  const size_t n = params_.size();
  size_t k = FirstUnhanded();
  if (k == n) {
    error_ = kJobListNoParam;
    return 1;
  }
  // The first job meant for this worker or for any; with only other
  // workers' jobs left, the first of those (better run now than wait).
  for (size_t j = k; j < n; ++j) {
    if (handed_[j] || params_[j]->state != kJobPending) continue;
    const int32_t meant = params_[j]->preferredWorker;
    if (worker == UINT32_MAX || meant < 0 || static_cast<uint32_t>(meant) == worker) {
      k = j;
      break;
    }
  }
  if (free_.empty()) {
    error_ = kJobListNoHandler;
    return 0;
  }
  JobParam* next = params_[k];
  handed_[k] = 1;
  next->state = kJobRunning;
  *param = next;
  auto pick = free_.begin();
  if (worker < handlers_.size()) {
    auto own = std::find(free_.begin(), free_.end(), handlers_[worker]);
    if (own != free_.end()) pick = own;
  }
  IJobHandler* h = *pick;
  free_.erase(pick);
  busy_.push_back(h);
  *handler = h;
  return 0;
}

size_t JobListMgr::FirstUnhanded() {
  const size_t n = params_.size();
  while (nextPending_ < n && (handed_[nextPending_] || params_[nextPending_]->state != kJobPending))
    ++nextPending_;
  return nextPending_;
}

bool JobListMgr::HasPendingJob() {
  // As GetNextJob: only the parameters not handed out.
  for (size_t k = FirstUnhanded(); k < params_.size(); ++k)
    if (!handed_[k] && params_[k]->state == kJobPending) return true;
  return false;
}

int32_t JobListMgr::JobDone(JobParam* param, IJobHandler* handler) {
  (void)param;
  auto it = std::find(busy_.begin(), busy_.end(), handler);
  if (it != busy_.end()) {
    busy_.erase(it);
    free_.push_back(handler);
  }
  return 0;
}

int32_t JobListMgr::GetErrorText(char* buffer) {
  if (error_ == kJobListNoHandler || error_ == kJobListNoParam)
    std::memcpy(buffer, kErrorTexts[error_], std::strlen(kErrorTexts[error_]) + 1);
  else
    buffer[0] = '\0';
  return 0;
}
