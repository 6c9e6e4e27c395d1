#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simhost/objects/sim_parameter.h"
#include "tests/remote/qj412_input_fixture.h"

namespace Corvalune {
// Named, not unnamed: its helpers share names with other files of the
// suite, which a unity build compiles as one unit.
namespace qj412_hwremote_wheel_test {

using Strings = std::vector<std::string>;
using Values = std::vector<int32>;

Values join(Values a, const Values& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The jog wheel through the remote object: device values are accelerated
// and converted before the jog controller sees them, and the momentum steps
// reach the host as wheel input from the idle ticks.
class RemoteWheelTest : public Test::InputFixture {
 protected:
  void SetUp() override {
    InputFixture::SetUp();
    startAsTheHostDoes();
  }

  // Reconnects with a position parameter whose display text the test sets.
  void withPositionDisplay() {
    transport.setParameter(Corvalune::Test::kTransportPositionTag, positionDisplay.asValue());
    ASSERT_TRUE(remote->connectHost(&framework));
    positionDisplay.setFixedText("1.1.1.0");
    forget();
  }
  // The wheel steps' times since the last forget().
  Values wheelStepTimes() {
    Values result;
    for (const std::string& input : inputs(true)) {
      if (input.rfind("15 ", 0) != 0) continue;
      result.push_back(std::stoi(input.substr(input.find('@') + 1)));
    }
    return result;
  }

  Sim::SimParameter positionDisplay{host, "position"};
};

TEST_F(RemoteWheelTest, InJogModeASpinKeepsThePositionMovingAndSlowsDownToAStop) {
  struct Case {
    const char* what;
    Values device;  // within one idle period
    Values passed;  // at once
    Values momentum;
  };
  const Case cases[] = {
      {"a fast spin", {15}, {30}, {30, 24, 22, 20, 18, 16, 14, 12, 10, 8, 7, 6, 5, 4, 3, 2, 1}},
      {"clicks of 2, 3, 2", {2, 3, 2}, {4, 8, 4}, {8, 7, 6, 5, 4, 3, 2, 1}},
      {"counter-clockwise",
       {70},
       {98},
       {98, 104, 106, 108, 110, 112, 114, 116, 118, 120, 121, 122, 123, 124, 125, 126, 127}},
      {"a single click", {1}, {1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    remote->modeActivated("Jog Mode");
    idleFor(1000);
    forget();
    for (int32 value : c.device) remote->controlInput(kNexusKnob, value);
    idleFor(2000);
    EXPECT_EQ(wheelSteps(), join(c.passed, c.momentum));
    const Values times = wheelStepTimes();
    for (std::size_t i = c.passed.size() + 1; i < times.size(); ++i)
      EXPECT_EQ(times[i] - times[i - 1], 50) << i;
    EXPECT_EQ(qj412()->jogWheel().speed(), 0);
  }
}

TEST_F(RemoteWheelTest, RestlessKeepsItsSpeedUntilStopOrAStalledPositionDisplay) {
  withPositionDisplay();
  // Each case's display differs from the one before, which the controller
  // still remembers.
  const std::string full(256, 'x');
  const std::string otherFull(256, 'y');
  struct Case {
    const char* what;
    std::string display;
    bool changing;      // a new text at every tick
    std::string tail;   // changing text past the first 256 bytes
    int32 stopAt;       // ms, 0 for never
    std::size_t steps;  // momentum steps of 8
  };
  const Case cases[] = {
      {"a moving position, stopped", "", true, "", 500, 10},
      {"a position that stays", "3.1.1.0", false, "", 0, 11},
      {"a display that fills every byte", full + "123", false, "", 0, 11},
      {"changes only past the 256th byte", otherFull, true, "tail", 0, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    remote->modeActivated("Restless");
    idleFor(1000);
    forget();
    for (int32 value : {2, 3, 2}) remote->controlInput(kNexusKnob, value);
    int32 counter = 0;
    for (int32 t = 10; t <= 2000; t += Corvalune::Test::kIdlePeriod) {
      if (c.changing)
        positionDisplay.setFixedText(c.display + c.tail + std::to_string(++counter));
      else
        positionDisplay.setFixedText(c.display);
      host.advance(Corvalune::Test::kIdlePeriod);
      remote->idleTick();
      if (t == c.stopAt) press(kStop);
    }
    EXPECT_EQ(wheelSteps(), join({4, 8, 4}, Values(c.steps, 8)));
    EXPECT_EQ(qj412()->jogWheel().speed(), 0);
    if (c.stopAt != 0) {
      // The key still reaches the host's transport.
      EXPECT_EQ(inputs().back(), "37 127");
    }
  }
}

TEST_F(RemoteWheelTest, AOneClickReversalIsDroppedAndSoAreSingleClicksForTheNext200ms) {
  struct Case {
    const char* what;
    std::vector<std::pair<int32, int32>> script;  // (ms, device value)
    Values passed;                                // all wheel input, in order
  };
  const Case cases[] = {
      {"one click back", {{0, 15}, {20, 65}, {40, 65}, {100, 1}, {260, 1}}, {30, 30, 1}},
      {"four clicks back", {{0, 15}, {20, 66}}, {30, 30, 124, 124, 125, 126, 127}},
      {"a larger turn after the reversal",
       {{0, 15}, {20, 65}, {40, 3}},
       {30, 30, 8, 8, 7, 6, 5, 4, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    remote->modeActivated("Jog Mode");
    idleFor(1000);
    forget();
    int32 at = 0;
    for (const auto& [time, value] : c.script) {
      idleFor(time - at);
      at = time;
      remote->controlInput(kNexusKnob, value);
    }
    idleFor(2000);
    EXPECT_EQ(wheelSteps(), c.passed);
  }
}

TEST_F(RemoteWheelTest, PlayAndRecordPressedWhileTheWheelMovesReachTheHost200msLater) {
  struct Case {
    const char* what;
    const char* mode;
    bool spinning;
    int32 key;
    Strings keys;  // timed, since the press
  };
  const Case cases[] = {
      {"Play while spinning", "Jog Mode", true, kPlay, {"38 127 @200", "38 0 @200"}},
      {"Record while spinning", "Restless", true, kRecord, {"39 127 @200", "39 0 @200"}},
      {"Play while still", "Jog Mode", false, kPlay, {"38 127 @0", "38 0 @30"}},
      {"Play in the knob mode", "Nexus Knob Mode", true, kPlay, {"38 127 @0", "38 0 @30"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    remote->modeActivated(c.mode);
    idleFor(1000);
    if (c.spinning) remote->controlInput(kNexusKnob, 15);
    idleFor(20);
    forget();
    press(c.key);
    idleFor(30);
    release(c.key);
    idleFor(500);
    Strings keys;
    for (const std::string& input : inputs(true))
      if (input.rfind("15 ", 0) != 0) keys.push_back(input);
    EXPECT_EQ(keys, c.keys);
    // The momentum stopped at the press.
    EXPECT_TRUE(wheelSteps().empty());
  }
}

TEST_F(RemoteWheelTest, TheKnobModeStopsTheMomentumAndTheKnobIsADialAgain) {
  remote->modeActivated("Jog Mode");
  remote->controlInput(kNexusKnob, 15);
  idleFor(100);
  remote->modeActivated("Nexus Knob Mode");
  forget();
  idleFor(1000);
  EXPECT_TRUE(inputs().empty());
  remote->controlInput(kNexusKnob, 15);
  remote->controlInput(kNexusKnob, 65);
  remote->controlInput(kNexusKnob, 1);
  idleFor(1000);
  EXPECT_EQ(wheelSteps(), (Values{30, 127, 1}));
}

}  // namespace qj412_hwremote_wheel_test
}  // namespace Corvalune
