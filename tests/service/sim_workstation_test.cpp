// The simulated workstation with the real module's factory: what a start
// answers, what a pass reaches, what the end gives back and what the report
// of what was left shows; unexpected calls collected and handed on; a module
// that cannot be run.

#include "simhost/workstation/sim_workstation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "device/qj412_detect.h"
#include "host/module_interfaces.h"
#include "hostaccess/host_root.h"
#include "module/class_table.h"
#include "module/plugin_factory.h"
#include "remote/page_names.h"
#include "service/qj412_hki.h"
#include "simhost/core/sim_unexpected.h"
#include "simhost/core/sim_wait.h"

namespace Corvalune {
namespace {

using Sim::SimWorkstation;
using Strings = std::vector<std::string>;

// Tells the phases of the start in order, and runs no passes.
class PhaseRecorder final : public SimWorkstation::StartListener {
 public:
  void phaseBegins(const char* phase) override { phases.push_back(std::string("begins ") + phase); }
  void phaseDone(const char* phase) override { phases.push_back(std::string("done ") + phase); }
  Strings phases;
};

class SimWorkstationTest : public ::testing::Test {
 protected:
  // The detection registers the controller for as long as the module is
  // loaded; the next test's module knows none yet.
  void TearDown() override { controllerRegistered.store(false); }
};

TEST_F(SimWorkstationTest, AStartAnswersWhatTheModuleDidAndTheEndGivesEverythingBack) {
  SimWorkstation workstation;
  PhaseRecorder recorder;
  std::string error;
  ASSERT_TRUE(workstation.start(getPluginFactory(), error, &recorder)) << error;
  EXPECT_EQ(recorder.phases,
            (Strings{"begins service initialise", "done service initialise", "begins detection",
                     "done detection", "begins remote connect", "done remote connect",
                     "begins project activation", "done project activation"}));

  const SimWorkstation::Started& started = workstation.started();
  EXPECT_EQ(started.serviceAnswer, kResultOk);
  EXPECT_EQ(hostRoot.load(), workstation.host().rootInterface());
  // The controller was unknown: the detection had the host create its
  // device and assigned it both ports.
  EXPECT_TRUE(started.detectionWanted);
  EXPECT_EQ(started.detected, kResultOk);
  EXPECT_STREQ(started.categories.category, QJ412_Detect::kCategory);
  EXPECT_STREQ(started.categories.subcategory, QJ412_Detect::kSubcategory);
  std::vector<HostPort*> ports = workstation.createdDevice().assigned();
  std::sort(ports.begin(), ports.end());
  std::vector<HostPort*> both = {&workstation.inputPort(), &workstation.outputPort()};
  std::sort(both.begin(), both.end());
  EXPECT_EQ(ports, both);
  EXPECT_TRUE(started.connected);
  EXPECT_NE(workstation.remote(), nullptr);

  const SimWorkstation::Ended ended = workstation.end();
  EXPECT_EQ(ended.remoteTerminate, kResultOk);
  EXPECT_EQ(ended.remoteReferences, 0u);
  EXPECT_EQ(ended.serviceTerminate, kResultOk);
  EXPECT_EQ(ended.serviceReferences, 0u);
  EXPECT_EQ(workstation.service(), nullptr);
  EXPECT_EQ(workstation.remote(), nullptr);
  EXPECT_EQ(workstation.factory(), nullptr);
  EXPECT_EQ(hostRoot.load(), nullptr);
  EXPECT_EQ(workstation.leftOnHost(), Strings{});
  // A second end has nothing left to end.
  EXPECT_EQ(workstation.end().serviceReferences, 0u);
}

TEST_F(SimWorkstationTest, APassReachesTheIdleHandlersAndTheRemoteObjectsTick) {
  SimWorkstation::Setup setup;
  setup.controllerKnown = true;
  SimWorkstation workstation(setup);
  std::string error;
  // The parts of the start without the passes between them.
  ASSERT_TRUE(workstation.useFactory(getPluginFactory(), error)) << error;
  ASSERT_TRUE(workstation.startService(error)) << error;
  ASSERT_TRUE(workstation.connectRemote(error)) << error;
  workstation.activateProject();
  auto& service = *static_cast<QJ412_HKI*>(workstation.service());
  ASSERT_FALSE(service.workerRunning());
  ASSERT_EQ(workstation.surface()->mode(), "");

  // The service's idle handler starts the worker; the remote object's first
  // tick selects its knob mode, which the surface takes.
  EXPECT_FALSE(workstation.pass());
  EXPECT_TRUE(service.workerRunning());
  EXPECT_EQ(workstation.surface()->mode(), kNexusKnobMode);
  // The next pass tells the remote object the mode the host now has.
  EXPECT_TRUE(workstation.pass());
  EXPECT_FALSE(workstation.pass());

  const int32 before = workstation.host().now();
  workstation.passes(3, 40);
  EXPECT_EQ(workstation.host().now(), before + 120);
  EXPECT_EQ(service.boundChannel(), &workstation.project().channel(0).object());
}

TEST_F(SimWorkstationTest, AReferenceKeptOnAProjectObjectShowsInWhatWasLeft) {
  SimWorkstation workstation;
  std::string error;
  ASSERT_TRUE(workstation.start(getPluginFactory(), error)) << error;
  auto* pan = static_cast<IHostParameter*>(&workstation.project().channel(0).pan());
  pan->addRef();
  workstation.end();
  EXPECT_EQ(workstation.leftOnHost(), Strings{"holds Channel1.pan:1"});
  EXPECT_EQ(workstation.leftOnHostText(), "holds Channel1.pan:1");
  pan->release();
  EXPECT_EQ(workstation.leftOnHost(), Strings{});
}

TEST_F(SimWorkstationTest, AnUnexpectedCallIsCollectedAndHandedToTheHookBefore) {
  // A hook of the test's own stands in for the strict one while the
  // workstation lives, which hands every report on to it.
  Strings handedOn;
  Sim::UnexpectedCalls::Hook strict = Sim::UnexpectedCalls::instance().setHook(
      [&handedOn](const std::string& call) { handedOn.push_back(call); });
  {
    SimWorkstation workstation;
    workstation.deviceList().reserved3();
    EXPECT_TRUE(workstation.sawUnexpected());
    EXPECT_EQ(workstation.takeUnexpected(), Strings{"devices.reserved3"});
    EXPECT_EQ(workstation.takeUnexpected(), Strings{});
    EXPECT_EQ(workstation.leftOnHost(), Strings{"unexpected call devices.reserved3"});
  }
  Sim::UnexpectedCalls::instance().setHook(std::move(strict));
  Sim::UnexpectedCalls::instance().clear();
  EXPECT_EQ(handedOn, Strings{"devices.reserved3"});
}

FUnknown* createNothing(void*) { return nullptr; }

// A factory of the module's own kind with the module's records, the
// detection's row created by `detection` or, when null, left out.
IPluginFactory* factoryWithDetection(CreateFunction detection) {
  IPluginFactory* module = getPluginFactory();
  FactoryInfo info{};
  module->readFactoryInfo(&info);
  auto* factory = new CPluginFactory(info);
  void* object = nullptr;
  module->queryInterface(IID_IPluginFactory2.bytes(), &object);
  auto* records = static_cast<IPluginFactory2*>(object);
  for (int32 i = 0; i < module->classCount(); ++i) {
    ClassInfoExtended record{};
    records->readClassInfoExtended(i, &record);
    const std::string category = Sim::recordText(record.category, sizeof record.category);
    CreateFunction create = category == Sim::kServiceCategory  ? createHostService
                            : category == Sim::kRemoteCategory ? createRemoteDevice
                                                               : detection;
    if (create != nullptr) factory->registerClass(&record, create);
  }
  records->release();
  module->release();
  return factory;
}

// The fuzz targets play many sessions on one workstation: after a reset the
// next session starts from the workstation as it was made, whatever the one
// before changed (values the module wrote, the selection, the clock, the
// controller that detection registered, the call log).
TEST_F(SimWorkstationTest, AResetWorkstationStartsTheNextSessionAsANewOneDoes) {
  SimWorkstation workstation;
  Sim::SimParameter& pan = workstation.project().channel(0).pan();
  const double panAtFirst = pan.value();
  std::string error;
  ASSERT_TRUE(workstation.start(getPluginFactory(), error)) << error;
  const SimWorkstation::Started first = workstation.started();
  ASSERT_EQ(workstation.createdDevice().assigned().size(), 2u);
  workstation.send("Pan", 5);
  // The knob's steps reach the host through the module's worker.
  ASSERT_TRUE(Sim::waitUntil([&] {
    workstation.passes(1, 10);
    return pan.value() != panAtFirst;
  }));
  workstation.project().select(1);
  workstation.passes(2, 10);
  workstation.end();
  ASSERT_NE(pan.value(), panAtFirst);
  ASSERT_EQ(workstation.leftOnHostText(), "");

  workstation.reset();
  controllerRegistered.store(false);
  EXPECT_EQ(pan.value(), panAtFirst);
  EXPECT_TRUE(pan.valueWrites().empty());
  EXPECT_EQ(workstation.project().mixerSelected.number(), 0);
  EXPECT_EQ(workstation.project().channel(0).selected().number(), 1);
  EXPECT_EQ(workstation.host().now(), SimWorkstation::Setup().startTime);
  EXPECT_EQ(workstation.host().log().size(), 0u);
  EXPECT_EQ(workstation.ports().countPorts(), 2);
  EXPECT_TRUE(workstation.createdDevice().assigned().empty());
  EXPECT_TRUE(workstation.framework().declaredControls().empty());

  ASSERT_TRUE(workstation.start(getPluginFactory(), error)) << error;
  const SimWorkstation::Started& second = workstation.started();
  EXPECT_EQ(second.serviceAnswer, first.serviceAnswer);
  EXPECT_EQ(second.detected, first.detected);
  EXPECT_EQ(second.connected, first.connected);
  EXPECT_EQ(workstation.createdDevice().assigned().size(), 2u);
  auto& service = *static_cast<QJ412_HKI*>(workstation.service());
  EXPECT_EQ(service.boundChannel(), &workstation.project().channel(0).object());
  workstation.end();
  EXPECT_EQ(workstation.leftOnHostText(), "");
}

// A fuzz input may change what the project's parameters answer; the next
// session must meet them as the project made them, without a new project.
TEST_F(SimWorkstationTest, AResetOfTheAnswersBringsBackWhatTheProjectMade) {
  SimWorkstation workstation;
  Sim::SimParameter& pan = workstation.project().channel(0).pan();
  const Sim::SimParameter::Answers made = pan.answers();
  const std::string madeText = pan.displayText();
  pan.setRange(-1e300, 1e300);
  pan.setIntRange(-5, 5);
  pan.setStepCount(3);
  pan.setDefault(0.25);
  pan.setFixedText(std::string(300, 'x'));

  workstation.reset();
  EXPECT_EQ(pan.answers().stepCount, 3) << "a plain reset keeps what the caller set";
  workstation.resetAnswers();
  const Sim::SimParameter::Answers back = pan.answers();
  EXPECT_EQ(back.min, made.min);
  EXPECT_EQ(back.max, made.max);
  EXPECT_EQ(back.minInt, made.minInt);
  EXPECT_EQ(back.maxInt, made.maxInt);
  EXPECT_EQ(back.intRangeSet, made.intRangeSet);
  EXPECT_EQ(back.stepCount, made.stepCount);
  EXPECT_EQ(back.defaultValue, made.defaultValue);
  EXPECT_EQ(back.fixedText, made.fixedText);
  EXPECT_EQ(pan.displayText(), madeText);
  EXPECT_EQ(&workstation.project().channel(0).pan(), &pan) << "the project is kept";
}

TEST_F(SimWorkstationTest, AModuleThatCannotBeRunIsAStartFailure) {
  struct Case {
    const char* what;
    IPluginFactory* (*factory)();
    const char* error;
  };
  const Case cases[] = {
      {"no factory", [] { return static_cast<IPluginFactory*>(nullptr); },
       "the module's GetPluginFactory gave no factory"},
      {"no detection class", [] { return factoryWithDetection(nullptr); },
       "the module's factory lacks the service, remote-device or detection class"},
      {"a detection class that creates nothing", [] { return factoryWithDetection(createNothing); },
       "the factory did not create the detection"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimWorkstation workstation;
    std::string error;
    EXPECT_FALSE(workstation.start(c.factory(), error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(workstation.remote(), nullptr);
    workstation.end();
    EXPECT_EQ(hostRoot.load(), nullptr);
    EXPECT_EQ(workstation.leftOnHost(), Strings{});
  }
}

}  // namespace
}  // namespace Corvalune
