/*
 * Runs real threads through the life cycle of the thread class: construction, start, waitForEnd,
 * exitCode and kill. ProbeThread records what its body sees and which priority calls were
 * accepted. The plain fields written by the body are read only once the body has ended, while the
 * atomic `runs` may be polled during the run. Where a test needs the thread to stay alive, the
 * body blocks on an event that the test sets when it has looked.
 */
#include "base/fthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace Corvalune {
namespace {

// Generous bound for a real worker to reach a point; never expected to pass.
constexpr uint32 kWorkerBoundMs = 10000;

// Records what the body sees on its own thread, and the results of the
// setPriority calls that reach it (start's among them). With a release event
// the body blocks until the test sets it.
class ProbeThread : public FThread {
 public:
  using FThread::handle;
  using FThread::name;
  using FThread::threadEntry;

  // `result` becomes the thread's exit code. `release` is not owned and must outlive the thread
  // that waits on it.
  explicit ProbeThread(uint32 result = 0, Platform::Event* release = nullptr)
      : result_(result), release_(release) {}

  bool setPriority(int32 level) override {
    const bool accepted = FThread::setPriority(level);
    priorityResults.push_back(accepted);
    return accepted;
  }

  uint32 run() override {
    comDepthInRun = Platform::comInitializationDepth();
    char buffer[64] = {};
    Platform::currentThreadName(buffer, sizeof buffer);
    nameInRun = buffer;
    // Counted after the records are made and before the wait, so that a test polling `runs` knows
    // the body has come this far.
    runs.fetch_add(1);
    // The bound lets the body end by itself when a test never sets the event.
    if (release_ != nullptr) Platform::waitForEvent(release_, kWorkerBoundMs);
    return result_;
  }

  std::vector<bool> priorityResults;
  // Written by the body, read by the test after waitForEnd.
  int comDepthInRun = -1;
  std::string nameInRun;
  std::atomic<int> runs{0};

 private:
  const uint32 result_;
  Platform::Event* const release_;
};

// Owns an event for one scope, so that a test left early by a failed ASSERT still closes it. A
// holder whose event a thread waits on is declared before that thread: locals are destroyed in
// reverse order, and the event must go last.
class EventHolder {
 public:
  EventHolder() : event_(Platform::createEvent(nullptr)) {}
  ~EventHolder() { Platform::closeEvent(event_); }
  Platform::Event* get() const { return event_; }

 private:
  Platform::Event* event_;
};

TEST(ThreadTest, PriorityTablesFollowTheProcessClass) {
  struct Case {
    int32 level;
    std::optional<int32> normalClass;
    std::optional<int32> otherClass;
  };
  // Levels 0 and 5 map to the same priority in both tables; levels 1 to 4 lie one step lower
  // outside the normal class, so level 4 gives highest in one and above normal in the other. -1
  // and 6 are the first levels out of range on either side.
  const Case cases[] = {
      {-1, std::nullopt, std::nullopt},
      {0, Platform::kPriorityIdle, Platform::kPriorityIdle},
      {1, Platform::kPriorityBelowNormal, Platform::kPriorityLowest},
      {2, Platform::kPriorityNormal, Platform::kPriorityBelowNormal},
      {3, Platform::kPriorityAboveNormal, Platform::kPriorityNormal},
      {4, Platform::kPriorityHighest, Platform::kPriorityAboveNormal},
      {5, Platform::kPriorityTimeCritical, Platform::kPriorityTimeCritical},
      {6, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(FThread::priorityFor(c.level, true), c.normalClass);
    EXPECT_EQ(FThread::priorityFor(c.level, false), c.otherClass);
  }
}

TEST(ThreadTest, NewThreadHasLevelTwoAndItsNameAndNoThread) {
  ProbeThread thread;
  EXPECT_EQ(thread.priorityLevel(), 2);
  EXPECT_STREQ(thread.name().text(), "FThread");
  EXPECT_FALSE(thread.wasStarted());
  EXPECT_FALSE(thread.hasThread());
}

TEST(ThreadTest, NeverStartedThreadNeedsNoWaitAndNoKill) {
  ProbeThread thread;
  // With no thread there is nothing to wait for, and that counts as success; an owner can shut
  // down without knowing whether start was called.
  EXPECT_TRUE(thread.waitForEnd());
  thread.kill();
  EXPECT_FALSE(thread.hasThread());
  uint32 code = 99;
  EXPECT_FALSE(thread.exitCode(&code));
}

TEST(ThreadTest, RunResultIsTheExitCodeAndComBracketsTheBody) {
  ProbeThread thread(7);
  thread.start();
  EXPECT_TRUE(thread.wasStarted());
  ASSERT_TRUE(thread.hasThread());
  ASSERT_TRUE(thread.waitForEnd());
  uint32 code = 0;
  // The exit code is read before kill, which lets go of the thread it is asked from.
  ASSERT_TRUE(thread.exitCode(&code));
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(thread.comDepthInRun, 1);
  EXPECT_EQ(thread.runs.load(), 1);
  // Level 2 was applied once the thread existed.
  EXPECT_EQ(thread.priorityResults, std::vector<bool>{true});
  thread.kill();
  EXPECT_FALSE(thread.hasThread());
  EXPECT_TRUE(thread.waitForEnd());
}

TEST(ThreadTest, EntryUninitialisesComBeforeItReturns) {
  // The entry run on this thread shows both ends of the bracket.
  ProbeThread thread(7);
  // The test's own thread may already have COM initialised, so the depth is compared with its
  // starting value rather than with zero.
  const int before = Platform::comInitializationDepth();
  EXPECT_EQ(ProbeThread::threadEntry(&thread), 7u);
  EXPECT_EQ(thread.comDepthInRun, before + 1);
  EXPECT_EQ(Platform::comInitializationDepth(), before);
}

TEST(ThreadTest, NameIsAnnouncedOnlyWhenNotEmpty) {
  struct Case {
    const char* name;  // null: the name FThread starts with
    const char* announced;
  };
  const Case cases[] = {{nullptr, "FThread"}, {"SysExWorker", "SysExWorker"}, {"", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.announced);
    ProbeThread thread;
    // The name is set before start, since the body may read it as soon as the thread exists.
    if (c.name != nullptr) thread.name().assign(c.name);
    thread.start();
    ASSERT_TRUE(thread.waitForEnd());
    EXPECT_EQ(thread.nameInRun, c.announced);
    thread.kill();
  }
}

TEST(ThreadTest, LevelSixBeforeStartIsStoredAndRefusedAtStart) {
  ProbeThread thread(3);
  // Without a thread a level is only stored, so even 6 is accepted. Start then applies it through
  // the same method and is refused, which gives the recorded results true and false.
  EXPECT_TRUE(thread.setPriority(6));
  EXPECT_EQ(thread.priorityLevel(), 6);
  thread.start();
  ASSERT_TRUE(thread.waitForEnd());
  // The thread still ran, at the system's default priority.
  EXPECT_EQ(thread.priorityResults, (std::vector<bool>{true, false}));
  EXPECT_EQ(thread.priorityLevel(), 6);
  uint32 code = 0;
  ASSERT_TRUE(thread.exitCode(&code));
  EXPECT_EQ(code, 3u);
  thread.kill();
}

TEST(ThreadTest, SetPriorityOnARunningThreadChecksTheLevel) {
  EventHolder release;
  ProbeThread thread(0, release.get());
  // The body stays blocked on the event, so the loop below works on a live thread.
  thread.start();
  struct Case {
    int32 level;
    bool accepted;
  };
  const Case cases[] = {{3, true}, {2, true}, {-1, false}, {6, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(thread.setPriority(c.level), c.accepted);
    // A refused level is stored all the same: after the last case priorityLevel() answers 6.
    EXPECT_EQ(thread.priorityLevel(), c.level);
  }
  Platform::setEvent(release.get());
  EXPECT_TRUE(thread.waitForEnd());
  thread.kill();
}

TEST(ThreadTest, StartAppliesTheLevelByTheCurrentProcessClass) {
  struct Case {
    Platform::ProcessPriorityClass processClass;
    int32 expected;
  };
  // Normal comes again after high to show that the class is looked up at every start and not
  // remembered from the first.
  const Case cases[] = {
      {Platform::ProcessPriorityClass::normal, Platform::kPriorityHighest},
      {Platform::ProcessPriorityClass::high, Platform::kPriorityAboveNormal},
      {Platform::ProcessPriorityClass::normal, Platform::kPriorityHighest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.processClass));
    ASSERT_TRUE(Platform::setProcessPriorityClass(c.processClass));
    EventHolder release;
    ProbeThread thread(0, release.get());
    thread.setPriority(4);
    thread.start();
    int32 priority = 99;
    // Asked while the body is still blocked, so the handle stands for a running thread.
    EXPECT_TRUE(Platform::threadPriority(thread.handle(), &priority));
    EXPECT_EQ(priority, c.expected);
    Platform::setEvent(release.get());
    EXPECT_TRUE(thread.waitForEnd());
    thread.kill();
  }
  ASSERT_TRUE(Platform::setProcessPriorityClass(Platform::ProcessPriorityClass::normal));
}

TEST(ThreadTest, SecondStartWhileTheThreadExistsDoesNothing) {
  EventHolder release;
  ProbeThread thread(0, release.get());
  thread.start();
  const uint32 id = thread.threadId();
  thread.start();
  EXPECT_EQ(thread.threadId(), id);
  Platform::setEvent(release.get());
  ASSERT_TRUE(thread.waitForEnd());
  // One run in total: the second start neither replaced the thread nor queued another pass.
  EXPECT_EQ(thread.runs.load(), 1);
  thread.kill();
}

TEST(ThreadTest, KillEndsABlockedThread) {
  EventHolder never;
  ProbeThread thread(5, never.get());
  thread.start();
  // Bounded wait until the body has reached its wait on the event.
  EventHolder pause;
  // `pause` is never set, so each wait is a plain 10 ms delay; 1000 rounds bound the loop at about
  // 10 seconds.
  for (int waited = 0; thread.runs.load() == 0 && waited < 1000; ++waited) {
    Platform::waitForEvent(pause.get(), 10);
  }
  ASSERT_EQ(thread.runs.load(), 1);
  thread.kill();
  EXPECT_FALSE(thread.hasThread());
  EXPECT_TRUE(thread.waitForEnd());
}

TEST(ThreadTest, DestroyingAnEndedThreadReleasesItsHandle) {
  // Checked by the leak sanitizer: the owner forgot kill.
  auto* thread = new ProbeThread(1);
  thread->start();
  // The body uses the object's members until it returns, so it must have ended before the delete.
  ASSERT_TRUE(thread->waitForEnd());
  delete thread;
}

}  // namespace
}  // namespace Corvalune
