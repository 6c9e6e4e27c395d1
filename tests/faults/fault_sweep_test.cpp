// A whole session, as a host runs it with the module's real classes, made
// once fault-free to learn how many host calls it makes, and then once for
// each call position with that one call answering its failure form; and once
// for each operation with every call of it failing from its first (and from
// a later) call on. After each run nothing of the module may be left: no
// reference on a host object, no registration, no idle handler or project
// notification, no thread. Where the host answers normally again before the
// session's end, the service follows the selection and moves the knobs'
// parameters again after the next idle passes. A registry that refuses every
// removal to the end leaves the registrations with it whatever the module
// does: that rule ends as the session's objects are released, whose
// destruction must then remove what the registry refused before.
//
// Natively with AddressSanitizer every position runs; under ThreadSanitizer
// and Wine an even sample of them. QJ412_FAULT_SWEEP=all (or a number of
// positions) overrides the sample.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "device/device_protocol.h"
#include "device/message_queue.h"
#include "device/qj412_detect.h"
#include "host/device_setup.h"
#include "host/module_interfaces.h"
#include "hostaccess/host_root.h"
#include "module/plugin_factory.h"
#include "remote/qj412_hwremote.h"
#include "service/qj412_hki.h"
#include "simhost/objects/sim_device_setup.h"
#include "simhost/objects/sim_host_commands.h"
#include "simhost/objects/sim_host_environment.h"
#include "simhost/model/sim_project.h"
#include "simhost/framework/sim_remote_framework.h"
#include "simhost/core/sim_wait.h"
#include "tests/support/factory_objects.h"

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QJ412_SWEEP_SAMPLED 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(_WIN32)
#define QJ412_SWEEP_SAMPLED 1
#endif

namespace Corvalune {
namespace {

using Sim::SimFaultPlan;
using Sim::SimProject;
using Sim::waitUntil;
using Test::createThroughFactory;

constexpr int32 kStartTime = 100000;
constexpr int32 kOneClickOn = 1;
constexpr int32 kOneClickBack = 65;

// The threads of this process, where the system tells; -1 where it does not.
int threadCount() {
#ifdef _WIN32
  return -1;  // the system's own threads of a Windows process come and go
#endif
  std::error_code error;
  std::filesystem::directory_iterator tasks("/proc/self/task", error);
  if (error) return -1;
  int count = 0;
  for (const auto& entry : tasks) {
    (void)entry;
    ++count;
  }
  return count;
}

// Positions a sampled sweep runs: about `budget`, spread evenly over 1..count.
std::vector<std::int64_t> positionsToRun(std::int64_t count) {
  std::int64_t budget = count;
#ifdef QJ412_SWEEP_SAMPLED
  budget = 120;
#endif
  if (const char* setting = std::getenv("QJ412_FAULT_SWEEP")) {
    const std::string text = setting;
    budget = text == "all" ? count : std::max<std::int64_t>(1, std::atoll(setting));
  }
  std::vector<std::int64_t> positions;
  if (count <= 0) return positions;
  budget = std::min(budget, count);
  for (std::int64_t i = 0; i < budget; ++i) positions.push_back(1 + i * count / budget);
  return positions;
}

// One session's host: a project with the device object present, the remote
// framework, key commands, settings, the environment and the device setup
// that detection uses. Every object consults the host's one fault plan.
struct SessionHost {
  SessionHost() {
    host.setTime(kStartTime);
    project.setDevicePresent(true);
    host.offer(IID_IKeyCommands, static_cast<IKeyCommands*>(&keys));
    host.offer(IID_IHostSettings, static_cast<IHostSettings*>(&settings));
    host.offer(IID_IPortList, static_cast<IPortList*>(&ports));
    host.offer(IID_IRemoteDeviceList, static_cast<IRemoteDeviceList*>(&devices));
    ports.useFaultPlan(&host.faults(), "ports");
    for (Sim::SimPort* port : {&output, &input}) {
      port->useFaultPlan(&host.faults(), "port");
      ports.add(port);
    }
    output.setLogName("out");
    input.setLogName("in");
    devices.setCreatedDevice(device.asObject());
  }
  ~SessionHost() {
    for (const FUID* iid :
         {&IID_IKeyCommands, &IID_IHostSettings, &IID_IPortList, &IID_IRemoteDeviceList})
      host.withhold(*iid);
  }

  Sim::SimHost host;
  SimProject project{host, 2, true};
  Sim::SimRemoteFramework framework{host};
  Sim::SimKeyCommands keys{host};
  Sim::SimHostSettings settings{host};
  Sim::SimHostEnvironment environment{host};
  Sim::SimPortList ports;
  Sim::SimPort output{"Corvalune QJ412-1", false};
  Sim::SimPort input{"Corvalune QJ412-1", true};
  Sim::SimRemoteDeviceList devices{host};
  Sim::SimRemoteDevice device{host};
};

// Where each part of the session starts, in numbered calls.
struct Phase {
  std::string name;
  std::int64_t firstCall = 0;  // the first position of the phase
};

struct SessionResult {
  std::vector<Phase> phases;
  std::int64_t calls = 0;
  std::vector<Sim::SimFaultCall> callList;
  std::map<std::string, int> operationCounts;
  std::set<std::string> textOperations;  // those that answer texts
};

// The phases whose faults the service is to get over once the host answers
// normally again: everything after the objects are set up and before the
// check itself.
bool recoveryExpected(const std::string& phase) {
  return phase == "project activation" || phase == "idle" || phase == "input" ||
         phase == "feedback" || phase == "selection change" || phase == "knob modes" ||
         phase == "automation";
}

// When the host answers normally again: for the recovery check, as the
// session's objects are released, or never.
enum class RulesEnd { recoveryCheck, release, never };

class Session {
 public:
  Session(SessionHost& sim, RulesEnd rulesEnd) : sim_(sim), rulesEnd_(rulesEnd) {}

  void run(SessionResult& result) {
    SimFaultPlan& plan = sim_.host.faults();
    plan.countOnThread(Platform::currentThreadId());
    controllerRegistered.store(false);

    phase(result, "factory");
    factory_ = getPluginFactory();
    ASSERT_NE(factory_, nullptr);
    void* third = nullptr;
    if (factory_->queryInterface(IID_IPluginFactory3.bytes(), &third) == kResultOk) {
      auto* factory3 = static_cast<IPluginFactory3*>(third);
      factory3->attachHostContext(&sim_.environment);
      factory3->release();
    }

    phase(result, "service initialise");
    service_ = createThroughFactory<IPluginBase>(factory_, CLSID_QJ412_HKI, IID_IPluginBase);
    ASSERT_NE(service_, nullptr);
    service_->initialize(sim_.project.context());

    phase(result, "detection");
    detection_ = createThroughFactory<IPluginBase>(factory_, CLSID_QJ412_Detect, IID_IPluginBase);
    ASSERT_NE(detection_, nullptr);
    detection_->initialize(sim_.project.context());
    void* second = nullptr;
    if (detection_->queryInterface(IID_IDetector.bytes(), &second) == kResultOk) {
      auto* detector = static_cast<IDetector*>(second);
      detector->detect();
      detector->release();
    }

    phase(result, "remote connect");
    remote_ = createThroughFactory<IHWRemote>(factory_, CLSID_QJ412_HWRemote, IID_IHWRemote);
    ASSERT_NE(remote_, nullptr);
    remote_->initialize(sim_.project.context());
    remote_->connectHost(&sim_.framework);
    remote_->activate();
    remote_->pageActivated("Studio Control");
    remote_->modeActivated("Nexus Knob Mode");
    hostIdle();

    phase(result, "project activation");
    hki().projectActivated(SimProject::kProjectHandle);

    phase(result, "idle");
    hostIdle(4);

    phase(result, "input");
    for (int32 control = kPan; control <= kEQ4_Gain; ++control)
      if (control != kValueKnob) remote_->controlInput(control, kOneClickOn);
    settle();
    hostIdle(2);
    for (int32 control = kPan; control <= kEQ4_Gain; ++control)
      if (control != kValueKnob) remote_->controlInput(control, kOneClickBack);
    remote_->controlInput(kFaderPos, 64);
    remote_->controlInput(kValueKnob, kOneClickOn);
    remote_->controlInput(kJog, kOneClickOn);
    for (int32 button : {kMute, kSolo, kEQ1_ON, kEQ2_ON, kEQ3_ON, kEQ4_ON, kFunction1, kStop,
                         kCycle, kVirtButton1}) {
      remote_->controlInput(button, 127);
      remote_->controlInput(button, 0);
    }
    settle();
    hostIdle(2);

    phase(result, "feedback");
    remote_->controlFeedback(controlTable, kMute, 127);
    remote_->controlFeedback(controlTable, kFaderPos, 1000);
    remote_->controlFeedback(controlTable, kAutoR, 127);
    settle();
    hostIdle();

    phase(result, "selection change");
    sim_.project.select(1);
    hostIdle(2);
    settle();
    sim_.project.select(2);
    hostIdle(2);
    settle();

    phase(result, "knob modes");
    chord();
    hostIdle(2);
    remote_->controlInput(kEQ1_Q, kOneClickOn);
    remote_->controlInput(kEQ1_Gain, kOneClickOn);
    settle();
    hostIdle();
    chord();
    hostIdle(2);

    phase(result, "automation");
    remote_->controlFeedback(controlTable, kAutoW, 127);
    remote_->controlFeedback(controlTable, kPlay, 127);
    settle();
    remote_->controlInput(kPan, kOneClickOn);
    settle();
    hostIdle();
    sim_.host.advance(2000);
    hostIdle(2);
    remote_->controlFeedback(controlTable, kPlay, 0);
    settle();
    hostIdle();

    phase(result, "recovery check");
    if (rulesEnd_ == RulesEnd::recoveryCheck) plan.clearRules();
    recovered_ = checkRecovery();

    phase(result, "disconnect");
    remote_->disconnectHost();
    phase(result, "terminate");
    remote_->terminate();
    detection_->terminate();
    // A refused terminate leaves the worker to the release.
    workerLeft_ = service_->terminate() == kResultOk && hki().workerRunning();
    phase(result, "release");
    if (rulesEnd_ == RulesEnd::release) plan.clearRules();
    releaseAll();
    phase(result, "end");

    result.calls = plan.callCount();
    result.callList = plan.calls();
    result.operationCounts = plan.operationCounts();
    for (const auto& entry : result.operationCounts)
      if (plan.answersText(entry.first)) result.textOperations.insert(entry.first);
  }

  // Whatever an early stop left: given back as a host does at unload.
  void releaseAll() {
    if (remote_ != nullptr) remote_->release();
    if (detection_ != nullptr) detection_->release();
    if (service_ != nullptr) service_->release();
    if (factory_ != nullptr) factory_->release();
    remote_ = nullptr;
    detection_ = nullptr;
    service_ = nullptr;
    factory_ = nullptr;
    controllerRegistered.store(false);
  }

  bool recovered() const { return recovered_; }
  bool workerLeft() const { return workerLeft_; }

 private:
  QJ412_HKI& hki() { return *static_cast<QJ412_HKI*>(service_); }
  QJ412_HWRemote& device() { return *static_cast<QJ412_HWRemote*>(remote_); }

  void phase(SessionResult& result, const char* name) {
    result.phases.push_back(Phase{name, sim_.host.faults().callCount() + 1});
  }

  void hostIdle(int times = 1) {
    for (int i = 0; i < times; ++i) {
      sim_.host.idleManager().runIdle();
      remote_->idleTick();
      sim_.host.advance(20);
    }
  }

  // Waits until the service's worker and the remote object's sending thread
  // have taken everything posted, so that the host thread's calls come in
  // the same order in every run.
  void settle() {
    const int32 index = device().sendingQueueIndex();
    MessageQueue* sending =
        device().sendingThread() != nullptr && index >= 0 && index < sendingQueues.count()
            ? sendingQueues.at(index)
            : nullptr;
    const bool worker = hki().workerRunning();
    EXPECT_TRUE(waitUntil([&] {
      return (!worker || receivingQueue.pendingCount() == 0) &&
             (sending == nullptr || sending->pendingCount() == 0);
    }));
  }

  void chord() {
    remote_->controlInput(kEQType, 127);
    remote_->controlInput(kAllBypass, 127);
    remote_->controlInput(kEQType, 0);
    remote_->controlInput(kAllBypass, 0);
    settle();
  }

  // The host answers normally again: within a few idle passes the service
  // runs its worker, follows a new selection and moves the pan knob's
  // parameter.
  bool checkRecovery() {
    sim_.project.select(0);
    settle();
    hostIdle(6);
    Sim::SimParameter& pan = sim_.project.channel(0).pan();
    const double before = pan.value();
    remote_->controlInput(kPan, kOneClickOn);
    settle();
    hostIdle(2);
    const bool bound = hki().boundChannel() == &sim_.project.channel(0).object();
    return hki().workerRunning() && bound && pan.value() > before;
  }

  SessionHost& sim_;
  RulesEnd rulesEnd_;
  IPluginFactory* factory_ = nullptr;
  IPluginBase* service_ = nullptr;
  IPluginBase* detection_ = nullptr;
  IHWRemote* remote_ = nullptr;
  bool recovered_ = false;
  bool workerLeft_ = false;
};

std::string phaseOf(const SessionResult& reference, std::int64_t position) {
  std::string name = "?";
  for (const Phase& phase : reference.phases)
    if (phase.firstCall <= position) name = phase.name;
  return name;
}

class FaultSweepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(hostRoot.load(), nullptr);
    // The fault-free session: every check holds, and it teaches the count.
    SessionHost sim;
    Session session(sim, RulesEnd::recoveryCheck);
    session.run(reference_);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(session.recovered()) << "the fault-free session does not work";
    expectClean(sim, session);
    ASSERT_GT(reference_.calls, 0);
    // Taken after a whole session, when the runtime's own threads (the
    // sanitizers start theirs late) are there, and the module's are gone.
    ASSERT_TRUE(waitUntil([&] {
      const int now = threadCount();
      return now < 0 || now <= minimalThreads_;
    }));
    baselineThreads_ = threadCount();
  }

  // Runs one session with the rules that `arrange` sets, then checks that
  // nothing of the module is left.
  template <class Arrange>
  bool runWith(Arrange arrange, RulesEnd rulesEnd, bool* recovered = nullptr) {
    SessionHost sim;
    arrange(sim.host.faults());
    Session session(sim, rulesEnd);
    SessionResult result;
    session.run(result);
    session.releaseAll();
    if (recovered != nullptr) *recovered = session.recovered();
    return expectClean(sim, session);
  }

  bool expectClean(SessionHost& sim, const Session& session) {
    const int failuresBefore = failures();
    EXPECT_FALSE(session.workerLeft()) << "the service's worker outlived terminate";
    if (IHostRoot* left = hostRoot.exchange(nullptr)) {
      // Given back here, before the host goes, so that the next run starts
      // without it.
      left->release();
      ADD_FAILURE() << "the host root is still published";
    }
    EXPECT_EQ(receivingQueue.pendingCount(), 0) << "messages left for the service";
    // What is left would reach the next run's worker.
    receivingQueue.drain([](const uint8*) {});
    EXPECT_EQ(sim.project.registrationCount(), 0) << "a dependent is left registered";
    EXPECT_TRUE(sim.host.idleManager().handlers().empty()) << "an idle handler is left";
    EXPECT_TRUE(sim.project.projects.notifications().empty()) << "a project notification is left";
    EXPECT_EQ(sim.project.referencesHeld(), std::vector<std::string>{});
    EXPECT_EQ(sim.project.overReleases(), 0);
    EXPECT_EQ(sim.framework.heldReferences(), 0);
    EXPECT_EQ(sim.framework.overReleasesTotal(), 0);
    EXPECT_EQ(sim.keys.extraReferences(), 0);
    EXPECT_EQ(sim.settings.extraReferences(), 0);
    EXPECT_EQ(sim.environment.extraReferences(), 0);
    EXPECT_EQ(sim.ports.extraReferences(), 0);
    EXPECT_EQ(sim.devices.extraReferences(), 0);
    EXPECT_EQ(sim.device.extraReferences(), 0);
    EXPECT_EQ(sim.input.extraReferences() + sim.output.extraReferences(), 0);
    if (baselineThreads_ >= 0) {
      EXPECT_TRUE(waitUntil([&] { return threadCount() <= baselineThreads_; }))
          << "threads: " << threadCount() << ", at the start " << baselineThreads_;
    }
    return failures() == failuresBefore;
  }

  static int failures() {
    const ::testing::TestResult* result =
        ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int count = 0;
    for (int i = 0; i < result->total_part_count(); ++i)
      if (result->GetTestPartResult(i).failed()) ++count;
    return count;
  }

  std::string describe(std::int64_t position) const {
    const Sim::SimFaultCall& call = reference_.callList[static_cast<std::size_t>(position - 1)];
    return "position " + std::to_string(position) + " of " + std::to_string(reference_.calls) +
           ": " + call.operation + (call.target.empty() ? "" : " on " + call.target) + " (" +
           phaseOf(reference_, position) + ")";
  }

  // The operation whose lasting failure leaves registrations with the host
  // that no module can remove.
  static bool unregistersThrough(const std::string& operation) {
    return operation == "IDependencyRegistry.removeDependent";
  }

  SessionResult reference_;
  int baselineThreads_ = -1;
  // The test's own thread and, under ThreadSanitizer, its background thread.
#ifdef QJ412_SWEEP_SAMPLED
  static constexpr int minimalThreads_ = 2;
#else
  static constexpr int minimalThreads_ = 1;
#endif
};

TEST_F(FaultSweepTest, EveryCallPositionFailingOnceLeavesNothingAndTheServiceRecovers) {
  const std::vector<std::int64_t> positions = positionsToRun(reference_.calls);
  int ran = 0;
  int unclean = 0;
  for (std::int64_t position : positions) {
    const std::string what = describe(position);
    SCOPED_TRACE(what);
    bool recovered = false;
    // One position fails once and the host answers normally after it, so the
    // rule stays: clearing it at the recovery check would leave every later
    // position (disconnect, terminate, release) without its fault.
    if (!runWith([&](SimFaultPlan& plan) { plan.failCall(position); }, RulesEnd::never, &recovered))
      ++unclean;
    ++ran;
    if (recoveryExpected(phaseOf(reference_, position))) {
      EXPECT_TRUE(recovered) << "the service did not recover after " << what;
    }
    if (unclean > 20) {
      ADD_FAILURE() << "stopping after 20 unclean positions";
      break;
    }
  }
  std::printf("[fault sweep] %d of %lld call positions ran\n", ran,
              static_cast<long long>(reference_.calls));
}

TEST_F(FaultSweepTest, EveryOperationFailingFromItsFirstAndALaterCallLeavesNothing) {
  const SimFaultPlan::TextForm textForms[] = {
      SimFaultPlan::TextForm::null, SimFaultPlan::TextForm::empty, SimFaultPlan::TextForm::overLong,
      SimFaultPlan::TextForm::unterminated};
  // The operations that answer texts are those that say so to the plan, the
  // product's name among them, not those whose names look like it.
  for (const char* operation : {"IHostProductInfo.getProductName", "IHostParameter.getDisplayText",
                                "IHostObject.getName", "HostPort.portName"})
    EXPECT_EQ(reference_.textOperations.count(operation), 1u) << operation;
  EXPECT_EQ(reference_.textOperations.count("IHostObject.getMember"), 0u);
  int ran = 0;
  for (const auto& entry : reference_.operationCounts) {
    // Named copies rather than a structured binding, which a lambda below
    // captures (clang before 16 cannot capture bindings).
    const std::string& operation = entry.first;
    const int count = entry.second;
    const bool text = reference_.textOperations.count(operation) != 0;
    std::vector<int> starts = {1};
    if (count > 1) starts.push_back(count / 2 + 1);
    for (int from : starts) {
      for (SimFaultPlan::TextForm form : textForms) {
        if (!text && form != SimFaultPlan::TextForm::null) continue;
        SCOPED_TRACE(operation + " failing from call " + std::to_string(from) + " of " +
                     std::to_string(count) + ", text form " +
                     std::to_string(static_cast<int>(form)));
        runWith(
            [&](SimFaultPlan& plan) {
              plan.setTextForm(form);
              plan.failFrom(operation, from);
            },
            unregistersThrough(operation) ? RulesEnd::release : RulesEnd::never);
        ++ran;
      }
    }
  }
  std::printf("[fault sweep] %d per-operation runs over %zu operations\n", ran,
              reference_.operationCounts.size());
}

}  // namespace
}  // namespace Corvalune
