#include "device/message_queue.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <new>

#include "device/device_protocol.h"

namespace Corvalune {

MessageQueue receivingQueue("SysExReceiving_QJ412");
TArray<MessageQueue*> sendingQueues;

namespace {

// A list's first block; it doubles from there.
constexpr int32 kFirstCapacity = 16;

// The pause between the batches of a burst: the processor's spin-wait hint,
// from about ten to a few tens of nanoseconds each, so one to three
// microseconds in all. Bounded: a machine of one or two cores, where the
// producer may be waiting for this processor, loses no more than that per
// batch, and only in a burst.
constexpr int32 kBurstPauseSpins = 96;

// Waits a moment on this processor without touching memory another thread
// writes (watching the producer's fields would draw their cache lines over
// at every post, the cost the pause is there to save). It does not give the
// processor up: that would be a system call, and the standard library's
// yield does nothing in the Windows build.
void pauseBriefly() {
  for (int32 i = 0; i < kBurstPauseSpins; ++i) {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#else
    std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
  }
}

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
  for (int32 i = batchNext_; i < batch_->count; ++i) freeQueuedMessage(batch_->entries[i].buffer);
  for (int32 i = 0; i < pending_->count; ++i) freeQueuedMessage(pending_->entries[i].buffer);
  delete lock_;
}

bool MessageQueue::List::grow() {
  if (capacity > std::numeric_limits<int32>::max() / 2) return false;
  const int32 larger = capacity < kFirstCapacity ? kFirstCapacity : capacity * 2;
  Entry* grown = new (std::nothrow) Entry[static_cast<std::size_t>(larger)];
  if (grown == nullptr) return false;
  std::copy(entries, entries + count, grown);
  delete[] entries;
  entries = grown;
  capacity = larger;
  return true;
}

bool MessageQueue::append(const Entry& entry) {
  bool added = false;
  bool wake = false;
  {
    Platform::ConditionLockHold hold(*lock_);
    added = pending_->append(entry);
    // One wake-up per sleep: later posts find the consumer awake.
    wake = added && consumerSleeps_;
    if (wake) consumerSleeps_ = false;
  }
  // Woken after the lock is released, so the consumer does not wake only to
  // wait for it.
  if (wake) lock_->wakeOne();
  return added;
}

bool MessageQueue::post(uint8* message) {
  if (message == nullptr) return false;
  Entry entry;
  entry.buffer = message;
  if (!isUsable() || !append(entry)) {
    freeQueuedMessage(message);
    return false;
  }
  return true;
}

bool MessageQueue::postCopy(const uint8* message, int32 length) {
  if (message == nullptr || length < 1 || length > kLongestCopied || !isUsable()) return false;
  Entry entry;
  std::copy(message, message + length, entry.bytes);
  return append(entry);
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
  if (pending_->count == 0) return false;
  List* taken = pending_;
  pending_ = batch_;
  batch_ = taken;
  batchNext_ = 0;
  batchCount_ = batch_->count;
  return true;
}

bool MessageQueue::waitForBatch() {
  if (!isUsable()) return false;
  // When the last batch was already waiting, a producer posts about as fast
  // as this consumer handles (a burst of knob clicks, at a fraction of a
  // microsecond each). Taking the list again at once would take a few
  // messages at a time, and each take draws the lock, the list and its
  // entries over to this core: the producer pays for every take in cache
  // misses, and under Wine, whose locks sleep at the first contention, in
  // a system call whenever it meets this consumer on the lock. A moment's
  // pause lets the burst gather, so that one take carries many messages.
  // After a wake-up there is no pause: a lone message is handled at once,
  // and so is the first batch of a burst. Nothing is delivered in another
  // order, and a message waits a few microseconds at most, beside the
  // milliseconds until the idle pass that applies it.
  if (inBurst_) pauseBriefly();
  Platform::ConditionLockHold hold(*lock_);
  bool slept = false;
  for (;;) {
    if (stop_.load() != 0) return false;
    if (takeBatchLocked()) {
      inBurst_ = !slept;
      return true;
    }
    consumerSleeps_ = true;
    const Platform::WaitResult woken = hold.wait(Platform::kInfinite);
    // Awake now, whether by a post, a stop or nothing at all.
    consumerSleeps_ = false;
    slept = true;
    if (woken == Platform::WaitResult::failed) return false;
  }
}

int32 MessageQueue::pendingCount() {
  if (lock_ == nullptr) return 0;
  Platform::ConditionLockHold hold(*lock_);
  return pending_->count + batchCount_;
}

}  // namespace Corvalune
