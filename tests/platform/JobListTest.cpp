// The job list of one stage: hand-out order, handler rotation, resets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "jobs/JobListMgr.h"

namespace {

class NullHandler : public IJobHandler {
 public:
  int32_t DoJob(JobParam* param) override {
    param->SetState(kJobDone);
    return 0;
  }
};

std::string ErrorText(JobListMgr& list) {
  char text[256];
  std::memset(text, 'x', sizeof text);
  list.GetErrorText(text);
  return text;
}

struct Fixture {
  std::vector<JobParam> params;
  std::vector<NullHandler> handlers;
  JobListMgr list;
  Fixture(int nParams, int nHandlers) : params(nParams), handlers(nHandlers) {
    std::vector<JobParam*> p;
    for (auto& x : params) p.push_back(&x);
    std::vector<IJobHandler*> h;
    for (auto& x : handlers) h.push_back(&x);
    list.AddJobParams(p.data(), static_cast<uint32_t>(p.size()));
    list.AddJobHandlers(h.data(), static_cast<uint32_t>(h.size()));
  }
};

TEST(JobParam, FreshStateAndStatusText) {
  JobParam p;
  EXPECT_EQ(p.GetState(), kJobPending);
  EXPECT_EQ(p.GetResult(), 0);
  EXPECT_EQ(p.jobType, nullptr);
  void* owner = &p;
  p.GetOwner(&owner);
  EXPECT_EQ(owner, nullptr);
  for (char c : p.statusText) EXPECT_EQ(c, 0);

  char out[256];
  p.SetStatusText("slice 3 failed");
  p.GetStatusText(out);
  EXPECT_STREQ(out, "slice 3 failed");
  p.SetStatusText(std::string(255, 'a').c_str());
  p.GetStatusText(out);
  EXPECT_EQ(std::strlen(out), 255u);
  p.SetStatusText(std::string(256, 'b').c_str());  // too long: empty
  p.GetStatusText(out);
  EXPECT_STREQ(out, "");
  p.ResetStatusText();
  p.GetStatusText(out);
  EXPECT_STREQ(out, " ");
}

TEST(JobListMgr, FreshListAndEmptyLists) {
  JobListMgr fresh;
  EXPECT_EQ(ErrorText(fresh), "Job Handler List Is Empty\t\t ");
  JobParam* p = reinterpret_cast<JobParam*>(1);
  IJobHandler* h = reinterpret_cast<IJobHandler*>(1);
  EXPECT_EQ(fresh.GetNextJob(&p, &h), 1);  // no parameters
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(ErrorText(fresh), "Job Parameter List Is Empty\t ");

  Fixture noHandlers(2, 0);
  noHandlers.list.ResetJobs();
  p = reinterpret_cast<JobParam*>(1);
  EXPECT_EQ(noHandlers.list.GetNextJob(&p, &h), 0);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(noHandlers.list.ErrorCode(), kJobListNoHandler);
  EXPECT_EQ(noHandlers.params[0].GetState(), kJobPending);

  noHandlers.list.SetError(7);
  EXPECT_EQ(ErrorText(noHandlers.list), "");
}

TEST(JobListMgr, HandsOutInOrderAndRotatesHandlers) {
  Fixture f(3, 2);
  f.list.ResetJobs();
  JobParam* p;
  IJobHandler* h;
  ASSERT_EQ(f.list.GetNextJob(&p, &h), 0);
  EXPECT_EQ(p, &f.params[0]);
  EXPECT_EQ(h, &f.handlers[0]);
  EXPECT_EQ(p->GetState(), kJobRunning);
  ASSERT_EQ(f.list.GetNextJob(&p, &h), 0);
  EXPECT_EQ(p, &f.params[1]);
  EXPECT_EQ(h, &f.handlers[1]);

  // No free handler: the third job stays pending.
  ASSERT_EQ(f.list.GetNextJob(&p, &h), 0);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(f.params[2].GetState(), kJobPending);

  // A handler not in the busy list changes nothing.
  NullHandler stranger;
  f.list.JobDone(nullptr, &stranger);
  EXPECT_EQ(f.list.FreeCount(), 0u);
  EXPECT_EQ(f.list.BusyCount(), 2u);

  f.list.JobDone(&f.params[1], &f.handlers[1]);
  ASSERT_EQ(f.list.GetNextJob(&p, &h), 0);
  EXPECT_EQ(p, &f.params[2]);
  EXPECT_EQ(h, &f.handlers[1]);

  f.params[0].SetState(kJobDone);
  f.params[1].SetState(kJobDone);
  f.params[2].SetState(kJobDone);
  EXPECT_EQ(f.list.GetNextJob(&p, &h), 1);
  EXPECT_EQ(f.list.ErrorCode(), kJobListNoParam);
  EXPECT_EQ(ErrorText(f.list), "Job Parameter List Is Empty\t ");
}

// A worker gets the handler added at its own position whenever that one is
// free, the front of the free list otherwise.
TEST(JobListMgr, GetNextJobForHandsAWorkerItsOwnHandlerWhenFree) {
  Fixture f(5, 3);
  f.list.ResetJobs();
  JobParam* p;
  IJobHandler* h;
  ASSERT_EQ(f.list.GetNextJobFor(2, &p, &h), 0);
  EXPECT_EQ(p, &f.params[0]);
  EXPECT_EQ(h, &f.handlers[2]);
  ASSERT_EQ(f.list.GetNextJobFor(2, &p, &h), 0);  // its own is busy
  EXPECT_EQ(p, &f.params[1]);
  EXPECT_EQ(h, &f.handlers[0]);
  ASSERT_EQ(f.list.GetNextJobFor(7, &p, &h), 0);  // no handler of its own
  EXPECT_EQ(h, &f.handlers[1]);
  f.list.JobDone(&f.params[0], &f.handlers[2]);
  f.list.JobDone(&f.params[1], &f.handlers[0]);
  ASSERT_EQ(f.list.GetNextJobFor(0, &p, &h), 0);  // behind handler 2 in the free list
  EXPECT_EQ(p, &f.params[3]);
  EXPECT_EQ(h, &f.handlers[0]);
  ASSERT_EQ(f.list.GetNextJob(&p, &h), 0);
  EXPECT_EQ(h, &f.handlers[2]);
  EXPECT_EQ(f.list.BusyCount(), 3u);
}

// Jobs meant for a worker: each request takes, in list order, the first
// pending job meant for that worker or for any; with only other workers'
// jobs left, the first of them. GetNextJob keeps plain list order.
TEST(JobListMgr, GetNextJobForPrefersTheJobsMeantForTheWorker) {
  struct Case {
    const char* name;
    std::vector<int32_t> meant;  // preferredWorker per parameter, in list order
    std::vector<int32_t> askers;  // worker per request; -1: GetNextJob
    std::vector<int32_t> expect;  // parameter handed out per request
  };
  const Case cases[] = {
      {"own jobs out of list order", {2, 0, 1}, {0, 1, 2}, {1, 2, 0}},
      {"jobs for any come in list order", {-1, -1, 1, 0}, {0, 1, 0, 1}, {0, 1, 3, 2}},
      {"own job before a later job for any", {1, -1}, {0, 1}, {1, 0}},
      {"only others' jobs left: the first", {3, 2, 0}, {0, 0, 0}, {2, 0, 1}},
      {"no own job meant for an unknown worker", {0, 1}, {9, 1}, {0, 1}},
      {"GetNextJob ignores the workers", {1, 0, 2}, {-1, 0, -1}, {0, 1, 2}},
      {"like the engine's core stage: two for any, then slices", {-1, -1, 4, 2, 3, 0, 1},
       {0, 1, 2, 3, 4, 0, 1}, {0, 1, 3, 4, 2, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(static_cast<int>(c.meant.size()), static_cast<int>(c.meant.size()));
    for (size_t i = 0; i < c.meant.size(); ++i) f.params[i].preferredWorker = c.meant[i];
    f.list.ResetJobs();
    for (size_t r = 0; r < c.askers.size(); ++r) {
      JobParam* p = nullptr;
      IJobHandler* h = nullptr;
      const int32_t rc = c.askers[r] < 0 ? f.list.GetNextJob(&p, &h)
                                         : f.list.GetNextJobFor(static_cast<uint32_t>(c.askers[r]), &p, &h);
      ASSERT_EQ(rc, 0) << "request " << r;
      ASSERT_NE(h, nullptr);
      EXPECT_EQ(p, &f.params[static_cast<size_t>(c.expect[r])]) << "request " << r;
    }
    EXPECT_FALSE(f.list.HasPendingJob());
    JobParam* p = nullptr;
    IJobHandler* h = nullptr;
    EXPECT_EQ(f.list.GetNextJobFor(0, &p, &h), 1);
  }
}

// A job handed out is never handed out again before the next reset, even
// when its worker writes kJobPending into its state, and jobs not handed out
// stay pending in any order of requests.
TEST(JobListMgr, HandedOutJobsAreNotReadAgainUntilReset) {
  Fixture f(4, 4);
  for (int i = 0; i < 4; ++i) f.params[static_cast<size_t>(i)].preferredWorker = 3 - i;
  f.list.ResetJobs();
  JobParam* p;
  IJobHandler* h;
  ASSERT_EQ(f.list.GetNextJobFor(1, &p, &h), 0);
  EXPECT_EQ(p, &f.params[2]);
  p->SetState(kJobPending);  // the worker's to write
  EXPECT_TRUE(f.list.HasPendingJob());
  ASSERT_EQ(f.list.GetNextJobFor(1, &p, &h), 0);  // its own is out: the first left
  EXPECT_EQ(p, &f.params[0]);
  ASSERT_EQ(f.list.GetNextJobFor(2, &p, &h), 0);
  EXPECT_EQ(p, &f.params[1]);
  ASSERT_EQ(f.list.GetNextJob(&p, &h), 0);
  EXPECT_EQ(p, &f.params[3]);
  f.params[0].SetState(kJobPending);
  EXPECT_FALSE(f.list.HasPendingJob());
  EXPECT_EQ(f.list.GetNextJob(&p, &h), 1);
  EXPECT_EQ(p, nullptr);

  // A parameter that is not pending when its turn comes is skipped; the
  // reset makes every one pending and available again.
  f.list.ResetJobs();
  f.params[3].SetState(kJobNoData);
  for (uint32_t w : {1u, 2u, 3u}) {
    ASSERT_EQ(f.list.GetNextJobFor(w, &p, &h), 0);
    EXPECT_EQ(p, &f.params[3 - w]);
  }
  EXPECT_FALSE(f.list.HasPendingJob());
  f.list.ResetJobs();
  EXPECT_TRUE(f.list.HasPendingJob());
  ASSERT_EQ(f.list.GetNextJobFor(0, &p, &h), 0);
  EXPECT_EQ(p, &f.params[3]);
}

TEST(JobListMgr, ResetJobsRestoresPendingAndRegistrationOrder) {
  Fixture f(3, 3);
  f.list.ResetJobs();
  JobParam* p;
  IJobHandler* h;
  for (int i = 0; i < 3; ++i) f.list.GetNextJob(&p, &h);
  f.params[0].SetState(kJobDone);
  f.params[0].SetResult(-5);
  f.params[2].SetState(kJobNoData);  // params[1] left running
  f.list.JobDone(&f.params[2], &f.handlers[2]);
  f.list.JobDone(&f.params[0], &f.handlers[0]);

  f.list.ResetJobs();
  for (auto& x : f.params) {
    EXPECT_EQ(x.GetState(), kJobPending);
    EXPECT_EQ(x.GetResult(), 0);
  }
  EXPECT_EQ(f.list.BusyCount(), 0u);
  EXPECT_EQ(f.list.FreeCount(), 3u);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(f.list.GetNextJob(&p, &h), 0);
    EXPECT_EQ(p, &f.params[i]);
    EXPECT_EQ(h, &f.handlers[i]);
  }
}

TEST(JobListMgr, SameHandlerTwiceIsOfferedTwice) {
  JobParam params[2];
  JobParam* pp[2] = {&params[0], &params[1]};
  NullHandler one;
  IJobHandler* hh[2] = {&one, &one};
  JobListMgr list;
  list.AddJobParams(pp, 2);
  list.AddJobHandlers(hh, 2);
  list.ResetJobs();
  EXPECT_EQ(list.HandlerCount(), 2u);
  EXPECT_EQ(list.FreeCount(), 2u);
  JobParam* p;
  IJobHandler* h;
  list.GetNextJob(&p, &h);
  EXPECT_EQ(h, &one);
  list.GetNextJob(&p, &h);
  EXPECT_EQ(h, &one);
  EXPECT_EQ(p, &params[1]);
}

TEST(JobListMgr, RemoveByJobTypeKeepsTheRestInOrder) {
  const uint32_t typeA = 5, typeB = 6, alsoA = 5;
  JobParam params[5];
  params[1].jobType = &typeA;
  params[2].jobType = &alsoA;  // a different pointer, an equal id
  params[4].jobType = &typeB;
  JobParam* pp[5] = {&params[0], &params[1], &params[2], &params[3], &params[4]};
  NullHandler handlers[3];
  handlers[0].jobType = &typeA;
  IJobHandler* hh[3] = {&handlers[0], &handlers[1], &handlers[2]};
  JobListMgr list;
  list.AddJobParams(pp, 5);
  list.AddJobHandlers(hh, 3);
  list.RemoveJobParam(5);
  ASSERT_EQ(list.ParamCount(), 3u);
  EXPECT_EQ(list.Param(0), &params[0]);
  EXPECT_EQ(list.Param(1), &params[3]);
  EXPECT_EQ(list.Param(2), &params[4]);
  list.RemoveJobHandler(5);
  EXPECT_EQ(list.HandlerCount(), 2u);
  EXPECT_EQ(list.FreeCount(), 3u);  // rebuilt only by ResetJobs
  list.ResetJobs();
  EXPECT_EQ(list.FreeCount(), 2u);

  list.AddJobParams(pp, 0);
  EXPECT_EQ(list.ParamCount(), 3u);
  list.ClearAll();
  EXPECT_EQ(list.ParamCount(), 0u);
  EXPECT_EQ(list.HandlerCount(), 0u);
}

}  // namespace
