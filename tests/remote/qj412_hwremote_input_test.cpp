/*
 * Feeds raw control values into the remote object and checks where each one ends: as input for the
 * host, as a message posted for the service, or nowhere. The route and the amount depend on the
 * control, the value, the knob mode and the EQ-type selection, which the tests set with key
 * presses. Host input is read back as "control value" strings, messages as raw bytes; both pile up
 * until taken or forgotten, so each case starts by clearing them.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "tests/remote/qj412_input_fixture.h"

namespace Corvalune {
namespace {

using Test::PublishedHostRoot;
using Strings = std::vector<std::string>;
using Test::Bytes;
using Test::knobSteps;
using Test::takeReceivedMessages;

class RemoteInputTest : public Test::InputFixture {
 protected:
  void SetUp() override {
    InputFixture::SetUp();
    startAsTheHostDoes();
  }

  enum Setting { kEq, kEqType, kMode1, kMode2 };
  // "EQType" and "AllBypass" pressed together: into knob mode 1, or back.
  void chordEqTypeAndBypass() {
    // The tick has to come while both keys are down: the chord into mode 1 takes effect there,
    // before either release.
    press(kEQType);
    press(kAllBypass);
    remote->idleTick();
    release(kEQType);
    release(kAllBypass);
  }
  // Brings the EQ keys to the setting with the device's own keys.
  void enter(Setting setting) {
    // Expects mode 0 with the selection off. Mode 2 takes two steps: the chord gives mode 1, then
    // "AllBypass" alone moves on to mode 2. The closing forget() drops what these keys caused, so
    // it does not count in the caller's result.
    if (setting == kEqType) tap(kEQType);
    if (setting == kMode1 || setting == kMode2) chordEqTypeAndBypass();
    if (setting == kMode2) tap(kAllBypass);
    forget();
  }
  // Back to mode 0 with the selection off.
  void leave(Setting setting) {
    // Needs the setting that enter() was given, because the keys toggle: another tap of "EQType"
    // ends the selection, and the chord leads to mode 0 from mode 1 and mode 2 alike.
    if (setting == kEqType) tap(kEQType);
    if (setting == kMode1 || setting == kMode2) chordEqTypeAndBypass();
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_EQ(qj412()->knobMode(), 0);
    ASSERT_FALSE(qj412()->eqTypeSelection());
    forget();
  }
};

TEST_F(RemoteInputTest, KnobTurnsAreAcceleratedAndReachTheHostInSevenBitTwosComplement) {
  struct Case {
    int32 device;
    int32 host;
  };
  // Clockwise clicks come as 1 to 63, counter-clockwise ones with 64 added. Counts of 5 to 15 all
  // become 30, and from 16 on the count stays as it is. A turn back is sent negative in seven
  // bits: 67 is 3 clicks back, 3 becomes 8, and 128 - 8 = 120. For 200, -(200 - 64) = -136 has the
  // low seven bits 120.
  const Case cases[] = {
      {1, 1},
      {2, 4},
      {3, 8},
      {4, 12},
      {5, 30},
      {15, 30},
      {16, 16},
      {63, 63},
      {0, 0},
      {65, 127},
      {66, 124},
      {67, 120},
      {68, 116},
      {69, 98},
      {70, 98},
      {79, 98},
      {80, 112},
      {127, 65},
      // No steps with the counter-clockwise bit, and values the device
      // cannot send: the host still gets seven bits.
      {64, 0},
      {128, 64},
      {200, 120},
      {-1, 127},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("device value " + std::to_string(c.device));
    forget();
    remote->controlInput(kValueKnob, c.device);
    EXPECT_EQ(inputs(), (Strings{"2 " + std::to_string(c.host)}));
    EXPECT_TRUE(takeReceivedMessages().empty());
  }
}

TEST_F(RemoteInputTest, EachKnobGoesToTheServiceOrTheHostByKnobModeAndEqTypeSelection) {
  // Value 3 (three clicks clockwise) on each knob, in knob mode 0 with the
  // EQ-type selection off and on, and in modes 1 and 2: "svc k v" is
  // KnobSteps (k, v) for the service, "host c v" the host's input.
  struct Case {
    int32 control;
    const char* eq;
    const char* eqType;
    const char* mode1;
    const char* mode2;
  };
  // With the selection on, the twelve EQ knobs reach the host as controls 3 to 14; otherwise they
  // reach the service as knobs 1 to 12. Three clicks become 8, except on the frequency knobs in
  // mode 0, where they stay 3 whether the selection is on or off.
  const Case cases[] = {
      {kPan, "svc 0 8", "svc 0 8", "svc 0 8", "svc 0 8"},
      {kValueKnob, "host 2 8", "host 2 8", "host 2 8", "host 2 8"},
      {kEQ1_Q, "svc 1 8", "host 3 8", "svc 1 8", "svc 1 8"},
      {kEQ2_Q, "svc 2 8", "host 4 8", "svc 2 8", "svc 2 8"},
      {kEQ3_Q, "svc 3 8", "host 5 8", "svc 3 8", "svc 3 8"},
      {kEQ4_Q, "svc 4 8", "host 6 8", "svc 4 8", "svc 4 8"},
      {kEQ1_Freq, "svc 5 3", "host 7 3", "svc 5 8", "svc 5 8"},
      {kEQ2_Freq, "svc 6 3", "host 8 3", "svc 6 8", "svc 6 8"},
      {kEQ3_Freq, "svc 7 3", "host 9 3", "svc 7 8", "svc 7 8"},
      {kEQ4_Freq, "svc 8 3", "host 10 3", "svc 8 8", "svc 8 8"},
      {kEQ1_Gain, "svc 9 8", "host 11 8", "svc 9 8", "svc 9 8"},
      {kEQ2_Gain, "svc 10 8", "host 12 8", "svc 10 8", "svc 10 8"},
      {kEQ3_Gain, "svc 11 8", "host 13 8", "svc 11 8", "svc 11 8"},
      {kEQ4_Gain, "svc 12 8", "host 14 8", "svc 12 8", "svc 12 8"},
      {kNexusKnob, "host 15 8", "host 15 8", "host 15 8", "host 15 8"},
  };
  const Setting settings[] = {kEq, kEqType, kMode1, kMode2};
  for (const Case& c : cases) {
    // Must keep the order of settings[], because one index picks from both.
    const char* expected[] = {c.eq, c.eqType, c.mode1, c.mode2};
    for (int setting = 0; setting < 4; ++setting) {
      SCOPED_TRACE(std::string(controlTable[c.control].name) + ", setting " +
                   std::to_string(setting));
      enter(settings[setting]);
      remote->controlInput(c.control, 3);
      std::string got;
      // Bytes 6 and 7 are the knob number and the amount. Service and host text join into one
      // string, so a turn that reached both sides, or came twice, does not match.
      for (const Bytes& message : takeReceivedMessages()) {
        ASSERT_EQ(message.size(), 9u);
        got += "svc " + std::to_string(message[6]) + " " + std::to_string(message[7]);
      }
      for (const std::string& input : inputs()) got += "host " + input;
      EXPECT_EQ(got, expected[setting]);
      leave(settings[setting]);
    }
  }
}

TEST_F(RemoteInputTest, KnobStepsCarryTheAcceleratedAmountInSignAndMagnitude) {
  struct Case {
    int32 control;
    int32 value;
    Bytes posted;
  };
  // Here 64 marks counter-clockwise and the rest is the amount, unlike the host's two's
  // complement: 66 on kEQ4_Q is 2 clicks back, 2 becomes 4, and 64 + 4 = 68. The first row spells
  // out its bytes, which checks the layout without relying on knobSteps().
  const Case cases[] = {
      {kEQ2_Gain, 65, {0xF0, 0x43, 0x10, 0x3E, 0x15, 0x20, 0x0A, 0x41, 0xF7}},
      {kPan, 3, knobSteps(0, 8)},
      {kPan, 70, knobSteps(0, 79)},
      {kPan, 127, knobSteps(0, 127)},
      {kPan, 0, knobSteps(0, 0)},
      {kEQ4_Q, 66, knobSteps(4, 68)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(controlTable[c.control].name) + " " + std::to_string(c.value));
    forget();
    remote->controlInput(c.control, c.value);
    EXPECT_EQ(takeReceivedMessages(), (std::vector<Bytes>{c.posted}));
    EXPECT_TRUE(inputs().empty());
  }
}

TEST_F(RemoteInputTest, ValuesNoMessageCanCarryAreNeverPosted) {
  // Above 127 the amount is not a knob's: it goes on to the host. Below 0 it
  // is dropped with its message.
  const int32 values[] = {128, 1000, INT_MAX, -1, INT_MIN};
  for (int32 control : {int32{kPan}, int32{kEQ1_Freq}, int32{kEQ4_Gain}}) {
    for (int32 value : values) {
      SCOPED_TRACE(std::string(controlTable[control].name) + " " + std::to_string(value));
      forget();
      remote->controlInput(control, value);
      EXPECT_TRUE(takeReceivedMessages().empty());
      EXPECT_EQ(inputs().size(), value > 127 ? 1u : 0u);
    }
  }
}

TEST_F(RemoteInputTest, VirtualButtonsAreDroppedAndUnknownIndicesPassUnchanged) {
  // Presses and releases of these indices are dropped alike when they come as input; the host gets
  // them from the EQ keys in modes 1 and 2 instead.
  for (int32 control = kVirtButton1; control <= kVirtButton8; ++control) {
    for (int32 value : {127, 0, -1, INT_MAX}) {
      forget();
      remote->controlInput(control, value);
      EXPECT_TRUE(inputs().empty()) << control;
      EXPECT_TRUE(takeReceivedMessages().empty()) << control;
    }
  }
  const int32 controls[] = {-1, kControlCount, 1000, INT_MIN, INT_MAX};
  const int32 values[] = {0, 127, -1, 99999, INT_MIN};
  for (int32 control : controls) {
    for (int32 value : values) {
      SCOPED_TRACE(std::to_string(control) + " " + std::to_string(value));
      forget();
      remote->controlInput(control, value);
      EXPECT_EQ(inputs(), (Strings{std::to_string(control) + " " + std::to_string(value)}));
      EXPECT_TRUE(takeReceivedMessages().empty());
      EXPECT_TRUE(sentToDevice().empty());
    }
  }
  // Keys outside the object's own handling pass as they come, whatever the
  // value.
  forget();
  remote->controlInput(kMute, 300);
  remote->controlInput(kCycle, -2);
  // 300 and -2 are neither clipped nor masked to seven bits, unlike the value knob's amounts.
  EXPECT_EQ(inputs(), (Strings{"16 300", "32 -2"}));
}

TEST_F(RemoteInputTest, TheEqOnKeysReachTheHostAsTheSendButtonsOfTheKnobMode) {
  struct Case {
    Setting setting;
    int32 firstKey;  // what "EQ1_ON" becomes
  };
  const Case cases[] = {
      {kEq, kEQ1_ON}, {kEqType, kEQ1_ON}, {kMode1, kVirtButton1}, {kMode2, kVirtButton5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstKey);
    enter(c.setting);
    // The EQ keys have consecutive indices, as have the buttons they turn into, so key i becomes
    // firstKey + i: in mode 2 the third key gives kVirtButton5 + 2.
    for (int32 i = 0; i < 4; ++i) tap(kEQ1_ON + i);
    tap(kMute);
    Strings expected;
    for (int32 i = 0; i < 4; ++i) {
      expected.push_back(std::to_string(c.firstKey + i) + " 127");
      expected.push_back(std::to_string(c.firstKey + i) + " 0");
    }
    expected.insert(expected.end(), {"16 127", "16 0"});
    EXPECT_EQ(inputs(), expected);
    leave(c.setting);
  }
}

TEST(RemoteWithoutHostTest, InputIsStillProcessedButNothingReachesTheHost) {
  Sim::SimHost host;
  host.setTime(Corvalune::Test::kStartTime);
  PublishedHostRoot published(host);
  // Empties what was posted earlier, so the exact comparison at the end sees this test's messages
  // alone.
  takeReceivedMessages();
  auto* remote = new QJ412_HWRemote;

  remote->activate();
  remote->idleTick();
  remote->modeActivated("Jog Mode");
  EXPECT_FALSE(remote->inNexusKnobMode());
  remote->pageActivated("Studio Control");
  remote->pageActivated("User Assignable");
  remote->relayC(5);

  remote->controlInput(kPan, 3);
  remote->controlInput(kNexusKnob, 15);
  for (int i = 0; i < 30; ++i) {
    host.advance(10);
    remote->idleTick();
  }
  remote->controlInput(kEQType, 127);
  remote->controlInput(kEQType, 0);
  EXPECT_TRUE(remote->eqTypeSelection());
  remote->controlInput(kEQType, 127);
  remote->controlInput(kAllBypass, 127);
  remote->idleTick();
  EXPECT_EQ(remote->knobMode(), 1);
  remote->controlInput(kNextCH, 127);
  remote->controlInput(kNextCH, 0);
  remote->controlInput(kFaderTouch, 127);
  remote->controlInput(kFaderPos, 8192);
  remote->controlInput(kFaderTouch, 0);
  remote->controlInput(kMute, 127);
  remote->controlFeedback(controlTable, kAutoW, 127);
  remote->controlFeedback(controlTable, kFaderPos, 8192);
  EXPECT_EQ(remote->hostFader(), 9301);

  // The pan turn, the chord and the kAutoW feedback post one message each, in this order; the
  // channel, fader and mute input adds none.
  EXPECT_EQ(takeReceivedMessages(),
            (std::vector<Bytes>{
                knobSteps(0, 8), Corvalune::Test::valueMessage(DeviceCommand::KnobMode, 1),
                Corvalune::Test::valueMessage(DeviceCommand::AutomationWrite, 127)}));
  for (const std::string& line : host.log().texts()) ADD_FAILURE() << line;

  // The object starts with the one reference from new, so this release() is the last.
  EXPECT_EQ(remote->release(), 0u);
}

}  // namespace
}  // namespace Corvalune
