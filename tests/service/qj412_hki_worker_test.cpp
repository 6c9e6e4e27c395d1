// Knob input and the states that the remote objects send: what the worker
// takes off the receiving queue, how the feedback pass writes it, the
// automation touch, and input arriving while the selection changes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/service/service_fixture.h"

namespace Corvalune {
namespace {

using Test::Bytes;

class ServiceKnobInputTest : public Test::ServiceFixture {
 protected:
  static constexpr int32 kStartTime = 10000;

  void SetUp() override {
    ServiceFixture::SetUp();
    host.setTime(kStartTime);
  }

  Sim::SimParameter& gain1() { return project.channel(0).eq(4127); }

  bool anyInputQueued() {
    for (int32 i = 0; i < kKnobControllerCount; ++i)
      if (service().controller(i).hasInput()) return true;
    return false;
  }

  // The flags the worker writes, as one text.
  std::string flags() {
    return std::string("write ") + (service().automationWriteOn() ? "on" : "off") + ", play " +
           (service().transportPlaying() ? "on" : "off") + ", mode " +
           std::to_string(service().knobMode()) + (service().modeChanged() ? " changed" : "") +
           (service().endTouchRequested() ? ", end touches" : "") +
           (service().stepsApplied() ? ", steps" : "");
  }
};

TEST_F(ServiceKnobInputTest, TheDevicesAmountBecomesSignedSteps) {
  attachAndBind();
  struct Case {
    int32 value;
    int32 steps;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {63, 63}, {64, 64}, {65, -1}, {100, -36}, {127, -63}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    post(newKnobSteps(9, c.value));
    ParameterController2& controller = service().controller(9);
    ASSERT_TRUE(controller.hasInput());
    EXPECT_EQ(controller.netIncrement(), c.steps);
    EXPECT_TRUE(service().stepsApplied());
    // Nothing reached the host: the worker only queues.
    EXPECT_TRUE(gain1().valueWrites().empty());
    controller.clearInput();
  }
}

TEST_F(ServiceKnobInputTest, MessagesThatAreNotForTheServiceChangeNothing) {
  attachAndBind();
  const std::string before = flags();
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case cases[] = {
      {"another header", {0xF0, 0x43, 0x10, 0x3E, 0x16, 0x20, 0x09, 0x01, 0xF7}},
      {"shorter than the header", {0xF0, 0x43, 0xF7}},
      {"ChannelChanged", {0xF0, 0x43, 0x10, 0x3E, 0x15, 0x21, 0xF7}},
      {"HostReady", {0xF0, 0x43, 0x10, 0x3E, 0x15, 0x00, 0x01, 0xF7}},
      {"an unknown command", {0xF0, 0x43, 0x10, 0x3E, 0x15, 0x30, 0x01, 0xF7}},
      {"no command", {0xF0, 0x43, 0x10, 0x3E, 0x15, 0xF7}},
      {"knob 13", {0xF0, 0x43, 0x10, 0x3E, 0x15, 0x20, 0x0D, 0x01, 0xF7}},
      {"value 128", {0xF0, 0x43, 0x10, 0x3E, 0x15, 0x20, 0x09, 0x80, 0xF7}},
      {"knob steps without data", {0xF0, 0x43, 0x10, 0x3E, 0x15, 0x20, 0xF7}},
      {"knob steps without a value", {0xF0, 0x43, 0x10, 0x3E, 0x15, 0x20, 0x09, 0xF7}},
      {"automation write without a value", {0xF0, 0x43, 0x10, 0x3E, 0x15, 0x22, 0xF7}},
      {"play state without a value", {0xF0, 0x43, 0x10, 0x3E, 0x15, 0x23, 0xF7}},
      {"knob mode without a value", {0xF0, 0x43, 0x10, 0x3E, 0x15, 0x24, 0xF7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    post(c.bytes);
    EXPECT_FALSE(anyInputQueued());
    EXPECT_EQ(flags(), before);
  }
  idle();
  EXPECT_TRUE(gain1().valueWrites().empty());
}

TEST_F(ServiceKnobInputTest, InputForAnUnboundKnobIsDropped) {
  project.channel(0).eqObject().setParameter(4127, nullptr);
  attachAndBind();
  ASSERT_FALSE(service().controller(9).isBound());
  ASSERT_TRUE(service().controller(10).isBound());
  post(newKnobSteps(9, 1));
  EXPECT_FALSE(anyInputQueued());
  EXPECT_FALSE(service().stepsApplied());
}

TEST_F(ServiceKnobInputTest, InputWithoutAMixerIsDropped) {
  // Before any attach the knobs are unbound anyway.
  startWorker();
  post(newKnobSteps(9, 1));
  EXPECT_FALSE(service().stepsApplied());

  project.activate();
  idle(2);
  ASSERT_TRUE(service().controller(9).isBound());
  // A project without a mixer: the attach fails and the monitor has none,
  // while the knobs stay bound to the channel they had.
  project.directory.clear();
  project.activate();
  idle();
  ASSERT_FALSE(service().monitor().hasMixer());
  ASSERT_TRUE(service().controller(9).isBound());
  post(newKnobSteps(9, 1));
  EXPECT_FALSE(anyInputQueued());
  EXPECT_FALSE(service().stepsApplied());
}

TEST_F(ServiceKnobInputTest, AutomationWriteAndPlayStateMakeTheTouchFlag) {
  attachAndBind();
  EXPECT_EQ(flags(), "write off, play on, mode 0");
  struct Case {
    DeviceCommand command;
    int32 value;
    const char* flagsAfter;
    bool touchFlag;
  };
  const Case cases[] = {
      {DeviceCommand::AutomationWrite, 127, "write on, play on, mode 0", true},
      {DeviceCommand::PlayState, 1, "write on, play on, mode 0", true},
      // Stopping the transport ends every touch on the next idle call.
      {DeviceCommand::PlayState, 0, "write on, play off, mode 0, end touches", false},
      {DeviceCommand::PlayState, 127, "write on, play on, mode 0", true},
      {DeviceCommand::AutomationWrite, 0, "write off, play on, mode 0, end touches", false},
      {DeviceCommand::KnobMode, 2, "write off, play on, mode 2 changed", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flagsAfter);
    if (c.command == DeviceCommand::AutomationWrite) post(newAutomationWrite(c.value));
    if (c.command == DeviceCommand::PlayState) post(newPlayState(c.value));
    if (c.command == DeviceCommand::KnobMode) post(newKnobMode(c.value));
    EXPECT_EQ(flags(), c.flagsAfter);
    EXPECT_EQ(service().touchFlag(), c.touchFlag);
    // The idle call that acts on a flag clears it.
    idle();
    EXPECT_FALSE(service().endTouchRequested());
    EXPECT_FALSE(service().modeChanged());
  }
}

TEST_F(ServiceKnobInputTest, ATouchOpensWhileWritingAndPlayingAndClosesTwoSecondsAfterTheInput) {
  attachAndBind();
  // Not writing: the input moves the value without a touch.
  post(newKnobSteps(9, 1));
  idle();
  EXPECT_TRUE(gain1().editingWrites().empty());

  post(newAutomationWrite(127));
  post(newKnobSteps(9, 1));
  idle();
  EXPECT_EQ(gain1().editingWrites(), (std::vector<int32>{1}));

  // Each batch renews the touch; the timeout counts from the last one.
  host.advance(1500);
  post(newKnobSteps(9, 1));
  idle();
  host.advance(1999);
  idle();
  EXPECT_EQ(gain1().editingWrites(), (std::vector<int32>{1}));
  EXPECT_TRUE(gain1().isEditing());

  host.advance(1);
  gain1().clearWrites();
  idle();
  EXPECT_EQ(gain1().editingWrites(), (std::vector<int32>{0}));
  // The release is written at the value the knob left.
  ASSERT_EQ(gain1().normalizedWrites().size(), 1u);
  EXPECT_NEAR(gain1().value(), 0.3, 1e-5);
}

TEST_F(ServiceKnobInputTest, StoppingWhileWritingEndsEveryTouchOnTheNextIdleCall) {
  attachAndBind();
  post(newAutomationWrite(127));
  post(newKnobSteps(9, 1));
  post(newKnobSteps(0, 1));
  idle();
  ASSERT_TRUE(gain1().isEditing());
  ASSERT_TRUE(project.channel(0).pan().isEditing());

  post(newPlayState(0));
  EXPECT_FALSE(service().touchFlag());
  idle();
  EXPECT_FALSE(gain1().isEditing());
  EXPECT_FALSE(project.channel(0).pan().isEditing());

  // With the flag off, input opens no touch.
  post(newKnobSteps(9, 1));
  idle();
  EXPECT_FALSE(gain1().isEditing());
}

TEST_F(ServiceKnobInputTest, AnAutomationChangeDuringThePassHoldsForTheControllersAfterIt) {
  attachAndBind();
  post(newAutomationWrite(127));
  post(newKnobSteps(0, 1));
  post(newKnobSteps(9, 1));
  // While the pass works on the pan (controller 0), writing stops: the
  // message is handled as the worker handles it, before the pass reaches the
  // gain knob. (Posting it from here would take the queue's lock inside the
  // pan controller's, an order the module never takes.)
  Sim::SimParameter& pan = project.channel(0).pan();
  bool stopped = false;
  pan.setFormatter([this, &stopped](double value) {
    if (!stopped) {
      stopped = true;
      const Bytes writeOff = {0xF0, 0x43, 0x10, 0x3E, 0x15, 0x22, 0x00, 0xF7};
      service().handleDeviceMessage(writeOff.data());
    }
    return std::to_string(value);
  });
  idle();
  EXPECT_TRUE(stopped);
  EXPECT_EQ(pan.editingWrites(), (std::vector<int32>{1}));
  // The gain moved without a touch.
  EXPECT_EQ(gain1().valueWrites().size(), 1u);
  EXPECT_TRUE(gain1().editingWrites().empty());
  // And the pan's touch ends on the next call.
  idle();
  EXPECT_FALSE(pan.isEditing());
}

TEST_F(ServiceKnobInputTest, RebindingEndsOpenTouchesButTheSelectionGoingAwayDoesNot) {
  attachAndBind();
  post(newAutomationWrite(127));
  post(newKnobSteps(9, 1));
  idle();
  ASSERT_TRUE(gain1().isEditing());
  project.select(1);
  idle();
  EXPECT_EQ(gain1().editingWrites(), (std::vector<int32>{1, 0}));

  Sim::SimParameter& otherGain = project.channel(1).eq(4127);
  post(newKnobSteps(9, 1));
  idle();
  ASSERT_TRUE(otherGain.isEditing());
  // A value that goes away is left as the host has it.
  project.mixerSelected.notifyGoingAway();
  EXPECT_FALSE(service().controller(9).isBound());
  EXPECT_EQ(otherGain.editingWrites(), (std::vector<int32>{1}));
}

TEST_F(ServiceKnobInputTest, AGainClickIsOne480thOfTheRangeSnappedToTheDefault) {
  attachAndBind();
  // "EQ2_Gain" one click counter-clockwise: knob 10, value 65.
  Sim::SimParameter& gain2 = project.channel(0).eq(4128);
  ASSERT_EQ(parameterOf(10), asParameter(gain2));
  gain2.setCurrent(0.5);
  post(newKnobSteps(10, 65));
  // Queued only; the idle call writes it.
  EXPECT_TRUE(gain2.valueWrites().empty());
  idle();
  EXPECT_NEAR(gain2.value(), 0.5 - 48.0 / 480.0, 1e-5);

  // Within half a step of the default 0, the value lands on the default.
  gain2.setCurrent(0.13);
  post(newKnobSteps(10, 65));
  idle();
  EXPECT_EQ(gain2.value(), 0.0);
  EXPECT_EQ(host.log().count("Channel1.eq4128.setValue(0,1)"), 1);
}

TEST_F(ServiceKnobInputTest, KnobInputWhileTheSelectionChanges) {
  attachAndBind();
  post(newAutomationWrite(127));
  for (int round = 0; round < 150; ++round) {
    for (int32 knob = 0; knob <= kLastKnob; ++knob)
      ASSERT_TRUE(receivingQueue.post(newKnobSteps(knob, round % 2 == 0 ? 1 : 66)));
    if (round % 10 == 0) {
      ASSERT_TRUE(receivingQueue.post(newKnobMode((round / 10) % 3)));
    }
    project.select(round % project.channelCount());
    if (round % 25 == 0) project.mixer.notifyChange();
    idle(3);
    host.advance(7);
  }
  waitHandled();
  idle(6);
  host.advance(2000);
  idle(2);
  for (int32 i = 0; i < kKnobControllerCount; ++i) {
    EXPECT_FALSE(service().controller(i).hasInput());
    EXPECT_FALSE(service().controller(i).isTouched());
  }
  EXPECT_GT(host.log().count("Channel"), 0);
}

}  // namespace
}  // namespace Corvalune
