/*
 * Plays scripted presses and releases into a SimultaneousPress on a simulated clock and compares
 * the results, each with its time, against a full expected list. A result can come from two
 * places, the key event itself or a later poll that finds a window has passed, and run() collects
 * both into one sequence. Because whole lists are compared, a swallowed release is checked by its
 * absence. The table covers different windows with and without a host root, and the last test
 * keeps the root but withholds its idle manager.
 */
#include "remote/simultaneous_press.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "simhost/core/sim_host.h"

namespace Corvalune {
// Named, not unnamed: its helpers share names with other files of the
// suite, which a unity build compiles as one unit.
namespace simultaneous_press_test {

constexpr int32 kStart = 10000;
constexpr int32 kIdlePeriod = 10;

// Carries no key identity, since onButton() is told only whether a key went down or up. A script
// such as press, press, release therefore doesn't say which of the two keys was let go.
struct KeyEvent {
  int32 at;
  bool pressed;
};
struct Reported {
  int32 at;
  int32 result;
  bool operator==(const Reported& other) const { return at == other.at && result == other.result; }
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Reported; a failed comparison then prints results as "value @time".
void PrintTo(const Reported& r, std::ostream* os) { *os << r.result << " @" << r.at; }

// Runs the key events on the simulated clock, one millisecond at a time, with
// a poll every 10 ms after that millisecond's keys; answers every result other
// than "nothing", with its time.
std::vector<Reported> run(SimultaneousPress& press, Sim::SimHost& host,
                          const std::vector<KeyEvent>& keys, int32 until) {
  std::vector<Reported> results;
  size_t next = 0;
  for (int32 t = 0; t <= until; ++t) {
    host.setTime(kStart + t);
    // Events must be sorted by time and start at 0 or later: next advances only on an exact match,
    // so one out of order would hold back all that follow it. Events sharing a millisecond are
    // delivered in list order.
    for (; next < keys.size() && keys[next].at == t; ++next) {
      const int32 r = press.onButton(keys[next].pressed);
      if (r != SimultaneousPress::kNothing) results.push_back({t, r});
    }
    // Results from poll() can only fall on multiples of 10: with a chord window of 0 and the
    // second key down at 35, the chord is reported at 40.
    if (t % kIdlePeriod == 0) {
      const int32 r = press.poll();
      if (r != SimultaneousPress::kNothing) results.push_back({t, r});
    }
  }
  return results;
}

constexpr bool P = true;
constexpr bool R = false;
constexpr int32 kSingle = SimultaneousPress::kSingle;
constexpr int32 kChordReleased = SimultaneousPress::kChordReleased;
constexpr int32 kChordHeld = SimultaneousPress::kChordHeld;

TEST(SimultaneousPressTest, TellsSinglePressesFromChords) {
  struct Case {
    const char* what;
    int32 singleWindow;
    int32 chordWindow;
    bool clock;
    std::vector<KeyEvent> keys;
    std::vector<Reported> results;
  };
  const Case cases[] = {
      // The step keys' windows.
      {"a tap is a single press at its release",
       100,
       500,
       true,
       {{0, P}, {50, R}},
       {{50, kSingle}}},
      {"a held key is a single press after 100 ms; its release is swallowed",
       100,
       500,
       true,
       {{0, P}, {300, R}},
       {{100, kSingle}}},
      {"a single press at exactly the window",
       100,
       500,
       true,
       {{0, P}, {100, R}},
       {{100, kSingle}}},
      {"a chord released before its window",
       100,
       500,
       true,
       {{0, P}, {20, P}, {200, R}, {250, R}},
       {{200, kChordReleased}}},
      // The window runs from the second key.
      {"a chord held for its window",
       100,
       500,
       true,
       {{0, P}, {20, P}, {600, R}, {610, R}},
       {{520, kChordHeld}}},
      {"two chords in a row",
       100,
       500,
       true,
       {{0, P}, {10, P}, {100, R}, {110, R}, {300, P}, {310, P}, {400, R}, {410, R}},
       {{100, kChordReleased}, {400, kChordReleased}}},
      {"a second key after the first one's single press is no chord; its release is",
       100,
       500,
       true,
       {{0, P}, {150, P}, {200, R}, {220, R}},
       {{100, kSingle}, {220, kSingle}}},
      {"... or it is a single press once held for the window",
       100,
       500,
       true,
       {{0, P}, {150, P}, {200, R}, {400, R}},
       {{100, kSingle}, {250, kSingle}}},
      {"a release without a press changes nothing",
       100,
       500,
       true,
       {{0, R}, {100, P}, {150, R}, {300, P}, {320, P}, {400, R}, {410, R}},
       {{150, kSingle}, {400, kChordReleased}}},
      // The EQ keys' windows: the chord counts at the next tick.
      {"the chord at the tick after both keys are down",
       100,
       0,
       true,
       {{0, P}, {35, P}, {100, R}, {120, R}},
       {{40, kChordHeld}}},
      {"an EQ key tap", 100, 0, true, {{0, P}, {60, R}}, {{60, kSingle}}},
      // A negative window never passes.
      {"no single window: the release decides",
       -1,
       500,
       true,
       {{0, P}, {700, R}},
       {{700, kSingle}}},
      {"no chord window: the release decides",
       100,
       -1,
       true,
       {{0, P}, {20, P}, {900, R}, {950, R}},
       {{900, kChordReleased}}},
      // Without a clock only the releases give results.
      {"no clock: a held key counts at its release",
       100,
       500,
       false,
       {{0, P}, {300, R}},
       {{300, kSingle}}},
      {"no clock: a held chord counts at its release",
       100,
       500,
       false,
       {{0, P}, {20, P}, {600, R}, {610, R}},
       {{600, kChordReleased}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Host, root and press are new for each case, so no key state carries over, and press is
    // destroyed before the root and host declared ahead of it.
    Sim::SimHost host;
    std::atomic<IHostRoot*> root{c.clock ? host.rootInterface() : nullptr};
    SimultaneousPress press(c.singleWindow, c.chordWindow, RemoteClock(root));
    // The last event of any case is at 950, so running to 1500 leaves more than the longest window
    // of 500 ms for an unwanted late result to show up.
    EXPECT_EQ(run(press, host, c.keys, 1500), c.results);
    EXPECT_EQ(press.keysDown(), 0);
    // Checked while press still exists, so it may not keep a reference to the idle manager between
    // calls.
    EXPECT_EQ(host.idleManager().extraReferences(), 0);
  }
}

TEST(SimultaneousPressTest, ARootWithoutAClockGivesResultsOnlyAtReleases) {
  Sim::SimHost host;
  // Unlike the table's cases without a clock, the root here is not null; only the interface is
  // refused.
  host.withhold(IID_IIdleManager);
  std::atomic<IHostRoot*> root{host.rootInterface()};
  SimultaneousPress press(100, 500, RemoteClock(root));
  // The first key is held past its 100 ms window, yet its single press is reported at the release
  // at 300, not at 100.
  EXPECT_EQ(run(press, host, {{0, P}, {300, R}, {400, P}, {410, P}, {900, R}, {910, R}}, 1000),
            (std::vector<Reported>{{300, kSingle}, {900, kChordReleased}}));
}

}  // namespace simultaneous_press_test
}  // namespace Corvalune
