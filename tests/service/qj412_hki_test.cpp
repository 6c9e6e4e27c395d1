// The end of a session, however the host ends it: a call that fails on the
// way, a release without terminate or after refused terminations, the
// project going away. Afterwards the host holds nothing of the module's (no
// reference, no registration), so it can call nothing on it; and no
// parameter is left in its editing state.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "simhost/core/sim_fault_plan.h"
#include "tests/service/service_fixture.h"

namespace Corvalune {
namespace {

using Strings = std::vector<std::string>;
using Test::ServiceFixture;

class ServiceTeardownTest : public ServiceFixture {
 protected:
  // Nothing of the released service is left with the host; then the host
  // goes on with its idle calls, selections, notifications and the mixer
  // going away, none of which may reach the module.
  void expectHostHoldsNothing() {
    ASSERT_EQ(workstation.leftOnHost(), Strings{});
    EXPECT_EQ(hostRoot.load(), nullptr);

    idle(2);
    project.select(1);
    project.select(0);
    project.mixer.notifyChange();
    for (IProjectNotification* notification : project.projects.notifications())
      notification->projectClosed(Sim::SimProject::kProjectHandle);
    project.channel(0).selected().notifyGoingAway();
    project.mixerSelected.notifyGoingAway();
    project.mixer.notifyGoingAway();
  }

  // Opens a touch on the pan (controller 0) and the first gain knob
  // (controller 9) of the bound channel.
  void openTouches() {
    post(newAutomationWrite(127));
    post(newKnobSteps(0, 1));
    post(newKnobSteps(9, 1));
    idle();
    ASSERT_TRUE(project.channel(0).pan().isEditing());
    ASSERT_TRUE(project.channel(0).eq(4127).isEditing());
  }
};

TEST_F(ServiceTeardownTest, ASingleFailedRequestStrandsNoRegistration) {
  // Each position where the host once answered one request with null while
  // the service removed a registration, and was left holding it.
  enum class Where {
    kFollowingAnotherChannel,  // the old channel's "selected" value is dropped
    kLeavingTheQuickControls,  // knob mode 1 back to 0
    kTerminate,                // the project notification and the idle handler
    kRelease,                  // the monitor's registrations, after terminate
  };
  struct Case {
    const char* what;
    const FUID* iid;
    Where where;
  };
  const Case cases[] = {
      {"dependent on the followed channel", &IID_IDependencyRegistry,
       Where::kFollowingAnotherChannel},
      {"Quick Control dependents", &IID_IDependencyRegistry, Where::kLeavingTheQuickControls},
      {"dependents of the destroyed monitor", &IID_IDependencyRegistry, Where::kRelease},
      {"project notification", &IID_IProjectManager, Where::kTerminate},
      {"idle handler", &IID_IIdleManager, Where::kTerminate},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!first) createService();
    first = false;
    ASSERT_NE(plugin, nullptr);
    attachAndBind();
    if (c.where == Where::kLeavingTheQuickControls) {
      setKnobMode(1);
      ASSERT_EQ(project.registeredOn(dependent()).size(), 3u + 8u);
    }

    switch (c.where) {
      case Where::kFollowingAnotherChannel:
        host.failNextRequest(*c.iid);
        project.select(1);
        idle();
        ASSERT_EQ(service().boundChannel(), &project.channel(1).object());
        EXPECT_EQ(project.registeredOn(dependent()),
                  (Strings{"Mixer", "Mixer.selected", "Channel2.selected"}));
        endService();
        break;
      case Where::kLeavingTheQuickControls:
        host.failNextRequest(*c.iid);
        setKnobMode(0);
        EXPECT_EQ(project.registeredOn(dependent()),
                  (Strings{"Mixer", "Mixer.selected", "Channel1.selected"}));
        endService();
        break;
      case Where::kTerminate:
        host.failNextRequest(*c.iid);
        endService();
        break;
      case Where::kRelease:
        project.appState.setTerminationAllowed(true);
        ASSERT_EQ(plugin->terminate(), kResultOk);
        host.failNextRequest(*c.iid);
        releaseService();
        break;
    }
    host.clearRequestFailures();
    expectHostHoldsNothing();
  }
}

TEST_F(ServiceTeardownTest, RegistrationsWhoseRemovalWasRefusedGoOnceTheRegistryAnswersAgain) {
  // The registry refuses every removal from its next one on, while the
  // service lets go of registrations in the way of each case; then it
  // answers normally again.
  enum class Where {
    kFollowingAnotherChannel,  // the old channel's "selected" value
    kLeavingTheQuickControls,  // knob mode 1 back to 0
    kEveryLetGo,               // channels, knob modes and terminate, up to the release
    kRelease,                  // once, as the released service removes the monitor's
  };
  struct Case {
    const char* what;
    Where where;
  };
  const Case cases[] = {
      {"the followed channel's, at the next selection", Where::kFollowingAnotherChannel},
      {"the Quick Controls', at the release", Where::kLeavingTheQuickControls},
      {"refused on every let-go until the release", Where::kEveryLetGo},
      {"refused once in the release", Where::kRelease},
  };
  const char* removal = "IDependencyRegistry.removeDependent";
  Sim::SimFaultPlan& plan = host.faults();
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!first) createService();
    first = false;
    ASSERT_NE(plugin, nullptr);
    plan.reset();
    plan.countOnThread(Platform::currentThreadId());
    attachAndBind();
    if (c.where == Where::kLeavingTheQuickControls) setKnobMode(1);
    const auto refuseFromNow = [&] { plan.failFrom(removal, plan.operationCount(removal) + 1); };

    switch (c.where) {
      case Where::kFollowingAnotherChannel:
        refuseFromNow();
        project.select(1);
        idle();
        plan.clearRules();
        EXPECT_EQ(project.registeredOn(dependent()),
                  (Strings{"Mixer", "Mixer.selected", "Channel1.selected", "Channel2.selected"}));
        // Removed before the old channel is followed again: registered once.
        project.select(0);
        idle();
        EXPECT_EQ(project.registeredOn(dependent()),
                  (Strings{"Mixer", "Mixer.selected", "Channel1.selected"}));
        endService();
        break;
      case Where::kLeavingTheQuickControls:
        refuseFromNow();
        setKnobMode(0);
        plan.clearRules();
        EXPECT_EQ(project.registeredOn(dependent()).size(), 3u + 8u);
        endService();
        break;
      case Where::kEveryLetGo:
        refuseFromNow();
        project.select(1);
        idle();
        setKnobMode(1);
        setKnobMode(2);
        setKnobMode(0);
        project.select(0);
        idle();
        project.appState.setTerminationAllowed(true);
        EXPECT_EQ(plugin->terminate(), kResultOk);
        EXPECT_GT(project.registrationCount(), 3);
        plan.clearRules();
        releaseService();
        break;
      case Where::kRelease: {
        project.appState.setTerminationAllowed(true);
        ASSERT_EQ(plugin->terminate(), kResultOk);
        const std::int64_t next = plan.callCount() + 1;
        plan.failCall(next);
        releaseService();
        ASSERT_GE(plan.callCount(), next);
        EXPECT_EQ(plan.calls()[static_cast<std::size_t>(next - 1)].operation, removal);
        break;
      }
    }
    plan.reset();
    expectHostHoldsNothing();
  }
}

TEST_F(ServiceTeardownTest, ReleasedUnterminatedOrAfterRefusalsTheServiceLeavesNothing) {
  struct Case {
    const char* what;
    int refusals;  // terminations the host refuses before the release; -1: none asked
  };
  const Case cases[] = {
      {"released without terminate", -1},
      {"released after two refused terminations", 2},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!first) createService();
    first = false;
    ASSERT_NE(plugin, nullptr);
    attachAndBind();
    // Every kind of registration in place: idle handler, project
    // notification, the monitor's dependents and the Quick Controls'.
    setKnobMode(1);
    ASSERT_EQ(project.registeredOn(dependent()).size(), 3u + 8u);

    project.appState.setTerminationAllowed(false);
    for (int i = 0; i < c.refusals; ++i) EXPECT_EQ(plugin->terminate(), kResultFalse);
    ASSERT_EQ(hostRoot.load(), host.rootInterface());
    releaseService();
    expectHostHoldsNothing();
  }
}

TEST_F(ServiceTeardownTest, OpenTouchesEndWhenTheSessionOrTheProjectEnds) {
  enum class End { kTerminate, kRelease, kProjectClosed, kProjectDeactivated };
  struct Case {
    const char* what;
    End end;
  };
  const Case cases[] = {
      {"terminate", End::kTerminate},
      {"release without terminate", End::kRelease},
      {"project closed", End::kProjectClosed},
      {"project deactivated", End::kProjectDeactivated},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!first) createService();
    first = false;
    ASSERT_NE(plugin, nullptr);
    attachAndBind();
    openTouches();
    Sim::SimParameter& pan = project.channel(0).pan();
    Sim::SimParameter& gain = project.channel(0).eq(4127);
    pan.clearWrites();
    gain.clearWrites();
    host.log().clear();

    switch (c.end) {
      case End::kTerminate:
        EXPECT_EQ(plugin->terminate(), kResultOk);
        break;
      case End::kRelease:
        releaseService();
        break;
      case End::kProjectClosed:
        EXPECT_EQ(notifications()->projectClosed(Sim::SimProject::kProjectHandle), kResultOk);
        break;
      case End::kProjectDeactivated:
        EXPECT_EQ(notifications()->projectDeactivated(Sim::SimProject::kProjectHandle), kResultOk);
        break;
    }
    // Each touch ends as a timeout ends it: the editing state off, then the
    // value written back once; the controllers in their order.
    Strings operations;
    for (const std::string& call : host.log().matching("Channel1."))
      operations.push_back(call.substr(0, call.find('(')));
    EXPECT_EQ(operations, (Strings{"Channel1.pan.setEditing", "Channel1.pan.setNormalized",
                                   "Channel1.eq4127.setEditing", "Channel1.eq4127.setNormalized"}));
    for (Sim::SimParameter* parameter : {&pan, &gain}) {
      SCOPED_TRACE(parameter->name());
      EXPECT_FALSE(parameter->isEditing());
      EXPECT_EQ(parameter->editingWrites(), std::vector<int32>{0});
    }
    if (plugin != nullptr) endService();
  }
}

}  // namespace
}  // namespace Corvalune
