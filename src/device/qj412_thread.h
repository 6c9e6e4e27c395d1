#pragma once

// The module's two worker threads.
//
// QJ412_Thread drains one message queue: the service's worker drains the
// receiving queue into the service, each remote object's sending thread drains
// that object's sending queue into the object's queue handler. It sleeps on
// the queue until messages come, leaves when the queue's stop flag is set
// (messages still queued stay unhandled) and otherwise takes everything
// queued as one batch and hands it to the handler with the queue's lock
// released, so producers never wait behind the handler.
//
// FLumoraReadyThread tells the device that the host is there: it sends the
// host-ready message at once and then once per interval, until its semaphore
// is released. It takes no lock.

#include "base/fthread.h"
#include "platform/platform.h"

namespace Corvalune {

class MessageQueue;

// What a QJ412_Thread hands each message of its queue to: the service for the
// receiving queue, a remote object for its sending queue.
class DeviceMessageHandler {
 public:
  // [the queue's thread, no queue lock held]
  virtual void handleDeviceMessage(const uint8* message) = 0;

 protected:
  ~DeviceMessageHandler() = default;
};

// Where the ready thread sends the host-ready message: the remote object,
// which passes it to the host's framework.
class DeviceMessageSender {
 public:
  // [ready thread] The framework accepts system-exclusive messages from any
  // thread.
  virtual void sendDeviceMessage(const uint8* message) = 0;

 protected:
  ~DeviceMessageSender() = default;
};

class QJ412_Thread : public FThread {
 public:
  // Neither is owned; a null handler drains the queue into nothing.
  QJ412_Thread(DeviceMessageHandler* handler, MessageQueue* queue);
  ~QJ412_Thread() override;

  uint32 run() override;

  MessageQueue* queue() const { return queue_; }

 private:
  DeviceMessageHandler* handler_;
  MessageQueue* queue_;
};

class FLumoraReadyThread : public FThread {
 public:
  static constexpr int32 kReadyIntervalMs = 1000;

  // The queue is the one the remote object creates for this thread; nothing
  // is ever posted to it and the thread never reads it. A negative interval
  // sends the message once. None is owned.
  FLumoraReadyThread(DeviceMessageSender* sender, MessageQueue* queue,
                     int32 intervalMs = kReadyIntervalMs);
  // Closes the semaphore.
  ~FLumoraReadyThread() override;

  uint32 run() override;

  // [owner] Ends the body's wait for good; false without a semaphore.
  bool releaseSemaphore();
  bool hasSemaphore() const { return semaphore_ != nullptr; }
  int32 intervalMs() const { return intervalMs_; }
  MessageQueue* queue() const { return queue_; }

 private:
  DeviceMessageSender* sender_;
  MessageQueue* queue_;
  int32 intervalMs_;
  Platform::Semaphore* semaphore_;
};

}  // namespace Corvalune
