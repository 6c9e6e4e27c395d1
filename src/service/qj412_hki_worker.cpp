// The service's worker thread and the messages it takes off the receiving
// queue.

#include <new>

#include "device/device_protocol.h"
#include "device/message_queue.h"
#include "hostaccess/text_helpers.h"
#include "service/qj412_hki.h"

namespace Corvalune {

namespace {

constexpr int32 kCommandByte = kDeviceHeaderLength;
constexpr int32 kFirstDataByte = kCommandByte + 1;

// The device's relative amount in sign-and-magnitude form, 0..127, as signed
// steps: 1..64 clockwise, 65..127 are 1..63 counter-clockwise.
constexpr int32 kLargestClockwise = 64;
constexpr int32 kLargestValue = 127;

int32 stepsOf(int32 value) {
  return value <= kLargestClockwise ? value : kLargestClockwise - value;
}

// Data bytes lie below 80h; the first byte at 80h or above (F7 in a
// well-formed message) ends the message. The data bytes of a message are read
// only as far as they go, so that a short message is never read past its end.
bool hasDataBytes(const uint8* message, int32 count) {
  for (int32 i = 0; i < count; ++i)
    if (message[kFirstDataByte + i] >= 0x80) return false;
  return true;
}

}  // namespace

void QJ412_HKI::handleDeviceMessage(const uint8* message) {
  // The command byte follows a complete header; a complete message without
  // data has F7 there, which is no command.
  if (!hasDeviceHeader(message)) return;
  const uint8* data = message + kFirstDataByte;
  switch (static_cast<DeviceCommand>(message[kCommandByte])) {
    case DeviceCommand::KnobSteps:
      if (hasDataBytes(message, 2)) applySteps(data[0], data[1]);
      break;
    case DeviceCommand::AutomationWrite:
      if (!hasDataBytes(message, 1)) break;
      automationWriteOn_.store(data[0] != 0);
      if (data[0] == 0) endTouchRequested_.store(true);
      break;
    case DeviceCommand::PlayState:
      if (!hasDataBytes(message, 1)) break;
      transportPlaying_.store(data[0] != 0);
      if (data[0] == 0) endTouchRequested_.store(true);
      break;
    case DeviceCommand::KnobMode:
      if (!hasDataBytes(message, 1)) break;
      // Any byte is kept: a value that is no mode binds nothing.
      knobMode_.store(static_cast<KnobMode>(data[0]));
      modeChanged_.store(true);
      break;
    default:
      // ChannelChanged is the service's own message to the remote objects;
      // nothing else is meant for the service.
      break;
  }
}

void QJ412_HKI::applySteps(int32 index, int32 value) {
  if (!monitor_.hasMixer() || index < 0 || index >= kKnobControllerCount || value < 0 ||
      value > kLargestValue)
    return;
  ParameterController2& controller = controllers_[index];
  if (!controller.isBound()) return;
  // Only queued here; the idle call writes it to the host.
  controller.addInput(stepsOf(value));
  stepsApplied_.store(true);
}

void QJ412_HKI::startWorkerThread() {
  receivingQueue.clearStop();
  workerThread_ = new (std::nothrow) QJ412_Thread(this, &receivingQueue);
  if (workerThread_ != nullptr) workerThread_->start();
}

void QJ412_HKI::stopWorkerThread() {
  if (workerThread_ != nullptr) {
    receivingQueue.requestStop();
    workerThread_->waitForEnd();
    // Ends a thread that did not stop in time, and closes the handle.
    workerThread_->kill();
    delete workerThread_;
    workerThread_ = nullptr;
  }
  // What the worker did not take (or never could, when it never started)
  // belongs to the session that ends: the next service's worker must not
  // act on it.
  receivingQueue.drain([](const uint8*) {});
}

}  // namespace Corvalune
