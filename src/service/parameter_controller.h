#pragma once

// ParameterController ties one control of the QJ412 to one host parameter. It
// keeps the parameter's IHostParameter interface, queues what the control
// reports, and turns the queue into parameter changes when the service's idle
// call asks for it: stepping through integer values, relative encoder input
// with acceleration and a detent at the default value, or absolute 7-bit
// positions with pickup. It also opens and closes the host's edit state for
// the parameter (the touch), so that automation writing sees the control held
// while it moves and released after a quiet period.
//
// Threads: addInput comes from the worker that drains the receiving queue;
// processing, touch handling, binding and unbinding from the host's idle
// calls; change notifications from wherever the host delivers them. Every
// operation that touches the parameter or the queues runs under the
// controller's own recursive lock, which nested operations on the same thread
// re-enter (a host that notifies from inside setValue does so). The plain
// accessors read atomics and take no lock.

#include <atomic>
#include <limits>

#include "base/tarray.h"
#include "com/counted_ref.h"
#include "com/types.h"
#include "host/object_model.h"
#include "platform/platform.h"
#include "service/refused_removals.h"
#include "service/step_type.h"

namespace Corvalune {

class ParameterController {
 public:
  // Input modes.
  static constexpr uint8 kModeStepping = 0;
  static constexpr uint8 kModeRelative = 1;
  static constexpr uint8 kModeAbsolute = 2;
  static constexpr uint8 kModeNone = 3;

  // Pickup states. 3 and 4 both count as engaged.
  static constexpr int8 kPickupUndetermined = 0;
  static constexpr int8 kPickupBelow = 1;
  static constexpr int8 kPickupAbove = 2;
  static constexpr int8 kPickupEngaged = 3;
  static constexpr int8 kPickupEngagedFromBinding = 4;

  // Queued increments beyond this magnitude are not encoder clicks and are
  // ignored.
  static constexpr int32 kMaxIncrement = 127;
  // The window in which earlier increments count towards acceleration.
  static constexpr int32 kAccelerationWindowMs = 80;
  // Below this frequency a slow turn moves the displayed value by 0.1 Hz.
  static constexpr double kLowFrequencyLimit = 150.0;

  // lastValue before the controller has set anything.
  static constexpr float kNoLastValue = std::numeric_limits<float>::max();
  // What the absolute-input operations yield when there is nothing to set.
  static constexpr double kNoValue = std::numeric_limits<double>::max();
  // The positions of an absolute control.
  static constexpr int32 kMaxPosition = 127;

  ParameterController();
  // Tries once more to remove the registrations whose removal the host
  // refused, and gives up those it refuses again. An owner unbinds first; a
  // parameter still bound is given back with the controller.
  virtual ~ParameterController();
  ParameterController(const ParameterController&) = delete;
  ParameterController& operator=(const ParameterController&) = delete;

  // Removes a registration still in place, releases the kept parameter once
  // and restores every default.
  virtual void unbind();
  virtual bool isBound() const;
  // Registers or removes a dependent for the parameter's change
  // notifications through the root's IDependencyRegistry. The controller
  // keeps one registration: the registry it was made with stays held until
  // it is removed, and removing it goes through that registry, whatever the
  // root answers by then. A new registration first removes the one held.
  // A removal the host refuses leaves the registration in place: it stays
  // recorded (with references to its registry and parameter, past unbind)
  // and is tried again by retryRefusedRemovals, before the next new
  // registration, and on destruction.
  virtual bool addDependent(IHostRoot* root, IDependent* dependent);
  virtual bool removeDependent(IHostRoot* root, IDependent* dependent);
  // Tries again every removal the host refused so far; for the owner to call
  // when it lets go of its registrations again.
  void retryRefusedRemovals();
  // Some registration whose removal the host refused is still recorded.
  bool holdsRefusedRemovals() const;
  // Bound, and the host's plain value equals the one last read back.
  virtual bool isValueUnchanged();
  // [device-receiving worker] Queues a value while bound; drops it otherwise.
  virtual void addInput(int32 value);
  virtual bool hasInput();
  // [host idle] Applies the queued input by mode; false when there was none.
  // `stepType` is a StepType; relative input of any other number is dropped.
  virtual bool processInput(IHostRoot* root, bool touch, uint16 stepType, bool accelerate);
  // The kept parameter, borrowed (no reference added).
  virtual IHostParameter* getParameter() const;
  // Takes over the reference to `value` that the caller hands over, and
  // keeps it until unbind when the value is a parameter; a value that is no
  // parameter is given back at once and leaves the binding as it was. Mode
  // and pickup state are set either way.
  virtual void bind(CountedRef<IHostValue> value, uint8 mode, uint8 pickupState);
  virtual uint8 getMode() const;
  virtual void setPickupState(uint8 state);
  virtual uint8 getPickupState() const;
  virtual bool readValue(float* value, bool normalized);
  virtual void writeValue(float value, bool normalized);
  virtual float getLastValue() const;
  virtual void processSteppingInput();
  virtual void processRelativeInput(uint16 stepType, IHostRoot* root, bool accelerate);
  virtual void processAbsoluteInput(bool touch, IHostRoot* root);
  virtual bool determinePickup(int32 position);
  // Bound, and at most eleven integer values.
  virtual bool isCoarselyStepped();
  // The positions of the parameter's current integer value: low <= p < high.
  virtual bool currentStepRange(int32* low, int32* high);
  virtual bool endTouchIfIdle(IHostRoot* root, int32 timeoutMs);
  virtual void beginTouch(IHostRoot* root);
  virtual bool isTouched();
  virtual bool touchTimedOut(IHostRoot* root, int32 timeoutMs);
  // Closes the touch that beginTouch opened and writes the normalised value
  // back; false when there was none to close.
  virtual bool endTouch();

  // --- helpers of the operations above; each takes the lock itself ----------

  // The net movement of the queued increments since the last reversal.
  int32 netIncrement();
  void clearInput();
  // The divisor for an accelerated normalised step; 0 when the knob turns
  // too slowly. Records the increment in the 80 ms history.
  float accelerationDivisor(IHostRoot* root, int32 increment);
  // Moves the plain value by the fine step, clamped, with a detent at the
  // default.
  void applyFineStep(uint16 stepType, int32 increment);
  float fineStepSize(uint16 stepType, int32 increment);
  // Moves a frequency shown as "%.1f Hz" below 150 Hz by 0.1 Hz through the
  // display text; false when it does not apply.
  bool nudgeLowFrequency(int32 increment);

  // Absolute input.
  double positionToValue(int32 position);
  double positionUnit();
  double valueForPositions(int32 first, int32 last);
  double stepForPosition(int32 position);
  // The positions that the integer value with this step number (counted from
  // getMinInt) takes. False when unbound, an out pointer is missing, or the
  // range has no usable width; nothing is written then.
  bool stepRange(int32 step, int32* low, int32* high);

 protected:
  bool bound() const { return parameter_.load(std::memory_order_acquire) != nullptr; }
  IHostParameter* parameter() const { return parameter_.load(std::memory_order_acquire); }
  bool engaged() const { return pickupState_.load(std::memory_order_relaxed) >= kPickupEngaged; }
  // Removes the registration held, through its registry; the host's answer.
  bool dropRegistration();
  // getMaxInt - getMinInt + 1, in 64 bits; 0 or less for a reversed range.
  int64 integerValueCount();
  // Reads the normalised value and writes it back moved by increment / divisor.
  void applyAcceleratedStep(int32 increment, float divisor);
  // The host's plain values arrive as double and leave as float; a value
  // beyond the float range becomes an infinity instead of an undefined
  // conversion.
  static float toFloat(double value);

  // The bound value, whose reference the controller keeps; written under the
  // lock.
  CountedRef<IHostValue> kept_;
  // Written under the lock (setPickupState aside); atomic because the plain
  // accessors read them from other threads without it. parameter_ is the
  // kept value's IHostParameter interface, borrowed: it is set before kept_
  // takes a value and cleared before kept_ gives one back.
  std::atomic<IHostParameter*> parameter_{nullptr};
  std::atomic<uint8> mode_{kModeNone};
  // Host time of the last beginTouch; meaningful while touchOpen_ is set.
  int32 touchTime_ = 0;
  TArray<int32> pendingInput_;
  mutable Platform::CriticalSection lock_;
  std::atomic<int8> pickupState_{kPickupUndetermined};
  std::atomic<float> lastValue_{kNoLastValue};

  struct SpeedSample {
    int32 time = 0;
    int32 increment = 0;
    bool operator==(const SpeedSample& other) const {
      return time == other.time && increment == other.increment;
    }
  };
  TArray<SpeedSample> speedHistory_;
  // A touch is open: beginTouch stamped touchTime_ and endTouch has not
  // closed it yet. Kept apart from the time so that a touch begun when the
  // host clock reads 0 can still be closed.
  bool touchOpen_ = false;
  // The registration addDependent made: the registry and the dependent (the
  // owner's, not counted).
  CountedRef<IDependencyRegistry> registry_;
  IDependent* registered_ = nullptr;
  // The registrations whose removal the host refused: still in place with
  // the host, no longer the one held above.
  RefusedRemovals refused_;
};

}  // namespace Corvalune
