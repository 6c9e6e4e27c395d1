// QJ412_HWRemote's link to the device: its sending queue and sending thread,
// its ready thread, and the handling of the messages in the sending queue.

#include <cstdio>
#include <new>

#include "device/device_protocol.h"
#include "device/message_queue.h"
#include "device/qj412_thread.h"
#include "remote/qj412_hwremote.h"

namespace Corvalune {

namespace {

constexpr const char* kSendingQueueFormat = "SysExSending_QJ412_%d";
constexpr const char* kReadyQueueName = "QJ412 Lumora Ready";

// Sets the sendingQueues entry to null. The entry is taken out and a null put
// in its place; the array keeps its block, so the insert cannot fail.
void clearSendingQueueEntry(int32 index) {
  if (sendingQueues.removeAt(index)) sendingQueues.insertAt(index, nullptr);
}

}  // namespace

void QJ412_HWRemote::handleQueueMessage(const uint8* message) {
  const int32 command = deviceCommandOf(message);
  if (command == static_cast<int32>(DeviceCommand::ChannelChanged)) {
    // The new channel's EQ types are not the ones the selection showed: end
    // the selection and darken its lamp (or light it again, when a tap of
    // "EQType" on the host thread turned it back on meanwhile).
    if (knobAssignment.channelChanged() && host != nullptr) {
      knobAssignment.showEqTypeSelection(
          [this](int32 lamp) { host->sendControlValue(controlTable, kEQType, lamp); });
    }
    return;
  }
  // The service's and the object's own internal commands mean nothing to the
  // device.
  if (isInternalCommand(command)) return;
  sendMessage(message);
}

void QJ412_HWRemote::startThreads() {
  // The number in the name counts every queue made in this module's life,
  // including those of objects that have stopped.
  const int32 index = sendingQueues.count();
  char name[256];
  std::snprintf(name, sizeof name, kSendingQueueFormat, static_cast<int>(index + 1));
  MessageQueue* queue = new (std::nothrow) MessageQueue(name);
  if (queue != nullptr && (!queue->isUsable() || !sendingQueues.add(queue))) {
    delete queue;
    queue = nullptr;
  }
  if (queue != nullptr) {
    sendingQueueIndex_ = index;
    queue->clearStop();
    sendingThread_ = new (std::nothrow) QJ412_Thread(this, queue);
    if (sendingThread_ != nullptr) sendingThread_->start();
  }

  readyQueue_ = new (std::nothrow) MessageQueue(kReadyQueueName);
  if (readyQueue_ == nullptr) return;
  readyThread_ = new (std::nothrow) FLumoraReadyThread(this, readyQueue_);
  if (readyThread_ == nullptr) return;
  readyThread_->setPriority(FThread::kDefaultPriorityLevel);
  readyThread_->start();
}

void QJ412_HWRemote::stopThreads() {
  stopSendingSide();
  stopReadySide();
}

void QJ412_HWRemote::stopSendingSide() {
  const int32 index = sendingQueueIndex_;
  if (index < 0 || index >= sendingQueues.count()) return;
  MessageQueue* queue = sendingQueues.at(index);
  if (queue == nullptr) return;
  queue->requestStop();
  if (sendingThread_ != nullptr) {
    sendingThread_->waitForEnd();
    sendingThread_->kill();
    delete sendingThread_;
    sendingThread_ = nullptr;
  }
  delete queue;
  clearSendingQueueEntry(index);
  sendingQueueIndex_ = -1;
}

void QJ412_HWRemote::stopReadySide() {
  if (readyThread_ != nullptr) {
    readyThread_->releaseSemaphore();
    if (readyThread_->wasStarted()) readyThread_->waitForEnd();
    // Ends the thread if the wait gave up; otherwise only releases its handle.
    readyThread_->kill();
    delete readyThread_;
    readyThread_ = nullptr;
  }
  if (readyQueue_ != nullptr) {
    delete readyQueue_;
    readyQueue_ = nullptr;
  }
}

}  // namespace Corvalune
