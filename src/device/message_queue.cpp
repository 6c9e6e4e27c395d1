#include "device/message_queue.h"

#include <cstdio>
#include <new>

#include "device/device_protocol.h"

namespace Corvalune {

MessageQueue receivingQueue("SysExReceiving_QJ412");
TArray<MessageQueue*> sendingQueues;

void freeQueuedMessage(uint8* message) { freeDeviceMessage(message); }

MessageQueue::MessageQueue(const char* name) {
  name_.assign(name);
  char eventName[64];
  std::snprintf(eventName, sizeof eventName, "%s-%s", name != nullptr ? name : "", "Flag");
  event_ = Platform::createEvent(eventName);
  if (event_ != nullptr) Platform::resetEvent(event_);
  lock_ = new (std::nothrow) Platform::CriticalSection;
}

MessageQueue::~MessageQueue() {
  // Whatever no consumer took is dropped, not delivered.
  for (int32 i = 0; i < messages_.count(); ++i) freeQueuedMessage(messages_.at(i));
  messages_.removeAll();
  if (event_ != nullptr) Platform::closeEvent(event_);
  delete lock_;
}

bool MessageQueue::post(uint8* message) {
  if (message == nullptr) return false;
  if (!isUsable()) {
    freeQueuedMessage(message);
    return false;
  }
  bool added = false;
  {
    Platform::CriticalSectionLock hold(*lock_);
    added = messages_.add(message);
  }
  if (!added) {
    freeQueuedMessage(message);
    return false;
  }
  Platform::setEvent(event_);
  return true;
}

void MessageQueue::requestStop() {
  stop_.store(1);
  if (event_ != nullptr) Platform::setEvent(event_);
}

bool MessageQueue::waitForWakeUp() {
  if (event_ == nullptr) return false;
  return Platform::waitForEvent(event_, Platform::kInfinite) == Platform::WaitResult::signalled;
}

int32 MessageQueue::pendingCount() {
  if (lock_ == nullptr) return 0;
  Platform::CriticalSectionLock hold(*lock_);
  return messages_.count();
}

}  // namespace Corvalune
