#include "device/message_queue.h"

#include <cstdio>
#include <limits>
#include <new>

#include "device/device_protocol.h"

namespace Corvalune {

MessageQueue receivingQueue("SysExReceiving_QJ412");
TArray<MessageQueue*> sendingQueues;

namespace {

// The pending list's first block; it doubles from there.
constexpr int32 kFirstCapacity = 16;

}  // namespace

void freeQueuedMessage(uint8* message) { freeDeviceMessage(message); }

MessageQueue::MessageQueue(const char* name) {
  if (name == nullptr) name = "";
  name_.assign(name);
  // The process identifier keeps two processes that both load the module
  // (a second workstation, or its plug-in scanner) from sharing a name.
  char wakeUpName[320];
  std::snprintf(wakeUpName, sizeof wakeUpName, "%.255s-%s-%lu", name, "Flag",
                static_cast<unsigned long>(Platform::currentProcessId()));
  wakeUpName_.assign(wakeUpName);
  lock_ = new (std::nothrow) Platform::ConditionLock;
}

MessageQueue::~MessageQueue() {
  // Whatever no consumer took is dropped, not delivered; so is what is left of
  // a batch that an ended consumer did not finish.
  for (int32 i = batchNext_; i < batch_->count(); ++i) freeQueuedMessage(batch_->at(i));
  for (int32 i = 0; i < pending_->count(); ++i) freeQueuedMessage(pending_->at(i));
  delete lock_;
}

void MessageQueue::growIfFull() {
  const int32 capacity = pending_->allocatedSize();
  if (pending_->count() < capacity || capacity > std::numeric_limits<int32>::max() / 2) return;
  // When doubling fails, add still tries the list's own growth step.
  pending_->resize(capacity < kFirstCapacity ? kFirstCapacity : capacity * 2);
}

bool MessageQueue::post(uint8* message) {
  if (message == nullptr) return false;
  if (!isUsable()) {
    freeQueuedMessage(message);
    return false;
  }
  bool added = false;
  bool wake = false;
  {
    Platform::ConditionLockHold hold(*lock_);
    growIfFull();
    added = pending_->add(message);
    // One wake-up per sleep: later posts find the consumer awake.
    wake = added && consumerSleeps_;
    if (wake) consumerSleeps_ = false;
  }
  if (!added) {
    freeQueuedMessage(message);
    return false;
  }
  // Woken after the lock is released, so the consumer does not wake only to
  // wait for it.
  if (wake) lock_->wakeOne();
  return true;
}

void MessageQueue::clearStop() {
  if (lock_ == nullptr) {
    stop_.store(0);
    return;
  }
  Platform::ConditionLockHold hold(*lock_);
  stop_.store(0);
}

void MessageQueue::requestStop() {
  if (lock_ == nullptr) {
    stop_.store(1);
    return;
  }
  bool wake = false;
  {
    // Set under the lock: a consumer about to sleep either sees the flag or
    // is already asleep and gets the wake-up.
    Platform::ConditionLockHold hold(*lock_);
    stop_.store(1);
    wake = consumerSleeps_;
    consumerSleeps_ = false;
  }
  if (wake) lock_->wakeOne();
}

bool MessageQueue::takeBatchLocked() {
  settleBatchLocked();
  if (batchCount_ > 0) return true;
  if (pending_->isEmpty()) return false;
  TArray<uint8*>* taken = pending_;
  pending_ = batch_;
  batch_ = taken;
  batchNext_ = 0;
  batchCount_ = batch_->count();
  return true;
}

bool MessageQueue::waitForBatch() {
  if (!isUsable()) return false;
  Platform::ConditionLockHold hold(*lock_);
  for (;;) {
    if (stop_.load() != 0) return false;
    if (takeBatchLocked()) return true;
    consumerSleeps_ = true;
    const Platform::WaitResult woken = hold.wait(Platform::kInfinite);
    // Awake now, whether by a post, a stop or nothing at all.
    consumerSleeps_ = false;
    if (woken == Platform::WaitResult::failed) return false;
  }
}

int32 MessageQueue::pendingCount() {
  if (lock_ == nullptr) return 0;
  Platform::ConditionLockHold hold(*lock_);
  return pending_->count() + batchCount_;
}

}  // namespace Corvalune
