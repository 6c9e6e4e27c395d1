#pragma once

// MessageQueue: a named queue of heap message buffers between threads, with
// a lock and a wake-up event. Producers hold the lock only to append and set
// the event after releasing it; the one consumer holds the lock for a whole
// drain, handler calls included, and resets the event before releasing it, so
// a message posted after a drain always finds the event set. No path holds two
// queue locks at once.
//
// The queue owns the buffers it holds (allocated as the device messages are,
// see device_protocol.h) and frees each one after handling it; buffers still
// queued when the queue is destroyed are freed without being delivered.

#include <atomic>

#include "base/fstring.h"
#include "base/tarray.h"
#include "com/types.h"
#include "platform/platform.h"

namespace Corvalune {

class MessageQueue {
 public:
  // The event is created under the name "<name>-Flag"; queues of the same
  // name share their event.
  explicit MessageQueue(const char* name);
  ~MessageQueue();
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  // False when the event or the lock could not be created; such a queue drops
  // every message posted to it and gives its consumer nothing to wait on.
  bool isUsable() const { return event_ != nullptr && lock_ != nullptr; }
  const char* name() { return name_.text(); }
  Platform::Event* event() const { return event_; }

  // [any thread] Takes the buffer: appends it and wakes the consumer. On
  // failure (null buffer, unusable queue, the array cannot grow) the buffer
  // is freed and false is answered.
  bool post(uint8* message);

  // The stop flag: cleared before the consumer starts, set by whoever stops
  // it; the wake-up that follows makes the consumer read it.
  void clearStop() { stop_.store(0); }
  bool stopRequested() const { return stop_.load() != 0; }
  // Sets the stop flag, then the event.
  void requestStop();

  // [consumer] Waits for the event without time-out; false when the wait
  // failed or the queue is unusable.
  bool waitForWakeUp();
  // [consumer] Under the lock: hands every queued buffer, oldest first, to
  // `handle` (null entries are only removed), frees it, and resets the event
  // before the lock is released.
  template <class Handler>
  void drain(Handler&& handle);

  // Messages queued now (tests).
  int32 pendingCount();

 private:
  std::atomic<uint8> stop_{0};
  String name_;
  Platform::Event* event_ = nullptr;
  Platform::CriticalSection* lock_ = nullptr;
  TArray<uint8*> messages_;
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
void MessageQueue::drain(Handler&& handle) {
  if (!isUsable()) return;
  Platform::CriticalSectionLock hold(*lock_);
  while (messages_.count() > 0) {
    uint8* message = messages_.at(0);
    if (message != nullptr) handle(static_cast<const uint8*>(message));
    messages_.removeAt(0);
    freeQueuedMessage(message);
  }
  Platform::resetEvent(event_);
}

}  // namespace Corvalune
