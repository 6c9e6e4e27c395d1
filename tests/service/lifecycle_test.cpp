// The whole lifecycle a host runs, twice over through the module's factory on
// one simulated workstation: every class made, initialised and connected in
// the host's order, the host's passes, then the host's end. Nothing may stay
// held or registered, no thread may outlive its object, and the second round
// works like the first.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/device_protocol.h"
#include "device/message_queue.h"
#include "device/qj412_detect.h"
#include "host/module_interfaces.h"
#include "hostaccess/host_root.h"
#include "module/plugin_factory.h"
#include "remote/page_names.h"
#include "remote/qj412_hwremote.h"
#include "service/qj412_hki.h"
#include "simhost/workstation/sim_workstation.h"

namespace Corvalune {
namespace {

using Sim::SimWorkstation;

SimWorkstation::Setup lifecycleSetup(bool controllerKnown) {
  SimWorkstation::Setup setup;
  setup.audioChannels = 2;
  setup.controllerKnown = controllerKnown;
  setup.startTime = 50000;
  return setup;
}

// The worker stops with the service's terminate.
void expectWorkerStopped(IPluginBase* service) {
  EXPECT_FALSE(static_cast<QJ412_HKI*>(service)->workerRunning());
}

class LifecycleTest : public ::testing::Test {
 protected:
  // The detection registers the controller for as long as the module is
  // loaded; the next test's module knows none yet.
  void TearDown() override { controllerRegistered.store(false); }
};

TEST_F(LifecycleTest, CreateInitialiseConnectAndTearDownTwice) {
  SimWorkstation workstation(lifecycleSetup(true));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    std::string error;
    ASSERT_TRUE(workstation.start(getPluginFactory(), error)) << error;
    const SimWorkstation::Started& started = workstation.started();
    EXPECT_EQ(started.serviceAnswer, kResultOk);
    EXPECT_NE(hostRoot.load(), nullptr);
    // The first detection finds the known controller; from then on the
    // module knows it for as long as it is loaded, and the second one is not
    // wanted.
    EXPECT_EQ(started.detectionWanted, round == 0);
    EXPECT_EQ(started.detected, round == 0 ? kResultOk : kResultFalse);
    EXPECT_TRUE(started.connected);
    // Each remote object gets the next sending queue; entries are never
    // removed, so the second round's object is numbered after the first.
    const int32 index = static_cast<QJ412_HWRemote*>(workstation.remote())->sendingQueueIndex();
    EXPECT_EQ(index, sendingQueues.count() - 1);

    // The host runs: the service started its worker, attached to the mixer
    // and bound the selected channel; the remote object ticks.
    workstation.passes(4, 50);
    auto* hki = static_cast<QJ412_HKI*>(workstation.service());
    EXPECT_TRUE(hki->workerRunning());
    EXPECT_EQ(hki->boundChannel(), &workstation.project().channel(0).object());

    const SimWorkstation::Ended ended = workstation.end(expectWorkerStopped);
    EXPECT_EQ(ended.remoteTerminate, kResultOk);
    EXPECT_EQ(ended.remoteReferences, 0u);
    EXPECT_EQ(ended.serviceTerminate, kResultOk);
    EXPECT_EQ(ended.serviceReferences, 0u);
    // The remote object's threads stopped with it: its queue left the list.
    EXPECT_EQ(sendingQueues.at(index), nullptr);
    EXPECT_EQ(hostRoot.load(), nullptr);
    EXPECT_EQ(receivingQueue.pendingCount(), 0);
    EXPECT_EQ(workstation.leftOnHost(), std::vector<std::string>{});
  }
}

// Without the remote-device object the service never starts its worker,
// while the connected remote object goes on posting the knobs' input for it.
// What is left ends with the service: a later session's worker never acts
// on it.
TEST_F(LifecycleTest, InputNoWorkerTookEndsWithTheService) {
  SimWorkstation workstation(lifecycleSetup(false));
  std::string error;
  ASSERT_TRUE(workstation.useFactory(getPluginFactory(), error)) << error;
  ASSERT_TRUE(workstation.startService(error)) << error;
  ASSERT_TRUE(workstation.connectRemote(error)) << error;
  ASSERT_EQ(workstation.started().serviceAnswer, kResultOk);
  ASSERT_TRUE(workstation.started().connected);
  IHWRemote* remote = workstation.remote();
  remote->modeActivated(kNexusKnobMode);
  workstation.pass();
  ASSERT_FALSE(static_cast<QJ412_HKI*>(workstation.service())->workerRunning());

  remote->controlInput(kPan, 1);
  remote->controlInput(kEQ1_Gain, 1);
  ASSERT_GT(receivingQueue.pendingCount(), 0);

  const SimWorkstation::Ended ended =
      workstation.end([](IPluginBase*) { EXPECT_EQ(receivingQueue.pendingCount(), 0); });
  EXPECT_EQ(ended.remoteReferences, 0u);
  EXPECT_EQ(ended.serviceTerminate, kResultOk);
  EXPECT_EQ(ended.serviceReferences, 0u);
  EXPECT_EQ(workstation.leftOnHost(), std::vector<std::string>{});
}

}  // namespace
}  // namespace Corvalune
