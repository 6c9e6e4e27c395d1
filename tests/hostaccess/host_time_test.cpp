/*
 * Checks reading the host's millisecond clock and the elapsed-time test built on it, against a
 * simulated host whose clock is set by hand. hasElapsed compares the clock with a last time the
 * caller owns, and sets that time to the clock only when it fires with restart set. Missing
 * clocks, wraparound and repeated use are covered too.
 */
#include "hostaccess/host_time.h"

#include <gtest/gtest.h>

#include <limits>

#include "simhost/core/sim_host.h"

namespace Corvalune {
namespace {

constexpr int32 kMin = std::numeric_limits<int32>::min();
constexpr int32 kMax = std::numeric_limits<int32>::max();

TEST(HostTimeTest, ReadsTheHostClockAndReleasesTheManager) {
  Sim::SimHost host;
  host.setTime(-1234);
  int32 time = 0;
  EXPECT_TRUE(readHostTime(host.rootInterface(), &time));
  EXPECT_EQ(time, -1234);
  EXPECT_EQ(host.idleManager().extraReferences(), 0);
  EXPECT_EQ(host.idleManager().overReleases(), 0);
}

TEST(HostTimeTest, WithoutAClockNothingIsReadOrElapsed) {
  Sim::SimHost host;
  host.withhold(IID_IIdleManager);
  // Had this time been read, 5000 against a last time of 0 would pass the threshold of 10 below.
  host.setTime(5000);
  int32 time = 77;
  EXPECT_FALSE(readHostTime(host.rootInterface(), &time));
  EXPECT_FALSE(readHostTime(nullptr, &time));
  EXPECT_EQ(time, 77);

  int32 last = 0;
  EXPECT_FALSE(hasElapsed(host.rootInterface(), &last, 10, true));
  EXPECT_EQ(last, 0);
}

TEST(HostTimeTest, ElapsedAtTheThresholdOrWhenTheClockGoesBack) {
  struct Case {
    const char* what;
    int32 last;
    int32 now;
    int32 threshold;
    bool restart;
    bool elapsed;
    int32 lastAfter;
  };
  // A restart stores the current time, not last plus threshold, so 90000 is kept as it is. From
  // kMax - 100 to kMin + 100 is 201 milliseconds, short of 500; to kMin + 400 it is 501.
  const Case cases[] = {
      {"before the threshold", 1000, 1200, 500, true, false, 1000},
      {"one short of it", 1000, 1499, 500, true, false, 1000},
      {"at it, restarted", 1000, 1500, 500, true, true, 1500},
      {"at it, not restarted", 1000, 1500, 500, false, true, 1000},
      {"well past it", 1000, 90000, 500, true, true, 90000},
      {"no time passed", 1000, 1000, 500, true, false, 1000},
      {"zero threshold", 1000, 1000, 0, true, true, 1000},
      {"clock went back", 1000, 900, 500, true, true, 900},
      {"clock went back, not restarted", 1000, 999, 500, false, true, 1000},
      // The difference is taken in the clock's 32-bit arithmetic: a wrap
      // forward is the small step it was, a jump from the bottom to the top
      // of the range is one millisecond back.
      {"wrapped forward, short", kMax - 100, kMin + 100, 500, true, false, kMax - 100},
      {"wrapped forward, long", kMax - 100, kMin + 400, 500, true, true, kMin + 400},
      {"bottom to top", kMin, kMax, 500, true, true, kMax},
      {"top to bottom", kMax, kMin, 500, true, false, kMax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sim::SimHost host;
    host.setTime(c.now);
    int32 last = c.last;
    EXPECT_EQ(hasElapsed(host.rootInterface(), &last, c.threshold, c.restart), c.elapsed);
    EXPECT_EQ(last, c.lastAfter);
    EXPECT_EQ(host.idleManager().extraReferences(), 0);
  }
}

TEST(HostTimeTest, WithoutARootTheClockReadsZero) {
  struct Case {
    int32 last;
    bool elapsed;
  };
  // With a null root hasElapsed goes on with a clock of 0, although readHostTime reports failure.
  // From -499 that is 499, one short; from -500 it is 500 and fires; from 1000 the clock seems to
  // have gone back.
  const Case cases[] = {{-499, false}, {-500, true}, {1000, true}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    int32 last = c.last;
    EXPECT_EQ(hasElapsed(nullptr, &last, 500, true), c.elapsed);
    EXPECT_EQ(last, c.elapsed ? 0 : c.last);
  }
}

TEST(HostTimeTest, RepeatedTestsWithRestartFireOncePerThreshold) {
  Sim::SimHost host;
  int32 last = 0;
  int fired = 0;
  for (int step = 0; step < 100; ++step) {
    host.advance(10);
    if (hasElapsed(host.rootInterface(), &last, 50, true)) ++fired;
  }
  // 100 steps of 10 make 1000 milliseconds; firing at every fifth step gives 1000 / 50 = 20.
  EXPECT_EQ(fired, 20);
  EXPECT_EQ(last, 1000);
}

}  // namespace
}  // namespace Corvalune
