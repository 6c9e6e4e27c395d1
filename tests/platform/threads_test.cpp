// Threads: suspended creation, exit codes, bounded waits, forced ends,
// priorities, naming and per-thread COM, against the backend of the build.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/platform.h"
#include "tests/platform/platform_test_support.h"

namespace Corvalune::Platform::Testing {
namespace {

// The final false keeps the worker from starting, so its body runs only after resume().
TEST(PlatformThread, SuspendedThreadRunsOnlyWhenResumed) {
  OwnedEvent started(createEvent(nullptr));
  std::atomic<std::uint32_t> idSeen{0};
  WorkerThread worker(
      [&] {
        idSeen = currentThreadId();
        setEvent(started.get());
        return 7u;
      },
      false);
  ASSERT_NE(worker.handle(), nullptr);
  EXPECT_NE(worker.id(), 0u);

  // The body sets this event, so 100 ms of silence show that it has not run.
  EXPECT_EQ(waitForEvent(started.get(), 100), WaitResult::timedOut);
  EXPECT_EQ(worker.exitCode(), 0xDEADu) << "a suspended thread has no exit code";

  ASSERT_TRUE(worker.resume());
  EXPECT_EQ(waitForEvent(started.get(), kGenerousWait), WaitResult::signalled);
  ASSERT_TRUE(worker.finish());
  EXPECT_EQ(worker.exitCode(), 7u);
  EXPECT_EQ(idSeen.load(), worker.id()) << "the identifier given at creation is the thread's own";
  EXPECT_NE(worker.id(), currentThreadId());
}

// The worker waits on the event without a limit, so it cannot end before the test sets it, and the
// 50 ms wait has to time out.
TEST(PlatformThread, BoundedWaitTimesOutWhileRunningThenSucceeds) {
  OwnedEvent go(createEvent(nullptr));
  WorkerThread worker(
      [&] { return waitForEvent(go.get(), kInfinite) == WaitResult::signalled ? 42u : 1u; });

  EXPECT_EQ(waitForThread(worker.handle(), 50), WaitResult::timedOut);
  EXPECT_EQ(worker.exitCode(), 0xDEADu) << "no exit code while the thread runs";

  ASSERT_TRUE(setEvent(go.get()));
  ASSERT_EQ(waitForThread(worker.handle(), kGenerousWait), WaitResult::signalled);
  EXPECT_EQ(worker.exitCode(), 42u);
  // An ended thread keeps answering as signalled. Unlike an auto-reset event, it is not used up by
  // the wait before.
  EXPECT_EQ(waitForThread(worker.handle(), 0), WaitResult::signalled);

  // Ending a thread that has already ended keeps the code it ended with.
  EXPECT_TRUE(terminateThread(worker.handle(), 9));
  EXPECT_EQ(worker.exitCode(), 42u);
}

// What a thread that is ended by force uses; freed right after the end.
enum class BlockedOn { event, semaphore, conditionLock };
// Holds one object for each kind of wait, and lives on the heap so that the test can free it as
// soon as the thread has been ended.
struct BlockedState {
  // Set by the thread once it runs, just before it blocks.
  OwnedEvent ready{createEvent(nullptr)};
  // Left unset until the thread has been ended; the test then sets it to show that it still works.
  OwnedEvent never{createEvent(nullptr)};
  // Starts at 0, so a wait on it blocks; the maximum of 1 leaves room for the test's single
  // release afterwards.
  OwnedSemaphore empty{createSemaphore(0, 1)};
  ConditionLock lock;
  BlockedOn on = BlockedOn::event;
  std::atomic<int> passedTheWait{0};
};

// Reports that it runs and then blocks in the chosen wait. The report comes before the wait, so
// the forced end may arrive just before the thread sleeps or while it does.
std::uint32_t blockForever(void* argument) {
  auto* state = static_cast<BlockedState*>(argument);
  setEvent(state->ready.get());
  switch (state->on) {
    case BlockedOn::event:
      waitForEvent(state->never.get(), kInfinite);
      break;
    case BlockedOn::semaphore:
      waitForSemaphore(state->empty.get(), kInfinite);
      break;
    // There is no way out of this loop, so the hold is still in scope when the thread is ended.
    case BlockedOn::conditionLock: {
      ConditionLockHold hold(state->lock);
      // Nothing ever wakes it; a wait that ends without a wake-up sleeps again.
      for (;;) hold.wait(kInfinite);
    }
  }
  // Reached only if an event or semaphore wait returns, which the test checks has not happened.
  state->passedTheWait = 1;
  return 5;
}

TEST(PlatformThread, TerminateEndsAThreadAndLeavesNothingRunning) {
  struct Case {
    const char* name;
    bool resume;
    BlockedOn on;
  };
  const Case cases[] = {
      {"blocked in an event wait", true, BlockedOn::event},
      {"blocked in a semaphore wait", true, BlockedOn::semaphore},
      {"blocked in a condition-lock wait", true, BlockedOn::conditionLock},
      {"never resumed", false, BlockedOn::event},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = std::make_unique<BlockedState>();
    state->on = c.on;
    Thread* thread = createSuspendedThread(&blockForever, state.get(), nullptr);
    ASSERT_NE(thread, nullptr);
    // A thread that was not resumed cannot report, so waiting for it would only time out.
    if (c.resume) {
      ASSERT_TRUE(resumeThread(thread));
      ASSERT_EQ(waitForEvent(state->ready.get(), kGenerousWait), WaitResult::signalled);
    }

    // The code 99 differs from the 5 that blockForever() returns, so the exit code shows which way
    // the thread ended.
    EXPECT_TRUE(terminateThread(thread, 99));
    std::uint32_t code = 0;
    EXPECT_TRUE(threadExitCode(thread, &code));
    EXPECT_EQ(code, 99u);
    // A time-out of 0 is enough: the thread must already be over when terminateThread() returns.
    EXPECT_EQ(waitForThread(thread, 0), WaitResult::signalled);
    EXPECT_EQ(state->passedTheWait.load(), 0);
    if (!c.resume) {
      EXPECT_EQ(waitForEvent(state->ready.get(), 0), WaitResult::timedOut) << "it never ran";
    }

    // The objects the thread waited on still work, then go away with it gone.
    EXPECT_TRUE(setEvent(state->never.get()));
    EXPECT_EQ(waitForEvent(state->never.get(), 0), WaitResult::signalled);
    EXPECT_TRUE(releaseSemaphore(state->empty.get(), 1));
    EXPECT_EQ(waitForSemaphore(state->empty.get(), 0), WaitResult::signalled);
    // The ended thread does not hold the condition lock it slept on.
    state->lock.enter();
    state->lock.leave();
    closeThread(thread);
    // Frees the events, the semaphore and the lock. A thread still running at this point would be
    // using freed memory.
    state.reset();
  }
}

TEST(PlatformThread, PrioritiesAcceptTheWindowsValuesOnly) {
  // Keeps the worker alive while its priority is changed and read.
  OwnedEvent go(createEvent(nullptr));
  WorkerThread worker(
      [&] { return waitForEvent(go.get(), kGenerousWait) == WaitResult::signalled ? 0u : 1u; });

  // A start value that is no priority, so a call that reports success without writing is noticed.
  std::int32_t priority = 1234;
  ASSERT_TRUE(threadPriority(worker.handle(), &priority));
  EXPECT_EQ(priority, kPriorityNormal);
  // The order matters: the last value set is the time-critical one, and the loop over refused
  // values expects to find it still in place.
  for (std::int32_t value : {kPriorityIdle, kPriorityLowest, kPriorityBelowNormal, kPriorityNormal,
                             kPriorityAboveNormal, kPriorityHighest, kPriorityTimeCritical}) {
    SCOPED_TRACE(value);
    EXPECT_TRUE(setThreadPriority(worker.handle(), value));
    ASSERT_TRUE(threadPriority(worker.handle(), &priority));
    EXPECT_EQ(priority, value);
  }
  // On Windows the named priorities are -15, -2 to 2 and 15. These values lie in the gaps or just
  // outside, such as 3 above 2 and -16 below -15, and must not be rounded to a neighbour.
  for (std::int32_t value : {3, -3, 7, 14, -16}) {
    SCOPED_TRACE(value);
    EXPECT_FALSE(setThreadPriority(worker.handle(), value));
    ASSERT_TRUE(threadPriority(worker.handle(), &priority));
    EXPECT_EQ(priority, kPriorityTimeCritical) << "a refused value changes nothing";
  }
  setEvent(go.get());
  ASSERT_TRUE(worker.finish());
}

// The class belongs to the whole process, so it has to be set back to normal; otherwise it would
// carry over to whatever runs later in the same process.
TEST(PlatformThread, ProcessPriorityClassCanBeRaisedAndRestored) {
  EXPECT_EQ(currentProcessPriorityClass(), ProcessPriorityClass::normal);
  ASSERT_TRUE(setProcessPriorityClass(ProcessPriorityClass::high));
  EXPECT_EQ(currentProcessPriorityClass(), ProcessPriorityClass::high);
  ASSERT_TRUE(setProcessPriorityClass(ProcessPriorityClass::normal));
  EXPECT_EQ(currentProcessPriorityClass(), ProcessPriorityClass::normal);
}

// The kernel's name of the calling thread, where the system shows it.
std::string osThreadName() {
#if defined(_WIN32)
  return {};
#else
  // The path is built from currentThreadId(), so that identifier has to be the kernel's own thread
  // number. If the file cannot be opened, the name stays empty.
  std::ifstream comm("/proc/self/task/" + std::to_string(currentThreadId()) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
#endif
}

TEST(PlatformThread, NamingAnnouncementIsSurvivedAndReadBack) {
  static const char kName[] = "QJ412 platform naming thread";  // longer than the OS keeps
  // The worker only records what it saw; the test thread checks it after finish(), when nothing
  // writes to it any more.
  struct Seen {
    bool unnamedBefore = false;
    bool readBack = false;
    bool tooSmallRefused = false;
    bool otherThreadsAnnouncementIgnored = false;
    std::string osName;
  } seen;
  // Taken here because inside the worker the same call would give the worker's identifier.
  const std::uint32_t testThread = currentThreadId();
  WorkerThread worker([&] {
    // The buffer starts with text, so finding it empty after the refused call shows that the call
    // itself cleared it.
    char buffer[128] = "sentinel";
    seen.unnamedBefore = !currentThreadName(buffer, sizeof buffer) && buffer[0] == '\0';
    announceThreadName(kName, currentThreadId());
    seen.readBack = currentThreadName(buffer, sizeof buffer) && std::strcmp(buffer, kName) == 0;
    // Eight bytes cannot hold the 28 characters and the terminator. The call has to refuse rather
    // than hand back a shortened name.
    char small[8];
    seen.tooSmallRefused = !currentThreadName(small, sizeof small);
    seen.osName = osThreadName();
    // Announcing another thread's name only informs the debugger.
    announceThreadName("someone else", testThread);
    seen.otherThreadsAnnouncementIgnored =
        currentThreadName(buffer, sizeof buffer) && std::strcmp(buffer, kName) == 0;
    return 0u;
  });
  ASSERT_TRUE(worker.finish());
  EXPECT_TRUE(seen.unnamedBefore);
  EXPECT_TRUE(seen.readBack);
  EXPECT_TRUE(seen.tooSmallRefused);
  EXPECT_TRUE(seen.otherThreadsAnnouncementIgnored);
#if !defined(_WIN32)
  // Linux keeps 15 characters of a thread name, here "QJ412 platform " with its trailing blank.
  EXPECT_EQ(seen.osName, std::string(kName, 15));
#endif

  char buffer[64];
  // This thread was also the target of the worker's "someone else" announcement, which must not
  // have named it.
  EXPECT_FALSE(currentThreadName(buffer, sizeof buffer)) << "names are per thread";
}

TEST(PlatformThread, ComInitialisationIsCountedPerThread) {
  // The counts below are absolute, so they need a thread on which no initialisation is still open.
  ASSERT_EQ(comInitializationDepth(), 0);
  ASSERT_TRUE(comInitialize());
  ASSERT_TRUE(comInitialize());
  EXPECT_EQ(comInitializationDepth(), 2);

  // The worker must start at 0 although the test thread stands at 2, and its own pair of calls
  // must leave that 2 unchanged.
  WorkerThread worker([] {
    const int before = comInitializationDepth();
    if (!comInitialize()) return 1u;
    const int during = comInitializationDepth();
    comUninitialize();
    return before == 0 && during == 1 && comInitializationDepth() == 0 ? 0u : 2u;
  });
  ASSERT_TRUE(worker.finish());
  EXPECT_EQ(worker.exitCode(), 0u);
  EXPECT_EQ(comInitializationDepth(), 2);

  comUninitialize();
  comUninitialize();
  EXPECT_EQ(comInitializationDepth(), 0);
  comUninitialize();
  EXPECT_EQ(comInitializationDepth(), 0) << "an unmatched uninitialisation is ignored";
}

TEST(PlatformModule, LoadsTheModuleAndFindsItsExports) {
  EXPECT_EQ(loadModule("no_such_module_qj412.bin"), nullptr);
  Module* module = loadModule(QJ412_MODULE_PATH);
  ASSERT_NE(module, nullptr);
  // The addresses are only compared with null and not called, so nothing depends on them after the
  // module is unloaded.
  EXPECT_NE(findSymbol(module, "GetPluginFactory"), nullptr);
  EXPECT_EQ(findSymbol(module, "NoSuchExport"), nullptr);
  unloadModule(module);
}

}  // namespace
}  // namespace Corvalune::Platform::Testing
