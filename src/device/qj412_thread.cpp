#include "device/qj412_thread.h"

#include "device/device_protocol.h"
#include "device/message_queue.h"

namespace Corvalune {

namespace {

constexpr int32 kSemaphoreMaximum = 0x7FFFFFFF;

}  // namespace

// --- QJ412_Thread -----------------------------------------------------------------

QJ412_Thread::QJ412_Thread(DeviceMessageHandler* handler, MessageQueue* queue)
    : handler_(handler), queue_(queue) {}

QJ412_Thread::~QJ412_Thread() = default;

uint32 QJ412_Thread::run() {
  // Without a usable queue there is nothing to wait on.
  if (queue_ == nullptr || !queue_->isUsable()) return 0;
  // The queue looks at the stop flag under its lock before every sleep, so a
  // stop requested during a batch ends the loop at the next call.
  while (queue_->waitForBatch()) {
    queue_->handleBatch([this](const uint8* message) {
      if (handler_ != nullptr) handler_->handleDeviceMessage(message);
    });
  }
  return 0;
}

// --- FLumoraReadyThread -------------------------------------------------------------

FLumoraReadyThread::FLumoraReadyThread(DeviceMessageSender* sender, MessageQueue* queue,
                                       int32 intervalMs)
    : sender_(sender),
      queue_(queue),
      intervalMs_(intervalMs),
      semaphore_(Platform::createSemaphore(0, kSemaphoreMaximum)) {}

FLumoraReadyThread::~FLumoraReadyThread() {
  if (semaphore_ != nullptr) Platform::closeSemaphore(semaphore_);
}

uint32 FLumoraReadyThread::run() {
  if (semaphore_ == nullptr) return 0;
  const uint32 wait = intervalMs_ < 0 ? Platform::kInfinite : static_cast<uint32>(intervalMs_);
  for (;;) {
    if (sender_ != nullptr) {
      uint8 message[kHostReadyLength];
      buildHostReady(message);
      sender_->sendDeviceMessage(message);
    }
    // A time-out is the next period; a release, or a wait that cannot be
    // made at all, ends the thread (a failing wait would otherwise flood the
    // device).
    if (Platform::waitForSemaphore(semaphore_, wait) != Platform::WaitResult::timedOut) return 0;
  }
}

bool FLumoraReadyThread::releaseSemaphore() {
  return semaphore_ != nullptr && Platform::releaseSemaphore(semaphore_, 1);
}

}  // namespace Corvalune
