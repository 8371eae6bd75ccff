// Events, multi-event waits, threads, debugger output.
//
// An event's word holds its signal bit and the number of threads asleep on
// it. Set and Reset change the bit with one atomic operation; a wait tests
// the bits and consumes an auto-reset signal with a compare-and-swap, so a
// wait that is satisfied at once, and a Set or Reset while nobody sleeps,
// take no lock. A thread that has to sleep takes the process-wide lock,
// enters the list of sleepers (naming the events it waits on), counts
// itself into each event's word, tests again and sleeps on its own
// condition variable. A Set whose atomic step finds sleepers counted takes
// the lock and wakes every sleeper that names the event (found by address:
// the event itself is not read again), and they test again. Counting and
// setting are both atomic steps on the same word, so either the sleeper's
// test sees the signal or the Set sees the sleeper: no wake-up is lost.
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

// A sleeping thread: the events it waits on and its condition variable;
// linked into the sleepers' list under the lock.
struct Sleeper {
  std::condition_variable cv;
  PlatformEvent* const* events = nullptr;
  uint32_t count = 0;
  Sleeper* prev = nullptr;
  Sleeper* next = nullptr;
};
Sleeper* g_sleepers = nullptr;  // under EventLock()

// Wakes the sleepers that wait on event (under the lock).
void WakeSleepersOf(const PlatformEvent* event) {
  for (Sleeper* w = g_sleepers; w; w = w->next)
    for (uint32_t i = 0; i < w->count; ++i)
      if (w->events[i] == event) {
        w->cv.notify_one();
        break;
      }
}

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

PlatformEvent::PlatformEvent(bool manualReset, bool signalled)
    : manualReset_(manualReset), word_(signalled ? kSignalled : 0) {}

PlatformEvent* PlatformEvent::Create(bool manualReset, bool initiallySignalled) {
  if (InjectedFailure(g_createsBeforeFailure)) return nullptr;
  return new (std::nothrow) PlatformEvent(manualReset, initiallySignalled);
}

void PlatformEvent::Close(PlatformEvent* event) { delete event; }

void PlatformEvent::Signal(bool locked) {
  const uint32_t before = word_.fetch_or(kSignalled, std::memory_order_seq_cst);
  if (before < kSleeper) return;  // nobody asleep: done, without the lock
  if (locked) {
    WakeSleepersOf(this);
  } else {
    std::lock_guard<std::mutex> lk(EventLock());
    WakeSleepersOf(this);
  }
}

bool PlatformEvent::Set() {
  Signal(false);
  return true;
}

bool PlatformEvent::Reset() {
  word_.fetch_and(~kSignalled, std::memory_order_seq_cst);
  return true;
}

bool PlatformEvent::IsSignalled() const {
  return (word_.load(std::memory_order_seq_cst) & kSignalled) != 0;
}

bool PlatformEvent::Take() {
  uint32_t w = word_.load(std::memory_order_seq_cst);
  if (manualReset_) return (w & kSignalled) != 0;
  while ((w & kSignalled) != 0)
    if (word_.compare_exchange_weak(w, w & ~kSignalled, std::memory_order_seq_cst)) return true;
  return false;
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

  // Tests the condition and consumes the signals it used. A wait for all
  // takes the auto-reset signals one by one; when one of them has gone
  // meanwhile it gives back those it took and reports the condition unmet.
  auto tryTake = [&](bool locked) -> uint32_t {
    if (waitAll) {
      for (uint32_t i = 0; i < count; ++i)
        if (!events[i]->IsSignalled()) return kWaitTimeout;
      for (uint32_t i = 0; i < count; ++i) {
        if (events[i]->Take()) continue;
        for (uint32_t j = 0; j < i; ++j)
          if (!events[j]->manualReset_) events[j]->Signal(locked);
        return kWaitTimeout;
      }
      return kWaitObject0;
    }
    for (uint32_t i = 0; i < count; ++i)
      if (events[i]->Take()) return kWaitObject0 + i;
    return kWaitTimeout;
  };

  uint32_t r = tryTake(false);
  if (r != kWaitTimeout || timeoutMs == 0) return r;

  std::unique_lock<std::mutex> lk(EventLock());
  Sleeper self;
  self.events = events;
  self.count = count;
  self.next = g_sleepers;
  if (self.next) self.next->prev = &self;
  g_sleepers = &self;
  for (uint32_t i = 0; i < count; ++i)
    events[i]->word_.fetch_add(PlatformEvent::kSleeper, std::memory_order_seq_cst);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Counted in: a Set from here on wakes this thread.
    r = tryTake(true);
    if (r != kWaitTimeout) break;
    if (timeoutMs == kInfinite) {
      self.cv.wait(lk);
    } else if (self.cv.wait_until(lk, deadline) == std::cv_status::timeout) {
      r = tryTake(true);
      break;
    }
  }

  for (uint32_t i = 0; i < count; ++i)
    events[i]->word_.fetch_sub(PlatformEvent::kSleeper, std::memory_order_seq_cst);
  if (self.prev) self.prev->next = self.next; else g_sleepers = self.next;
  if (self.next) self.next->prev = self.prev;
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
