// Following the mixer's selection: the two rebind levels, the host's change
// notifications, project notifications for the current and another project,
// and ChannelChanged to every remote object's sending queue.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/service/service_fixture.h"

namespace Corvalune {
namespace {

using Sim::SimProject;
using Test::Bytes;
using Test::kChannelChangedBytes;
using Test::TestSendingQueue;

class ServiceSelectionTest : public Test::ServiceFixture {
 protected:
  // How often the controllers were bound since the log was cleared: each
  // bind looks up the pan knob's value.
  int binds() {
    return host.log().count("Channel1.Panner.getMember(panX)") +
           host.log().count("Channel2.Panner.getMember(panX)") +
           host.log().count("MidiChannel.getMember(pan)");
  }
};

TEST_F(ServiceSelectionTest, Level1AlwaysRebindsLevel2OnlyForAnotherChannel) {
  TestSendingQueue queue("ServiceTest_Selection");
  ASSERT_TRUE(queue.added());
  attachAndBind();
  ASSERT_EQ(queue.take(), std::vector<Bytes>{kChannelChangedBytes});

  struct Case {
    const char* what;
    std::function<void()> change;
    int8 level;    // what the notification leaves pending
    bool rebinds;  // and announces
    int32 bound;   // the channel bound afterwards
  };
  const Case cases[] = {
      {"selection of the same channel", [this] { project.select(0); }, QJ412_HKI::kRebind, true, 0},
      {"selection of another channel", [this] { project.select(1); }, QJ412_HKI::kRebind, true, 1},
      {"mixer change, same selection", [this] { project.mixer.notifyChange(); },
       QJ412_HKI::kRebindIfSelectionDiffers, false, 1},
      {"mixer change after a selection nobody announced",
       [this] {
         project.mixerSelected.setInt(2);
         project.mixer.notifyChange();
       },
       QJ412_HKI::kRebindIfSelectionDiffers, true, 2},
      // Pending changes merge to the stronger: a selection, even of the
      // bound channel, still rebinds and announces, whichever came first.
      {"selection of the same channel while a mixer change is pending",
       [this] {
         project.mixer.notifyChange();
         project.select(2);
       },
       QJ412_HKI::kRebind, true, 2},
      {"mixer change while a selection is pending",
       [this] {
         project.select(2);
         project.mixer.notifyChange();
       },
       QJ412_HKI::kRebind, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    EXPECT_EQ(service().changeLevel(), c.level);
    host.log().clear();
    idle();
    EXPECT_EQ(service().changeLevel(), QJ412_HKI::kNoChange);
    EXPECT_EQ(binds(), c.rebinds ? 1 : 0);
    EXPECT_EQ(queue.take(),
              c.rebinds ? std::vector<Bytes>{kChannelChangedBytes} : std::vector<Bytes>{});
    Sim::SimChannel& bound = project.channel(c.bound);
    EXPECT_EQ(service().boundChannel(), &bound.object());
    EXPECT_EQ(parameterOf(0), asParameter(bound.pan()));
    EXPECT_EQ(project.registeredOn(dependent()),
              (std::vector<std::string>{"Mixer", "Mixer.selected", bound.name() + ".selected"}));
  }
}

TEST_F(ServiceSelectionTest, ActivatingAgainKeepsTheBindingAndWatchesTheChannelAgain) {
  TestSendingQueue queue("ServiceTest_Reactivation");
  ASSERT_TRUE(queue.added());
  attachAndBind();
  queue.take();

  // The new attach forgets the followed channel; the same channel selected
  // keeps the binding, and the channel is watched again.
  project.activate();
  host.log().clear();
  idle(2);
  EXPECT_EQ(service().changeLevel(), QJ412_HKI::kNoChange);
  EXPECT_EQ(binds(), 0);
  EXPECT_TRUE(queue.take().empty());
  Sim::SimChannel& bound = project.channel(0);
  EXPECT_EQ(service().boundChannel(), &bound.object());
  EXPECT_EQ(service().monitor().channel(), &bound.object());
  EXPECT_EQ(project.registeredOn(dependent()),
            (std::vector<std::string>{"Mixer", "Mixer.selected", "Channel1.selected"}));

  // So the channel's selection going away still unbinds.
  bound.selected().notifyGoingAway();
  EXPECT_EQ(service().boundChannel(), nullptr);
  EXPECT_FALSE(service().controller(10).isBound());
  // A knob mode change then binds nothing.
  setKnobMode(1);
  EXPECT_FALSE(service().controller(1).isBound());
}

TEST_F(ServiceSelectionTest, ChannelChangedGoesToEverySendingQueueInOrder) {
  TestSendingQueue first("ServiceTest_First");
  TestSendingQueue stopped("ServiceTest_Stopped");
  TestSendingQueue second("ServiceTest_Second");
  {
    // A remote object that stopped leaves an empty entry.
    TestSendingQueue gone("ServiceTest_Gone");
  }
  attachAndBind();
  for (TestSendingQueue* queue : {&first, &stopped, &second}) queue->take();

  project.select(1);
  idle();
  EXPECT_EQ(first.take(), std::vector<Bytes>{kChannelChangedBytes});
  EXPECT_EQ(stopped.take(), std::vector<Bytes>{kChannelChangedBytes});
  EXPECT_EQ(second.take(), std::vector<Bytes>{kChannelChangedBytes});

  // No channel at the selected index: nothing to announce, nothing bound.
  project.select(7);
  idle();
  EXPECT_TRUE(first.take().empty());
  EXPECT_EQ(service().boundChannel(), nullptr);
  for (int32 i = 0; i < kKnobControllerCount; ++i) EXPECT_FALSE(service().controller(i).isBound());
  EXPECT_EQ(project.registeredOn(dependent()),
            (std::vector<std::string>{"Mixer", "Mixer.selected"}));
  post(newKnobSteps(9, 1));
  idle();
  EXPECT_FALSE(service().stepsApplied());
}

TEST_F(ServiceSelectionTest, TheMidiChannelBindsItsOwnPan) {
  attachAndBind();
  project.select(2);
  idle();
  Sim::SimChannel& midi = project.channel(2);
  ASSERT_EQ(midi.name(), "MidiChannel");
  EXPECT_EQ(parameterOf(0), asParameter(midi.pan()));
  post(newKnobSteps(0, 65));
  idle();
  EXPECT_FLOAT_EQ(static_cast<float>(midi.pan().value()), -0.01f);
}

TEST_F(ServiceSelectionTest, ProjectNotificationsDetachOnlyForTheCurrentProject) {
  struct Case {
    const char* what;
    std::function<tresult(IProjectNotification*)> notify;
    bool detaches;
  };
  const Case cases[] = {
      {"another project deactivated",
       [](IProjectNotification* n) { return n->projectDeactivated(2); }, false},
      {"another project closed", [](IProjectNotification* n) { return n->projectClosed(2); },
       false},
      {"no project", [](IProjectNotification* n) { return n->projectClosed(0); }, false},
      {"notification 5", [](IProjectNotification* n) { return n->projectNotification5(1); }, false},
      {"notification 7", [](IProjectNotification* n) { return n->projectNotification7(1); }, false},
      {"current project deactivated",
       [](IProjectNotification* n) { return n->projectDeactivated(1); }, true},
      {"current project closed", [](IProjectNotification* n) { return n->projectClosed(1); }, true},
  };
  startWorker();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    project.activate();
    idle(2);
    ASSERT_EQ(service().boundChannel(), &project.channel(0).object());

    EXPECT_EQ(c.notify(notifications()), kResultOk);
    EXPECT_EQ(service().monitor().hasMixer(), !c.detaches);
    EXPECT_EQ(service().controller(10).isBound(), !c.detaches);
    if (c.detaches) {
      EXPECT_EQ(service().boundChannel(), nullptr);
      EXPECT_TRUE(project.registeredOn(dependent()).empty());
      // What the service holds for its registrations with the host and its
      // transport watch, and nothing of the project's mixer.
      EXPECT_EQ(project.referencesHeld(),
                (std::vector<std::string>{"root:2", "idle:1", "projects:1", "registry:1",
                                          "Transport.position:1"}));
      // Until the next activation nothing is bound again.
      idle(3);
      EXPECT_EQ(service().boundChannel(), nullptr);
    }
  }
}

TEST_F(ServiceSelectionTest, ChangeNotificationsByObject) {
  struct Case {
    const char* what;
    std::function<void()> notify;
    bool mixerKept;
    bool channelKept;  // followed, bound and registered
    int8 level;
  };
  const Case cases[] = {
      {"the mixer goes away", [this] { project.mixer.notifyGoingAway(); }, false, false,
       QJ412_HKI::kNoChange},
      {"the mixer's selection goes away", [this] { project.mixerSelected.notifyGoingAway(); }, true,
       false, QJ412_HKI::kNoChange},
      {"the channel's selection goes away",
       [this] { project.channel(0).selected().notifyGoingAway(); }, true, false,
       QJ412_HKI::kNoChange},
      {"the channel's selection changes", [this] { project.channel(0).selected().change(0); }, true,
       true, QJ412_HKI::kNoChange},
      {"another message", [this] { dependent()->update(&project.mixer, 3); }, true, true,
       QJ412_HKI::kNoChange},
      {"no object", [this] { dependent()->update(nullptr, 1); }, true, true, QJ412_HKI::kNoChange},
      {"an object the service does not watch", [this] { project.transport.notifyGoingAway(); },
       true, true, QJ412_HKI::kNoChange},
  };
  startWorker();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    project.activate();
    idle(2);
    ASSERT_EQ(service().boundChannel(), &project.channel(0).object());
    // Registered to prove the registration goes with the binding.
    project.transport.attachDependent(dependent());

    c.notify();
    project.transport.detachDependent(dependent());
    EXPECT_EQ(service().monitor().hasMixer(), c.mixerKept);
    EXPECT_EQ(service().monitor().channel() != nullptr, c.channelKept);
    EXPECT_EQ(service().boundChannel() != nullptr, c.channelKept);
    EXPECT_EQ(service().controller(10).isBound(), c.channelKept);
    EXPECT_EQ(service().changeLevel(), c.level);
    std::vector<std::string> registered;
    if (c.mixerKept) registered = {"Mixer", "Mixer.selected"};
    if (c.channelKept) registered.push_back("Channel1.selected");
    EXPECT_EQ(project.registeredOn(dependent()), registered);
    notifications()->projectClosed(SimProject::kProjectHandle);
  }
}

}  // namespace
}  // namespace Corvalune
