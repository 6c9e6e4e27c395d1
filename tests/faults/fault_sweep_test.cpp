// The fault sweep (simhost/sweep) in this process, over the module's real
// classes: the session once fault-free to learn how many host calls it
// makes, then once for each call position with that one call answering its
// failure form, and once for each operation failing from its first (and from
// a later) call on, to the end and until the recovery check. Each run passes
// the sweep's check of what it leaves, and, seen from inside the module, the
// module-wide host root is given back, no message is left for the service,
// the service's worker ends with its terminate, and where the module is to
// work again the service is bound to the newly selected channel.
//
// Natively every position runs; under ThreadSanitizer and Wine an even
// sample of them. QJ412_FAULT_SWEEP=all (or a number of positions) overrides
// the sample.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "device/message_queue.h"
#include "device/qj412_detect.h"
#include "hostaccess/host_root.h"
#include "module/plugin_factory.h"
#include "remote/qj412_hwremote.h"
#include "service/qj412_hki.h"
#include "simhost/sweep/sim_sweep.h"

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

using Sim::SimSweepPlan;
using Sim::SimSweepSession;
using Sim::SimWorkstation;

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

QJ412_HKI* serviceOf(SimWorkstation& workstation) {
  return static_cast<QJ412_HKI*>(workstation.service());
}

class FaultSweepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(hostRoot.load(), nullptr);
    sweep_ = std::make_unique<SimSweepSession>(source(), hooks());
    // The fault-free session: every check holds, and it teaches the count.
    std::string error;
    ASSERT_TRUE(sweep_->learn(error)) << error;
    ASSERT_TRUE(boundAfterRecovery_) << "the fault-free session does not bind the channel";
  }

  // The module from its static library, and the service's and the remote
  // object's queues as the sign that their threads took what was posted.
  SimSweepSession::Source source() {
    SimSweepSession::Source source;
    source.factory = [](std::string&) { return getPluginFactory(); };
    // What an unload would drop of the module-wide state.
    source.unload = [] { controllerRegistered.store(false); };
    source.settled = [this] { return queuesTaken(); };
#ifdef _WIN32
    // The system's own threads of a Windows process come and go; validate
    // counts them per run through the exports, in a process of its own.
    source.countThreads = false;
#endif
    return source;
  }

  bool queuesTaken() {
    if (workstation_ == nullptr) return true;
    QJ412_HKI* service = serviceOf(*workstation_);
    auto* remote = static_cast<QJ412_HWRemote*>(workstation_->remote());
    MessageQueue* sending = nullptr;
    if (remote != nullptr && remote->sendingThread() != nullptr) {
      const int32 index = remote->sendingQueueIndex();
      if (index >= 0 && index < sendingQueues.count()) sending = sendingQueues.at(index);
    }
    const bool worker = service != nullptr && service->workerRunning();
    return (!worker || receivingQueue.pendingCount() == 0) &&
           (sending == nullptr || sending->pendingCount() == 0);
  }

  // The module's own state at the phases where it tells something.
  SimSweepSession::Hooks hooks() {
    SimSweepSession::Hooks hooks;
    hooks.phaseBegins = [this](const std::string& phase, SimWorkstation& workstation) {
      QJ412_HKI* service = serviceOf(workstation);
      if (phase == "factory") {
        workstation_ = &workstation;
        boundAfterRecovery_ = false;
        workerAfterTerminate_ = false;
      } else if (phase == "disconnect" && service != nullptr) {
        // Right after the recovery check.
        Sim::SimChannel* selected =
            workstation.hasProject() ? workstation.project().selectedChannel() : nullptr;
        boundAfterRecovery_ = selected != nullptr && service->workerRunning() &&
                              service->boundChannel() == &selected->object();
      } else if (phase == "release" && service != nullptr) {
        workerAfterTerminate_ = service->workerRunning();
      }
    };
    hooks.afterRun = [this](SimWorkstation&, const SimWorkstation::Ended& ended,
                            std::vector<std::string>& left) { checkInside(ended, left); };
    return hooks;
  }

  void checkInside(const SimWorkstation::Ended& ended, std::vector<std::string>& left) {
    // A refused terminate leaves the worker to the release.
    if (ended.serviceTerminate == kResultOk && workerAfterTerminate_)
      left.push_back("the service's worker outlived its terminate");
    if (IHostRoot* published = hostRoot.exchange(nullptr)) {
      // Given back here, before the host goes, so that the next run starts
      // without it.
      published->release();
      left.push_back("the host root is still published");
    }
    if (receivingQueue.pendingCount() != 0) left.push_back("messages left for the service");
    // What is left would reach the next run's worker.
    receivingQueue.drain([](const uint8*) {});
    workstation_ = nullptr;
  }

  // One run; false, with the failures added, when anything is wrong.
  bool runs(const SimSweepPlan& plan) {
    const Sim::SimSweepOutcome outcome = sweep_->run(plan);
    std::vector<std::string> problems = SimSweepSession::judge(plan, outcome);
    if (plan.recoveryOwed && outcome.recovered && !boundAfterRecovery_)
      problems.push_back("the pan moved, but the service is not bound to the selected channel");
    for (const std::string& problem : problems)
      ADD_FAILURE() << plan.what << (outcome.movedCall.empty() ? "" : ", " + outcome.movedCall)
                    << ": " << problem;
    return problems.empty();
  }

  std::unique_ptr<SimSweepSession> sweep_;
  SimWorkstation* workstation_ = nullptr;
  bool boundAfterRecovery_ = false;
  bool workerAfterTerminate_ = false;
};

TEST_F(FaultSweepTest, EveryCallPositionFailingOnceLeavesNothingAndTheServiceRecovers) {
  const Sim::SimSweepReference& reference = sweep_->reference();
  const std::vector<SimSweepPlan> plans =
      Sim::positionPlans(reference, positionsToRun(reference.calls));
  int ran = 0;
  int unclean = 0;
  for (const SimSweepPlan& plan : plans) {
    if (!runs(plan)) ++unclean;
    ++ran;
    if (unclean > 20) {
      ADD_FAILURE() << "stopping after 20 unclean positions";
      break;
    }
  }
  std::printf("[fault sweep] %d of %lld call positions ran\n", ran,
              static_cast<long long>(reference.calls));
}

TEST_F(FaultSweepTest, APositionNamesTheSameCallInEveryRun) {
  // Two more fault-free runs number the same calls in the same order as the
  // first: a position and its name (operation, target, occurrence) replay.
  const std::vector<Sim::SimFaultCall> first = sweep_->reference().callList;
  for (int run = 0; run < 2; ++run) {
    std::string error;
    ASSERT_TRUE(sweep_->learn(error)) << error;
    const std::vector<Sim::SimFaultCall>& again = sweep_->reference().callList;
    ASSERT_EQ(again.size(), first.size()) << "run " << run;
    for (std::size_t i = 0; i < first.size(); ++i)
      ASSERT_TRUE(again[i].operation == first[i].operation && again[i].target == first[i].target)
          << "position " << i + 1 << ": " << first[i].operation << " on " << first[i].target
          << ", then " << again[i].operation << " on " << again[i].target;
  }
  // A text call's positions take the text forms in turn.
  const Sim::SimSweepReference& reference = sweep_->reference();
  std::set<int> forms;
  for (std::int64_t p = 1; p <= reference.calls; ++p)
    if (reference.callList[p - 1].operation == "IHostObject.getName")
      for (const SimSweepPlan& plan : Sim::positionPlans(reference, {p}))
        forms.insert(static_cast<int>(plan.textForm));
  EXPECT_EQ(forms.size(), 4u);
}

TEST_F(FaultSweepTest, AFaultInTheRecoveryChecksOwnSelectionOwesNoRecovery) {
  // The recovery check's selection reaches the service through its
  // notification; failing the query the service makes of it loses that
  // selection, which the module cannot know of. A position whose call came
  // there in a run (its name moved) is judged by where it came.
  const Sim::SimSweepReference& reference = sweep_->reference();
  const std::int64_t check = reference.phaseStart("recovery check");
  // update() asks the value for IHostObject, then for IHostValue: the
  // second query is the one that tells the selection.
  std::int64_t position = 0;
  int queries = 0;
  for (std::int64_t p = check; p <= reference.calls && position == 0; ++p)
    if (reference.callList[p - 1].operation == "FUnknown.queryInterface" &&
        reference.callList[p - 1].target == "Mixer.selected" && ++queries == 2)
      position = p;
  ASSERT_GT(position, 0) << "the recovery check's selection asks nothing of Mixer.selected";
  SimSweepPlan plan = Sim::positionPlans(reference, {position}).front();
  plan.recoveryOwed = true;  // as the reference owed it when the call moved there
  const Sim::SimSweepOutcome outcome = sweep_->run(plan);
  EXPECT_FALSE(outcome.recovered);
  EXPECT_NE(outcome.whyNotRecovered.find("did not move the newly selected"), std::string::npos)
      << outcome.whyNotRecovered;
  EXPECT_EQ(outcome.faultPhase, "recovery check");
  EXPECT_EQ(SimSweepSession::judge(plan, outcome), std::vector<std::string>{});
}

TEST_F(FaultSweepTest, EveryInterfaceWithheldTheModuleRunsOnAndRecoversWhenItReturns) {
  const std::vector<SimSweepPlan> plans = Sim::withholdingPlans(sweep_->reference());
  std::set<std::string> withheld;
  for (const SimSweepPlan& plan : plans) withheld.insert(plan.withheld);
  for (const char* interface : {"IDependencyRegistry", "IIdleManager", "IProjectManager"})
    EXPECT_EQ(withheld.count(interface), 1u) << interface;
  for (const SimSweepPlan& plan : plans) runs(plan);
}

TEST_F(FaultSweepTest, EveryOperationFailingFromItsFirstAndALaterCallLeavesNothing) {
  const Sim::SimSweepReference& reference = sweep_->reference();
  // The operations that answer texts are those that say so to the plan, the
  // product's name among them, not those whose names look like it.
  for (const char* operation : {"IHostProductInfo.getProductName", "IHostParameter.getDisplayText",
                                "IHostObject.getName", "HostPort.portName"})
    EXPECT_EQ(reference.textOperations.count(operation), 1u) << operation;
  EXPECT_EQ(reference.textOperations.count("IHostObject.getMember"), 0u);
  int ran = 0;
  for (const SimSweepPlan& plan : Sim::operationPlans(reference)) {
    runs(plan);
    ++ran;
  }
  std::printf("[fault sweep] %d per-operation runs over %zu operations\n", ran,
              reference.operationCounts.size());
}

}  // namespace
}  // namespace Corvalune
