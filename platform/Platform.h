// Kernel services the worker pool is written against, over the C++ standard
// library: events, a wait on several events, threads with a timed join,
// debugger output and a critical section.
//
// Names follow the kernel calls they stand for:
//   CreateEvent / SetEvent / ResetEvent / CloseHandle  -> PlatformEvent::Create,
//       Set, Reset, PlatformEvent::Close
//   WaitForSingleObject on an event                    -> PlatformEvent::Wait
//   WaitForMultipleObjects over events                 -> WaitForMultipleEvents
//   _beginthreadex / WaitForSingleObject on a thread   -> PlatformThread::Start, Join
//   SetThreadPriority                                  -> PlatformThread::SetPriority
//   OutputDebugStringA                                 -> PlatformOutputDebugString
//   CRITICAL_SECTION                                   -> PlatformCriticalSection
//
// Wait results use the kernel's numbering: kWaitObject0 + i names event i,
// kWaitTimeout a wait that ran out of time, kWaitFailed a wait that could not
// be made (null event, count 0 or above kMaxWaitEvents). Time-outs are in
// milliseconds; kInfinite waits without limit.
//
// No operation throws; failures are results.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

constexpr uint32_t kWaitObject0 = 0;
constexpr uint32_t kWaitTimeout = 0x102;
constexpr uint32_t kWaitFailed = 0xFFFFFFFFu;
constexpr uint32_t kInfinite = 0xFFFFFFFFu;
constexpr uint32_t kMaxWaitEvents = 16;

// An event: auto-reset (a satisfied wait clears it; one waiter is released
// per Set) or manual-reset (stays signalled until Reset; every waiter is
// released). The signal and the count of threads asleep on the event share
// one atomic word, so Set, Reset and a wait that is satisfied at once take
// no lock. A thread that has to sleep takes one lock shared by all events
// and sleeps on its own condition variable; a Set that finds sleepers takes
// the lock to wake them. Once its signal is stored, a Set no longer touches
// the event, so the thread that sees the signal may close it.
class PlatformEvent {
 public:
  // A new event, or null when it cannot be made.
  static PlatformEvent* Create(bool manualReset, bool initiallySignalled);
  // Releases an event; null is ignored. No thread may be waiting on it.
  static void Close(PlatformEvent* event);

  // Signals the event; true on success (always, for a live event).
  bool Set();
  // Clears the event; true on success.
  bool Reset();
  // Waits until the event is signalled (clearing an auto-reset event):
  // kWaitObject0, or kWaitTimeout after timeoutMs.
  uint32_t Wait(uint32_t timeoutMs);

  bool IsManualReset() const { return manualReset_; }
  // The current signal state; for tests and diagnostics only (racy by nature).
  bool IsSignalled() const;

  PlatformEvent(const PlatformEvent&) = delete;
  PlatformEvent& operator=(const PlatformEvent&) = delete;

 private:
  PlatformEvent(bool manualReset, bool signalled);
  ~PlatformEvent() = default;
  friend uint32_t WaitForMultipleEvents(PlatformEvent* const*, uint32_t, bool, uint32_t);
  friend class PlatformThread;  // its end-of-thread event escapes fault injection

  // Consumes the signal as a satisfied wait does: true when it was set (an
  // auto-reset event is cleared by the same atomic step).
  bool Take();
  // Sets the signal and wakes the threads asleep on the event; locked: the
  // caller holds the events' lock.
  void Signal(bool locked);

  static constexpr uint32_t kSignalled = 1;  // the signal bit of word_
  static constexpr uint32_t kSleeper = 2;    // one sleeping thread in word_
  bool manualReset_;
  std::atomic<uint32_t> word_;  // kSignalled | sleepers x kSleeper
};

// Waits on count events (1..kMaxWaitEvents, none null).
// waitAll false: returns kWaitObject0 + i for the lowest-indexed signalled
//   event i, clearing it when it is auto-reset; the others are untouched.
// waitAll true: returns kWaitObject0 once every event is signalled at the
//   same moment, clearing the auto-reset ones together.
// kWaitTimeout when timeoutMs ran out first, kWaitFailed for a bad argument.
// An event may appear twice only in a wait-any.
uint32_t WaitForMultipleEvents(PlatformEvent* const* events, uint32_t count, bool waitAll,
                               uint32_t timeoutMs);

// The procedure a PlatformThread runs; its result is the thread's exit code.
using PlatformThreadProc = uint32_t (*)(void* arg);

struct PlatformThreadState;

// One thread of execution. Start runs proc(arg) at once on a new thread;
// Join waits for it to end. The object must not be destroyed while its
// thread runs unless it may wait: the destructor joins without limit (a
// thread is never ended from outside).
class PlatformThread {
 public:
  PlatformThread() = default;
  ~PlatformThread();
  PlatformThread(const PlatformThread&) = delete;
  PlatformThread& operator=(const PlatformThread&) = delete;

  // Starts the thread; false when one is already held or none can be made.
  bool Start(PlatformThreadProc proc, void* arg);
  // Waits up to timeoutMs for the thread to end. true: it ended and is
  // released (the object can Start again); false: still running (or none
  // was started: check IsStarted).
  bool Join(uint32_t timeoutMs);
  // true while a started thread has not been joined.
  bool IsStarted() const { return state_ != nullptr; }
  // Best effort: the standard library offers no priorities; accepted and
  // ignored. Always true while a thread is held, false otherwise.
  bool SetPriority(int32_t priority);
  // Exit code of the last joined thread (0 before any).
  uint32_t ExitCode() const { return exitCode_; }
  // A small number naming the thread in messages (1, 2, ... per process).
  uint32_t Id() const { return id_; }

 private:
  PlatformThreadState* state_ = nullptr;
  uint32_t exitCode_ = 0;
  uint32_t id_ = 0;
};

// Debugger output. Texts go to the installed sink, by default to stderr.
// sink null restores the default. The sink is called under a lock, one text
// at a time, from whichever thread sends it.
using PlatformDebugSink = void (*)(const char* text, void* context);
void PlatformSetDebugSink(PlatformDebugSink sink, void* context);
void PlatformOutputDebugString(const char* text);

// A mutex with the kernel's critical-section verbs (not recursive).
class PlatformCriticalSection {
 public:
  PlatformCriticalSection() = default;
  PlatformCriticalSection(const PlatformCriticalSection&) = delete;
  PlatformCriticalSection& operator=(const PlatformCriticalSection&) = delete;
  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }
  bool TryEnter() { return mutex_.try_lock(); }

 private:
  std::mutex mutex_;
};

// Holds a critical section for the lifetime of a scope.
class PlatformLock {
 public:
  explicit PlatformLock(PlatformCriticalSection& cs) : cs_(cs) { cs_.Enter(); }
  ~PlatformLock() { cs_.Leave(); }
  PlatformLock(const PlatformLock&) = delete;
  PlatformLock& operator=(const PlatformLock&) = delete;

 private:
  PlatformCriticalSection& cs_;
};

// Fault injection for tests: after `starts` more successful thread starts
// every PlatformThread::Start fails, and after `creates` more successful
// event creations every PlatformEvent::Create fails. -1 disables either.
// Not for use while other threads start threads or make events.
void PlatformInjectFailures(int32_t starts, int32_t creates);

// Allocation fault injection for tests and fuzz programs. Such a program
// routes its allocator (malloc and operator new) through hooks that ask
// PlatformAllocationFails() first and fail the allocation when it answers
// true. Arming starts a count of the allocations asked about from 0; the one
// numbered failAt fails, once (failAt < 0: none fails, they are only
// counted). Disarming stops the count and returns it. Holding keeps the
// count where it is until released (the test's own allocations between
// the calls it checks). Safe from any thread.
void PlatformArmAllocationFaults(int64_t failAt);
int64_t PlatformDisarmAllocationFaults();
void PlatformHoldAllocationFaults(bool hold);
bool PlatformAllocationFails();
