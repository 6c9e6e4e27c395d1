// The service's idle work: nothing before the device object exists, then one
// item of bookkeeping per call; the attach and its retries; the transport
// check; the worker's life across terminate and release.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/service/service_fixture.h"

namespace Corvalune {
namespace {

using Sim::SimProject;

class ServiceIdleTest : public Test::ServiceFixture {
 protected:
  // What one idle call asked of the host, without the parameters' own log.
  std::vector<std::string> idleCalls() {
    host.log().clear();
    idle();
    return host.log().matching("directory.");
  }
};

TEST_F(ServiceIdleTest, NothingHappensBeforeTheDeviceObjectExistsThenOneItemPerCall) {
  project.activate();
  for (int call = 0; call < 3; ++call) {
    SCOPED_TRACE(call);
    EXPECT_EQ(idleCalls(), (std::vector<std::string>{"directory.findObject(Corvalune QJ412)"}));
    EXPECT_FALSE(service().workerRunning());
    EXPECT_TRUE(service().threadStartIsPending());
    EXPECT_TRUE(service().projectAttachIsPending());
  }

  // The device object appears: this call starts the worker and does nothing
  // else.
  project.setDevicePresent(true);
  EXPECT_EQ(idleCalls(), (std::vector<std::string>{"directory.findObject(Corvalune QJ412)"}));
  EXPECT_TRUE(service().workerRunning());
  EXPECT_FALSE(service().threadStartIsPending());
  EXPECT_EQ(service().workerThread()->priorityLevel(), 2);
  EXPECT_TRUE(service().projectAttachIsPending());
  EXPECT_TRUE(project.registeredOn(dependent()).empty());

  // The next call attaches to the mixer and asks for a rebind.
  EXPECT_EQ(idleCalls(), (std::vector<std::string>{"directory.findObject(Mixer)"}));
  EXPECT_FALSE(service().projectAttachIsPending());
  EXPECT_EQ(service().changeLevel(), QJ412_HKI::kRebindIfSelectionDiffers);
  EXPECT_EQ(project.registeredOn(dependent()),
            (std::vector<std::string>{"Mixer", "Mixer.selected"}));
  EXPECT_EQ(service().boundChannel(), nullptr);

  // The next one follows the selection and binds.
  idle();
  EXPECT_EQ(service().changeLevel(), QJ412_HKI::kNoChange);
  EXPECT_EQ(service().boundChannel(), &project.channel(0).object());
  EXPECT_EQ(parameterOf(10), asParameter(project.channel(0).eq(4128)));
  EXPECT_EQ(project.registeredOn(dependent()),
            (std::vector<std::string>{"Mixer", "Mixer.selected", "Channel1.selected"}));

  // From then on idle calls only run the feedback pass.
  host.log().clear();
  idle(3);
  EXPECT_EQ(host.log().count("directory."), 0);
  EXPECT_EQ(host.log().count("registry."), 0);
  EXPECT_EQ(service().boundChannel(), &project.channel(0).object());
}

TEST_F(ServiceIdleTest, AFailedAttachIsRetriedOnEveryIdleCall) {
  struct Case {
    const char* what;
    std::function<void()> breakHost;
    std::function<void()> repairHost;
  };
  const Case cases[] = {
      {"no Mixer object", [this] { project.directory.clear(); },
       [this] { project.setDevicePresent(true); }},
      {"no selected value", [this] { project.mixer.setMember("selected", nullptr); },
       [this] { project.mixer.setMember("selected", &project.mixerSelected); }},
      {"no object directory at the attach",
       [this] {
         // Withheld after the worker started, which needs the directory.
         host.withhold(IID_IObjectDirectory);
       },
       [this] {
         host.offer(IID_IObjectDirectory, static_cast<IObjectDirectory*>(&project.directory));
       }},
  };
  startWorker();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.breakHost();
    project.activate();
    idle(3);
    EXPECT_TRUE(service().projectAttachIsPending());
    EXPECT_EQ(service().changeLevel(), QJ412_HKI::kNoChange);
    EXPECT_FALSE(service().monitor().hasMixer() && service().monitor().mixerSelected() != nullptr);
    EXPECT_EQ(service().boundChannel(), nullptr);
    EXPECT_FALSE(service().controller(0).isBound());

    c.repairHost();
    idle(2);
    EXPECT_FALSE(service().projectAttachIsPending());
    EXPECT_EQ(service().boundChannel(), &project.channel(0).object());
    EXPECT_TRUE(service().controller(0).isBound());

    ASSERT_EQ(notifications()->projectClosed(SimProject::kProjectHandle), kResultOk);
    EXPECT_EQ(service().boundChannel(), nullptr);
  }
}

TEST_F(ServiceIdleTest, WithoutADependencyRegistryTheKnobsStillWork) {
  host.withhold(IID_IDependencyRegistry);
  attachAndBind();
  EXPECT_EQ(project.registrationCount(), 0);
  ASSERT_EQ(service().boundChannel(), &project.channel(0).object());

  Sim::SimParameter& gain = project.channel(0).eq(4127);
  post(newKnobSteps(9, 1));
  idle();
  EXPECT_FLOAT_EQ(static_cast<float>(gain.value()), 0.1f);

  // Quick Controls cannot be watched; binding them does not fail.
  setKnobMode(1);
  EXPECT_EQ(parameterOf(1), asParameter(project.channel(0).quickControl(1)));
  EXPECT_EQ(project.registrationCount(), 0);
}

TEST_F(ServiceIdleTest, ATransportThatWentBackEndsTheTouches) {
  attachAndBind();
  Sim::SimParameter& gain = project.channel(0).eq(4127);
  post(newAutomationWrite(127));
  ASSERT_TRUE(service().touchFlag());

  // The check reads the transport only after knob input, before the pass.
  struct Step {
    int32 position;
    bool input;
    std::vector<int32> editing;  // the touch's setEditing calls so far
    int32 mark;                  // the last reading
  };
  const Step steps[] = {
      {1000, true, {1}, 1000},
      {1500, true, {1}, 1500},
      // A jump back (a cycle) closes the touch; the input that came with it
      // opens a new one.
      {200, true, {1, 0, 1}, 200},
      // Without input the transport is not looked at.
      {100, false, {1, 0, 1}, 200},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.position);
    project.transportPosition.setCurrent(step.position);
    if (step.input) post(newKnobSteps(9, 1));
    idle();
    EXPECT_EQ(gain.editingWrites(), step.editing);
    EXPECT_EQ(service().lastTransportValue(), step.mark);
    EXPECT_FALSE(service().stepsApplied());
  }
}

TEST_F(ServiceIdleTest, WithoutTheTransportValueOnlyTheFeedbackPassRuns) {
  ASSERT_EQ(plugin->terminate(), kResultOk);
  project.transport.setParameter(SimProject::kTransportPositionTag, nullptr);
  ASSERT_EQ(plugin->initialize(project.context()), kResultOk);
  attachAndBind();
  post(newKnobSteps(9, 1));
  idle();
  EXPECT_FLOAT_EQ(static_cast<float>(project.channel(0).eq(4127).value()), 0.1f);
  // Nobody reads the transport, so the flag stays.
  EXPECT_TRUE(service().stepsApplied());
  EXPECT_EQ(service().lastTransportValue(), 0);
}

TEST_F(ServiceIdleTest, ARefusedTerminateLeavesTheWorkerRunning) {
  attachAndBind();
  project.appState.setTerminationAllowed(false);
  EXPECT_EQ(plugin->terminate(), kResultFalse);
  ASSERT_TRUE(service().workerRunning());
  post(newKnobSteps(9, 1));
  EXPECT_TRUE(service().controller(9).hasInput());

  project.appState.setTerminationAllowed(true);
  EXPECT_EQ(plugin->terminate(), kResultOk);
  EXPECT_FALSE(service().workerRunning());
  EXPECT_FALSE(service().threadStartIsPending());
  // Nothing is done without the host, and the worker is not started again.
  host.log().clear();
  service().onIdle();
  EXPECT_TRUE(host.log().texts().empty());
  EXPECT_FALSE(service().workerRunning());
  // terminate does not unbind; the release gives the parameters back.
  EXPECT_TRUE(service().controller(9).isBound());
}

TEST_F(ServiceIdleTest, ReleasingATerminatedServiceRemovesTheQuickControlRegistrations) {
  attachAndBind();
  setKnobMode(1);
  ASSERT_TRUE(service().dependentsRegistered());
  ASSERT_EQ(project.registeredOn(dependent()).size(), 3u + 8u);
  ASSERT_EQ(plugin->terminate(), kResultOk);
  // Still registered: terminate leaves the bindings to the destructor.
  EXPECT_EQ(project.registeredOn(dependent()).size(), 3u + 8u);
  releaseService();
  EXPECT_EQ(project.registrationCount(), 0);
}

TEST_F(ServiceIdleTest, ReleasingWithoutTerminateStopsTheWorkerAndGivesEverythingBack) {
  attachAndBind();
  post(newKnobSteps(9, 1));
  const QJ412_Thread* worker = service().workerThread();
  ASSERT_NE(worker, nullptr);
  releaseService();
  // The destructor does what terminate would have: the root, the managers
  // and every registration go back (the fixture's end checks the rest).
  EXPECT_EQ(hostRoot.load(), nullptr);
  EXPECT_TRUE(host.idleManager().handlers().empty());
  EXPECT_TRUE(project.projects.notifications().empty());
  EXPECT_EQ(project.referencesHeld(), std::vector<std::string>{});
}

}  // namespace
}  // namespace Corvalune
