#pragma once

// The host service as the host runs it, on the simulated workstation: made by
// the module's factory, initialised with the workstation's project, driven by
// the host's idle calls, and fed the remote objects' messages through the
// module's receiving queue. The worker thread is real; tests wait for it by
// condition. The controller's device object is not in the project until a
// test brings it (startWorker).
//
// At the end of every test the workstation ends the service (terminated, its
// worker stopped, released) and nothing it asked of the host may be left.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/device_protocol.h"
#include "device/message_queue.h"
#include "hostaccess/host_root.h"
#include "module/plugin_factory.h"
#include "service/qj412_hki.h"
#include "simhost/core/sim_wait.h"
#include "simhost/workstation/sim_workstation.h"

namespace Corvalune::Test {

using Bytes = std::vector<uint8>;

// A heap copy of `bytes`, as queues hold their messages.
inline uint8* queuedCopy(const Bytes& bytes) {
  auto* buffer = new uint8[bytes.size()];
  for (std::size_t i = 0; i < bytes.size(); ++i) buffer[i] = bytes[i];
  return buffer;
}

inline const Bytes kChannelChangedBytes = {0xF0, 0x43, 0x10, 0x3E, 0x15, 0x21, 0xF7};

// A queue of the test's own in the module's list of sending queues, standing
// in for a remote object's. Its entry becomes null when it goes, as a
// stopped remote object's does.
class TestSendingQueue {
 public:
  explicit TestSendingQueue(const char* name) : queue_(name) {
    index_ = sendingQueues.count();
    added_ = sendingQueues.add(&queue_);
  }
  ~TestSendingQueue() {
    if (added_ && sendingQueues.removeAt(index_)) sendingQueues.insertAt(index_, nullptr);
  }
  TestSendingQueue(const TestSendingQueue&) = delete;
  TestSendingQueue& operator=(const TestSendingQueue&) = delete;

  bool added() const { return added_; }
  // The messages queued so far, oldest first; the queue is emptied.
  std::vector<Bytes> take() {
    std::vector<Bytes> messages;
    queue_.drain([&](const uint8* message) {
      Bytes bytes;
      for (const uint8* p = message;; ++p) {
        bytes.push_back(*p);
        if (*p == kSysExEnd) break;
      }
      messages.push_back(bytes);
    });
    return messages;
  }

 private:
  MessageQueue queue_;
  int32 index_ = -1;
  bool added_ = false;
};

class ServiceFixture : public ::testing::Test {
 protected:
  // Two audio channels and a MIDI channel, the clock at 0.
  static Sim::SimWorkstation::Setup setup() {
    Sim::SimWorkstation::Setup setup;
    setup.audioChannels = 2;
    setup.startTime = 0;
    return setup;
  }

  void SetUp() override { createService(); }

  // A service made by the factory and initialised, as the host starts one;
  // also for a test's further sessions, once the last one has ended.
  void createService() {
    ASSERT_EQ(plugin, nullptr);
    ASSERT_EQ(hostRoot.load(), nullptr);
    ASSERT_EQ(receivingQueue.pendingCount(), 0);
    std::string error;
    if (workstation.factory() == nullptr) {
      ASSERT_TRUE(workstation.useFactory(getPluginFactory(), error)) << error;
    }
    ASSERT_TRUE(workstation.startService(error)) << error;
    ASSERT_EQ(workstation.started().serviceAnswer, kResultOk);
    plugin = workstation.service();
  }

  void TearDown() override {
    if (plugin != nullptr) endService();
    workstation.end();
    EXPECT_EQ(hostRoot.load(), nullptr);
    EXPECT_EQ(receivingQueue.pendingCount(), 0);
    EXPECT_EQ(workstation.leftOnHost(), std::vector<std::string>{});
  }

  // The host's end of the service (the host allowing the termination): the
  // terminate stops the worker and the release is the last.
  void endService() {
    project.appState.setTerminationAllowed(true);
    const Sim::SimWorkstation::Ended ended = workstation.end([](IPluginBase* service) {
      EXPECT_FALSE(static_cast<QJ412_HKI*>(service)->workerRunning());
    });
    EXPECT_EQ(ended.serviceTerminate, kResultOk);
    EXPECT_EQ(ended.serviceReferences, 0u);
    plugin = nullptr;
  }
  // The service released without the host's terminate (after the test's own
  // terminate calls, if it made any).
  void releaseService() {
    EXPECT_EQ(workstation.releaseService(), 0u);
    plugin = nullptr;
  }

  // The factory's object behind IPluginBase.
  QJ412_HKI& service() { return *static_cast<QJ412_HKI*>(plugin); }
  IDependent* dependent() { return static_cast<IDependent*>(&service()); }
  IProjectNotification* notifications() { return static_cast<IProjectNotification*>(&service()); }

  // One pass of the host's idle loop.
  void idle(int times = 1) { workstation.passes(times); }

  // The device object appears and the next idle call starts the worker.
  void startWorker() {
    project.setDevicePresent(true);
    idle();
    ASSERT_TRUE(service().workerRunning());
  }

  // The worker running, the project activated, its mixer attached and the
  // selected channel bound: three idle calls.
  void attachAndBind() {
    startWorker();
    workstation.activateProject();
    idle(2);
    ASSERT_FALSE(service().projectAttachIsPending());
    ASSERT_EQ(service().changeLevel(), QJ412_HKI::kNoChange);
  }

  // Posts as a remote object does, then waits until the worker has handled
  // everything queued.
  void post(uint8* message) {
    ASSERT_NE(message, nullptr);
    ASSERT_TRUE(receivingQueue.post(message));
    waitHandled();
  }
  void post(const Bytes& bytes) { post(queuedCopy(bytes)); }
  void waitHandled() {
    ASSERT_TRUE(Sim::waitUntil([] { return receivingQueue.pendingCount() == 0; }));
  }

  // Selects knob mode `mode` as the remote object's chord does, and lets the
  // next idle call rebind.
  void setKnobMode(int32 mode) {
    post(newKnobMode(mode));
    idle();
    ASSERT_FALSE(service().modeChanged());
  }

  IHostParameter* parameterOf(int32 controller) {
    return service().controller(controller).getParameter();
  }
  static IHostParameter* asParameter(Sim::SimParameter& parameter) {
    return static_cast<IHostParameter*>(&parameter);
  }

  Sim::SimWorkstation workstation{setup()};
  Sim::SimHost& host = workstation.host();
  Sim::SimProject& project = workstation.project();
  IPluginBase* plugin = nullptr;
};

}  // namespace Corvalune::Test
