#include "remote/jog_controller.h"

#include "com/counted_ref.h"
#include "device/device_protocol.h"
#include "host/object_model.h"
#include "hostaccess/text_helpers.h"

namespace Corvalune {

namespace {

constexpr int32 kKeyDown = 127;
constexpr int32 kKeyUp = 0;

int32 magnitude(int32 value) { return value < 0 ? -value : value; }

// The signed amount of a seven-bit two's complement value: 0 to 63 clockwise,
// 64 to 127 counter-clockwise (-64 to -1). Only the low seven bits are read,
// which gives the same amount for every value that the knob conversion can
// produce and keeps an out-of-range value within one wheel message.
int32 wheelStep(int32 value) {
  const int32 bits = value & 0x7F;
  return bits >= 64 ? bits - 128 : bits;
}

bool oppositeDirections(int32 a, int32 b) { return (a < 0 && b > 0) || (a > 0 && b < 0); }

// Where a deferred key's pending release is noted.
int32 releaseSlot(int32 control) { return control == kPlay ? 0 : 1; }

}  // namespace

JogController::JogController(RemoteClock clock) : clock_(clock) {}

void JogController::clearHistory() {
  for (int32& entry : history_) entry = 0;
}

void JogController::halt() {
  speed_ = 0;
  stallCount_ = 0;
}

bool JogController::onWheel(int32 value) {
  const int32 step = wheelStep(value);

  if (reversalTime_ != 0) {
    if (magnitude(step) == 1) return false;
    reversalTime_ = 0;
  }

  // Without a clock there is no momentum; the step itself still counts.
  if (clock_.root() == nullptr) return true;
  int32 now = 0;
  if (!clock_.now(&now)) return true;

  int32& newest = history_[kHistoryLength - 1];
  const bool reversed = oppositeDirections(newest, step);
  const bool singleStepBack = reversed && magnitude(step) == 1;
  if (reversed) {
    clearHistory();
    halt();
  } else if (clock_.elapsed(&lastStepTime_, kHistoryTimeout, false)) {
    clearHistory();
    halt();
  } else {
    for (int32 i = 0; i + 1 < kHistoryLength; ++i) history_[i] = history_[i + 1];
  }
  lastStepTime_ = now;

  if (singleStepBack) {
    reversalTime_ = now;
    return false;
  }

  newest = step;
  // The momentum is the fastest step since the movement began, at most the
  // last five; an earlier one of equal size wins.
  for (int32 entry : history_)
    if (magnitude(entry) > magnitude(speed_)) speed_ = entry;
  // A slow single-step turn positions precisely; it gets momentum only in
  // "Restless", which keeps any speed.
  if (magnitude(speed_) == 1 && !restless_) speed_ = 0;
  return true;
}

bool JogController::momentumDue() {
  if (speed_ == 0) return false;
  return clock_.elapsed(&lastTickTime_, kTickInterval, true);
}

void JogController::decay() {
  if (restless_ || speed_ == 0) return;
  const int32 size = magnitude(speed_);
  const int32 amount = size < 10 ? 1 : (size < 30 ? 2 : 6);
  const int32 slowed = speed_ > 0 ? speed_ - amount : speed_ + amount;
  if (slowed == 0 || oppositeDirections(slowed, speed_))
    halt();
  else
    speed_ = slowed;
}

bool JogController::positionStalled(IHostValue* transportPosition) {
  if (!restless_ || speed_ == 0 || transportPosition == nullptr) return false;
  // Whatever the query writes is held, as the host answers it.
  CountedRef<IHostParameter> parameter;
  transportPosition->queryInterface(IID_IHostParameter.bytes(), parameter.putVoid());
  if (!parameter) return false;
  // Read within the 256 bytes the host gets, terminated or not.
  std::string text = readDisplayText(parameter.get());
  parameter.release();
  if (text == lastDisplay_) {
    if (stallCount_ < 255) ++stallCount_;
  } else {
    stallCount_ = 0;
    lastDisplay_ = std::move(text);
  }
  return stallCount_ >= kStallReadings;
}

bool JogController::historyExpired() {
  if (speed_ != 0 || history_[kHistoryLength - 1] == 0) return false;
  return clock_.elapsed(&lastTickTime_, kHistoryTimeout, false);
}

void JogController::momentumTick(IHostValue* transportPosition, RemoteActions& actions) {
  if (momentumDue()) {
    actions.passToHost(kNexusKnob, speed_ < 0 ? speed_ + 128 : speed_);
    decay();
    if (positionStalled(transportPosition)) halt();
  }
  if (historyExpired()) {
    clearHistory();
    halt();
  }
  if (reversalTime_ != 0 && clock_.elapsed(&reversalTime_, kReversalWindow, false))
    reversalTime_ = 0;
}

void JogController::reset(WheelMode mode) {
  halt();
  clearHistory();
  restless_ = mode == WheelMode::kRestless;
  if (mode == WheelMode::kJog) lastJogModeRestless_ = false;
  if (mode == WheelMode::kRestless) lastJogModeRestless_ = true;
}

void JogController::stop() { halt(); }

bool JogController::offerKey(int32 control, int32 value) {
  if (control != kPlay && control != kRecord) return false;
  bool& releasePending = releasePending_[releaseSlot(control)];
  if (value <= 0) {
    if (releasePending) {
      releasePending = false;
      return true;
    }
    return speed_ != 0;
  }
  // A press while others wait joins them, so the keys reach the host in the
  // order they were pressed.
  releasePending = false;
  if (speed_ == 0 && deferredKeys_.empty()) return false;
  if (deferredSince_ == 0) {
    int32 now = 0;
    if (clock_.now(&now)) deferredSince_ = now;
  }
  halt();
  deferredKeys_.push_back(control);
  releasePending = true;
  return true;
}

void JogController::flushDeferredKeys(RemoteActions& actions) {
  if (deferredKeys_.empty()) return;
  // Without a clock there is nothing to wait by, and the keys would wait for
  // ever: they go at once.
  int32 now = 0;
  const bool clockRuns = clock_.root() != nullptr && clock_.now(&now);
  if (clockRuns && !clock_.elapsed(&deferredSince_, kKeyDeferral, false)) return;
  // The list is taken first: nothing the host does in between can add to it
  // while it is walked.
  std::vector<int32> keys;
  keys.swap(deferredKeys_);
  deferredSince_ = 0;
  for (int32 control : keys) {
    actions.passToHost(control, kKeyDown);
    actions.passToHost(control, kKeyUp);
  }
}

}  // namespace Corvalune
