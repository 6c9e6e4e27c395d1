// Absolute input of ParameterController: 7-bit positions of a control that
// map onto the parameter's plain range, or onto one of at most eleven integer
// values. A control whose position differs from the host's value only takes
// the parameter over (picks it up) once its position has reached that value,
// so that moving it does not make the value jump.

#include <cstdint>

#include "host/object_model.h"
#include "service/parameter_controller.h"

namespace Corvalune {

namespace {

using Lock = Platform::CriticalSectionLock;

// Integer ranges with at most this many values map positions onto values.
constexpr int64 kCoarseRangeSpan = 10;
// The positions 0..126 are shared out among the integer values; 127 always
// stands for the last one.
constexpr int64 kSharedPositions = 127;

bool isPosition(int32 position) {
  return static_cast<uint32>(position) <= static_cast<uint32>(ParameterController::kMaxPosition);
}

}  // namespace

int64 ParameterController::integerValueCount() {
  IHostParameter* p = parameter();
  if (p == nullptr) return 0;
  return static_cast<int64>(p->getMaxInt()) - static_cast<int64>(p->getMinInt()) + 1;
}

void ParameterController::processAbsoluteInput(bool touch, IHostRoot* root) {
  Lock hold(lock_);
  if (!bound() || mode_ != kModeAbsolute) return;
  // Only where the control started and where it ended in this batch matter:
  // the first decides the pickup, the last is the value to set.
  const int32 count = pendingInput_.count();
  const int32 first = count > 0 ? pendingInput_.at(0) : -1;
  const int32 last = count > 0 ? pendingInput_.at(count - 1) : -1;
  clearInput();
  if (first < 0 || last < 0) return;

  const double target =
      isCoarselyStepped() ? stepForPosition(last) : valueForPositions(first, last);
  // The pickup state may have changed while the target was found.
  if (!engaged() || target == kNoValue) return;
  if (touch) beginTouch(root);
  IHostParameter* p = parameter();
  if (p == nullptr) return;
  p->setValue(toFloat(target), 1);
  float readBack = 0.0f;
  if (readValue(&readBack, false)) lastValue_ = readBack;
}

bool ParameterController::determinePickup(int32 position) {
  Lock hold(lock_);
  if (!isPosition(position) || !bound() || pickupState_ != kPickupUndetermined) return false;

  if (isCoarselyStepped()) {
    int32 low = 0;
    int32 high = 0;
    if (currentStepRange(&low, &high) && ((low <= position && position < high) ||
                                          (position == kMaxPosition && high == kMaxPosition))) {
      pickupState_ = kPickupEngaged;
    }
    return false;
  }

  float current = 0.0f;
  if (!readValue(&current, false)) return false;
  const double target = positionToValue(position);
  const double unit = positionUnit();
  if (target == kNoValue || unit < 0.0) return false;
  // Within one 127th of the range the control is taken as already there.
  if (current - unit <= target && target <= current + unit) {
    pickupState_ = kPickupEngaged;
  } else if (target < current) {
    pickupState_ = kPickupBelow;
  } else {
    pickupState_ = kPickupAbove;
  }
  return true;
}

bool ParameterController::isCoarselyStepped() {
  Lock hold(lock_);
  IHostParameter* p = parameter();
  if (p == nullptr) return false;
  return static_cast<int64>(p->getMaxInt()) - static_cast<int64>(p->getMinInt()) <=
         kCoarseRangeSpan;
}

bool ParameterController::currentStepRange(int32* low, int32* high) {
  Lock hold(lock_);
  IHostParameter* p = parameter();
  if (p == nullptr || low == nullptr || high == nullptr) return false;
  const int64 step = static_cast<int64>(p->getInt()) - static_cast<int64>(p->getMinInt());
  if (step < 0 || step > INT32_MAX) return false;
  return stepRange(static_cast<int32>(step), low, high);
}

double ParameterController::positionToValue(int32 position) {
  Lock hold(lock_);
  IHostParameter* p = parameter();
  if (!isPosition(position) || p == nullptr) return kNoValue;
  const double minimum = p->getMin();
  const double maximum = p->getMax();
  double value = minimum + (maximum - minimum) * position / kMaxPosition;
  if (value > maximum) value = maximum;
  if (value < minimum) value = minimum;
  return value;
}

double ParameterController::positionUnit() {
  Lock hold(lock_);
  IHostParameter* p = parameter();
  if (p == nullptr) return -1.0;
  return (p->getMax() - p->getMin()) / kMaxPosition;
}

double ParameterController::valueForPositions(int32 first, int32 last) {
  Lock hold(lock_);
  double target = positionToValue(last);
  const double unit = positionUnit();
  if (target == kNoValue || unit < 0.0) return target;
  const double half = unit * 0.5;

  if (engaged()) {
    // An engaged control snaps to the default within half a position, both
    // ends included, so that the default can be hit with a 7-bit control.
    double defaultValue = 0.0;
    IHostParameter* p = parameter();
    if (p != nullptr && p->getDefault(&defaultValue) && defaultValue - half <= target &&
        target <= defaultValue + half) {
      target = defaultValue;
    }
    return target;
  }

  float current = 0.0f;
  if (readValue(&current, false)) {
    switch (pickupState_.load()) {
      case kPickupUndetermined:
        determinePickup(first);
        break;
      case kPickupBelow:
        if (current <= target) pickupState_ = kPickupEngaged;
        break;
      case kPickupAbove:
        if (current >= target) pickupState_ = kPickupEngaged;
        break;
      default:
        break;
    }
  }
  return target;
}

double ParameterController::stepForPosition(int32 position) {
  Lock hold(lock_);
  if (pickupState_ == kPickupUndetermined) determinePickup(position);
  IHostParameter* p = parameter();
  if (!engaged() || p == nullptr) return kNoValue;
  const int64 values = integerValueCount();
  if (values < 1 || values > kSharedPositions) return kNoValue;
  const int32 minimum = p->getMinInt();
  const int32 maximum = p->getMaxInt();
  for (int32 step = 0; step < values; ++step) {
    int32 low = 0;
    int32 high = 0;
    if (!stepRange(step, &low, &high)) continue;
    if (low <= position && position < high) return static_cast<double>(minimum) + step;
    if (position == kMaxPosition) return maximum;
  }
  return kNoValue;
}

bool ParameterController::stepRange(int32 step, int32* low, int32* high) {
  Lock hold(lock_);
  if (!bound() || low == nullptr || high == nullptr) return false;
  // More than 127 values leave a width of 0, a reversed range none at all.
  const int64 values = integerValueCount();
  if (values < 1 || values > kSharedPositions || step < 0 || step >= values) return false;
  // The first `remainder` values get one position more than the others.
  const int64 width = kSharedPositions / values;
  const int64 remainder = kSharedPositions - values * width;
  int64 from = 0;
  int64 to = 0;
  if (step < remainder) {
    from = step * (width + 1);
    to = (step + 1) * (width + 1);
  } else {
    from = step * width + remainder;
    to = (step + 1) * width + remainder;
  }
  *low = static_cast<int32>(from);
  *high = static_cast<int32>(to);
  return true;
}

}  // namespace Corvalune
