// Processes: the running one's identity, and a second copy of this test
// program started beside it, against the backend of the build.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "tests/platform/platform_test_support.h"

namespace Corvalune::Platform::Testing {
namespace {

// The second copy runs exactly one of these, chosen by its test filter.
TEST(PlatformProcessChild, DISABLED_Passes) {}
TEST(PlatformProcessChild, DISABLED_ExitsWithThree) { std::exit(3); }
TEST(PlatformProcessChild, DISABLED_WaitsToBeEnded) {
  OwnedEvent never(createEvent(nullptr));
  waitForEvent(never.get(), kGenerousWait);
}

// Starts this program again with one of the child tests above.
Process* startChild(const char* test) {
  char path[1024];
  if (!currentExecutablePath(path, sizeof path)) return nullptr;
  const std::string filter = std::string("--gtest_filter=PlatformProcessChild.") + test;
  const char* arguments[] = {filter.c_str(), "--gtest_also_run_disabled_tests", nullptr};
  return startProcess(path, arguments);
}

TEST(PlatformProcess, KnowsItsIdentifierAndItsExecutable) {
  EXPECT_NE(currentProcessId(), 0u);
  char path[1024];
  ASSERT_TRUE(currentExecutablePath(path, sizeof path));
  EXPECT_NE(std::strstr(path, "test_platform"), nullptr) << path;
  char small[4] = "xyz";
  EXPECT_FALSE(currentExecutablePath(small, sizeof small));
  EXPECT_STREQ(small, "");
}

TEST(PlatformProcess, AChildEndsWithItsExitCode) {
  struct Case {
    const char* test;
    std::uint32_t code;
  };
  for (const Case& c : {Case{"DISABLED_Passes", 0}, Case{"DISABLED_ExitsWithThree", 3}}) {
    SCOPED_TRACE(c.test);
    Process* child = startChild(c.test);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(waitForProcess(child, 60000), WaitResult::signalled);
    std::uint32_t code = 99;
    EXPECT_TRUE(processExitCode(child, &code));
    EXPECT_EQ(code, c.code);
    closeProcess(child);
  }
}

TEST(PlatformProcess, AChildThatRunsOnIsEndedByForce) {
  Process* child = startChild("DISABLED_WaitsToBeEnded");
  ASSERT_NE(child, nullptr);
  std::uint32_t code = 99;
  EXPECT_EQ(waitForProcess(child, 0), WaitResult::timedOut);
  EXPECT_FALSE(processExitCode(child, &code));
  EXPECT_TRUE(terminateProcess(child, 7));
  EXPECT_EQ(waitForProcess(child, 0), WaitResult::signalled);
  EXPECT_TRUE(processExitCode(child, &code));
  EXPECT_EQ(code, 7u);
  closeProcess(child);
}

// Polls `count` until it answers `wanted`, within the generous bound: a
// thread that has returned leaves the system's list a little later.
bool becomes(std::int64_t (*count)(), std::int64_t wanted) {
  OwnedEvent pause(createEvent(nullptr));
  for (std::uint32_t waited = 0; waited < kGenerousWait; waited += 5) {
    if (count() == wanted) return true;
    waitForEvent(pause.get(), 5);
  }
  return count() == wanted;
}

TEST(PlatformProcess, CountsItsThreadsAndHandles) {
  {
    // What a runtime starts beside a process's first thread (ThreadSanitizer
    // does) is there before the count.
    WorkerThread first([] { return 0u; });
    ASSERT_TRUE(first.finish());
  }
  const std::int64_t threads = processThreadCount();
  ASSERT_GE(threads, 1);
  {
    OwnedEvent go(createEvent(nullptr));
    WorkerThread worker([&go] {
      waitForEvent(go.get(), kGenerousWait);
      return 0u;
    });
    EXPECT_TRUE(becomes(processThreadCount, threads + 1));
    setEvent(go.get());
    ASSERT_TRUE(worker.finish());
  }
  EXPECT_TRUE(becomes(processThreadCount, threads));

  char path[1024];
  ASSERT_TRUE(currentExecutablePath(path, sizeof path));
  const std::int64_t handles = processHandleCount();
  // Wine keeps no handle count.
  if (handles < 0) return;
  std::FILE* file = std::fopen(path, "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(processHandleCount(), handles + 1);
  std::fclose(file);
  EXPECT_EQ(processHandleCount(), handles);
}

TEST(PlatformProcess, RefusesWhatItCannotStart) {
  const char* quoted[] = {"say \"hello\"", nullptr};
  char path[1024];
  ASSERT_TRUE(currentExecutablePath(path, sizeof path));
  EXPECT_EQ(startProcess(nullptr, nullptr), nullptr);
  EXPECT_EQ(startProcess(path, quoted), nullptr);
  EXPECT_EQ(startProcess("no_such_program_qj412.exe", nullptr), nullptr);
}

// A thread that spins is seen as runnable and one that waits is not; once
// the spinner has ended only the caller is, and a thread that starts after
// another has ended is seen too. Every system the tests run on tells
// (Linux, Windows, Wine).
TEST(PlatformProcess, CountsTheThreadsThatRun) {
  struct Spinner {
    static std::uint32_t run(void* argument) {
      auto* stop = static_cast<std::atomic<bool>*>(argument);
      while (!stop->load()) {
      }
      return 0;
    }
  };
  struct Sleeper {
    static std::uint32_t run(void* argument) {
      waitForEvent(static_cast<Event*>(argument), kInfinite);
      return 0;
    }
  };
  // Polls until the count satisfies `wanted`, a generous while.
  auto eventually = [](auto wanted) {
    for (int i = 0; i < 2000; ++i) {
      if (wanted(runnableThreadCount())) return true;
      OwnedEvent never(createEvent(nullptr));
      waitForEvent(never.get(), 5);
    }
    return false;
  };
  auto onlyTheCaller = [](int count) { return count == 1; };
  ASSERT_GE(runnableThreadCount(), 1);
  OwnedEvent wake(createEvent(nullptr));
  std::uint32_t id = 0;
  Thread* sleeper = createSuspendedThread(&Sleeper::run, wake.get(), &id);
  ASSERT_NE(sleeper, nullptr);
  resumeThread(sleeper);
  EXPECT_TRUE(eventually(onlyTheCaller));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::atomic<bool> stop{false};
    Thread* spinner = createSuspendedThread(&Spinner::run, &stop, &id);
    ASSERT_NE(spinner, nullptr);
    resumeThread(spinner);
    EXPECT_TRUE(eventually([](int count) { return count >= 2; }));
    stop.store(true);
    EXPECT_EQ(waitForThread(spinner, kGenerousWait), WaitResult::signalled);
    closeThread(spinner);
    EXPECT_TRUE(eventually(onlyTheCaller));
  }
  setEvent(wake.get());
  EXPECT_EQ(waitForThread(sleeper, kGenerousWait), WaitResult::signalled);
  closeThread(sleeper);
  EXPECT_TRUE(eventually(onlyTheCaller));
}

TEST(PlatformProcess, ReportsItsProcessorTimeAndResidentMemory) {
  EXPECT_FALSE(processCpuMicroseconds(nullptr));
  EXPECT_FALSE(residentBytes(nullptr));
  // Processor time goes up while this thread computes; the loop's bound only
  // keeps a broken counter from hanging the test.
  std::uint64_t start = 0, now = 0;
  ASSERT_TRUE(processCpuMicroseconds(&start));
  volatile std::uint64_t sink = 0;
  for (std::uint64_t i = 0; i < 50'000'000'000ull && now <= start; ++i) {
    sink = sink + i;
    if (i % 100'000 == 0) {
      ASSERT_TRUE(processCpuMicroseconds(&now));
    }
  }
  EXPECT_GT(now, start);

  // Touching 32 MiB makes them resident.
  std::uint64_t before = 0, after = 0;
  ASSERT_TRUE(residentBytes(&before));
  EXPECT_GT(before, 0u);
  constexpr std::size_t kSize = 32u << 20;
  std::unique_ptr<unsigned char[]> block(new unsigned char[kSize]);
  for (std::size_t i = 0; i < kSize; i += 1024) block[i] = static_cast<unsigned char>(i);
  ASSERT_TRUE(residentBytes(&after));
  EXPECT_GE(after, before + kSize / 2) << before << " -> " << after;
}

}  // namespace
}  // namespace Corvalune::Platform::Testing
