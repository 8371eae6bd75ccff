// Events, multi-event waits, threads and debugger output.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/Platform.h"

namespace {

// Owns the events of one test and closes them when the test function returns, also when an ASSERT
// leaves it early. It is declared before the threads in each test that uses it, so it is destroyed
// after them, and a thread must be joined before the holder goes.
struct EventHolder {
  std::vector<PlatformEvent*> events;
  ~EventHolder() {
    for (PlatformEvent* e : events) PlatformEvent::Close(e);
  }
  PlatformEvent* Make(bool manual, bool signalled) {
    PlatformEvent* e = PlatformEvent::Create(manual, signalled);
    // A null from a failed Create is stored as well and later handed to Close, as
    // InjectedFailuresCountDown does directly with its third event.
    events.push_back(e);
    return e;
  }
};

TEST(PlatformEvent, AutoResetClearsOnWaitManualStays) {
  EventHolder h;
  PlatformEvent* a = h.Make(false, true);
  PlatformEvent* m = h.Make(true, true);
  ASSERT_TRUE(a && m);
  EXPECT_EQ(a->Wait(0), kWaitObject0);
  EXPECT_EQ(a->Wait(0), kWaitTimeout);  // consumed
  EXPECT_EQ(m->Wait(0), kWaitObject0);
  EXPECT_EQ(m->Wait(0), kWaitObject0);  // stays
  EXPECT_TRUE(m->Reset());
  EXPECT_EQ(m->Wait(0), kWaitTimeout);
  EXPECT_TRUE(a->Set());
  EXPECT_TRUE(a->Set());  // two sets, one signal
  EXPECT_EQ(a->Wait(0), kWaitObject0);
  EXPECT_EQ(a->Wait(0), kWaitTimeout);
}

TEST(PlatformEvent, TimedWaitRunsOutAndSetWakesWaiter) {
  EventHolder h;
  PlatformEvent* e = h.Make(false, false);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(e->Wait(30), kWaitTimeout);
  // The bound is one millisecond below the 30 asked for, which leaves room for clock rounding.
  // There is no upper bound, because a loaded machine may wake the thread late.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(29));

  std::thread setter([&] {
    // The pause makes it likely that the main thread is already asleep in Wait. Either order
    // passes, since a signal set first is kept until a wait takes it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    e->Set();
  });
  EXPECT_EQ(e->Wait(kInfinite), kWaitObject0);
  setter.join();
  EXPECT_FALSE(e->IsSignalled());
}

// Each Set of an auto-reset event releases exactly one of several waiters;
// a manual-reset event releases them all.
TEST(PlatformEvent, AutoResetReleasesOneWaiterPerSetManualReleasesAll) {
  EventHolder h;
  PlatformEvent* a = h.Make(false, false);
  PlatformEvent* m = h.Make(true, false);
  std::atomic<int> passedA{0}, passedM{0};
  std::vector<std::thread> ts;
  for (int i = 0; i < 4; ++i) {
    ts.emplace_back([&] {
      if (a->Wait(kInfinite) == kWaitObject0) ++passedA;
    });
    ts.emplace_back([&] {
      if (m->Wait(kInfinite) == kWaitObject0) ++passedM;
    });
  }
  // Gives the eight threads time to fall asleep. A late one does no harm: the manual event stays
  // set, and a late waiter on the other event takes a later Set.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  m->Set();
  for (int i = 1; i <= 4; ++i) {
    // The spin below holds back the next Set until this one has released a thread; two Sets in a
    // row would merge into one signal and leave a waiter asleep.
    a->Set();
    while (passedA.load() < i) std::this_thread::yield();
    // Time for a wrongly released second waiter to show itself. In round 2 the count goes from 1
    // to 2 and must still be 2 after this pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(passedA.load(), i);
  }
  for (auto& t : ts) t.join();
  EXPECT_EQ(passedM.load(), 4);
  EXPECT_FALSE(a->IsSignalled());
  EXPECT_TRUE(m->IsSignalled());
}

TEST(WaitForMultipleEvents, AnyNamesLowestSignalledAndConsumesOnlyIt) {
  EventHolder h;
  PlatformEvent* ev[16];
  for (int i = 0; i < 16; ++i) ev[i] = h.Make(false, false);
  // Signalled in the order 9, 3, 15, so the answers 3, 9, 15 below can come from the index order
  // but not from the order of the Sets.
  ev[9]->Set();
  ev[3]->Set();
  ev[15]->Set();
  EXPECT_EQ(WaitForMultipleEvents(ev, 16, false, 0), kWaitObject0 + 3);
  EXPECT_EQ(WaitForMultipleEvents(ev, 16, false, 0), kWaitObject0 + 9);
  EXPECT_EQ(WaitForMultipleEvents(ev, 16, false, 0), kWaitObject0 + 15);
  EXPECT_EQ(WaitForMultipleEvents(ev, 16, false, 0), kWaitTimeout);
  EXPECT_EQ(WaitForMultipleEvents(ev, 16, false, 10), kWaitTimeout);
}

TEST(WaitForMultipleEvents, AllWaitsForEveryEventAndConsumesTogether) {
  EventHolder h;
  // Event 1, the manual-reset one, is the one left clear, so it alone holds up the wait for all.
  PlatformEvent* ev[3] = {h.Make(false, true), h.Make(true, false), h.Make(false, true)};
  EXPECT_EQ(WaitForMultipleEvents(ev, 3, true, 0), kWaitTimeout);
  // A failed wait-all consumed nothing.
  EXPECT_TRUE(ev[0]->IsSignalled());
  EXPECT_TRUE(ev[2]->IsSignalled());

  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ev[1]->Set();
  });
  EXPECT_EQ(WaitForMultipleEvents(ev, 3, true, kInfinite), kWaitObject0);
  setter.join();
  EXPECT_FALSE(ev[0]->IsSignalled());
  EXPECT_TRUE(ev[1]->IsSignalled());  // manual reset stays
  EXPECT_FALSE(ev[2]->IsSignalled());
}

TEST(WaitForMultipleEvents, AnyWakesOnALaterSet) {
  EventHolder h;
  PlatformEvent* ev[4];
  for (int i = 0; i < 4; ++i) ev[i] = h.Make(i % 2 == 0, false);
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ev[2]->Set();
  });
  // The limit of 5000 turns a missed wake-up into a kWaitTimeout failure instead of a hang.
  EXPECT_EQ(WaitForMultipleEvents(ev, 4, false, 5000), kWaitObject0 + 2);
  setter.join();
}

TEST(WaitForMultipleEvents, RefusesBadArguments) {
  EventHolder h;
  PlatformEvent* ev[17];
  // With each event signalled and manual-reset, a valid call succeeds at once, so kWaitFailed
  // below can come from the arguments alone. The 17th event exists to go one past the largest
  // accepted count, 16.
  for (int i = 0; i < 17; ++i) ev[i] = h.Make(true, true);
  EXPECT_EQ(WaitForMultipleEvents(ev, 0, false, 0), kWaitFailed);
  EXPECT_EQ(WaitForMultipleEvents(ev, 17, false, 0), kWaitFailed);
  EXPECT_EQ(WaitForMultipleEvents(nullptr, 1, false, 0), kWaitFailed);
  PlatformEvent* withNull[2] = {ev[0], nullptr};
  EXPECT_EQ(WaitForMultipleEvents(withNull, 2, false, 0), kWaitFailed);
  PlatformEvent* twice[2] = {ev[0], ev[0]};
  // A repeated event is refused when waiting for all; waiting for any accepts it and names the
  // first position.
  EXPECT_EQ(WaitForMultipleEvents(twice, 2, true, 0), kWaitFailed);
  EXPECT_EQ(WaitForMultipleEvents(twice, 2, false, 0), kWaitObject0);
  EXPECT_EQ(WaitForMultipleEvents(ev, 16, true, 0), kWaitObject0);
}

// Ping-pong between two threads through two auto-reset events: no signal
// is lost or doubled.
TEST(PlatformEvent, PingPongLosesNoSignal) {
  EventHolder h;
  PlatformEvent* ping = h.Make(false, false);
  PlatformEvent* pong = h.Make(false, false);
  constexpr int kRounds = 20000;
  // Not atomic: the other thread writes it between its ping wait and its pong Set, and this thread
  // reads it between its pong wait and the next ping Set. If the events did not order memory, this
  // would be a data race.
  int counter = 0;  // ordered by the events alone
  std::thread other([&] {
    for (int i = 0; i < kRounds; ++i) {
      ASSERT_EQ(ping->Wait(kInfinite), kWaitObject0);
      ++counter;
      pong->Set();
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    ping->Set();
    ASSERT_EQ(pong->Wait(kInfinite), kWaitObject0);
    ASSERT_EQ(counter, i + 1);
  }
  other.join();
}

// The thread that sees a signal may close the event at once: the Set that
// gave it touches the event no more (the sanitizer tree catches a late
// touch). Both ways: the waiter asleep before the Set, and the Set first.
TEST(PlatformEvent, WaiterThatSeesTheSignalMayCloseTheEvent) {
  // The remainders mix event kind, timing and wait mode. For i = 3 the event is auto-reset, the
  // setter does not yield first, and the wait is for all.
  for (int i = 0; i < 2000; ++i) {
    PlatformEvent* e = PlatformEvent::Create(i % 2 == 0, false);
    ASSERT_NE(e, nullptr);
    std::thread setter([e, i] {
      if (i % 4 < 2) std::this_thread::yield();
      e->Set();
    });
    PlatformEvent* one[1] = {e};
    ASSERT_EQ(WaitForMultipleEvents(one, 1, i % 3 == 0, kInfinite), kWaitObject0);
    // Closing comes before the join, so the setter may still be on its way out of Set at this
    // moment.
    PlatformEvent::Close(e);
    setter.join();
  }
}

// A wait for all over auto-reset events that another thread drains one at
// a time never takes a part of them: each signal is consumed exactly once.
TEST(WaitForMultipleEvents, AllOverAutoResetEventsTakesAllOrNone) {
  EventHolder h;
  PlatformEvent* a = h.Make(false, false);
  PlatformEvent* b = h.Make(false, false);
  PlatformEvent* both[2] = {b, a};  // b taken first, given back when a is gone
  constexpr int kRounds = 3000;
  std::atomic<int> takenA{0}, pairs{0};
  std::atomic<bool> stop{false};
  std::thread drainer([&] {
    while (!stop.load())
      if (a->Wait(0) == kWaitObject0) ++takenA;
  });
  for (int i = 0; i < kRounds; ++i) {
    // The drainer may take this signal before b is even set. The pair wait then times out and b is
    // still signalled, which the Reset below clears for the next round.
    a->Set();
    b->Set();
    if (WaitForMultipleEvents(both, 2, true, 0) == kWaitObject0) ++pairs;
    b->Reset();
    while (a->IsSignalled()) std::this_thread::yield();  // the drainer takes a lone a
  }
  stop = true;
  drainer.join();
  // Each round sets a once, and it ends up either with the drainer or in a pair. A wait that took
  // a and then reported a time-out would leave the sum below 3000.
  EXPECT_EQ(takenA.load() + pairs.load(), kRounds);
}

uint32_t ReturnArg(void* arg) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg)); }

uint32_t WaitOnEvent(void* arg) {
  static_cast<PlatformEvent*>(arg)->Wait(kInfinite);
  return 7;
}

TEST(PlatformThread, StartJoinExitCodeAndRestart) {
  PlatformThread t;
  EXPECT_FALSE(t.IsStarted());
  EXPECT_FALSE(t.Join(0));
  EXPECT_FALSE(t.SetPriority(1));
  ASSERT_TRUE(t.Start(ReturnArg, reinterpret_cast<void*>(uintptr_t{42})));
  // Refused even if the first thread has already returned, because it has not been joined yet. The
  // exit code 42 below shows that the refused call replaced nothing.
  EXPECT_FALSE(t.Start(ReturnArg, nullptr));  // one at a time
  EXPECT_TRUE(t.SetPriority(-2));
  EXPECT_TRUE(t.Join(kInfinite));
  EXPECT_EQ(t.ExitCode(), 42u);
  EXPECT_FALSE(t.IsStarted());
  ASSERT_TRUE(t.Start(ReturnArg, reinterpret_cast<void*>(uintptr_t{5})));
  EXPECT_TRUE(t.Join(kInfinite));
  EXPECT_EQ(t.ExitCode(), 5u);
}

TEST(PlatformThread, TimedJoinReturnsWhileRunning) {
  EventHolder h;
  PlatformEvent* release = h.Make(true, false);
  PlatformThread t;
  ASSERT_TRUE(t.Start(WaitOnEvent, release));
  EXPECT_FALSE(t.Join(20));
  // A timed-out Join leaves the thread attached, so it can be joined again below.
  EXPECT_TRUE(t.IsStarted());
  release->Set();
  EXPECT_TRUE(t.Join(5000));
  EXPECT_EQ(t.ExitCode(), 7u);
}

TEST(PlatformThread, DestructorWaitsForTheThread) {
  EventHolder h;
  PlatformEvent* release = h.Make(true, false);
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    release->Set();
  });
  {
    // The thread cannot end before release is set, about 20 ms later. A destructor that did not
    // wait would most likely reach the check below with the event still clear.
    PlatformThread t;
    ASSERT_TRUE(t.Start(WaitOnEvent, release));
  }  // joins
  EXPECT_TRUE(release->IsSignalled());
  releaser.join();
}

TEST(PlatformFaults, InjectedFailuresCountDown) {
  // The arguments count the successes left before a failure, thread starts first, then event
  // creations: one Start and two Creates succeed, and the next of each fails.
  PlatformInjectFailures(1, 2);
  PlatformEvent* e1 = PlatformEvent::Create(false, false);
  PlatformEvent* e2 = PlatformEvent::Create(true, false);
  PlatformEvent* e3 = PlatformEvent::Create(true, false);
  PlatformThread t1, t2;
  const bool s1 = t1.Start(ReturnArg, nullptr);
  const bool s2 = t2.Start(ReturnArg, nullptr);
  // Switches injection off before anything is checked, so that the setting does not reach later
  // tests.
  PlatformInjectFailures(-1, -1);
  EXPECT_NE(e1, nullptr);
  EXPECT_NE(e2, nullptr);
  EXPECT_EQ(e3, nullptr);
  EXPECT_TRUE(s1);
  EXPECT_FALSE(s2);
  PlatformEvent::Close(e1);
  PlatformEvent::Close(e2);
  PlatformEvent::Close(e3);
}

void CollectText(const char* text, void* context) { static_cast<std::string*>(context)->append(text); }

TEST(PlatformDebug, SinkReceivesTextsAndCanBeRemoved) {
  std::string got;
  // The sink keeps a pointer to the local string, so it must be removed before got is destroyed.
  PlatformSetDebugSink(CollectText, &got);
  PlatformOutputDebugString("one ");
  PlatformOutputDebugString(nullptr);
  PlatformOutputDebugString("two\n");
  PlatformSetDebugSink(nullptr, nullptr);
  PlatformOutputDebugString("");  // to stderr, not to got
  EXPECT_EQ(got, "one two\n");
}

TEST(PlatformCriticalSection, ExcludesOtherThreads) {
  PlatformCriticalSection cs;
  // A plain long, so increments not serialized by the lock could be lost and the total would fall
  // short of 4 * 10000.
  long counter = 0;
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t)
    ts.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        PlatformLock lock(cs);
        ++counter;
      }
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(counter, 40000);
  ASSERT_TRUE(cs.TryEnter());
  // The attempt is made from a second thread while this one holds the section; a try by the owner
  // would not show exclusion between threads.
  std::thread other([&] { EXPECT_FALSE(cs.TryEnter()); });
  other.join();
  cs.Leave();
}

}  // namespace
