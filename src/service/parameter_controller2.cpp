#include "service/parameter_controller2.h"

#include "host/object_model.h"
#include "hostaccess/text_helpers.h"

namespace Corvalune {

namespace {

using Lock = Platform::CriticalSectionLock;

// The retry is for single clicks of the quick-control knobs on parameters
// with more than two values.
bool retryStepType(uint16 stepType) {
  return stepType == kStepTypeGeneric || stepType == kStepTypeQuickControl;
}

}  // namespace

// Constructed and destroyed only with the controller's lock held.
ParameterController2::OwnWrite::OwnWrite(ParameterController2& controller)
    : controller_(controller), outermost_(!controller.writing_) {
  controller_.writing_ = true;
}

ParameterController2::OwnWrite::~OwnWrite() {
  if (!outermost_) return;
  // Each handled notification may write again and so note another one; the
  // retry factor only doubles up to 16 before the retry ends, so this stops.
  while (controller_.notificationPending_) {
    controller_.notificationPending_ = false;
    controller_.retryStep(controller_.pendingStepType_);
  }
  controller_.writing_ = false;
}

ParameterController2::ParameterController2() = default;

ParameterController2::~ParameterController2() = default;

void ParameterController2::unbind() {
  Lock hold(lock_);
  ParameterController::unbind();
  retryFactor_ = 0;
  textBefore_.clear();
  valueBefore_ = 0.0f;
  notificationPending_ = false;
}

void ParameterController2::processRelativeInput(uint16 stepType, IHostRoot* root, bool accelerate) {
  Lock hold(lock_);
  OwnWrite own(*this);
  if (!bound() || mode_ != kModeRelative || !engaged() || stepType >= kStepTypeCount ||
      root == nullptr) {
    return;
  }
  // A click still under watch when the next batch is taken: the host has
  // not reported its change, so the watch ends here. Its entry is no input
  // of the user's and is not applied again; the next single click is
  // watched afresh.
  if (retryFactor_ == 1) {
    dropRetry();
    if (pendingInput_.isEmpty()) return;
  }
  const int32 increment = netIncrement();
  clearInput();
  if (accelerate) {
    const float divisor = accelerationDivisor(root, increment);
    if (divisor != 0.0f) {
      applyAcceleratedStep(increment, divisor);
      return;
    }
  }

  const int32 stepCount = parameter()->getStepCount();
  if (retryStepType(stepType) && (increment == 1 || increment == -1) && stepCount != 0 &&
      stepCount != 1) {
    if (retryFactor_ == 0) {
      retryFactor_ = 1;
      insertRetryEntry(increment);
    }
  } else {
    retryFactor_ = 0;
  }
  // A click while a retry is under way ends the retry and is not applied:
  // the retry already moves the value in steps larger than the click's.
  if (retryFactor_ > 1) {
    dropRetry();
    return;
  }

  rememberBefore();
  applyFineStep(stepType, increment);
  if (isAtDefault()) dropRetry();
  IHostParameter* p = parameter();
  if (p == nullptr) return;
  // Already at the end the click points to: nothing more can become visible.
  if (increment > 0 && p->getMax() == static_cast<double>(valueBefore_)) dropRetry();
  if (increment < 0 && p->getMin() == static_cast<double>(valueBefore_)) dropRetry();
}

bool ParameterController2::endTouch() {
  Lock hold(lock_);
  OwnWrite own(*this);
  const bool closed = ParameterController::endTouch();
  // The retry ends with the touch, and its entry with it: left queued, the
  // next pass would take it for a click and move the parameter.
  if (closed && retryFactor_ > 0) dropRetry();
  return closed;
}

void ParameterController2::parameterChanged(uint16 stepType) {
  Lock hold(lock_);
  if (writing_) {
    // From inside one of the controller's own writes, on this thread.
    notificationPending_ = true;
    pendingStepType_ = stepType;
    return;
  }
  OwnWrite own(*this);
  retryStep(stepType);
}

void ParameterController2::retryStep(uint16 stepType) {
  if (!bound() || mode_ != kModeRelative || !engaged() || retryFactor_ <= 0 ||
      pendingInput_.isEmpty() || !retryStepType(stepType)) {
    return;
  }
  // The text changed: the last attempt was visible, the click has done its
  // work.
  if (!isDisplayUnchanged()) {
    dropRetry();
    return;
  }
  if (retryFactor_ >= kMaxRetryFactor) {
    dropRetry();
    return;
  }
  float normalized = 0.0f;
  if (!readValue(&normalized, true)) {
    dropRetry();
    return;
  }
  // The retry entry, and whatever else arrived since.
  const int32 increment = netIncrement();
  clearInput();
  if ((increment > 0 && normalized == 1.0f) || (increment < 0 && normalized == 0.0f)) {
    dropRetry();
    return;
  }
  if (increment == 1 || increment == -1) {
    retryFactor_ = static_cast<int8>(retryFactor_ * 2);
    insertRetryEntry(increment);
  } else {
    retryFactor_ = 0;
  }
  if (retryFactor_ <= 1) {
    // Further clicks arrived: they are applied as an ordinary batch.
    rememberBefore();
    applyFineStep(stepType, increment);
    return;
  }
  // The attempt starts again from the value before the click; the text to
  // compare with stays the one from before the click.
  writeValue(valueBefore_, false);
  for (int32 i = 0; i < retryFactor_; ++i) {
    applyFineStep(stepType, increment);
    if (isAtDefault()) dropRetry();
  }
}

bool ParameterController2::isAtDefault() {
  Lock hold(lock_);
  IHostParameter* p = parameter();
  if (p == nullptr) return false;
  double defaultValue = 0.0;
  float value = -1.0f;
  if (!p->getDefault(&defaultValue) || !readValue(&value, false)) return false;
  // Compared at the precision in which the controller writes values, so
  // that a default the detent wrote counts as reached.
  return value == toFloat(defaultValue);
}

bool ParameterController2::isDisplayUnchanged() {
  Lock hold(lock_);
  if (retryFactor_ < 1 || retryFactor_ > kMaxRetryFactor) return false;
  IHostParameter* p = parameter();
  if (p == nullptr) return true;
  const std::string text = readDisplayText(p);
  return !text.empty() && text == textBefore_;
}

void ParameterController2::dropRetry() {
  Lock hold(lock_);
  if (!pendingInput_.isEmpty()) pendingInput_.removeAt(0);
  retryFactor_ = 0;
}

int8 ParameterController2::getRetryFactor() {
  Lock hold(lock_);
  return retryFactor_;
}

void ParameterController2::insertRetryEntry(int32 increment) {
  pendingInput_.insertAt(0, increment);
}

void ParameterController2::rememberBefore() {
  textBefore_ = readDisplayText(parameter());
  float value = 0.0f;
  if (readValue(&value, false)) valueBefore_ = value;
}

}  // namespace Corvalune
