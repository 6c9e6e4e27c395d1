#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/qj412_thread.h"
#include "simhost/core/sim_wait.h"
#include "tests/remote/qj412_input_fixture.h"

namespace Corvalune {
namespace {

using Strings = std::vector<std::string>;
using Test::Bytes;
using Test::takeReceivedMessages;
using Test::valueMessage;

// A press (true) or release of a key at a time, ms after the start.
struct KeyEvent {
  int32 at;
  int32 control;
  bool pressed;
};

class RemoteKeysTest : public Test::InputFixture {
 protected:
  void SetUp() override {
    InputFixture::SetUp();
    startAsTheHostDoes();
  }

  // Plays the events with idle ticks every 10 ms in between, then ticks on
  // until `until` ms.
  void play(const std::vector<KeyEvent>& events, int32 until) {
    int32 at = 0;
    for (const KeyEvent& event : events) {
      idleFor(event.at - at);
      at = event.at;
      remote->controlInput(event.control, event.pressed ? 127 : 0);
    }
    idleFor(until - at);
  }
  std::vector<std::string> commandsRun() {
    std::vector<std::string> result;
    for (const Sim::SimKeyCommands::Run& run : keyCommands.runs())
      result.push_back(run.category + "/" + run.name + " @" + std::to_string(run.time - base));
    return result;
  }
  std::vector<Bytes> knobModesPosted() {
    std::vector<Bytes> result;
    for (const Bytes& message : takeReceivedMessages())
      if (message[5] == static_cast<uint8>(DeviceCommand::KnobMode)) result.push_back(message);
    return result;
  }
};

TEST_F(RemoteKeysTest, StepKeysStepRepeatAndFoldByHowTheyArePressed) {
  const std::string toggle = "Project/Folding: Toggle Selected Track";
  const std::string fold = "Project/Folding: Fold Tracks";
  Strings heldSteps = {"24 127 @100", "24 0 @100"};
  for (int32 t = 500; t <= 1000; t += 50) {
    heldSteps.push_back("24 127 @" + std::to_string(t));
    heldSteps.push_back("24 0 @" + std::to_string(t));
  }
  struct Case {
    const char* what;
    std::vector<KeyEvent> events;
    Strings steps;
    Strings commands;
  };
  const Case cases[] = {
      {"a 50 ms tap", {{0, kPrevCH, true}, {50, kPrevCH, false}}, {"25 127 @50", "25 0 @50"}, {}},
      {"held for one second", {{0, kNextCH, true}, {1000, kNextCH, false}}, heldSteps, {}},
      {"both, released after 200 ms",
       {{0, kPrevCH, true}, {10, kNextCH, true}, {200, kNextCH, false}, {210, kPrevCH, false}},
       {},
       {toggle + " @200"}},
      {"both, held for 600 ms",
       {{0, kPrevCH, true}, {0, kNextCH, true}, {600, kPrevCH, false}, {600, kNextCH, false}},
       {},
       {fold + " @500"}},
      {"the second key after the first one's step",
       {{0, kNextCH, true}, {150, kPrevCH, true}, {170, kNextCH, false}, {200, kPrevCH, false}},
       {"24 127 @100", "24 0 @100", "25 127 @200", "25 0 @200"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    idleFor(1000);
    forget();
    play(c.events, 2000);
    EXPECT_EQ(inputs(true), c.steps);
    EXPECT_EQ(commandsRun(), c.commands);
  }
  EXPECT_EQ(heldSteps.size(), 24u);  // twelve steps
}

TEST_F(RemoteKeysTest, WithoutKeyCommandsAChordRunsNothing) {
  host.withhold(IID_IKeyCommands);
  play({{0, kPrevCH, true}, {0, kNextCH, true}, {100, kPrevCH, false}, {100, kNextCH, false}},
       1000);
  EXPECT_TRUE(inputs().empty());
  EXPECT_EQ(host.log().count("root.requestInterface(IKeyCommands)"), 1);
  host.offer(IID_IKeyCommands, &keyCommands);
}

TEST_F(RemoteKeysTest, InKnobModeZeroTheEqKeysSelectEqTypesAndBypassTheEq) {
  tap(kEQType);
  EXPECT_EQ(sentToDevice(), (Strings{"46 127"}));
  EXPECT_TRUE(qj412()->eqTypeSelection());
  forget();
  tap(kEQType);
  EXPECT_EQ(sentToDevice(), (Strings{"46 0"}));
  EXPECT_FALSE(qj412()->eqTypeSelection());

  // "AllBypass" is the host's: a click for its binding, the lamp from its
  // feedback.
  forget();
  tap(kAllBypass);
  EXPECT_EQ(inputs(), (Strings{"45 127", "45 0"}));
  EXPECT_TRUE(sentToDevice().empty());
  remote->controlFeedback(controlTable, kAllBypass, 127);
  EXPECT_EQ(sentToDevice(), (Strings{"45 127"}));

  // Held, a key counts at 100 ms; its release is then swallowed.
  forget();
  play({{0, kEQType, true}, {300, kEQType, false}}, 400);
  EXPECT_EQ(sentToDevice(true), (Strings{"46 127 @100"}));
  EXPECT_TRUE(takeReceivedMessages().empty());
}

TEST_F(RemoteKeysTest, TheEqKeyChordCyclesTheKnobModesWithTheirLampsAndABlinkingKey) {
  // The host's lamps, kept in mode 0: EQ bands 1 and 3 on, send 2 on, send 8
  // on, the bypass on.
  const int32 eqOn[] = {127, 0, 127, 0};
  const int32 sends1[] = {0, 127, 0, 0};
  const int32 sends2[] = {0, 0, 0, 127};
  for (int32 i = 0; i < 4; ++i) {
    remote->controlFeedback(controlTable, kEQ1_ON + i, eqOn[i]);
    remote->controlFeedback(controlTable, kVirtButton1 + i, sends1[i]);
    remote->controlFeedback(controlTable, kVirtButton5 + i, sends2[i]);
  }
  remote->controlFeedback(controlTable, kAllBypass, 127);
  EXPECT_EQ(sentToDevice(), (Strings{"41 127", "42 0", "43 127", "44 0", "45 127"}));

  // The chord: mode 1 at the next tick, its lamps, "EQType" blinking once a
  // second.
  forget();
  play({{0, kEQType, true}, {0, kAllBypass, true}, {40, kAllBypass, false}, {40, kEQType, false}},
       1200);
  EXPECT_EQ(qj412()->knobMode(), 1);
  EXPECT_EQ(knobModesPosted(), (std::vector<Bytes>{valueMessage(DeviceCommand::KnobMode, 1)}));
  EXPECT_EQ(sentToDevice(true), (Strings{"45 0 @10", "41 0 @10", "42 127 @10", "43 0 @10",
                                         "44 0 @10", "46 127 @10", "46 0 @510", "46 127 @1010"}));
  EXPECT_TRUE(inputs().empty());

  // "AllBypass" alone: mode 2, "AllBypass" blinking.
  forget();
  tap(kAllBypass);
  idleFor(600);
  EXPECT_EQ(qj412()->knobMode(), 2);
  EXPECT_EQ(knobModesPosted(), (std::vector<Bytes>{valueMessage(DeviceCommand::KnobMode, 2)}));
  EXPECT_EQ(sentToDevice(true), (Strings{"46 0 @0", "41 0 @0", "42 0 @0", "43 0 @0", "44 127 @0",
                                         "45 127 @10", "45 0 @510"}));
  EXPECT_TRUE(inputs().empty());

  // "EQType" alone: back to mode 1.
  forget();
  tap(kEQType);
  EXPECT_EQ(qj412()->knobMode(), 1);
  EXPECT_EQ(sentToDevice(), (Strings{"45 0", "41 0", "42 127", "43 0", "44 0"}));

  // The host changes a send's state in mode 1: shown at once; the bypass
  // only kept.
  forget();
  remote->controlFeedback(controlTable, kVirtButton3, 127);
  remote->controlFeedback(controlTable, kAllBypass, 0);
  remote->controlFeedback(controlTable, kEQ2_ON, 127);
  EXPECT_EQ(sentToDevice(), (Strings{"43 127"}));

  // The chord again (the blink of mode 1 starts at the first tick): mode 0,
  // at the first release, with the EQ lamps and the bypass as the host last
  // set them, and no more blinking.
  forget();
  play({{0, kAllBypass, true}, {20, kEQType, true}, {30, kEQType, false}, {50, kAllBypass, false}},
       1500);
  EXPECT_EQ(qj412()->knobMode(), 0);
  EXPECT_FALSE(qj412()->eqTypeSelection());
  EXPECT_EQ(knobModesPosted(), (std::vector<Bytes>{valueMessage(DeviceCommand::KnobMode, 0)}));
  EXPECT_EQ(sentToDevice(true), (Strings{"46 127 @10", "46 0 @30", "45 0 @30", "41 127 @30",
                                         "42 127 @30", "43 127 @30", "44 0 @30"}));
}

TEST_F(RemoteKeysTest, AChannelChangeAndEqTypeTapsOnTheHostThreadKeepOneSelectionState) {
  // The service's ChannelChanged arrives on the sending thread while the
  // user taps "EQType": the selection flag is shared, and its state must be
  // one of the two at every moment.
  MessageQueue* queue = sendingQueues.at(qj412()->sendingQueueIndex());
  ASSERT_NE(queue, nullptr);
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(queue->post(newChannelChanged()));
    tap(kEQType);
  }
  const Bytes marker = {0xF0, 0x7D, 0x01, 0xF7};
  auto* copy = new uint8[marker.size()];
  for (std::size_t i = 0; i < marker.size(); ++i) copy[i] = marker[i];
  ASSERT_TRUE(queue->post(copy));
  ASSERT_TRUE(Sim::waitUntil([&] {
    for (const Sim::SysExRecord& record : framework.sysExMessages())
      if (record.bytes == marker) return true;
    return false;
  }));
  // Every lamp value sent for "EQType" was an on or an off.
  for (const Sim::ControlValueRecord& record : framework.controlValues()) {
    if (record.control != kEQType) continue;
    EXPECT_TRUE(record.value == 0 || record.value == 127);
  }
  // One more channel change, after the taps: the selection ends.
  tap(kEQType);
  if (!qj412()->eqTypeSelection()) tap(kEQType);
  ASSERT_TRUE(qj412()->eqTypeSelection());
  ASSERT_TRUE(queue->post(newChannelChanged()));
  EXPECT_TRUE(Sim::waitUntil([&] { return !qj412()->eqTypeSelection(); }));
}

}  // namespace
}  // namespace Corvalune
