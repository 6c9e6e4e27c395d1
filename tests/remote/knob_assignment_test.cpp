/*
 * Checks the switching of the four EQ-on controls between three knob modes by the "EQType" and
 * "AllBypass" keys, and the lamps and inputs that go with each mode. The fixture feeds key presses
 * to a KnobAssignment and moves the simulated clock by hand, one idle tick at a time, so every
 * timing is exact. What the object wants done arrives at a RecordingActions, whose texts and times
 * the tests compare. Lamp values from the host and EQ-on keys from the device take separate paths,
 * storeLamp() and remapInput(), and are tested at the end.
 */
#include "remote/knob_assignment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "device/device_protocol.h"
#include "simhost/core/sim_host.h"
#include "tests/remote/recording_actions.h"

namespace Corvalune {
// Named, not unnamed: its helpers share names with other files of the
// suite, which a unity build compiles as one unit.
namespace knob_assignment_test {

constexpr int32 kStart = 10000;
constexpr int32 kIdlePeriod = 10;

// The chord is both keys down together, a tap is released after 40 ms, and the hold lasts 300 ms,
// well past the 100 ms at which a held key counts by itself.
enum class Gesture { kChord, kTapEqType, kTapBypass, kHoldEqType };

// The EQ keys on the simulated clock with an idle tick every 10 ms.
class KnobAssignmentTest : public ::testing::Test {
 protected:
  KnobAssignmentTest() { host.setTime(kStart); }

  // Advances the clock before each tick, so the first tick comes 10 ms after the call. A duration
  // that is no multiple of 10 is rounded up: 25 would give three ticks.
  void idleFor(int32 milliseconds) {
    for (int32 t = 0; t < milliseconds; t += kIdlePeriod) {
      host.advance(kIdlePeriod);
      knobs.tick(actions);
    }
  }
  // Plays one gesture in real key order. In the chord one tick passes between the two presses, so
  // the keys need not go down at the same moment. The 50 ms after the switch keep one gesture
  // apart from the next.
  void perform(Gesture gesture) {
    switch (gesture) {
      case Gesture::kChord:
        knobs.onKey(kEQType, 127, actions);
        idleFor(10);
        knobs.onKey(kAllBypass, 127, actions);
        idleFor(30);
        knobs.onKey(kEQType, 0, actions);
        knobs.onKey(kAllBypass, 0, actions);
        break;
      case Gesture::kTapEqType:
      case Gesture::kTapBypass: {
        const int32 key = gesture == Gesture::kTapEqType ? kEQType : kAllBypass;
        knobs.onKey(key, 127, actions);
        idleFor(40);
        knobs.onKey(key, 0, actions);
        break;
      }
      case Gesture::kHoldEqType:
        knobs.onKey(kEQType, 127, actions);
        idleFor(300);
        knobs.onKey(kEQType, 0, actions);
        break;
    }
    idleFor(50);
  }
  std::vector<std::string> texts() const { return actions.texts(); }

  // The order of these members matters: root takes its pointer from host, knobs reads its clock
  // through root, and actions refers to host. Destruction runs in reverse, so host outlives them.
  Sim::SimHost host;
  std::atomic<IHostRoot*> root{host.rootInterface()};
  KnobAssignment knobs{RemoteClock(root)};
  RecordingActions actions{host};
};

TEST_F(KnobAssignmentTest, KeysAndTheChordCycleThroughTheModes) {
  struct Step {
    Gesture gesture;
    int32 mode;
  };
  // The keys are not toggles here: a second tap of the key that belongs to the current mode leaves
  // the mode as it is, and the chord leads to 0 from mode 1 as well as from mode 2.
  const Step steps[] = {
      {Gesture::kChord, 1},     {Gesture::kTapEqType, 1}, {Gesture::kTapBypass, 2},
      {Gesture::kTapBypass, 2}, {Gesture::kTapEqType, 1}, {Gesture::kChord, 0},
      {Gesture::kChord, 1},     {Gesture::kTapBypass, 2}, {Gesture::kChord, 0},
  };
  std::vector<int32> posted;
  for (const Step& s : steps) {
    SCOPED_TRACE(static_cast<int>(&s - steps));
    perform(s.gesture);
    EXPECT_EQ(knobs.knobMode(), s.mode);
    // Repeated modes are entered once, because a gesture that changes nothing must send nothing.
    // The nine steps give 1, 2, 1, 0, 1, 2, 0.
    if (posted.empty() || posted.back() != s.mode) posted.push_back(s.mode);
  }
  std::vector<int32> sent;
  for (const auto& call : actions.ofKind("knobMode")) sent.push_back(call.value);
  EXPECT_EQ(sent, posted);
  // In modes 1 and 2 the keys never reach the host.
  EXPECT_TRUE(actions.ofKind("input").empty());
}

TEST_F(KnobAssignmentTest, AModeShowsItsLampsAndTheHostsStoredValues) {
  struct Case {
    const char* what;
    std::vector<Gesture> before;
    Gesture gesture;
    std::vector<std::string> calls;
  };
  // Controls 41 to 44 are the EQ-on lamps, 45 is "AllBypass" and 46 is "EQType". The order of the
  // calls is checked too: the mode first, then the lamp left by the old mode, then the stored
  // values, and for modes 1 and 2 the blinking lamp last.
  const Case cases[] = {
      // The blinking "EQType" lamp comes on in the same tick.
      {"to mode 1",
       {},
       Gesture::kChord,
       {"knobMode 1", "lamp 45 0", "lamp 41 0", "lamp 42 127", "lamp 43 0", "lamp 44 0",
        "lamp 46 127"}},
      {"to mode 2",
       {Gesture::kChord},
       Gesture::kTapBypass,
       {"knobMode 2", "lamp 46 0", "lamp 41 127", "lamp 42 127", "lamp 43 0", "lamp 44 0",
        "lamp 45 127"}},
      {"back to mode 1",
       {Gesture::kChord, Gesture::kTapBypass},
       Gesture::kTapEqType,
       {"knobMode 1", "lamp 45 0", "lamp 41 0", "lamp 42 127", "lamp 43 0", "lamp 44 0",
        "lamp 46 127"}},
      {"back to mode 0",
       {Gesture::kChord, Gesture::kTapBypass},
       Gesture::kChord,
       {"knobMode 0", "lamp 46 0", "lamp 45 127", "lamp 41 127", "lamp 42 0", "lamp 43 127",
        "lamp 44 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KnobAssignment fresh{RemoteClock(root)};
    // The host's lamp values, kept while another mode shows.
    int32 lamp = kAllBypass;
    fresh.storeLamp(&lamp, 127);
    // Three different patterns, so that a mode showing another mode's values is noticed. Mode 2
    // must light 41 and 42, for example, while mode 1 lights only 42.
    const int32 eqOn[] = {127, 0, 127, 0};
    const int32 sends1[] = {0, 127, 0, 0};
    const int32 sends2[] = {127, 127, 0, 0};
    for (int32 i = 0; i < 4; ++i) {
      // Counts on the ids of each group of four being consecutive. Copies are passed because
      // storeLamp() may rewrite the control it is given.
      int32 eq = kEQ1_ON + i, send1 = kVirtButton1 + i, send2 = kVirtButton5 + i;
      fresh.storeLamp(&eq, eqOn[i]);
      fresh.storeLamp(&send1, sends1[i]);
      fresh.storeLamp(&send2, sends2[i]);
    }
    RecordingActions record(host);
    // A shorter form of perform(): a tap has no tick between press and release, and the chord has
    // exactly one. The blinking lamp thus comes on in the chord's own tick, or for a tap in the
    // first tick of the loop below.
    auto act = [&](Gesture g) {
      const int32 key = g == Gesture::kTapEqType ? kEQType : kAllBypass;
      if (g == Gesture::kChord) {
        fresh.onKey(kEQType, 127, record);
        fresh.onKey(kAllBypass, 127, record);
        host.advance(kIdlePeriod);
        fresh.tick(record);
        fresh.onKey(kEQType, 0, record);
        fresh.onKey(kAllBypass, 0, record);
      } else {
        fresh.onKey(key, 127, record);
        fresh.onKey(key, 0, record);
      }
    };
    for (Gesture g : c.before) act(g);
    // Drops what the preparing gestures caused, so that the expected calls belong to the last
    // gesture alone.
    record.clear();
    act(c.gesture);
    // Within the blink interval: no further lamp changes.
    for (int32 t = 0; t < 100; t += kIdlePeriod) {
      host.advance(kIdlePeriod);
      fresh.tick(record);
    }
    EXPECT_EQ(record.texts(), c.calls);
  }
}

TEST_F(KnobAssignmentTest, TheModesKeyBlinksWithAPeriodOfOneSecond) {
  struct Case {
    std::vector<Gesture> gestures;
    int32 blinking;
  };
  const Case cases[] = {
      {{Gesture::kChord}, kEQType},
      {{Gesture::kChord, Gesture::kTapBypass}, kAllBypass},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blinking);
    // The object is shared by both cases, and the chord would lead out of a mode left over from
    // the first one.
    knobs.setKnobMode(0, actions);
    for (Gesture g : c.gestures) perform(g);
    actions.clear();
    idleFor(2000);
    // The lamp changed last in the chord's tick; it changes again every
    // 500 ms, alternating.
    const auto calls = actions.ofKind("lamp");
    // For the chord the lamp came on 70 ms before the recording was cleared, so it changes 430,
    // 930, 1430 and 1930 ms into the 2000 ms.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].value, kLampOff);
    for (size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].control, c.blinking);
      if (i == 0) continue;
      EXPECT_EQ(calls[i].time - calls[i - 1].time, 500);
      // Subtracting from kLampOn turns on into off and back, which works because kLampOff is zero.
      EXPECT_EQ(calls[i].value, kLampOn - calls[i - 1].value);
    }
  }
}

TEST_F(KnobAssignmentTest, InModeZeroTheKeysWorkAlone) {
  struct Case {
    Gesture gesture;
    std::vector<std::string> calls;
    bool eqTypeMode;
  };
  // The cases build on each other: the selection toggles, so each "on" case needs the "off" state
  // that the previous one left. A hold must toggle once, not again at its release.
  const Case cases[] = {
      {Gesture::kTapEqType, {"lamp 46 127"}, true},
      {Gesture::kTapEqType, {"lamp 46 0"}, false},
      // Held beyond the single window: counts at 100 ms, the release is
      // swallowed.
      {Gesture::kHoldEqType, {"lamp 46 127"}, true},
      {Gesture::kHoldEqType, {"lamp 46 0"}, false},
      // The host's binding toggles the bypass; the lamp follows its feedback.
      {Gesture::kTapBypass, {"input 45 127", "input 45 0"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(&c - cases));
    actions.clear();
    perform(c.gesture);
    EXPECT_EQ(texts(), c.calls);
    EXPECT_EQ(knobs.eqTypeMode(), c.eqTypeMode);
    EXPECT_EQ(knobs.knobMode(), 0);
  }
}

TEST_F(KnobAssignmentTest, TheEqTypeSelectionEndsWithModeZeroOrAChannelChange) {
  perform(Gesture::kTapEqType);
  ASSERT_TRUE(knobs.eqTypeMode());
  // The return value tells whether a selection was ended, so a second call right after it reports
  // false.
  EXPECT_TRUE(knobs.channelChanged());
  EXPECT_FALSE(knobs.eqTypeMode());
  EXPECT_FALSE(knobs.channelChanged());

  // Outside mode 0 a channel change leaves it; the way back to mode 0 ends it.
  perform(Gesture::kTapEqType);
  perform(Gesture::kChord);
  EXPECT_FALSE(knobs.channelChanged());
  EXPECT_TRUE(knobs.eqTypeMode());
  perform(Gesture::kChord);
  EXPECT_EQ(knobs.knobMode(), 0);
  EXPECT_FALSE(knobs.eqTypeMode());
}

TEST_F(KnobAssignmentTest, LampsAreKeptAndShownOnlyInTheirMode) {
  struct Case {
    int32 mode;
    int32 control;
    int32 shownAt;  // kKeptOnly: not sent now
  };
  // A marker that can't be mistaken for a control of the table, where -1 is a real case.
  constexpr int32 kKeptOnly = INT32_MIN;
  const Case cases[] = {
      {0, kAllBypass, kAllBypass},
      {1, kAllBypass, kKeptOnly},
      {2, kAllBypass, kKeptOnly},
      {0, kEQ1_ON, kEQ1_ON},
      {0, kEQ4_ON, kEQ4_ON},
      {1, kEQ1_ON, kKeptOnly},
      {2, kEQ4_ON, kKeptOnly},
      {0, kVirtButton1, kKeptOnly},
      {1, kVirtButton1, kEQ1_ON},
      {1, kVirtButton4, kEQ4_ON},
      {2, kVirtButton4, kKeptOnly},
      {0, kVirtButton5, kKeptOnly},
      {1, kVirtButton8, kKeptOnly},
      {2, kVirtButton5, kEQ1_ON},
      {2, kVirtButton8, kEQ4_ON},
      // Every other control is no lamp of the knob modes, a negative one too.
      {1, kEQType, kEQType},
      {1, kMonitor, kMonitor},
      {2, -1, -1},
      {2, kControlCount, kControlCount},
      {0, 1000, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", control " << c.control);
    knobs.setKnobMode(c.mode, actions);
    int32 control = c.control;
    // Returns whether the lamp is to be sent now, and rewrites the control to the lamp that shows
    // it: in mode 2 kVirtButton8 becomes kEQ4_ON. When it returns false, the control is not looked
    // at further.
    const bool sent = knobs.storeLamp(&control, 99);
    if (c.shownAt == kKeptOnly) {
      EXPECT_FALSE(sent);
    } else {
      EXPECT_TRUE(sent);
      EXPECT_EQ(control, c.shownAt);
    }
  }
}

// The opposite direction of the lamp mapping: EQ-on key n becomes send n in mode 1 and send n + 4
// in mode 2. Other controls pass unchanged, even a negative one.
TEST_F(KnobAssignmentTest, EqOnKeysReachTheHostAsTheSendButtonsOfTheMode) {
  struct Case {
    int32 mode;
    int32 control;
    int32 passed;
  };
  const Case cases[] = {
      {0, kEQ1_ON, kEQ1_ON},         {0, kEQ4_ON, kEQ4_ON},       {1, kEQ1_ON, kVirtButton1},
      {1, kEQ4_ON, kVirtButton4},    {2, kEQ1_ON, kVirtButton5},  {2, kEQ4_ON, kVirtButton8},
      {1, kFootSwitch, kFootSwitch}, {2, kAllBypass, kAllBypass}, {1, -5, -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", control " << c.control);
    knobs.setKnobMode(c.mode, actions);
    EXPECT_EQ(knobs.remapInput(c.control), c.passed);
  }
}

}  // namespace knob_assignment_test
}  // namespace Corvalune
