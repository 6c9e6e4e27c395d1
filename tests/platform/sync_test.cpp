// Events, semaphores, critical sections and interlocked addition, against the
// backend of the build.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <memory>
#include <vector>

#include "platform/platform.h"
#include "tests/platform/platform_test_support.h"

namespace Corvalune::Platform::Testing {
namespace {

// The waits here use a time-out of 0, which polls: the answer comes at once, so the order of the
// calls alone decides each result.
TEST(PlatformEvent, AutoResetEventStaysSetUntilOneWaitTakesIt) {
  OwnedEvent event(createEvent(nullptr));
  ASSERT_NE(event, nullptr);
  EXPECT_STREQ(eventName(event.get()), "");
  EXPECT_EQ(waitForEvent(event.get(), 0), WaitResult::timedOut) << "created not signalled";

  // The event keeps a flag and not a count. The second set finds it already set and adds nothing,
  // so the first wait below clears it and the next one finds it clear.
  EXPECT_TRUE(setEvent(event.get()));
  EXPECT_TRUE(setEvent(event.get()));
  EXPECT_EQ(waitForEvent(event.get(), 0), WaitResult::signalled);
  EXPECT_EQ(waitForEvent(event.get(), 0), WaitResult::timedOut) << "two sets are one wake-up";

  // A reset withdraws a signal that no wait has taken yet.
  EXPECT_TRUE(setEvent(event.get()));
  EXPECT_TRUE(resetEvent(event.get()));
  EXPECT_EQ(waitForEvent(event.get(), 0), WaitResult::timedOut);
}

TEST(PlatformEvent, TimedWaitLastsItsMilliseconds) {
  OwnedEvent event(createEvent(nullptr));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(waitForEvent(event.get(), 60), WaitResult::timedOut);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // Windows may end a wait up to one timer tick (about 16 ms) early.
  EXPECT_GE(elapsed, std::chrono::milliseconds(40));
  // The upper bound is loose because a busy machine may wake the thread late. It only catches a
  // wait that runs far past its 60 ms.
  EXPECT_LT(elapsed, std::chrono::milliseconds(kGenerousWait));
}

// Each waiter that gets through the gate reports on a second object, the semaphore, so the test
// thread can block until a passage has happened instead of guessing with sleeps.
TEST(PlatformEvent, SetReleasesExactlyOneWaiter) {
  constexpr int kWaiters = 3;
  OwnedEvent gate(createEvent(nullptr));
  OwnedSemaphore released(createSemaphore(0, kWaiters));
  std::atomic<int> passed{0};
  // Declared after the gate, the semaphore and the counter, which the threads use by reference, so
  // the vector is destroyed before them.
  std::vector<std::unique_ptr<WorkerThread>> waiters;
  for (int index = 0; index < kWaiters; ++index) {
    waiters.push_back(std::make_unique<WorkerThread>([&] {
      // The wait is bounded, so a lost signal ends the thread with code 1 instead of leaving it
      // blocked.
      if (waitForEvent(gate.get(), kGenerousWait) != WaitResult::signalled) return 1u;
      // Counted before the release: once the test thread has taken the semaphore, the count
      // already includes this waiter.
      ++passed;
      releaseSemaphore(released.get(), 1);
      return 0u;
    }));
  }

  // Whether or not the waiters wait yet, each set lets exactly one through.
  for (int round = 1; round <= kWaiters; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(setEvent(gate.get()));
    ASSERT_EQ(waitForSemaphore(released.get(), kGenerousWait), WaitResult::signalled);
    // This is the check for "exactly one". A second waiter let through by the same set would
    // release the semaphore too, and this wait would then be signalled within its 100 ms.
    EXPECT_EQ(waitForSemaphore(released.get(), 100), WaitResult::timedOut);
    EXPECT_EQ(passed.load(), round);
  }
  for (auto& waiter : waiters) {
    ASSERT_TRUE(waiter->finish());
    EXPECT_EQ(waiter->exitCode(), 0u);
  }
  EXPECT_EQ(waitForEvent(gate.get(), 0), WaitResult::timedOut) << "every wake-up was taken";
}

TEST(PlatformEvent, SameNameOpensTheSameEvent) {
  const std::string name = uniqueName("shared");
  OwnedEvent first(createEvent(name.c_str()));
  OwnedEvent second(createEvent(name.c_str()));
  // A differently named event is the control: it shows that the sharing below comes from the name.
  OwnedEvent other(createEvent(uniqueName("other").c_str()));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(eventName(first.get()), name);
  EXPECT_EQ(eventName(second.get()), name);

  ASSERT_TRUE(setEvent(first.get()));
  // Polled while the signal is still pending. A zero wait on the shared event would take the
  // signal, so the unrelated event has to be looked at first.
  EXPECT_EQ(waitForEvent(other.get(), 0), WaitResult::timedOut);
  EXPECT_EQ(waitForEvent(second.get(), 0), WaitResult::signalled);
  EXPECT_EQ(waitForEvent(first.get(), 0), WaitResult::timedOut) << "one event, one wake-up";

  // Closing one handle leaves the event to the other.
  first.reset();
  ASSERT_TRUE(setEvent(second.get()));
  EXPECT_EQ(waitForEvent(second.get(), 0), WaitResult::signalled);

  // With the last handle closed the name makes a new event.
  ASSERT_TRUE(setEvent(second.get()));
  // The event is closed while still set. If its state outlived the last handle, the poll after
  // reopening would be signalled instead of timing out.
  second.reset();
  OwnedEvent reopened(createEvent(name.c_str()));
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(waitForEvent(reopened.get(), 0), WaitResult::timedOut);
}

// Starts with a count of 2 out of 3, so two polls succeed and the third finds nothing left.
TEST(PlatformSemaphore, CountsUpToItsMaximum) {
  OwnedSemaphore semaphore(createSemaphore(2, 3));
  ASSERT_NE(semaphore, nullptr);
  EXPECT_EQ(waitForSemaphore(semaphore.get(), 0), WaitResult::signalled);
  EXPECT_EQ(waitForSemaphore(semaphore.get(), 0), WaitResult::signalled);
  EXPECT_EQ(waitForSemaphore(semaphore.get(), 0), WaitResult::timedOut);

  EXPECT_TRUE(releaseSemaphore(semaphore.get(), 1));
  // The count is 1 here, and 1 + 3 = 4 exceeds the maximum of 3. The release is refused as a whole
  // and not cut down to the 2 that would fit.
  EXPECT_FALSE(releaseSemaphore(semaphore.get(), 3)) << "past the maximum";
  EXPECT_FALSE(releaseSemaphore(semaphore.get(), 0));
  EXPECT_FALSE(releaseSemaphore(semaphore.get(), -1));
  // This fits exactly, 1 + 2 = 3, and only if the three refused calls left the count at 1.
  EXPECT_TRUE(releaseSemaphore(semaphore.get(), 2)) << "a refused release changed nothing";
  EXPECT_FALSE(releaseSemaphore(semaphore.get(), 1));
  // Draining proves the count itself: three polls succeed and the fourth times out.
  for (int index = 0; index < 3; ++index)
    EXPECT_EQ(waitForSemaphore(semaphore.get(), 0), WaitResult::signalled);
  EXPECT_EQ(waitForSemaphore(semaphore.get(), 0), WaitResult::timedOut);

  // The largest maximum an int32 can hold has to be accepted, and the release and wait that follow
  // show that the count still works under it.
  OwnedSemaphore widest(createSemaphore(0, INT32_MAX));
  ASSERT_NE(widest, nullptr);
  EXPECT_TRUE(releaseSemaphore(widest.get(), 1));
  EXPECT_EQ(waitForSemaphore(widest.get(), 50), WaitResult::signalled);
}

// The rows are a negative initial count, an initial count above the maximum, a maximum of zero and
// a negative maximum. Zero of zero is refused although the initial count does not exceed the
// maximum.
TEST(PlatformSemaphore, RefusesImpossibleCounts) {
  struct Case {
    std::int32_t initial;
    std::int32_t maximum;
  };
  for (const Case& c : {Case{-1, 3}, Case{4, 3}, Case{0, 0}, Case{0, -1}}) {
    SCOPED_TRACE(testing::Message() << c.initial << " of " << c.maximum);
    OwnedSemaphore semaphore(createSemaphore(c.initial, c.maximum));
    EXPECT_EQ(semaphore, nullptr);
  }
}

TEST(PlatformCriticalSection, OwnerReentersAndOthersAreExcluded) {
  CriticalSection section;
  // Probes from a fresh thread, because on the owning thread tryEnter() succeeds by re-entry. A
  // probe that gets in leaves again before it ends, so it does not change the outcome of later
  // probes.
  auto otherThreadGetsIn = [&section] {
    WorkerThread other([&section] {
      if (!section.tryEnter()) return 0u;
      section.leave();
      return 1u;
    });
    // The exit code is read only after finish() has succeeded; a probe that does not finish counts
    // as kept out.
    return other.finish() && other.exitCode() == 1u;
  };

  section.enter();
  section.enter();
  // A successful tryEnter() by the owner counts as an entry as well, so the depth is now 3 and
  // three leaves are needed.
  EXPECT_TRUE(section.tryEnter());
  EXPECT_FALSE(otherThreadGetsIn());
  section.leave();
  section.leave();
  EXPECT_FALSE(otherThreadGetsIn()) << "still held once";
  section.leave();
  EXPECT_TRUE(otherThreadGetsIn());
}

TEST(PlatformCriticalSection, GuardsDataAndInterlockedAddIsAtomic) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  CriticalSection section;
  // A plain int, protected by the section alone. If two threads were inside together, additions
  // could be lost and the total would fall short of 4 * 20000 = 80000.
  int guarded = 0;
  volatile std::int32_t counter = 0;
  {
    std::vector<std::unique_ptr<WorkerThread>> workers;
    for (int index = 0; index < kThreads; ++index) {
      workers.push_back(std::make_unique<WorkerThread>([&] {
        for (int round = 0; round < kRounds; ++round) {
          // Done before the section is entered, so the additions of different threads can overlap
          // and have to be atomic by themselves.
          interlockedExchangeAdd(&counter, 1);
          CriticalSectionLock hold(section);
          // Enters a second time on the same thread in each round; both locks are given back at
          // the end of the round.
          CriticalSectionLock again(section);
          ++guarded;
        }
        return 0u;
      }));
    }
    // Each thread is finished before the totals are read below, so those reads need no lock.
    for (auto& worker : workers) ASSERT_TRUE(worker->finish());
  }
  EXPECT_EQ(counter, kThreads * kRounds);
  EXPECT_EQ(guarded, kThreads * kRounds);
}

TEST(PlatformConditionLock, AWaitEndsByItsTimeOutOrAWakeUpHoldingTheLockAgain) {
  ConditionLock lock;
  {
    ConditionLockHold hold(lock);
    // A wait may end without a wake-up; with none given, one ends by its
    // time-out soon.
    WaitResult result = WaitResult::signalled;
    // At most 100 waits of 5 ms, so a wait that kept answering signalled would fail the check
    // below instead of looping for ever.
    for (int tries = 0; tries < 100 && result == WaitResult::signalled; ++tries)
      result = hold.wait(5);
    EXPECT_EQ(result, WaitResult::timedOut);
  }
  lock.wakeOne();
  lock.wakeAll();  // nobody sleeps: nothing happens

  struct Case {
    const char* how;
    int sleepers;
    bool all;
  };
  for (const Case& c : {Case{"wakeOne", 1, false}, Case{"wakeAll", 3, true}}) {
    SCOPED_TRACE(c.how);
    bool go = false;  // guarded by the lock
    int asleep = 0;   // guarded by the lock
    int inside = 0;   // guarded by the lock; more than 1 would mean it was not held
    std::atomic<int> woken{0};
    std::vector<std::unique_ptr<WorkerThread>> sleepers;
    for (int index = 0; index < c.sleepers; ++index) {
      sleepers.push_back(std::make_unique<WorkerThread>([&] {
        ConditionLockHold hold(lock);
        ++asleep;
        // The flag decides, not the wait's answer, because a wait may end as signalled with no
        // wake-up given.
        while (!go)
          if (hold.wait(kGenerousWait) != WaitResult::signalled) return 1u;
        // Sleepers woken together must come out of the wait one at a time. If one returned without
        // the lock, it could meet another between the two steps and see 2. Code 2 tells this apart
        // from the time-out's code 1.
        if (++inside != 1) return 2u;
        --inside;
        ++woken;
        return 0u;
      }));
    }
    // Every sleeper is inside its wait once it has counted itself and let go
    // of the lock.
    for (bool ready = false; !ready;) {
      ConditionLockHold hold(lock);
      ready = asleep == c.sleepers;
      // The short wait lets go of the lock, which gives the sleepers a chance to enter and count
      // themselves.
      if (!ready) hold.wait(1);
    }
    {
      // The flag is set under the lock and before the wake-up, so a woken sleeper finds it true
      // and leaves its loop instead of sleeping again.
      ConditionLockHold hold(lock);
      go = true;
    }
    if (c.all) {
      lock.wakeAll();
    } else {
      lock.wakeOne();
    }
    for (auto& sleeper : sleepers) {
      ASSERT_TRUE(sleeper->finish());
      EXPECT_EQ(sleeper->exitCode(), 0u);
    }
    EXPECT_EQ(woken.load(), c.sleepers);
  }
}

TEST(PlatformInterlocked, AnswersTheValueBeforeTheAddition) {
  volatile std::int32_t value = 5;
  EXPECT_EQ(interlockedExchangeAdd(&value, 3), 5);
  EXPECT_EQ(value, 8);
  EXPECT_EQ(interlockedExchangeAdd(&value, -10), 8);
  EXPECT_EQ(value, -2);
  // The answer is still the old value when the sum overflows: INT32_MAX comes back and the
  // variable holds INT32_MIN.
  value = INT32_MAX;
  EXPECT_EQ(interlockedExchangeAdd(&value, 1), INT32_MAX);
  EXPECT_EQ(value, INT32_MIN) << "wraps like the Windows call";
}

}  // namespace
}  // namespace Corvalune::Platform::Testing
