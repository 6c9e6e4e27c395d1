// The module as a host runs it on the simulated workstation: the service and
// a remote object, both made by the module's factory, initialised with the
// workstation's project and connected to its remote-device framework.
// Input enters as the host decodes it from the controller (controlInput),
// lamp values as the host sends them (controlFeedback); the service's worker
// and the remote object's sending thread are real.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/device_protocol.h"
#include "device/message_queue.h"
#include "hostaccess/host_root.h"
#include "module/plugin_factory.h"
#include "remote/page_names.h"
#include "remote/qj412_hwremote.h"
#include "service/qj412_hki.h"
#include "simhost/core/sim_wait.h"
#include "simhost/surface/sim_device_vocabulary.h"
#include "simhost/workstation/sim_workstation.h"

namespace Corvalune {
namespace {

using Sim::kOneClickBack;
using Sim::kOneClickOn;
using Sim::SimProject;
using Sim::waitUntil;

class EndToEndTest : public ::testing::Test {
 protected:
  // Two audio channels and a MIDI channel, the controller known. No surface:
  // the test hands the remote object what the host decoded and the lamps'
  // values itself.
  static Sim::SimWorkstation::Setup setup() {
    Sim::SimWorkstation::Setup setup;
    setup.audioChannels = 2;
    setup.controllerKnown = true;
    setup.surface = false;
    setup.startTime = 100000;
    return setup;
  }

  void SetUp() override {
    ASSERT_EQ(hostRoot.load(), nullptr);
    ASSERT_EQ(receivingQueue.pendingCount(), 0);
    std::string error;
    ASSERT_TRUE(workstation.useFactory(getPluginFactory(), error)) << error;
    ASSERT_TRUE(workstation.startService(error)) << error;
    ASSERT_EQ(workstation.started().serviceAnswer, kResultOk);
    ASSERT_TRUE(workstation.connectRemote(error)) << error;
    ASSERT_TRUE(workstation.started().connected);
    remote = workstation.remote();
    hostIdle();
    remote->modeActivated(kNexusKnobMode);

    // The host opens the project; the service's idle calls start the worker,
    // attach to the mixer and bind the selected channel.
    workstation.activateProject();
    hostIdle(3);
    ASSERT_TRUE(service().workerRunning());
    ASSERT_EQ(service().boundChannel(), &project.channel(0).object());
    // Binding the first channel sent ChannelChanged to the sending queue; the
    // test starts once the sending thread has handled it, or it could end an
    // EQ-type selection that the test has only just begun.
    MessageQueue* sending = sendingQueues.at(device().sendingQueueIndex());
    ASSERT_NE(sending, nullptr);
    ASSERT_TRUE(waitUntil([sending] { return sending->pendingCount() == 0; }));
    host.log().clear();
  }

  void TearDown() override {
    const Sim::SimWorkstation::Ended ended = workstation.end();
    EXPECT_EQ(ended.remoteTerminate, kResultOk);
    EXPECT_EQ(ended.remoteReferences, 0u);
    EXPECT_EQ(ended.serviceTerminate, kResultOk);
    EXPECT_EQ(ended.serviceReferences, 0u);
    EXPECT_EQ(hostRoot.load(), nullptr);
    EXPECT_EQ(receivingQueue.pendingCount(), 0);
    EXPECT_EQ(workstation.leftOnHost(), std::vector<std::string>{});
  }

  QJ412_HKI& service() { return *static_cast<QJ412_HKI*>(workstation.service()); }
  QJ412_HWRemote& device() { return *static_cast<QJ412_HWRemote*>(remote); }
  Sim::SimRemoteFramework& framework() { return workstation.framework(); }

  // Passes of the host's main loop: the idle handlers, then the remote
  // object's tick.
  void hostIdle(int times = 1) { workstation.passes(times); }
  // The controller turns or presses a control; the host has decoded it.
  void input(int32 control, int32 value) { remote->controlInput(control, value); }
  void tap(int32 control) {
    input(control, 127);
    input(control, 0);
  }
  // Waits until the service's worker has taken everything the remote object
  // posted.
  void waitForWorker() {
    ASSERT_TRUE(waitUntil([] { return receivingQueue.pendingCount() == 0; }));
  }
  // The "EQType" lamp values sent from the remote object's sending thread.
  std::vector<int32> eqTypeLampFromSendingThread() {
    std::vector<int32> values;
    const QJ412_Thread* sender = device().sendingThread();
    for (const Sim::ControlValueRecord& record : framework().controlValues())
      if (sender != nullptr && record.threadId == sender->threadId() && record.control == kEQType)
        values.push_back(record.value);
    return values;
  }
  IHostParameter* boundTo(int32 knob) { return service().controller(knob).getParameter(); }
  static IHostParameter* asParameter(Sim::SimParameter& parameter) {
    return static_cast<IHostParameter*>(&parameter);
  }

  Sim::SimWorkstation workstation{setup()};
  Sim::SimHost& host = workstation.host();
  SimProject& project = workstation.project();
  // The workstation's remote object.
  IHWRemote* remote = nullptr;
};

TEST_F(EndToEndTest, AKnobTurnReachesTheChannelsEqOnTheNextIdleCall) {
  // The second band's gain knob, one click counter-clockwise: control change
  // 65 with the value 65, decoded by the host as control 12.
  Sim::SimParameter& gain2 = project.channel(0).eq(4128);
  ASSERT_EQ(boundTo(10), asParameter(gain2));
  gain2.setCurrent(0.08);

  input(kEQ2_Gain, kOneClickBack);
  // The host's own bindings never see it: the remote object posted it.
  EXPECT_EQ(host.log().count("remote.dispatchInput"), 0);
  waitForWorker();
  // The worker only queued it in knob 10.
  EXPECT_TRUE(service().controller(10).hasInput());
  EXPECT_TRUE(gain2.valueWrites().empty());

  hostIdle();
  // One 480th of the range down, -0.02, is within half a step of the
  // default 0: the value lands on it.
  EXPECT_EQ(gain2.valueWrites(), (std::vector<float>{0.0f}));
  EXPECT_EQ(gain2.value(), 0.0);

  // Further clicks move by a 480th each.
  input(kEQ2_Gain, kOneClickBack);
  waitForWorker();
  hostIdle();
  EXPECT_NEAR(gain2.value(), -0.1, 1e-5);
}

TEST_F(EndToEndTest, AChangeOfSelectionRebindsAndClearsTheEqTypeSelection) {
  // The EQ-type selection on: its lamp lights and the EQ knobs go to the
  // host's bindings instead of the service.
  tap(kEQType);
  ASSERT_TRUE(device().eqTypeSelection());
  input(kEQ1_Gain, kOneClickOn);
  EXPECT_EQ(host.log().count("remote.dispatchInput(11, 1)"), 1);

  project.select(1);
  EXPECT_EQ(service().changeLevel(), QJ412_HKI::kRebind);
  // Nothing happens before the next idle call.
  EXPECT_TRUE(device().eqTypeSelection());
  hostIdle();
  EXPECT_EQ(service().boundChannel(), &project.channel(1).object());
  EXPECT_EQ(boundTo(9), asParameter(project.channel(1).eq(4127)));

  // The sending thread takes ChannelChanged: the selection ends and its lamp
  // goes dark.
  ASSERT_TRUE(waitUntil([&] { return !device().eqTypeSelection(); }));
  ASSERT_TRUE(waitUntil([&] { return eqTypeLampFromSendingThread() == std::vector<int32>{0}; }));
  // ChannelChanged never reaches the device.
  for (const Sim::SysExRecord& message : framework().sysExMessages())
    EXPECT_NE(message.bytes[5], 0x21);

  // The EQ knobs are the service's again, on the new channel.
  input(kEQ1_Gain, kOneClickOn);
  waitForWorker();
  hostIdle();
  EXPECT_NEAR(project.channel(1).eq(4127).value(), 0.1, 1e-5);
  EXPECT_TRUE(project.channel(0).eq(4127).valueWrites().empty());
}

TEST_F(EndToEndTest, TheEqKeyChordGivesTheKnobsToQuickControlsAndSends) {
  Sim::SimChannel& channel = project.channel(0);
  struct Step {
    const char* what;
    std::vector<int32> keys;  // pressed in order, then released in order
    int32 mode;
    int32 firstSend;  // of the gain knobs, 0 for the EQ
  };
  const Step steps[] = {
      {"the chord", {kEQType, kAllBypass}, 1, 1},
      {"AllBypass alone", {kAllBypass}, 2, 5},
      {"EQType alone", {kEQType}, 1, 1},
      {"the chord again", {kAllBypass, kEQType}, 0, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    for (int32 key : step.keys) input(key, 127);
    for (int32 key : step.keys) input(key, 0);
    ASSERT_EQ(device().knobMode(), step.mode);
    waitForWorker();
    EXPECT_EQ(service().knobMode(), step.mode);
    hostIdle();

    std::vector<std::string> registered = {"Mixer", "Mixer.selected", "Channel1.selected"};
    for (int32 knob = 1; knob <= 8; ++knob) {
      Sim::SimParameter& expected = step.mode == 0
                                        ? channel.eq(knob <= 4 ? 4134 + knob : 4126 + knob)
                                        : channel.quickControl(knob);
      EXPECT_EQ(boundTo(knob), asParameter(expected));
      if (step.mode != 0) registered.push_back(expected.name());
    }
    for (int32 band = 1; band <= 4; ++band) {
      Sim::SimParameter& expected =
          step.mode == 0 ? channel.eq(4126 + band) : channel.send(step.firstSend + band - 1);
      EXPECT_EQ(boundTo(8 + band), asParameter(expected));
    }
    EXPECT_EQ(project.registeredOn(static_cast<IDependent*>(&service())), registered);
  }

  // In mode 1 the first band's Q knob moves Quick Control 1 and its gain
  // knob send 1.
  input(kEQType, 127);
  input(kAllBypass, 127);
  input(kEQType, 0);
  input(kAllBypass, 0);
  waitForWorker();
  hostIdle();
  input(kEQ1_Q, kOneClickOn);
  input(kEQ1_Gain, kOneClickOn);
  waitForWorker();
  hostIdle();
  EXPECT_NEAR(channel.quickControl(1).value(), 127.0 / 1024.0, 1e-4);
  EXPECT_NEAR(channel.send(1).value(), 66.0 / 512.0, 1e-4);
  EXPECT_TRUE(channel.eq(4135).valueWrites().empty());
}

TEST_F(EndToEndTest, AutomationTouchWhileWritingAndPlayingEndsTwoSecondsAfterTheLastInput) {
  Sim::SimParameter& pan = project.channel(0).pan();
  // The host lights "AutoW" and "Play"; the remote object passes the states
  // on to the service before the lamps.
  remote->controlFeedback(controlTable, kAutoW, 127);
  remote->controlFeedback(controlTable, kPlay, 127);
  waitForWorker();
  ASSERT_TRUE(service().touchFlag());

  input(kPan, kOneClickOn);
  waitForWorker();
  hostIdle();
  EXPECT_EQ(pan.editingWrites(), (std::vector<int32>{1}));

  host.advance(500);
  input(kPan, kOneClickOn);
  waitForWorker();
  hostIdle();
  host.advance(1999);
  hostIdle();
  EXPECT_TRUE(pan.isEditing());
  host.advance(1);
  hostIdle();
  EXPECT_EQ(pan.editingWrites(), (std::vector<int32>{1, 0}));

  // Playing without writing: the knob moves the pan, no touch opens.
  remote->controlFeedback(controlTable, kAutoW, 0);
  waitForWorker();
  hostIdle();
  input(kPan, kOneClickOn);
  waitForWorker();
  hostIdle();
  EXPECT_EQ(pan.editingWrites(), (std::vector<int32>{1, 0}));
  EXPECT_NEAR(pan.value(), 0.03, 1e-5);
}

TEST_F(EndToEndTest, KnobInputWhileTheSelectionChanges) {
  remote->controlFeedback(controlTable, kAutoW, 127);
  for (int round = 0; round < 120; ++round) {
    for (int32 control = kPan; control <= kEQ4_Gain; ++control)
      if (control != kValueKnob) input(control, round % 2 == 0 ? kOneClickOn : 66);
    project.select(round % project.channelCount());
    if (round % 20 == 10) {
      // The knob mode chord, in and out.
      input(kEQType, 127);
      input(kAllBypass, 127);
      input(kEQType, 0);
      input(kAllBypass, 0);
    }
    hostIdle();
    host.advance(10);
  }
  waitForWorker();
  hostIdle(6);
  host.advance(2000);
  hostIdle(2);
  for (int32 i = 0; i < kKnobControllerCount; ++i) {
    EXPECT_FALSE(service().controller(i).hasInput());
    EXPECT_FALSE(service().controller(i).isTouched());
  }
}

}  // namespace
}  // namespace Corvalune
