/*
 * Connects remote objects to a simulated host framework and checks the two threads behind each
 * connection. One sends the ready message at an interval; the other empties the object's sending
 * queue, passes foreign messages to the device, keeps internal ones back and acts itself on a
 * channel change. The framework records messages and lamp values with the sending thread, which
 * tells the two apart. Delivery is asynchronous, so several tests post a marker last and wait for
 * it: the queue keeps its order, so whatever was posted before it has been handled by then.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "device/device_protocol.h"
#include "device/message_queue.h"
#include "device/qj412_thread.h"
#include "simhost/core/sim_wait.h"
#include "tests/remote/remote_fixture.h"

namespace Corvalune {
namespace {

using Test::PublishedHostRoot;
using Bytes = std::vector<uint8>;
using Sim::waitUntil;

const Bytes kHostReady = {0xF0, 0x43, 0x10, 0x3E, 0x15, 0x00, 0x01, 0xF7};
// A universal identity request: a complete message of another format.
const Bytes kForeign = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
// Marks the end of what a test posted.
const Bytes kMarker = {0xF0, 0x7D, 0x01, 0x02, 0xF7};

// A heap buffer as queues hold them.
uint8* queued(const Bytes& bytes) {
  // Only the pointer goes to post(), with no length, so the end must be readable from the bytes:
  // each constant here closes with 0xF7. The tests do not delete a buffer after posting it.
  auto* buffer = new uint8[bytes.size()];
  std::memcpy(buffer, bytes.data(), bytes.size());
  return buffer;
}

// The remote object with the state its input handling shares with the
// sending thread set through the EQ keys' own logic, without a lamp or a
// message reaching the host or the service.
class RemoteProbe : public QJ412_HWRemote {
 public:
  // In knob mode 0, as a tap of "EQType" does.
  void setEqTypeSelection(bool on) {
    // A tap toggles, so tapping when the state already matches would turn it the wrong way.
    if (knobAssignment.eqTypeMode() == on) return;
    knobAssignment.onKey(kEQType, 127, quiet_);
    knobAssignment.onKey(kEQType, 0, quiet_);
  }
  // Modes 1 and 2 keep the selection, mode 0 ends it.
  void setKnobMode(int32 mode) {
    // Setting mode 0 again would end a selection the test has just turned on, so an unchanged mode
    // is left alone.
    if (mode != knobAssignment.knobMode()) knobAssignment.setKnobMode(mode, quiet_);
  }

 private:
  struct Quiet final : RemoteActions {
    void passToHost(int32, int32) override {}
    void setLamp(int32, int32) override {}
    void runKeyCommand(const char*, const char*) override {}
    void postKnobMode(int32) override {}
  } quiet_;
};

class RemoteLinkTest : public Test::RemoteFixture {
 protected:
  MessageQueue* sendingQueueOf(QJ412_HWRemote* object) {
    // The index is -1 while the object is not connected, and a stopped queue's slot holds nullptr,
    // so a null result means no running queue.
    const int32 index = object->sendingQueueIndex();
    if (index < 0) return nullptr;
    return sendingQueues.at(index);
  }

  // The messages that `thread` sent, in order.
  std::vector<Bytes> sentBy(const FThread* thread) {
    // Filtering by thread keeps out the ready messages, which can arrive at any moment. A null
    // thread gives an empty list.
    std::vector<Bytes> messages;
    for (const Sim::SysExRecord& record : framework.sysExMessages())
      if (thread != nullptr && record.threadId == thread->threadId())
        messages.push_back(record.bytes);
    return messages;
  }

  bool markerArrived() {
    for (const Sim::SysExRecord& record : framework.sysExMessages())
      if (record.bytes == kMarker) return true;
    return false;
  }
};

TEST_F(RemoteLinkTest, TheReadyMessageGoesOutAtOnceAndThenAboutEverySecond) {
  ASSERT_TRUE(remote->connectHost(&framework));
  FLumoraReadyThread* ready = qj412()->readyThread();
  ASSERT_NE(ready, nullptr);
  EXPECT_EQ(ready->intervalMs(), 1000);
  EXPECT_EQ(ready->priorityLevel(), 2);
  ASSERT_TRUE(waitUntil([&] { return sentBy(ready).size() >= 2; }, 5000));

  // sentBy() returns bytes alone, so the records are gathered again for their times and thread
  // numbers.
  std::vector<Sim::SysExRecord> fromReady;
  for (const Sim::SysExRecord& record : framework.sysExMessages())
    if (record.threadId == ready->threadId()) fromReady.push_back(record);
  ASSERT_GE(fromReady.size(), 2u);
  EXPECT_EQ(fromReady[0].bytes, kHostReady);
  EXPECT_EQ(fromReady[1].bytes, kHostReady);
  EXPECT_NE(fromReady[0].threadId, Platform::currentThreadId());
  const auto gap =
      std::chrono::duration_cast<std::chrono::milliseconds>(fromReady[1].at - fromReady[0].at)
          .count();
  // Loose bounds around the nominal 1000 ms: 100 ms early or 2000 ms late still passes.
  EXPECT_GE(gap, 900);
  EXPECT_LE(gap, 3000);
}

TEST_F(RemoteLinkTest, AReadyThreadRepeatsAtItsIntervalAndEndsOnReleaseWithinOneInterval) {
  ASSERT_TRUE(remote->connectHost(&framework));
  struct Case {
    const char* what;
    int32 intervalMs;
    bool withRemote;
    std::size_t atLeast;
  };
  // An interval of -1 means one message only. Without a sender nothing goes out, so there is no
  // count to wait for and the thread is released right after its start.
  const Case cases[] = {
      {"every 50 ms", 50, true, 3},
      {"no repetition", -1, true, 1},
      {"no remote object", 50, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FLumoraReadyThread thread(c.withRemote ? qj412()->readySender() : nullptr, nullptr,
                              c.intervalMs);
    ASSERT_TRUE(thread.hasSemaphore());
    thread.start();
    if (c.atLeast > 0) {
      ASSERT_TRUE(waitUntil([&] { return sentBy(&thread).size() >= c.atLeast; }));
    }
    const auto released = std::chrono::steady_clock::now();
    EXPECT_TRUE(thread.releaseSemaphore());
    EXPECT_TRUE(thread.waitForEnd());
    EXPECT_LT(Sim::elapsedMs(released), 1000);
    thread.kill();

    // The connected object's own ready thread sends the same bytes, so the thread number has to
    // tell whose they are.
    std::vector<Sim::SysExRecord> sent;
    for (const Sim::SysExRecord& record : framework.sysExMessages())
      if (record.threadId == thread.threadId()) sent.push_back(record);
    if (c.intervalMs < 0) {
      EXPECT_EQ(sent.size(), 1u);
    }
    if (!c.withRemote) {
      EXPECT_TRUE(sent.empty());
    }
    for (std::size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i].bytes, kHostReady);
      if (i > 0) {
        // Allows 10 ms less than the 50 ms interval; the first message has no predecessor to
        // measure from.
        EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(sent[i].at - sent[i - 1].at)
                      .count(),
                  40);
      }
    }
  }
}

TEST_F(RemoteLinkTest, TheSecondRemoteObjectsQueueIsNumberedTwoEvenAfterTheFirstDisconnected) {
  // Other tests may have added queues, so the numbers are relative to the count found here. From a
  // count of 0, the first queue gets index 0 and a name ending in 1, the second index 1 and a name
  // ending in 2.
  const int32 before = sendingQueues.count();
  ASSERT_TRUE(remote->connectHost(&framework));
  ASSERT_EQ(qj412()->sendingQueueIndex(), before);
  MessageQueue* first = sendingQueueOf(qj412());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::string(first->name()), "SysExSending_QJ412_" + std::to_string(before + 1));
  EXPECT_EQ(std::string(first->wakeUpName()), "SysExSending_QJ412_" + std::to_string(before + 1) +
                                                  "-Flag-" +
                                                  std::to_string(Platform::currentProcessId()));
  EXPECT_EQ(qj412()->sendingThread()->queue(), first);
  EXPECT_EQ(qj412()->sendingThread()->priorityLevel(), 2);
  EXPECT_STREQ(qj412()->readyQueue()->name(), "QJ412 Lumora Ready");

  EXPECT_TRUE(remote->disconnectHost());
  // Stopping empties the slot but keeps the count, so the next connection does not take this index
  // again.
  EXPECT_EQ(sendingQueues.count(), before + 1);
  EXPECT_EQ(sendingQueues.at(before), nullptr);
  EXPECT_EQ(qj412()->sendingQueueIndex(), -1);

  IHWRemote* second = createRemote();
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(second->connectHost(&framework));
  EXPECT_EQ(asRemote(second)->sendingQueueIndex(), before + 1);
  MessageQueue* secondQueue = sendingQueueOf(asRemote(second));
  ASSERT_NE(secondQueue, nullptr);
  EXPECT_EQ(std::string(secondQueue->name()), "SysExSending_QJ412_" + std::to_string(before + 2));
  EXPECT_TRUE(second->disconnectHost());
  EXPECT_EQ(second->release(), 0u);
  EXPECT_EQ(sendingQueues.count(), before + 2);
  EXPECT_EQ(sendingQueues.at(before + 1), nullptr);
}

TEST_F(RemoteLinkTest, ChannelChangedEndsTheEqTypeSelectionInKnobModeZeroAndNeverReachesTheDevice) {
  struct Case {
    const char* what;
    bool eqTypeOn;
    int32 knobMode;
    bool lampDarkened;
    bool eqTypeAfter;
  };
  const Case cases[] = {
      {"selection on, knob mode 0", true, 0, true, false},
      {"selection off, knob mode 0", false, 0, false, false},
      {"selection on, knob mode 1", true, 1, false, true},
      {"selection on, knob mode 2", true, 2, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A host and framework for each case start with no records, which the exact counts below need.
    Sim::SimHost caseHost;
    Sim::SimRemoteFramework caseFramework(caseHost);
    PublishedHostRoot casePublished(caseHost);
    auto* probe = new RemoteProbe;
    ASSERT_TRUE(probe->connectHost(&caseFramework));
    // The selection comes first, because the probe's tap toggles it in knob mode 0 only. Both are
    // set before ChannelChanged is posted, since from then on the sending thread may change the
    // same state.
    probe->setEqTypeSelection(c.eqTypeOn);
    probe->setKnobMode(c.knobMode);
    MessageQueue* queue = sendingQueueOf(probe);
    ASSERT_NE(queue, nullptr);
    ASSERT_TRUE(queue->post(newChannelChanged()));
    ASSERT_TRUE(queue->post(queued(kMarker)));
    ASSERT_TRUE(waitUntil([&] {
      for (const Sim::SysExRecord& record : caseFramework.sysExMessages())
        if (record.bytes == kMarker) return true;
      return false;
    }));

    for (const Sim::SysExRecord& record : caseFramework.sysExMessages())
      EXPECT_TRUE(record.bytes == kHostReady || record.bytes == kMarker)
          << Sim::hexBytes(record.bytes);
    const std::vector<Sim::ControlValueRecord> values = caseFramework.controlValues();
    // Just one lamp value is expected, and only when the selection was on in mode 0. In modes 1
    // and 2 the selection survives and the lamp is left alone.
    if (c.lampDarkened) {
      ASSERT_EQ(values.size(), 1u);
      EXPECT_EQ(values[0].table, controlTable);
      EXPECT_EQ(values[0].control, kEQType);
      EXPECT_EQ(values[0].value, 0);
      EXPECT_EQ(values[0].threadId, probe->sendingThread()->threadId());
    } else {
      EXPECT_TRUE(values.empty());
    }
    EXPECT_EQ(probe->eqTypeSelection(), c.eqTypeAfter);
    EXPECT_TRUE(probe->disconnectHost());
    EXPECT_EQ(probe->release(), 0u);
  }
}

TEST_F(RemoteLinkTest, TheEqTypeLampEndsShowingTheSelectionWhenATapMeetsAChannelChange) {
  // The sending thread has ended the selection and is about to darken the
  // lamp when "EQType" is tapped on the host thread, turning the selection
  // back on and lighting the lamp: the darkening lands last.
  ASSERT_TRUE(remote->connectHost(&framework));
  remote->controlInput(kEQType, 127);
  remote->controlInput(kEQType, 0);
  ASSERT_TRUE(qj412()->eqTypeSelection());
  const std::uint32_t hostThread = Platform::currentThreadId();
  std::atomic<bool> darkening{false};
  std::atomic<bool> tapped{false};
  // The conditions are tested in order, so darkening is raised only by an "EQType" off from a
  // thread other than the host's. exchange() makes just the first of these wait; a later one
  // passes at once.
  framework.setOnControlValue([&](int32 control, int32 value) {
    if (Platform::currentThreadId() == hostThread || control != kEQType || value != kLampOff ||
        darkening.exchange(true))
      return;
    // Holds the sending thread inside its lamp call during the tap. If the tap needed a lock held
    // here, neither thread would get on until this wait gave up.
    waitUntil([&] { return tapped.load(); });
  });
  MessageQueue* queue = sendingQueueOf(qj412());
  ASSERT_NE(queue, nullptr);
  ASSERT_TRUE(queue->post(newChannelChanged()));
  // Tapping before the sending thread has reached the hook would miss the overlap this test is
  // about.
  ASSERT_TRUE(waitUntil([&] { return darkening.load(); }));
  remote->controlInput(kEQType, 127);
  remote->controlInput(kEQType, 0);
  tapped.store(true);
  ASSERT_TRUE(queue->post(queued(kMarker)));
  ASSERT_TRUE(waitUntil([&] { return markerArrived(); }));
  // Disconnecting first stops the threads, so none is still in the hook, which refers to this
  // test's locals, when it is cleared.
  EXPECT_TRUE(remote->disconnectHost());
  framework.setOnControlValue(nullptr);

  EXPECT_TRUE(qj412()->eqTypeSelection());
  // Starts at a value that is neither on nor off, so a missing record fails too. The last record
  // is what the lamp shows.
  int32 lamp = -1;
  for (const Sim::ControlValueRecord& record : framework.controlValues())
    if (record.control == kEQType) lamp = record.value;
  EXPECT_EQ(lamp, kLampOn);
}

TEST_F(RemoteLinkTest, ASendingQueuePassesOtherMessagesUnchangedAndKeepsInternalOnesFromTheDevice) {
  ASSERT_TRUE(remote->connectHost(&framework));
  MessageQueue* queue = sendingQueueOf(qj412());
  ASSERT_NE(queue, nullptr);
  ASSERT_TRUE(queue->post(queued(kForeign)));
  ASSERT_TRUE(queue->post(newKnobSteps(10, 65)));
  ASSERT_TRUE(queue->post(newAutomationWrite(127)));
  ASSERT_TRUE(queue->post(newPlayState(1)));
  ASSERT_TRUE(queue->post(newKnobMode(1)));
  ASSERT_TRUE(queue->post(newChannelChanged()));
  // Another model's message with the same maker goes out as it came.
  const Bytes otherModel = {0xF0, 0x43, 0x10, 0x3E, 0x16, 0x20, 0x01, 0x01, 0xF7};
  // Byte 5 is 0x20, as in KnobSteps, but byte 4 is 0x16 instead of 0x15, so the command byte alone
  // must not decide what is kept back.
  ASSERT_TRUE(queue->post(queued(otherModel)));
  ASSERT_TRUE(queue->post(queued(kMarker)));
  ASSERT_TRUE(waitUntil([&] { return markerArrived(); }));

  EXPECT_EQ(sentBy(qj412()->sendingThread()), (std::vector<Bytes>{kForeign, otherModel, kMarker}));
  for (const Sim::SysExRecord& record : framework.sysExMessages()) {
    const int32 command = deviceCommandOf(record.bytes.data());
    EXPECT_FALSE(command >= 0x20 && command <= 0x24) << Sim::hexBytes(record.bytes);
  }
  // The messages kept from the device must still be taken off the queue.
  EXPECT_EQ(queue->pendingCount(), 0);
}

TEST_F(RemoteLinkTest, DisconnectStopsBothThreadsWithinTheirBound) {
  ASSERT_TRUE(remote->connectHost(&framework));
  ASSERT_TRUE(waitUntil([&] { return !sentBy(qj412()->readyThread()).empty(); }));
  // Read beforehand, because disconnecting resets the index to -1.
  const int32 index = qj412()->sendingQueueIndex();
  // The ready thread now waits out its interval; the release ends the wait.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(remote->disconnectHost());
  EXPECT_LT(Sim::elapsedMs(start), 1000);
  EXPECT_EQ(qj412()->sendingThread(), nullptr);
  EXPECT_EQ(qj412()->readyThread(), nullptr);
  EXPECT_EQ(qj412()->readyQueue(), nullptr);
  EXPECT_EQ(sendingQueues.at(index), nullptr);
  // A second disconnect has nothing left to stop.
  EXPECT_TRUE(remote->disconnectHost());
}

TEST_F(RemoteLinkTest, DestroyingAConnectedObjectStopsItsThreadsFirst) {
  ASSERT_TRUE(remote->connectHost(&framework));
  const int32 index = qj412()->sendingQueueIndex();
  ASSERT_TRUE(sendingQueueOf(qj412())->post(queued(kForeign)));
  // A connected object holds one reference on position, given back when it is destroyed.
  EXPECT_EQ(position.extraReferences(), 1);
  // There is no disconnectHost() before this, so the last release() has to stop the threads
  // itself, possibly with the message still queued.
  EXPECT_EQ(remote->release(), 0u);
  remote = nullptr;
  EXPECT_EQ(sendingQueues.at(index), nullptr);
  EXPECT_EQ(position.extraReferences(), 0);
}

TEST_F(RemoteLinkTest, ASecondConnectReplacesTheThreadsInsteadOfLeakingThem) {
  ASSERT_TRUE(remote->connectHost(&framework));
  const int32 firstIndex = qj412()->sendingQueueIndex();
  ASSERT_TRUE(remote->connectHost(&framework));
  EXPECT_EQ(sendingQueues.at(firstIndex), nullptr);
  EXPECT_EQ(qj412()->sendingQueueIndex(), firstIndex + 1);
  EXPECT_NE(qj412()->sendingThread(), nullptr);
  EXPECT_NE(qj412()->readyThread(), nullptr);
  // Replacing the connection must not add a reference: the count stays 1, not 2.
  EXPECT_EQ(position.extraReferences(), 1);
}

TEST_F(RemoteLinkTest, ConnectingAndDisconnectingRepeatedlyLeavesNoThreadBehind) {
  constexpr int kRounds = 15;
  std::vector<int32> indexes;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    // Both objects share one framework, and each round takes two new indexes, 30 in all.
    IHWRemote* objects[] = {createRemote(), createRemote()};
    for (IHWRemote* object : objects) {
      ASSERT_NE(object, nullptr);
      ASSERT_TRUE(object->connectHost(&framework));
      MessageQueue* queue = sendingQueueOf(asRemote(object));
      ASSERT_NE(queue, nullptr);
      indexes.push_back(asRemote(object)->sendingQueueIndex());
      // Work for the sending thread while it is being stopped.
      queue->post(newChannelChanged());
      // Nothing waits for these two messages, so the threads may be stopped with them still
      // queued; what becomes of them is not checked.
      queue->post(queued(kForeign));
    }
    EXPECT_TRUE(objects[0]->disconnectHost());
    EXPECT_EQ(objects[0]->release(), 0u);
    // Every other round the host forgets to disconnect.
    if (round % 2 == 0) {
      EXPECT_TRUE(objects[1]->disconnectHost());
    }
    // In odd rounds this release() is what stops the second object's threads.
    EXPECT_EQ(objects[1]->release(), 0u);
  }
  // Indexes are not reused, so one look at the end covers the queues of all rounds.
  for (int32 index : indexes) EXPECT_EQ(sendingQueues.at(index), nullptr);
  EXPECT_EQ(position.extraReferences(), 0);
}

}  // namespace
}  // namespace Corvalune
