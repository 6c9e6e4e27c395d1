#pragma once

// MessageQueue: a named queue of heap message buffers between threads, with a
// condition lock for the wake-ups. Producers hold the lock only to append; a
// post wakes the consumer only when it sleeps on the queue, and does so after
// releasing the lock. The one consumer takes everything queued as one batch
// under the lock (the pending list is swapped out, so the lock is held for a
// constant time however long the batch), and handles the batch with the lock
// released, so a producer never waits behind a handler. Every decision to
// sleep is taken under the lock, after looking at the messages and the stop
// flag, so neither a message posted during a batch nor a stop is ever missed.
// No path holds two queue locks at once, and no handler runs under one.
//
// The lock is the process's own, not a kernel object: no other process can
// see or wake it. A queue's wake-up name, its name with "-Flag" and the
// process identifier appended, identifies it within the machine.
//
// The queue owns the buffers it holds (allocated as the device messages are,
// see device_protocol.h) and frees each one after handling it; buffers still
// queued when the queue is destroyed are freed without being delivered. A
// short message may instead be copied into the queue's own list (postCopy):
// no buffer is allocated for it on the producer's thread nor freed on the
// consumer's, which keeps the heap, and its lock, off the host thread's path.

#include <atomic>
#include <cstddef>

#include "base/fstring.h"
#include "base/tarray.h"
#include "com/types.h"
#include "platform/platform.h"

namespace Corvalune {

class MessageQueue {
 public:
  explicit MessageQueue(const char* name);
  ~MessageQueue();
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  // False when the lock could not be created; such a queue drops every
  // message posted to it and gives its consumer nothing to wait on.
  bool isUsable() const { return lock_ != nullptr; }
  const char* name() { return name_.text(); }
  // "<name>-Flag-<process identifier>".
  const char* wakeUpName() { return wakeUpName_.text(); }

  // [any thread] Takes the buffer: appends it and wakes the consumer if it
  // sleeps. On failure (null buffer, unusable queue, the list cannot grow)
  // the buffer is freed and false is answered. The queue must outlive the
  // call.
  bool post(uint8* message);
  // The longest message postCopy takes.
  static constexpr int32 kLongestCopied = 12;
  // [any thread] Copies the `length` bytes of a message (1 to kLongestCopied)
  // into the list and wakes the consumer if it sleeps; the handler gets a
  // pointer to the copy. False for another length, an unusable queue or when
  // the list cannot grow.
  bool postCopy(const uint8* message, int32 length);

  // The stop flag: cleared before the consumer starts, set by whoever stops
  // it; setting it wakes a sleeping consumer, which then leaves.
  void clearStop();
  bool stopRequested() const { return stop_.load() != 0; }
  void requestStop();

  // [consumer] Sleeps until messages are queued or the stop flag is set.
  // True with a batch to handle: what is left of a batch that an ended
  // consumer did not finish, or else every message queued now, oldest first.
  // False once the stop flag is set (messages still queued stay unhandled),
  // when the queue is unusable, or when the wait fails. In a burst (the last
  // batch was found waiting, not brought by a wake-up) it first lets a moment
  // pass, a few microseconds, touching nothing the producers touch.
  bool waitForBatch();
  // [consumer] Hands the batch, oldest first, to `handle` with the lock
  // released and frees each buffer after it.
  template <class Handler>
  void handleBatch(Handler&& handle);
  // [consumer] Without sleeping: takes every message queued now as a batch
  // and handles it as handleBatch does.
  template <class Handler>
  void drain(Handler&& handle);

  // Messages posted and not yet handled: queued, or in the batch in hand.
  int32 pendingCount();

 private:
  // A queued message: a posted buffer, or with none the bytes of a copied one.
  struct Entry {
    uint8* buffer = nullptr;
    uint8 bytes[kLongestCopied] = {};
    const uint8* message() const { return buffer != nullptr ? buffer : bytes; }
  };
  // A cache line: what the producers write and what the consumer writes
  // outside the lock lie on lines of their own, so that neither side's
  // writes take the other's line away from it.
  static constexpr std::size_t kCacheLine = 64;
  // A list of entries that doubles when full, so that a burst of posts costs
  // linear time; emptying it keeps its storage for the next swap.
  struct alignas(kCacheLine) List {
    List() = default;
    ~List() { delete[] entries; }
    List(const List&) = delete;
    List& operator=(const List&) = delete;
    bool append(const Entry& entry) {
      if (count == capacity && !grow()) return false;
      entries[count++] = entry;
      return true;
    }
    bool grow();
    Entry* entries = nullptr;
    int32 count = 0;
    int32 capacity = 0;
  };

  // [any thread] Appends the entry under the lock and wakes a sleeping
  // consumer after releasing it; false when the list cannot grow.
  bool append(const Entry& entry);
  // [consumer] Under the lock: counts what is left of the batch in hand.
  void settleBatchLocked() { batchCount_ = batch_->count - batchNext_; }
  // [consumer] Under the lock: settles the batch in hand and, when nothing is
  // left of it, takes the queued messages as the next batch; false when there
  // is no message to handle.
  bool takeBatchLocked();

  std::atomic<uint8> stop_{0};
  String name_;
  String wakeUpName_;
  Platform::ConditionLock* lock_ = nullptr;
  // Guarded by the lock: the list producers append to, whether the consumer
  // sleeps on the lock, and the size of the batch in hand.
  List* pending_ = &lists_[0];
  bool consumerSleeps_ = false;
  int32 batchCount_ = 0;
  // The consumer's: the batch in hand and how far it has been handled (swapped
  // with the pending list under the lock), and whether that batch was found
  // waiting rather than brought by a wake-up.
  alignas(kCacheLine) List* batch_ = &lists_[1];
  int32 batchNext_ = 0;
  bool inBurst_ = false;
  List lists_[2];
};

// The module's receiving queue "SysExReceiving_QJ412": the remote objects
// post their internal messages to it and the service's worker drains it.
// Lives from load to unload.
extern MessageQueue receivingQueue;

// The remote objects' sending queues, in creation order. Entries are
// appended and never removed; an entry becomes null when its remote object
// stops, so a later object gets the next number. Used on the host thread
// only, hence no lock.
extern TArray<MessageQueue*> sendingQueues;

// Frees a message buffer that a queue would free.
void freeQueuedMessage(uint8* message);

template <class Handler>
void MessageQueue::handleBatch(Handler&& handle) {
  const int32 count = batch_->count;
  while (batchNext_ < count) {
    const Entry& entry = batch_->entries[batchNext_];
    handle(entry.message());
    // Counted before it is freed: a consumer ended between the two leaks the
    // buffer rather than leaving it to be freed twice.
    ++batchNext_;
    if (entry.buffer != nullptr) freeQueuedMessage(entry.buffer);
  }
  // Emptied here, outside the lock; its storage stays for the next swap.
  batch_->count = 0;
  batchNext_ = 0;
}

template <class Handler>
void MessageQueue::drain(Handler&& handle) {
  if (!isUsable()) return;
  {
    Platform::ConditionLockHold hold(*lock_);
    if (!takeBatchLocked()) return;
  }
  handleBatch(handle);
  Platform::ConditionLockHold hold(*lock_);
  settleBatchLocked();
}

}  // namespace Corvalune
