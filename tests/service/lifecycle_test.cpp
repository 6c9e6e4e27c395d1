// The whole lifecycle a host runs, twice over through the module's factory:
// create, initialise and connect every class, let the host idle, then
// disconnect, terminate and release. Nothing may stay held or registered, no
// thread may outlive its object, and the second round works like the first.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/device_protocol.h"
#include "device/message_queue.h"
#include "host/module_interfaces.h"
#include "hostaccess/host_root.h"
#include "module/plugin_factory.h"
#include "remote/qj412_hwremote.h"
#include "service/qj412_hki.h"
#include "simhost/framework/sim_remote_framework.h"
#include "simhost/model/sim_project.h"
#include "tests/support/factory_objects.h"
#include "tests/support/project_checks.h"

namespace Corvalune {
namespace {

using Test::createThroughFactory;
using Test::expectNothingHeld;

TEST(LifecycleTest, CreateInitialiseConnectAndTearDownTwice) {
  Sim::SimHost host;
  Sim::SimProject project(host);
  Sim::SimRemoteFramework framework(host);
  project.setDevicePresent(true);
  host.setTime(50000);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    IPluginFactory* factory = getPluginFactory();
    ASSERT_NE(factory, nullptr);

    auto* service = createThroughFactory<IPluginBase>(factory, CLSID_QJ412_HKI, IID_IPluginBase);
    ASSERT_NE(service, nullptr);
    ASSERT_EQ(service->initialize(project.context()), kResultOk);
    ASSERT_NE(hostRoot.load(), nullptr);

    auto* remote = createThroughFactory<IHWRemote>(factory, CLSID_QJ412_HWRemote, IID_IHWRemote);
    ASSERT_NE(remote, nullptr);
    ASSERT_EQ(remote->initialize(project.context()), kResultOk);
    ASSERT_TRUE(remote->connectHost(&framework));
    // Each remote object gets the next sending queue; entries are never
    // removed, so the second round's object is numbered after the first.
    EXPECT_EQ(static_cast<QJ412_HWRemote*>(remote)->sendingQueueIndex(), sendingQueues.count() - 1);

    auto* detection =
        createThroughFactory<IPluginBase>(factory, CLSID_QJ412_Detect, IID_IPluginBase);
    ASSERT_NE(detection, nullptr);
    detection->initialize(project.context());

    // The host runs: the service starts its worker, attaches to the mixer and
    // binds the selected channel; the remote object activates and ticks.
    remote->activate();
    auto* hki = static_cast<QJ412_HKI*>(service);
    ASSERT_EQ(hki->projectActivated(Sim::SimProject::kProjectHandle), kResultOk);
    for (int i = 0; i < 4; ++i) {
      host.idleManager().runIdle();
      remote->idleTick();
      host.advance(50);
    }
    EXPECT_TRUE(hki->workerRunning());
    EXPECT_EQ(hki->boundChannel(), &project.channel(0).object());

    EXPECT_EQ(detection->terminate(), kResultOk);
    EXPECT_EQ(detection->release(), 0u);
    EXPECT_TRUE(remote->disconnectHost());
    EXPECT_EQ(static_cast<QJ412_HWRemote*>(remote)->sendingThread(), nullptr);
    EXPECT_EQ(remote->terminate(), kResultOk);
    EXPECT_EQ(remote->release(), 0u);
    EXPECT_EQ(service->terminate(), kResultOk);
    EXPECT_FALSE(hki->workerRunning());
    EXPECT_EQ(service->release(), 0u);
    EXPECT_EQ(factory->release(), 0u);

    EXPECT_EQ(hostRoot.load(), nullptr);
    EXPECT_EQ(receivingQueue.pendingCount(), 0);
    expectNothingHeld(project);
    EXPECT_EQ(framework.heldReferences(), 0);
    EXPECT_EQ(framework.overReleasesTotal(), 0);
    EXPECT_TRUE(host.idleManager().handlers().empty());
  }
}

// Without the remote-device object the service never starts its worker,
// while the connected remote object goes on posting the knobs' input for it.
// What is left ends with the service: a later session's worker never acts
// on it.
TEST(LifecycleTest, InputNoWorkerTookEndsWithTheService) {
  Sim::SimHost host;
  Sim::SimProject project(host);
  Sim::SimRemoteFramework framework(host);
  host.setTime(50000);
  IPluginFactory* factory = getPluginFactory();
  ASSERT_NE(factory, nullptr);
  auto* service = createThroughFactory<IPluginBase>(factory, CLSID_QJ412_HKI, IID_IPluginBase);
  auto* remote = createThroughFactory<IHWRemote>(factory, CLSID_QJ412_HWRemote, IID_IHWRemote);
  ASSERT_NE(service, nullptr);
  ASSERT_NE(remote, nullptr);
  ASSERT_EQ(service->initialize(project.context()), kResultOk);
  ASSERT_EQ(remote->initialize(project.context()), kResultOk);
  ASSERT_TRUE(remote->connectHost(&framework));
  remote->activate();
  remote->modeActivated("Nexus Knob Mode");
  host.idleManager().runIdle();
  remote->idleTick();
  ASSERT_FALSE(static_cast<QJ412_HKI*>(service)->workerRunning());

  remote->controlInput(kPan, 1);
  remote->controlInput(kEQ1_Gain, 1);
  ASSERT_GT(receivingQueue.pendingCount(), 0);

  EXPECT_TRUE(remote->disconnectHost());
  EXPECT_EQ(remote->terminate(), kResultOk);
  EXPECT_EQ(remote->release(), 0u);
  EXPECT_EQ(service->terminate(), kResultOk);
  EXPECT_EQ(receivingQueue.pendingCount(), 0);
  EXPECT_EQ(service->release(), 0u);
  factory->release();
  expectNothingHeld(project);
}

}  // namespace
}  // namespace Corvalune
