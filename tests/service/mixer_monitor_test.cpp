/*
 * Drives MixerMonitor against a simulated mixer with two channels and checks which objects it
 * finds, holds and registers a dependent on. The order of use is attach, registrations on the
 * mixer and its selected value, then followChannel and a registration on the channel's selected
 * value after a change of selection. The mixer and channel objects are borrowed, while the two
 * selected values, the root and the registry are counted, so the tests compare reference counts as
 * well as registrations. The fixture's teardown repeats the check for leftovers after the monitor
 * is gone.
 */
#include "service/mixer_monitor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/module_interfaces.h"
#include "simhost/core/sim_host.h"
#include "simhost/objects/sim_dependencies.h"
#include "simhost/objects/sim_host_services.h"
#include "simhost/objects/sim_object_tree.h"
#include "simhost/objects/sim_value.h"
#include "tests/support/published_host_root.h"

namespace Corvalune {
namespace {

using Test::PublishedHostRoot;

// The service's side of the notifications; the monitor keeps it uncounted.
class Dependent : public Sim::SimUnknown<IDependent> {
 public:
  Dependent() { answer(IID_IDependent, static_cast<IDependent*>(this)); }
  // Nothing to do on a notification: the tests call followChannel themselves where the service
  // would react to one.
  void PLUGIN_API update(FUnknown* /*changed*/, int32 /*message*/) override {}
};

class MixerMonitorTest : public testing::Test {
 protected:
  MixerMonitorTest() {
    mixer.setMember("selected", &mixerSelected);
    mixer.addChild(&channel0);
    mixer.addChild(&channel1);
    channel0.setMember("selected", &channel0Selected);
    channel1.setMember("selected", &channel1Selected);
    directory.add(&mixer);
    host.offer(IID_IObjectDirectory, static_cast<IObjectDirectory*>(&directory));
    host.offer(IID_IDependencyRegistry, static_cast<IDependencyRegistry*>(&registry));
    monitor = std::make_unique<MixerMonitor>();
  }

  // The monitor goes first, because its destructor still removes registrations and gives back its
  // references. Withdrawing the published root then drops the last reference to it, so from there
  // on zero is the right count everywhere.
  void TearDown() override {
    monitor.reset();
    published.withdraw();
    EXPECT_EQ(host.root().extraReferences(), 0);
    for (const Sim::SimNotifier* watched : watchedAll()) EXPECT_TRUE(watched->dependents().empty());
    expectValuesHeld(0, 0, 0);
    EXPECT_EQ(directory.extraReferences(), 0);
    EXPECT_EQ(registry.extraReferences(), 0);
    EXPECT_EQ(dependent.extraReferences(), 0);
    for (int overReleases :
         {host.root().overReleases(), mixerSelected.overReleases(), channel0Selected.overReleases(),
          channel1Selected.overReleases(), directory.overReleases(), registry.overReleases()})
      EXPECT_EQ(overReleases, 0);
  }

  // registeredOn() reports names in this order, not in the order of registration, so expected
  // lists have to follow it. The channel objects are included to catch a registration made on a
  // channel instead of on its selected value.
  std::vector<const Sim::SimNotifier*> watchedAll() const {
    return {&mixer, &mixerSelected, &channel0, &channel1, &channel0Selected, &channel1Selected};
  }

  void expectValuesHeld(int mixerSelectedRefs, int channel0Refs, int channel1Refs) {
    EXPECT_EQ(mixerSelected.extraReferences(), mixerSelectedRefs);
    EXPECT_EQ(channel0Selected.extraReferences(), channel0Refs);
    EXPECT_EQ(channel1Selected.extraReferences(), channel1Refs);
  }

  // The objects the dependent is registered on now.
  std::vector<std::string> registeredOn() const {
    std::vector<std::string> names;
    for (const Sim::SimNotifier* watched : watchedAll())
      for (IDependent* registered : watched->dependents())
        names.push_back(registered == &dependent ? watched->notifierName() : "other");
    return names;
  }

  // Attached as the service does it: attach, then both mixer registrations.
  void attachAsService() {
    ASSERT_TRUE(monitor->attach(&dependent));
    ASSERT_TRUE(monitor->addDependency(monitor->mixer()));
    ASSERT_TRUE(monitor->addDependency(monitor->mixerSelected()));
  }

  // Members are destroyed in reverse order, so the monitor, declared last, goes before the host,
  // the services and the objects it refers to.
  Sim::SimHost host;
  PublishedHostRoot published{host};
  Sim::SimObjectDirectory directory{host};
  Sim::SimDependencyRegistry registry{host};
  Sim::SimObject mixer{host, "Mixer"};
  // The value is the index of the selected child of the mixer: 1 makes the first followChannel()
  // find channel1, and setInt(0) moves it to channel0.
  Sim::SimValue mixerSelected{1, "Mixer.selected"};
  Sim::SimObject channel0{host, "Channel0"};
  Sim::SimObject channel1{host, "Channel1"};
  Sim::SimValue channel0Selected{0, "Channel0.selected"};
  Sim::SimValue channel1Selected{0, "Channel1.selected"};
  Dependent dependent;
  std::unique_ptr<MixerMonitor> monitor;
};

TEST_F(MixerMonitorTest, FollowsTheSelectionHoldingOnlyTheCountedValues) {
  attachAsService();
  EXPECT_EQ(monitor->mixer(), static_cast<IHostObject*>(&mixer));
  EXPECT_TRUE(monitor->hasMixer());
  // The root gets the monitor's own reference; the borrowed objects none.
  EXPECT_EQ(host.root().extraReferences(), 2);
  expectValuesHeld(1, 0, 0);
  EXPECT_EQ(registeredOn(), (std::vector<std::string>{"Mixer", "Mixer.selected"}));

  ASSERT_TRUE(monitor->followChannel());
  EXPECT_EQ(monitor->channel(), static_cast<IHostObject*>(&channel1));
  ASSERT_TRUE(monitor->addDependency(monitor->channelSelected()));
  expectValuesHeld(1, 0, 1);

  // A new selection: the old channel's value is unregistered and released.
  mixerSelected.setInt(0);
  ASSERT_TRUE(monitor->followChannel());
  ASSERT_TRUE(monitor->addDependency(monitor->channelSelected()));
  EXPECT_EQ(monitor->channel(), static_cast<IHostObject*>(&channel0));
  expectValuesHeld(1, 1, 0);
  EXPECT_EQ(registeredOn(),
            (std::vector<std::string>{"Mixer", "Mixer.selected", "Channel0.selected"}));

  monitor->dropChannel();
  EXPECT_EQ(monitor->channel(), nullptr);
  expectValuesHeld(1, 0, 0);

  ASSERT_TRUE(monitor->followChannel());
  ASSERT_TRUE(monitor->addDependency(monitor->channelSelected()));
  host.log().clear();
  // With three registrations in place, detach undoes them in reverse order, the channel's value
  // first and the mixer last. The log was cleared just before, so the list holds these removals
  // alone.
  monitor->detach();
  EXPECT_EQ(host.log().matching("registry."),
            (std::vector<std::string>{"registry.removeDependent(Channel0.selected)",
                                      "registry.removeDependent(Mixer.selected)",
                                      "registry.removeDependent(Mixer)"}));
  EXPECT_FALSE(monitor->hasMixer());
  EXPECT_EQ(monitor->mixerSelected(), nullptr);
  EXPECT_TRUE(registeredOn().empty());
  expectValuesHeld(0, 0, 0);
  // The stored root stays until the monitor goes.
  EXPECT_EQ(host.root().extraReferences(), 2);
  // Of the two references to the root, one belongs to the published root and one to the monitor;
  // only the monitor's goes here.
  monitor.reset();
  EXPECT_EQ(host.root().extraReferences(), 1);
}

TEST_F(MixerMonitorTest, SelectionWithoutAChannelLeavesNothingOnAChannel) {
  Sim::SimObject bare(host, "Bare");
  mixer.clearChildren();
  // The new children are channel0 at index 0, null at 1 and the bare object at 2, which the
  // selected numbers below refer to.
  mixer.addChild(&channel0);
  mixer.addChild(nullptr);
  mixer.addChild(&bare);
  struct Case {
    const char* what;
    int32 selected;
    IHostObject* channel;
  };
  const Case cases[] = {
      {"index past the children", 7, nullptr},
      {"negative index", -1, nullptr},
      {"a null child", 1, nullptr},
      {"a channel without its selected value", 2, &bare},
  };
  attachAsService();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mixerSelected.setInt(c.selected);
    EXPECT_FALSE(monitor->followChannel());
    // The bare object is remembered as the channel even though followChannel() failed, because
    // only its selected value is missing. A caller must not take a non-null channel() as success.
    EXPECT_EQ(monitor->channel(), c.channel);
    EXPECT_EQ(monitor->channelSelected(), nullptr);
    EXPECT_FALSE(monitor->addDependency(monitor->channelSelected()));
    EXPECT_EQ(registeredOn(), (std::vector<std::string>{"Mixer", "Mixer.selected"}));
    expectValuesHeld(1, 0, 0);
  }
}

TEST_F(MixerMonitorTest, DetachOnADetachedMonitorRemovesNothing) {
  monitor->detach();
  ASSERT_TRUE(monitor->attach(&dependent));
  monitor->detach();
  // A detach that still has a mixer asks the registry to remove it even if it was never
  // registered. Clearing the log after that one leaves only the calls of the second detach and of
  // dropChannel, and there must be none.
  host.log().clear();
  monitor->detach();
  monitor->dropChannel();
  EXPECT_EQ(host.log().count("registry."), 0);
  EXPECT_FALSE(monitor->hasMixer());
  EXPECT_FALSE(monitor->followChannel());
}

TEST_F(MixerMonitorTest, FailedAttachKeepsWhatWasFound) {
  struct Case {
    const char* what;
    bool nullDependent;
    bool noRoot;
    bool noDirectory;
    bool noMixer;
    bool noSelected;
    bool mixerSet;
    int rootRefs;  // the root's references besides the test's own
  };
  // The rows take away one need of attach() at a time, in the order it meets them. A root count of
  // 1 is the published reference alone, so a null dependent fails before the root is taken; 2
  // means the monitor took the root and keeps it although a later step failed.
  const Case cases[] = {
      {"null dependent", true, false, false, false, false, false, 1},
      {"no host root", false, true, false, false, false, false, 0},
      {"no object directory", false, false, true, false, false, false, 2},
      {"no Mixer object", false, false, false, true, false, false, 2},
      {"no selected value", false, false, false, false, true, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    published.withdraw();
    if (!c.noRoot) published.publish(host);
    host.offer(IID_IObjectDirectory,
               c.noDirectory ? nullptr : static_cast<IObjectDirectory*>(&directory));
    directory.clear();
    if (!c.noMixer) directory.add(&mixer);
    mixer.setMember("selected", c.noSelected ? nullptr : &mixerSelected);
    // A new monitor for each case, since one that has attached keeps its root until it is
    // destroyed and would distort the next count.
    monitor = std::make_unique<MixerMonitor>();
    host.log().clear();

    EXPECT_FALSE(monitor->attach(c.nullDependent ? nullptr : &dependent));
    EXPECT_EQ(monitor->hasMixer(), c.mixerSet);
    EXPECT_EQ(monitor->mixerSelected(), nullptr);
    EXPECT_EQ(host.root().extraReferences(), c.rootRefs);
    EXPECT_EQ(directory.extraReferences(), 0);
    // These two cases fail before the monitor calls into the host at all, so the log stays empty.
    if (c.nullDependent || c.noRoot) {
      EXPECT_TRUE(host.log().texts().empty());
    }

    // The next detach clears a mixer that was found; the removal is passed
    // to the host, whose answer does not matter.
    monitor->detach();
    EXPECT_FALSE(monitor->hasMixer());
    EXPECT_EQ(host.log().count("registry.removeDependent(Mixer)"), c.mixerSet ? 1 : 0);
    monitor.reset();
  }
}

TEST_F(MixerMonitorTest, RegistrationNeedsObjectDependentRootAndRegistry) {
  // Before any attach there is no dependent and no root.
  EXPECT_FALSE(monitor->addDependency(static_cast<IHostObject*>(&mixer)));
  EXPECT_FALSE(monitor->removeDependency(static_cast<IHostObject*>(&mixer)));
  EXPECT_EQ(host.log().count("registry."), 0);

  ASSERT_TRUE(monitor->attach(&dependent));
  EXPECT_FALSE(monitor->addDependency(nullptr));
  EXPECT_FALSE(monitor->removeDependency(nullptr));

  // A refusal by the registry must come back to the caller as false, and the same call works once
  // the registry accepts again.
  registry.setAddResult(kResultFalse);
  EXPECT_FALSE(monitor->addDependency(monitor->mixer()));
  registry.setAddResult(kResultOk);
  EXPECT_TRUE(monitor->addDependency(monitor->mixer()));
  EXPECT_TRUE(monitor->removeDependency(monitor->mixer()));
  EXPECT_FALSE(monitor->removeDependency(monitor->mixer()));

  // A monitor that has registered nothing yet, with a host that offers no
  // registry: both are refused.
  monitor = std::make_unique<MixerMonitor>();
  ASSERT_TRUE(monitor->attach(&dependent));
  host.withhold(IID_IDependencyRegistry);
  host.log().clear();
  EXPECT_FALSE(monitor->addDependency(monitor->mixer()));
  EXPECT_FALSE(monitor->removeDependency(monitor->mixer()));
  EXPECT_EQ(host.log().count("root.requestInterface(IDependencyRegistry)"), 2);
  host.offer(IID_IDependencyRegistry, static_cast<IDependencyRegistry*>(&registry));
}

TEST_F(MixerMonitorTest, RegistrationsAreRemovedThroughTheRegistryTheyWereMadeWith) {
  // Once registered, the root's later answers do not matter: a registry
  // withheld (or a request that fails) cannot leave a registration behind.
  attachAsService();
  ASSERT_TRUE(monitor->followChannel());
  ASSERT_TRUE(monitor->addDependency(monitor->channelSelected()));
  // Three registrations were made but the registry is counted once: the monitor keeps the
  // reference it got for the first and uses it again.
  EXPECT_EQ(registry.extraReferences(), 1);
  host.withhold(IID_IDependencyRegistry);
  host.log().clear();
  monitor->dropChannel();
  // Mixer and Mixer.selected remain. Removing the channel's registration worked although the host
  // no longer offers the registry.
  EXPECT_EQ(registeredOn().size(), 2u);
  monitor.reset();
  EXPECT_TRUE(registeredOn().empty());
  EXPECT_EQ(host.log().count("root.requestInterface(IDependencyRegistry)"), 0);
  EXPECT_EQ(registry.extraReferences(), 0);
  host.offer(IID_IDependencyRegistry, static_cast<IDependencyRegistry*>(&registry));
}

TEST_F(MixerMonitorTest, DestructionRemovesTheRemainingRegistrations) {
  attachAsService();
  ASSERT_TRUE(monitor->followChannel());
  ASSERT_TRUE(monitor->addDependency(monitor->channelSelected()));
  ASSERT_EQ(registeredOn().size(), 3u);
  // No detach before this: the destructor alone has to clear all three registrations and release
  // the values.
  monitor.reset();
  EXPECT_TRUE(registeredOn().empty());
  expectValuesHeld(0, 0, 0);
  EXPECT_EQ(host.root().extraReferences(), 1);
}

TEST_F(MixerMonitorTest, AttachingAgainLetsGoOfTheEarlierAttachment) {
  attachAsService();
  ASSERT_TRUE(monitor->followChannel());
  ASSERT_TRUE(monitor->addDependency(monitor->channelSelected()));
  // The second attach finds the mixer again but drops the old registrations and the followed
  // channel, so the caller has to register and follow anew. The selected value and the monitor's
  // share of the root stay at one reference instead of adding up.
  ASSERT_TRUE(monitor->attach(&dependent));
  expectValuesHeld(1, 0, 0);
  EXPECT_TRUE(registeredOn().empty());
  EXPECT_EQ(host.root().extraReferences(), 2);
}

}  // namespace
}  // namespace Corvalune
