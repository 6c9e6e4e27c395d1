#include "remote/jog_controller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "device/device_protocol.h"
#include "simhost/core/sim_host.h"
#include "simhost/objects/sim_parameter.h"
#include "simhost/objects/sim_value.h"
#include "tests/remote/recording_actions.h"

namespace Corvalune {
namespace {

using Wheel = JogController::WheelMode;

// The clock's time when a test starts.
constexpr int32 kStart = 10000;
// Cases of one table start this far apart, so that nothing of a case's
// timing reaches into the next.
constexpr int32 kCaseGap = 10000;
constexpr int32 kIdlePeriod = 10;

std::vector<int32> times(int32 count, int32 value) { return std::vector<int32>(count, value); }
std::vector<int32> join(std::vector<int32> a, const std::vector<int32>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A jog wheel on the simulated host's clock, driven as the remote object
// drives it: an idle tick every 10 ms runs the momentum tick and, while keys
// wait, the deferred-key flush.
class JogTest : public ::testing::Test {
 protected:
  JogTest() { host.setTime(kStart); }

  // Every time below is relative to the start of the current case.
  void startCase() {
    host.advance(kCaseGap);
    base = host.now();
    actions.clear();
  }
  void idle() {
    if (beforeTick) beforeTick(host.now() - base);
    jog.momentumTick(position, actions);
    if (jog.hasDeferredKeys()) jog.flushDeferredKeys(actions);
  }
  // Idle ticks every 10 ms until `offset` ms after the start; an input at
  // `offset` then comes after that time's tick.
  void runTo(int32 offset) {
    while (host.now() < base + offset) {
      host.advance(kIdlePeriod);
      idle();
    }
  }
  std::vector<int32> wheelSteps() const { return actions.inputValues(kNexusKnob); }
  std::vector<int32> wheelStepTimes() const {
    std::vector<int32> result;
    for (const auto& call : actions.ofKind("input"))
      if (call.control == kNexusKnob) result.push_back(call.time - base);
    return result;
  }
  // The keys that reached the host, as "control value @time".
  std::vector<std::string> keysSent() const {
    std::vector<std::string> result;
    for (const auto& call : actions.ofKind("input")) {
      if (call.control == kNexusKnob) continue;
      result.push_back(std::to_string(call.control) + " " + std::to_string(call.value) + " @" +
                       std::to_string(call.time - base));
    }
    return result;
  }

  Sim::SimHost host;
  std::atomic<IHostRoot*> root{host.rootInterface()};
  JogController jog{RemoteClock(root)};
  RecordingActions actions{host};
  int32 base = kStart;
  IHostValue* position = nullptr;
  std::function<void(int32 offset)> beforeTick;
};

TEST_F(JogTest, MomentumInJogModeSlowsDownAndStops) {
  struct Case {
    const char* what;
    std::vector<int32> input;  // as the knob conversion delivers it
    int32 speed;
    std::vector<int32> sent;
  };
  const std::vector<int32> from30 = {30, 24, 22, 20, 18, 16, 14, 12, 10, 8, 7, 6, 5, 4, 3, 2, 1};
  std::vector<int32> from30Back;
  for (int32 v : from30) from30Back.push_back(128 - v);
  const Case cases[] = {
      {"a spin of 30", {30}, 30, from30},
      // Device values 2, 3, 2 after acceleration, within one tick.
      {"steps of 4, 8, 4", {4, 8, 4}, 8, {8, 7, 6, 5, 4, 3, 2, 1}},
      {"a spin of 30 counter-clockwise", {98}, -30, from30Back},
      {"a single step", {1}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startCase();
    jog.reset(Wheel::kJog);
    for (int32 v : c.input) EXPECT_TRUE(jog.onWheel(v));
    EXPECT_EQ(jog.speed(), c.speed);
    runTo(2000);
    EXPECT_EQ(wheelSteps(), c.sent);
    // One step at each 50 ms from the first tick on.
    const std::vector<int32> at = wheelStepTimes();
    for (std::size_t i = 0; i < at.size(); ++i)
      EXPECT_EQ(at[i], kIdlePeriod + 50 * static_cast<int32>(i));
    EXPECT_EQ(jog.speed(), 0);
  }
}

TEST_F(JogTest, RestlessKeepsItsSpeedUntilStopped) {
  jog.reset(Wheel::kRestless);
  for (int32 v : {4, 8, 4}) EXPECT_TRUE(jog.onWheel(v));
  EXPECT_EQ(jog.speed(), 8);
  runTo(2000);
  // Ticks at 10, 60, ..., 1960.
  EXPECT_EQ(wheelSteps(), times(40, 8));

  jog.stop();
  EXPECT_EQ(jog.speed(), 0);
  runTo(3000);
  EXPECT_EQ(wheelSteps().size(), 40u);
}

TEST_F(JogTest, RestlessEndsWhenThePositionTextStopsChanging) {
  Sim::SimParameter parameter(host, "position");
  Sim::SimValue plainValue;
  struct Case {
    const char* what;
    Wheel mode;
    int32 spin;
    IHostValue* position;
    // The position's text at a tick.
    std::function<std::string(int32 offset)> text;
    size_t steps;  // sent within 2 s
  };
  const Case cases[] = {
      // The first reading is new, ten more equal readings end the momentum.
      {"the position stands still", Wheel::kRestless, 8, &parameter,
       [](int32) { return std::string("12.1.1.0"); }, 11},
      // Readings at 10, 60, ..., 510 differ; 560 is the first one of the
      // stopped text; 1060 the tenth equal one.
      {"the position moves, then stops", Wheel::kRestless, 8, &parameter,
       [](int32 t) { return std::to_string(t < 525 ? t : 525); }, 22},
      // The host fills all 256 bytes without a terminator: the texts are
      // compared within them, and what differs beyond is not read.
      {"texts equal within the 256 bytes", Wheel::kRestless, 8, &parameter,
       [](int32 t) { return std::string(256, 'x') + std::to_string(t); }, 11},
      {"texts that differ in their 256th byte", Wheel::kRestless, 8, &parameter,
       [](int32 t) { return std::string(255, 'x') + static_cast<char>('a' + (t / 10) % 26); }, 40},
      {"a position value that is no parameter", Wheel::kRestless, 8, &plainValue, nullptr, 40},
      {"no position", Wheel::kRestless, 8, nullptr, nullptr, 40},
      // A spin of 30 slows down in 17 steps; the position is not read.
      {"Jog Mode stops by itself", Wheel::kJog, 30, &parameter,
       [](int32) { return std::string("12.1.1.0"); }, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startCase();
    position = c.position;
    beforeTick = [&](int32 offset) {
      if (c.text) parameter.setFixedText(c.text(offset));
    };
    jog.reset(c.mode);
    jog.onWheel(c.spin);
    runTo(2000);
    EXPECT_EQ(wheelSteps().size(), c.steps);
    EXPECT_EQ(jog.stallCount(), 0);
    EXPECT_EQ(parameter.extraReferences(), 0);
    EXPECT_EQ(parameter.overReleases(), 0);
  }
}

TEST_F(JogTest, AStalledPositionStaysStalledHoweverOftenItIsRead) {
  Sim::SimParameter parameter(host, "position");
  parameter.setFixedText("99.4.4.119");
  jog.reset(Wheel::kRestless);
  jog.onWheel(8);
  EXPECT_FALSE(jog.positionStalled(&parameter));
  for (int i = 1; i < 1000; ++i) EXPECT_EQ(jog.positionStalled(&parameter), i >= 10);
  EXPECT_EQ(parameter.extraReferences(), 0);
}

TEST_F(JogTest, WheelStepsAreFilteredAndMomentumFollowsThem) {
  struct Step {
    int32 at;
    int32 value;
    bool passed;
    int32 speedAfter;
  };
  struct Case {
    const char* what;
    bool restless;
    std::vector<Step> steps;
    std::vector<int32> sent;  // momentum until 300 ms after the last step
  };
  const Case cases[] = {
      {"one step back is dropped, and single steps for 200 ms after it",
       false,
       {{0, 8, true, 8},
        {20, 127, false, 0},
        {70, 1, false, 0},
        {150, 127, false, 0},
        {210, 1, false, 0},
        {230, 1, true, 0}},
       {8}},
      // Device value 66 is four steps after acceleration.
      {"a larger step back passes at once and turns the momentum",
       false,
       {{0, 8, true, 8}, {20, 124, true, -4}},
       {8, 124, 125, 126, 127}},
      {"a larger step ends the reversal window",
       false,
       {{0, 8, true, 8}, {20, 127, false, 0}, {60, 4, true, 4}, {70, 1, true, 4}},
       {8, 4, 4, 3, 2, 1}},
      {"single steps along the travel keep the fastest step",
       false,
       {{0, 8, true, 8}, {20, 1, true, 8}},
       {8, 8, 7, 6, 5, 4, 3}},
      // The last momentum step is at 360; the history lasts until 860.
      {"a step back after the momentum ended is still a reversal",
       false,
       {{0, 8, true, 8}, {850, 127, false, 0}},
       {8, 7, 6, 5, 4, 3, 2, 1}},
      {"once the history expired a step back is an ordinary step",
       false,
       {{0, 8, true, 8}, {870, 127, true, 0}},
       {8, 7, 6, 5, 4, 3, 2, 1}},
      {"a single step in Jog Mode gives no momentum", false, {{0, 1, true, 0}}, {}},
      {"a single step in Restless keeps going", true, {{0, 1, true, 1}}, times(6, 1)},
      {"within 500 ms the faster step is kept",
       true,
       {{0, 8, true, 8}, {490, 4, true, 8}},
       times(16, 8)},
      // Steps of 8 at 10, ..., 960; then 4 at 1010, ..., 1260.
      {"after a 500 ms pause a step starts a new movement",
       true,
       {{0, 8, true, 8}, {490, 4, true, 8}, {990, 4, true, 4}},
       join(times(20, 8), times(6, 4))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startCase();
    jog.reset(c.restless ? Wheel::kRestless : Wheel::kJog);
    runTo(0);
    for (const Step& s : c.steps) {
      SCOPED_TRACE(s.at);
      runTo(s.at);
      EXPECT_EQ(jog.onWheel(s.value), s.passed);
      EXPECT_EQ(jog.speed(), s.speedAfter);
    }
    runTo(c.steps.back().at + 300);
    EXPECT_EQ(wheelSteps(), c.sent);
    // Let the reversal window close before the next case.
    runTo(c.steps.back().at + 600);
  }
}

TEST_F(JogTest, PlayAndRecordWaitWhileTheWheelMoves) {
  struct Key {
    int32 at;
    int32 control;
    int32 value;
    bool taken;
  };
  struct Case {
    const char* what;
    bool moving;  // a spin of 8 in Restless at 0
    std::vector<Key> keys;
    std::vector<std::string> sent;  // "control value @time"
    size_t wheelSteps;              // until 400 ms after the last key
  };
  const Case cases[] = {
      {"Play waits 200 ms and stops the momentum",
       true,
       {{100, kPlay, 127, true}, {120, kPlay, 0, true}},
       {"38 127 @300", "38 0 @300"},
       2},
      {"Record held past the flush: its real release is dropped",
       true,
       {{100, kRecord, 127, true}, {400, kRecord, 0, true}},
       {"39 127 @300", "39 0 @300"},
       2},
      {"keys pressed while others wait keep their order",
       true,
       {{100, kPlay, 127, true},
        {120, kPlay, 0, true},
        {150, kRecord, 127, true},
        {170, kRecord, 0, true}},
       {"38 127 @300", "38 0 @300", "39 127 @300", "39 0 @300"},
       2},
      {"a release while the wheel moves is dropped", true, {{100, kPlay, 0, true}}, {}, 10},
      {"one release is dropped for each press taken",
       true,
       {{100, kPlay, 127, true}, {120, kPlay, 0, true}, {500, kPlay, 0, false}},
       {"38 127 @300", "38 0 @300"},
       2},
      {"a lost release does not swallow a later one",
       true,
       {{100, kRecord, 127, true}, {500, kRecord, 127, false}, {520, kRecord, 0, false}},
       {"39 127 @300", "39 0 @300"},
       2},
      {"other keys are not taken", true, {{100, kStop, 127, false}}, {}, 10},
      {"with the wheel still the keys go at once",
       false,
       {{100, kPlay, 127, false}, {150, kPlay, 0, false}},
       {},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startCase();
    jog.reset(Wheel::kRestless);
    if (c.moving) jog.onWheel(8);
    for (const Key& k : c.keys) {
      SCOPED_TRACE(k.at);
      runTo(k.at);
      EXPECT_EQ(jog.offerKey(k.control, k.value), k.taken);
      if (k.taken && k.value > 0) {
        EXPECT_EQ(jog.speed(), 0);
      }
    }
    runTo(c.keys.back().at + 400);
    EXPECT_EQ(keysSent(), c.sent);
    EXPECT_EQ(wheelSteps().size(), c.wheelSteps);
    EXPECT_FALSE(jog.hasDeferredKeys());
  }
}

TEST_F(JogTest, ModesResetTheMomentumAndRememberTheLastJogMode) {
  struct Case {
    std::vector<Wheel> modes;
    bool restless;
    bool lastJogModeRestless;
  };
  const Case cases[] = {
      {{Wheel::kRestless}, true, true},
      {{Wheel::kRestless, Wheel::kNexusKnob}, false, true},
      {{Wheel::kRestless, Wheel::kNexusKnob, Wheel::kNexusKnob}, false, true},
      {{Wheel::kRestless, Wheel::kJog}, false, false},
      {{Wheel::kJog, Wheel::kNexusKnob}, false, false},
      {{Wheel::kNexusKnob}, false, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    JogController fresh{RemoteClock(root)};
    for (Wheel mode : c.modes) {
      fresh.reset(Wheel::kRestless);
      fresh.onWheel(30);
      ASSERT_NE(fresh.speed(), 0);
      fresh.reset(mode);
      EXPECT_EQ(fresh.speed(), 0);
      EXPECT_FALSE(fresh.momentumDue());
    }
    // reset(kRestless) above set the memory; replay the sequence alone.
    JogController replay{RemoteClock(root)};
    for (Wheel mode : c.modes) replay.reset(mode);
    EXPECT_EQ(replay.restless(), c.restless);
    EXPECT_EQ(replay.lastJogModeRestless(), c.lastJogModeRestless);
  }
}

TEST_F(JogTest, ResetForgetsTheHistory) {
  jog.reset(Wheel::kJog);
  jog.onWheel(30);
  jog.reset(Wheel::kJog);
  // A slow single step after the reset builds no momentum from the old spin,
  // and a step back is no reversal.
  EXPECT_TRUE(jog.onWheel(1));
  EXPECT_EQ(jog.speed(), 0);
  jog.reset(Wheel::kJog);
  EXPECT_TRUE(jog.onWheel(127));
  EXPECT_FALSE(jog.reversalPending());
}

TEST_F(JogTest, WithoutAClockTheWheelPassesButBuildsNoMomentum) {
  struct Case {
    const char* what;
    bool rootSet;
    bool clockOffered;
  };
  const Case cases[] = {
      {"no host root", false, true},
      {"a root without a clock", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sim::SimHost other;
    other.setTime(kStart);
    if (!c.clockOffered) other.withhold(IID_IIdleManager);
    std::atomic<IHostRoot*> otherRoot{c.rootSet ? other.rootInterface() : nullptr};
    JogController noClock{RemoteClock(otherRoot)};
    RecordingActions sink(other);
    noClock.reset(Wheel::kRestless);
    EXPECT_TRUE(noClock.onWheel(30));
    EXPECT_TRUE(noClock.onWheel(127));
    EXPECT_EQ(noClock.speed(), 0);
    EXPECT_FALSE(noClock.offerKey(kPlay, 127));
    for (int i = 0; i < 100; ++i) {
      other.advance(kIdlePeriod);
      noClock.momentumTick(nullptr, sink);
    }
    EXPECT_TRUE(sink.calls().empty());
  }
}

TEST_F(JogTest, KeysTakenBeforeTheRootWentAwayAreNotHeldForEver) {
  jog.reset(Wheel::kRestless);
  jog.onWheel(8);
  root.store(nullptr);
  EXPECT_TRUE(jog.offerKey(kPlay, 127));
  jog.flushDeferredKeys(actions);
  EXPECT_EQ(keysSent(), (std::vector<std::string>{"38 127 @0", "38 0 @0"}));
  EXPECT_FALSE(jog.hasDeferredKeys());
}

TEST_F(JogTest, AnyInputValueStaysWithinOneWheelMessage) {
  std::vector<int32> values = {INT_MIN, INT_MIN + 1, -1000, -129, -128, -65,         -64,
                               -1,      0,           1,     63,   64,   65,          127,
                               128,     129,         255,   256,  1000, INT_MAX - 1, INT_MAX};
  for (int32 v = -300; v <= 300; v += 7) values.push_back(v);
  for (Wheel mode : {Wheel::kJog, Wheel::kRestless}) {
    jog.reset(mode);
    for (int32 v : values) {
      SCOPED_TRACE(v);
      jog.onWheel(v);
      EXPECT_GE(jog.speed(), -64);
      EXPECT_LE(jog.speed(), 63);
      host.advance(20);
      idle();
    }
  }
  for (int32 sent : wheelSteps()) {
    EXPECT_GE(sent, 0);
    EXPECT_LE(sent, 127);
  }
  EXPECT_FALSE(wheelSteps().empty());
}

}  // namespace
}  // namespace Corvalune
