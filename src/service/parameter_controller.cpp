#include "service/parameter_controller.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>

#include "host/module_interfaces.h"
#include "host/object_model.h"
#include "hostaccess/host_request.h"
#include "hostaccess/host_time.h"
#include "hostaccess/text_helpers.h"

namespace Corvalune {

namespace {

using Lock = Platform::CriticalSectionLock;

// Pending input a controller keeps room for after it has handled a burst.
constexpr int32 kKeptInputCapacity = 1024;

int64 magnitude(int64 value) { return value < 0 ? -value : value; }

int signOf(int32 value) { return (value > 0) - (value < 0); }

// The acceleration divisor by the number of increments in the window; 12 and
// more all give the fastest.
constexpr float kAccelerationDivisors[] = {0, 0, 2048, 1024, 512, 256, 128, 96, 64, 48, 40, 32, 32};
constexpr int64 kFastestSpeed = 12;

// Divisors of the plain range per increment, by step type (rows) and by the
// number of increments in one batch (columns 1-3, 4-7, 8-11, 12-14, 15+).
// Dividing by a power of two is the exact product with its reciprocal. The 0
// of kStepTypeEqFrequency stands for a fixed step of one plain unit.
constexpr int kBatchColumns = 5;
constexpr float kFineStepDivisors[kStepTypeCount][kBatchColumns] = {
    {1024, 512, 256, 128, 64},   // kStepTypeGeneric
    {1024, 128, 128, 128, 128},  // kStepTypeQuickControl
    {512, 512, 256, 128, 64},    // kStepTypeSend
    {200, 128, 96, 75, 64},      // kStepTypePan
    {480, 128, 96, 75, 64},      // kStepTypeEqGain
    {0, 1024, 256, 128, 96},     // kStepTypeEqFrequency
    {120, 128, 96, 75, 64},      // kStepTypeEqQ
};
static_assert(kStepTypeEqQ + 1 == kStepTypeCount, "one row per step type, in order");

int batchColumn(int64 increments) {
  if (increments <= 3) return 0;
  if (increments <= 7) return 1;
  if (increments <= 11) return 2;
  if (increments <= 14) return 3;
  return 4;
}

constexpr std::size_t kTextBufferSize = 256;

// "%.1f Hz" into a zero-filled buffer of 256 bytes; false when the text does
// not fit (a huge number from a host's display text can be longer).
bool formatHertz(char (&buffer)[kTextBufferSize], double value) {
  const int length = std::snprintf(buffer, kTextBufferSize, "%.1f Hz", value);
  return length >= 0 && static_cast<std::size_t>(length) < kTextBufferSize;
}

}  // namespace

float ParameterController::toFloat(double value) {
  constexpr double kLargest = std::numeric_limits<float>::max();
  if (value > kLargest) return std::numeric_limits<float>::infinity();
  if (value < -kLargest) return -std::numeric_limits<float>::infinity();
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  return static_cast<float>(value);
}

ParameterController::ParameterController() = default;

ParameterController::~ParameterController() {
  // The last chance for a registration the host refused to remove; what it
  // refuses once more is given up with the controller.
  retryRefusedRemovals();
}

void ParameterController::unbind() {
  Lock hold(lock_);
  // The registration is on the parameter given back below.
  dropRegistration();
  parameter_.store(nullptr, std::memory_order_release);
  kept_.release();
  touchTime_ = 0;
  touchOpen_ = false;
  mode_ = kModeNone;
  pendingInput_.removeAll();
  lastValue_ = kNoLastValue;
  pickupState_ = kPickupUndetermined;
  speedHistory_.removeAll();
}

bool ParameterController::isBound() const { return bound(); }

bool ParameterController::addDependent(IHostRoot* root, IDependent* dependent) {
  Lock hold(lock_);
  IHostParameter* p = parameter();
  if (p == nullptr) return false;
  CountedRef<IDependencyRegistry> registry =
      requestRef<IDependencyRegistry>(root, IID_IDependencyRegistry);
  if (!registry) return false;
  dropRegistration();
  // A new registration is not to stand beside one the host still holds from
  // a refused removal (the one just dropped included): the parameter may be
  // the same, and its changes would then reach the dependent twice.
  retryRefusedRemovals();
  if (registry->addDependent(p, dependent) != kResultOk) return false;
  registry_ = std::move(registry);
  registered_ = dependent;
  return true;
}

bool ParameterController::removeDependent(IHostRoot* root, IDependent* dependent) {
  Lock hold(lock_);
  if (registry_ && registered_ == dependent) return dropRegistration();
  // Not registered by this controller: the host answers.
  return removeDependentVia(root, parameter(), dependent);
}

bool ParameterController::dropRegistration() {
  Lock hold(lock_);
  if (!registry_) return false;
  // A refused removal stays recorded, with a reference to the parameter, so
  // that the registration can still be removed once the parameter is given
  // back.
  const bool removed = refused_.remove(registry_.get(), parameter(), registered_);
  registry_.release();
  registered_ = nullptr;
  return removed;
}

void ParameterController::retryRefusedRemovals() {
  Lock hold(lock_);
  refused_.retry();
}

bool ParameterController::holdsRefusedRemovals() const {
  Lock hold(lock_);
  return !refused_.isEmpty();
}

bool ParameterController::isValueUnchanged() {
  Lock hold(lock_);
  IHostParameter* p = parameter();
  return p != nullptr && p->getValue() == static_cast<double>(lastValue_.load());
}

void ParameterController::addInput(int32 value) {
  Lock hold(lock_);
  // Nothing is filtered here; a value that cannot be queued (memory short)
  // is dropped like input for an unbound controller.
  if (!bound()) return;
  // The array grows ten at a time, so a burst that outruns the idle passes
  // would copy the whole backlog every tenth click: grow it by doubling.
  const int32 count = pendingInput_.count();
  if (count > 0 && count >= pendingInput_.allocated() &&
      count <= std::numeric_limits<int32>::max() / 2) {
    pendingInput_.resize(count * 2);
  }
  pendingInput_.add(value);
}

bool ParameterController::hasInput() {
  Lock hold(lock_);
  return bound() && !pendingInput_.isEmpty();
}

bool ParameterController::processInput(IHostRoot* root, bool touch, uint16 stepType,
                                       bool accelerate) {
  Lock hold(lock_);
  if (pendingInput_.isEmpty()) return false;
  const uint8 mode = mode_;
  // Absolute input begins the touch itself, and only once the control has
  // picked the value up.
  if (touch && mode != kModeAbsolute) beginTouch(root);
  switch (mode) {
    case kModeStepping:
      processSteppingInput();
      break;
    case kModeRelative:
      processRelativeInput(stepType, root, accelerate);
      break;
    case kModeAbsolute:
      processAbsoluteInput(touch, root);
      break;
    default:
      break;
  }
  return true;
}

IHostParameter* ParameterController::getParameter() const { return parameter(); }

void ParameterController::bind(CountedRef<IHostValue> value, uint8 mode, uint8 pickupState) {
  Lock hold(lock_);
  // The query's own reference goes back at once: the controller keeps the
  // reference that came with the value, and unbind releases it.
  IHostParameter* found = queryRef<IHostParameter>(value.get(), IID_IHostParameter).get();
  if (found != nullptr) {
    // A registration on the earlier parameter goes with it.
    dropRegistration();
    parameter_.store(found, std::memory_order_release);
    // Bound again without an unbind: the earlier value's reference goes back
    // as the new one is kept.
    kept_ = std::move(value);
  } else {
    // A value that is no parameter is not kept: the reference handed over
    // with it goes back here rather than being lost.
    value.release();
  }
  mode_ = mode;
  pickupState_ = static_cast<int8>(pickupState);
}

uint8 ParameterController::getMode() const { return mode_; }

void ParameterController::setPickupState(uint8 state) { pickupState_ = static_cast<int8>(state); }

uint8 ParameterController::getPickupState() const {
  return static_cast<uint8>(pickupState_.load());
}

bool ParameterController::readValue(float* value, bool normalized) {
  Lock hold(lock_);
  IHostParameter* p = parameter();
  if (p == nullptr || value == nullptr) return false;
  *value = toFloat(normalized ? p->getNormalized() : p->getValue());
  return true;
}

void ParameterController::writeValue(float value, bool normalized) {
  Lock hold(lock_);
  IHostParameter* p = parameter();
  if (p == nullptr) return;
  if (normalized) {
    p->setNormalized(value, 1);
  } else {
    p->setValue(value, 1);
  }
}

float ParameterController::getLastValue() const { return lastValue_; }

void ParameterController::processSteppingInput() {
  Lock hold(lock_);
  IHostParameter* p = parameter();
  if (mode_ != kModeStepping || !engaged() || p == nullptr) return;
  int32 value = p->getInt();
  const int32 minimum = p->getMinInt();
  const int32 maximum = p->getMaxInt();
  // Each queued value is one step up, whatever its sign or size; the top
  // wraps to the bottom. A host value at or beyond the top wraps as well,
  // so the count never runs past the integer range.
  for (int32 i = 0; i < pendingInput_.count(); ++i) {
    value = value >= maximum ? minimum : value + 1;
  }
  clearInput();
  p->setInt(value, 1);
}

void ParameterController::processRelativeInput(uint16 stepType, IHostRoot* root, bool accelerate) {
  Lock hold(lock_);
  if (!bound() || mode_ != kModeRelative || !engaged() || stepType >= kStepTypeCount) return;
  const int32 increment = netIncrement();
  clearInput();
  if (accelerate) {
    const float divisor = accelerationDivisor(root, increment);
    if (divisor != 0.0f) {
      applyAcceleratedStep(increment, divisor);
      return;
    }
  }
  applyFineStep(stepType, increment);
}

bool ParameterController::endTouchIfIdle(IHostRoot* root, int32 timeoutMs) {
  Lock hold(lock_);
  if (timeoutMs < 0 || !touchTimedOut(root, timeoutMs)) return false;
  endTouch();
  return true;
}

void ParameterController::beginTouch(IHostRoot* root) {
  Lock hold(lock_);
  IHostParameter* p = parameter();
  if (root == nullptr || p == nullptr) return;
  if (!isTouched()) p->setEditing(1);
  // Every batch processed with the touch flag renews the time.
  int32 now = 0;
  if (readHostTime(root, &now)) {
    touchTime_ = now;
    touchOpen_ = true;
  }
}

bool ParameterController::isTouched() {
  Lock hold(lock_);
  IHostParameter* p = parameter();
  return p != nullptr && p->isEditing();
}

bool ParameterController::touchTimedOut(IHostRoot* root, int32 timeoutMs) {
  Lock hold(lock_);
  if (root == nullptr || timeoutMs < 0 || !bound() || !touchOpen_) return false;
  // A clock that went back counts as timed out; the touch time stays.
  int32 since = touchTime_;
  if (!hasElapsed(root, &since, timeoutMs, false)) return false;
  return isTouched();
}

bool ParameterController::endTouch() {
  Lock hold(lock_);
  IHostParameter* p = parameter();
  if (p == nullptr || !touchOpen_ || !isTouched()) return false;
  p->setEditing(0);
  // Writing the value back once more gives automation the released state at
  // the value the control left.
  float value = 0.0f;
  if (readValue(&value, true)) writeValue(value, true);
  touchTime_ = 0;
  touchOpen_ = false;
  return true;
}

int32 ParameterController::netIncrement() {
  Lock hold(lock_);
  const int32 count = pendingInput_.count();
  if (count == 0) return 0;
  // The direction is the first value's, even when that value is skipped as
  // out of range. A queue that starts with 0 has no direction yet; the first
  // value with a sign gives it. Until then the sum is 0, so adding that value
  // and restarting from it agree: leading zeros change nothing.
  int direction = signOf(pendingInput_.at(0));
  int64 sum = 0;
  for (int32 i = 0; i < count; ++i) {
    const int32 value = pendingInput_.at(i);
    if (value > kMaxIncrement || value < -kMaxIncrement) continue;
    const int sign = signOf(value);
    if (sign != 0 && sign == -direction) {
      // A reversal: only the movement since it counts.
      direction = sign;
      sum = value;
    } else {
      if (direction == 0) direction = sign;
      sum += value;
    }
  }
  constexpr int64 kLimit = std::numeric_limits<int32>::max();
  if (sum > kLimit) return static_cast<int32>(kLimit);
  if (sum < -kLimit) return static_cast<int32>(-kLimit);
  return static_cast<int32>(sum);
}

void ParameterController::clearInput() {
  Lock hold(lock_);
  pendingInput_.removeAll();
  // A burst leaves a block that held its whole backlog; give a large one
  // back, so a controller's memory does not keep the size of its busiest
  // moment.
  if (pendingInput_.allocated() > kKeptInputCapacity) pendingInput_.resize(0);
}

float ParameterController::accelerationDivisor(IHostRoot* root, int32 increment) {
  Lock hold(lock_);
  int64 speed = 0;
  if (auto idle = requestRef<IIdleManager>(root, IID_IIdleManager)) {
    const int32 now = idle->getTime();
    // Entries aged 1 to 80 ms count; one of the same millisecond, one from a
    // clock that went back and one older than the window drop out.
    for (int32 i = 0; i < speedHistory_.count();) {
      const SpeedSample& sample = speedHistory_.at(i);
      const uint32 age = static_cast<uint32>(now) - static_cast<uint32>(sample.time);
      if (age - 1u > static_cast<uint32>(kAccelerationWindowMs - 1)) {
        speedHistory_.removeAt(i);
        continue;
      }
      speed += magnitude(sample.increment);
      ++i;
    }
    speed += magnitude(increment);
    speedHistory_.add(SpeedSample{now, increment});
  }
  if (speed >= kFastestSpeed) return kAccelerationDivisors[kFastestSpeed];
  return kAccelerationDivisors[speed];
}

void ParameterController::applyAcceleratedStep(int32 increment, float divisor) {
  // Accelerated turns move the normalised value directly: no clamp, no
  // detent, and lastValue stays as it was.
  float value = 0.0f;
  if (!readValue(&value, true)) return;
  writeValue(toFloat(static_cast<double>(value) + static_cast<double>(increment) / divisor), true);
}

void ParameterController::applyFineStep(uint16 stepType, int32 increment) {
  Lock hold(lock_);
  IHostParameter* p = parameter();
  if (p == nullptr || mode_ != kModeRelative || !engaged() || stepType >= kStepTypeCount ||
      increment == 0) {
    return;
  }
  if (stepType == kStepTypeEqFrequency && nudgeLowFrequency(increment)) return;
  const float step = fineStepSize(stepType, increment);
  const float half = fineStepSize(stepType, 1) * 0.5f;
  if (step == 0.0f) return;

  float value = toFloat(p->getValue() + static_cast<double>(step));
  const double maximum = p->getMax();
  if (value > maximum) {
    value = toFloat(maximum);
  } else {
    const double minimum = p->getMin();
    if (value < minimum) value = toFloat(minimum);
  }
  // The detent: a step that lands strictly within half a single step of the
  // default stops on it, so the knob finds the default without overshooting.
  double defaultValue = 0.0;
  if (p->getDefault(&defaultValue) && defaultValue - half < value && value < defaultValue + half) {
    value = toFloat(defaultValue);
  }
  p->setValue(value, 1);
  float readBack = 0.0f;
  if (readValue(&readBack, false)) lastValue_ = readBack;
}

float ParameterController::fineStepSize(uint16 stepType, int32 increment) {
  Lock hold(lock_);
  IHostParameter* p = parameter();
  if (p == nullptr || increment == 0 || mode_ != kModeRelative || stepType >= kStepTypeCount) {
    return 0.0f;
  }
  const float range = toFloat(p->getMax() - p->getMin());
  if (!(range > 1.0f)) {
    // A range of one (a switch) moves a whole unit; a smaller one not at all.
    if (range == 1.0f) return increment > 0 ? 1.0f : -1.0f;
    return 0.0f;
  }
  const float divisor = kFineStepDivisors[stepType][batchColumn(magnitude(increment))];
  const float step = divisor == 0.0f ? 1.0f : range / divisor;
  double result = static_cast<double>(step) * increment;
  // A two-valued parameter moves at least one whole value per batch.
  if (p->getStepCount() == 1 && result > -1.0 && result < 1.0) {
    result = increment > 0 ? 1.0 : -1.0;
  }
  return toFloat(result);
}

bool ParameterController::nudgeLowFrequency(int32 increment) {
  Lock hold(lock_);
  IHostParameter* p = parameter();
  if (magnitude(increment) >= 4 || p == nullptr) return false;
  std::string shown = readDisplayText(p);
  const std::size_t start = shown.find_first_not_of(' ');
  shown.erase(0, start == std::string::npos ? shown.size() : start);

  const double frequency = std::atof(shown.c_str());
  if (!(frequency < kLowFrequencyLimit) || !std::isfinite(frequency)) return false;
  // Only while the host shows the value with one decimal and the unit: then
  // the text, unlike the plain value, can move by exactly 0.1 Hz.
  char expected[kTextBufferSize] = {};
  if (!formatHertz(expected, frequency) || shown != expected) return false;
  char nudged[kTextBufferSize] = {};
  if (!formatHertz(nudged, increment > 0 ? frequency + 0.1 : frequency - 0.1)) return false;
  p->setDisplayText(nudged, 1);
  return true;
}

}  // namespace Corvalune
