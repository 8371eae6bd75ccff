// Events, multi-event waits, threads, debugger output.
//
// Every event's signal state and waiter list are guarded by one process-wide
// lock, held only while a wait tests or consumes signals or a Set/Reset
// changes one. A waiting thread links one node per event it waits on into
// those events' waiter lists and sleeps on its own condition variable; Set
// wakes the waiters linked to that event, which test again under the lock.
// Nothing is allocated by a wait.
#include "Platform.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <new>
#include <system_error>
#include <thread>

namespace {

std::mutex& EventLock() {
  static std::mutex lock;
  return lock;
}

struct Waiter {
  std::condition_variable cv;
};

std::atomic<int32_t> g_startsBeforeFailure{-1};
std::atomic<int32_t> g_createsBeforeFailure{-1};

// true when the injected failure counter says this call must fail.
bool InjectedFailure(std::atomic<int32_t>& counter) {
  int32_t n = counter.load();
  while (n >= 0) {
    if (n == 0) return true;
    if (counter.compare_exchange_weak(n, n - 1)) return false;
  }
  return false;
}

}  // namespace

struct PlatformWaitLink {
  PlatformWaitLink* prev = nullptr;
  PlatformWaitLink* next = nullptr;
  Waiter* waiter = nullptr;
};

PlatformEvent::PlatformEvent(bool manualReset, bool signalled)
    : manualReset_(manualReset), signalled_(signalled) {}

PlatformEvent* PlatformEvent::Create(bool manualReset, bool initiallySignalled) {
  if (InjectedFailure(g_createsBeforeFailure)) return nullptr;
  return new (std::nothrow) PlatformEvent(manualReset, initiallySignalled);
}

void PlatformEvent::Close(PlatformEvent* event) { delete event; }

bool PlatformEvent::Set() {
  std::lock_guard<std::mutex> lk(EventLock());
  signalled_ = true;
  for (PlatformWaitLink* l = waiters_; l; l = l->next) l->waiter->cv.notify_one();
  return true;
}

bool PlatformEvent::Reset() {
  std::lock_guard<std::mutex> lk(EventLock());
  signalled_ = false;
  return true;
}

bool PlatformEvent::IsSignalled() const {
  std::lock_guard<std::mutex> lk(EventLock());
  return signalled_;
}

uint32_t PlatformEvent::Wait(uint32_t timeoutMs) {
  PlatformEvent* self = this;
  return WaitForMultipleEvents(&self, 1, false, timeoutMs);
}

uint32_t WaitForMultipleEvents(PlatformEvent* const* events, uint32_t count, bool waitAll,
                               uint32_t timeoutMs) {
  if (!events || count == 0 || count > kMaxWaitEvents) return kWaitFailed;
  for (uint32_t i = 0; i < count; ++i) {
    if (!events[i]) return kWaitFailed;
    if (waitAll)
      for (uint32_t j = 0; j < i; ++j)
        if (events[j] == events[i]) return kWaitFailed;
  }

  // Under the lock: tests the condition and consumes the signals it used.
  auto tryTake = [&]() -> uint32_t {
    if (waitAll) {
      for (uint32_t i = 0; i < count; ++i)
        if (!events[i]->signalled_) return kWaitTimeout;
      for (uint32_t i = 0; i < count; ++i)
        if (!events[i]->manualReset_) events[i]->signalled_ = false;
      return kWaitObject0;
    }
    for (uint32_t i = 0; i < count; ++i) {
      if (events[i]->signalled_) {
        if (!events[i]->manualReset_) events[i]->signalled_ = false;
        return kWaitObject0 + i;
      }
    }
    return kWaitTimeout;
  };

  std::unique_lock<std::mutex> lk(EventLock());
  uint32_t r = tryTake();
  if (r != kWaitTimeout || timeoutMs == 0) return r;

  Waiter waiter;
  PlatformWaitLink links[kMaxWaitEvents];
  for (uint32_t i = 0; i < count; ++i) {
    PlatformWaitLink& l = links[i];
    l.waiter = &waiter;
    l.prev = nullptr;
    l.next = events[i]->waiters_;
    if (l.next) l.next->prev = &l;
    events[i]->waiters_ = &l;
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (timeoutMs == kInfinite) {
      waiter.cv.wait(lk);
    } else if (waiter.cv.wait_until(lk, deadline) == std::cv_status::timeout) {
      r = tryTake();
      break;
    }
    r = tryTake();
    if (r != kWaitTimeout) break;
  }

  for (uint32_t i = 0; i < count; ++i) {
    PlatformWaitLink& l = links[i];
    if (l.prev) l.prev->next = l.next; else events[i]->waiters_ = l.next;
    if (l.next) l.next->prev = l.prev;
  }
  return r;
}

// ---------------------------------------------------------------------------
// Threads

struct PlatformThreadState {
  std::thread thread;
  PlatformEvent* ended = nullptr;  // manual-reset, set when proc returned
  PlatformThreadProc proc = nullptr;
  void* arg = nullptr;
  uint32_t exitCode = 0;
};

namespace {
std::atomic<uint32_t> g_nextThreadId{1};

void ThreadBody(PlatformThreadState* s) {
  s->exitCode = s->proc(s->arg);
  s->ended->Set();
}
}  // namespace

PlatformThread::~PlatformThread() {
  if (state_) Join(kInfinite);
}

bool PlatformThread::Start(PlatformThreadProc proc, void* arg) {
  if (state_ || !proc) return false;
  if (InjectedFailure(g_startsBeforeFailure)) return false;
  PlatformThreadState* s = new (std::nothrow) PlatformThreadState;
  if (!s) return false;
  s->ended = new (std::nothrow) PlatformEvent(true, false);
  if (!s->ended) {
    delete s;
    return false;
  }
  s->proc = proc;
  s->arg = arg;
  try {
    s->thread = std::thread(ThreadBody, s);
  } catch (...) {  // std::system_error: no thread could be made
    PlatformEvent::Close(s->ended);
    delete s;
    return false;
  }
  state_ = s;
  id_ = g_nextThreadId.fetch_add(1);
  return true;
}

bool PlatformThread::Join(uint32_t timeoutMs) {
  if (!state_) return false;
  if (state_->ended->Wait(timeoutMs) != kWaitObject0) return false;
  state_->thread.join();
  exitCode_ = state_->exitCode;
  PlatformEvent::Close(state_->ended);
  delete state_;
  state_ = nullptr;
  return true;
}

bool PlatformThread::SetPriority(int32_t priority) {
  (void)priority;
  return state_ != nullptr;
}

// ---------------------------------------------------------------------------
// Debugger output

namespace {
struct DebugSink {
  std::mutex lock;
  PlatformDebugSink sink = nullptr;
  void* context = nullptr;
};
DebugSink& Sink() {
  static DebugSink s;
  return s;
}
}  // namespace

void PlatformSetDebugSink(PlatformDebugSink sink, void* context) {
  DebugSink& s = Sink();
  std::lock_guard<std::mutex> lk(s.lock);
  s.sink = sink;
  s.context = context;
}

void PlatformOutputDebugString(const char* text) {
  if (!text) return;
  DebugSink& s = Sink();
  std::lock_guard<std::mutex> lk(s.lock);
  if (s.sink) {
    s.sink(text, s.context);
  } else {
    std::fputs(text, stderr);
    std::fflush(stderr);
  }
}

void PlatformInjectFailures(int32_t starts, int32_t creates) {
  g_startsBeforeFailure.store(starts);
  g_createsBeforeFailure.store(creates);
}

namespace {
std::atomic<bool> g_allocationsArmed{false};
std::atomic<bool> g_allocationsHeld{false};
std::atomic<int64_t> g_allocationCount{0};
std::atomic<int64_t> g_allocationFailAt{-1};
}  // namespace

void PlatformArmAllocationFaults(int64_t failAt) {
  g_allocationsArmed.store(false);
  g_allocationsHeld.store(false);
  g_allocationCount.store(0);
  g_allocationFailAt.store(failAt);
  g_allocationsArmed.store(true);
}

int64_t PlatformDisarmAllocationFaults() {
  g_allocationsArmed.store(false);
  g_allocationFailAt.store(-1);
  return g_allocationCount.load();
}

void PlatformHoldAllocationFaults(bool hold) { g_allocationsHeld.store(hold); }

bool PlatformAllocationFails() {
  if (!g_allocationsArmed.load(std::memory_order_relaxed) || g_allocationsHeld.load(std::memory_order_relaxed))
    return false;
  const int64_t n = g_allocationCount.fetch_add(1);
  return n == g_allocationFailAt.load();
}
