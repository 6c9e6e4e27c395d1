#pragma once

// ParameterController2: the controller of the service's knobs. On a discrete
// parameter behind a quick-control knob, the small fine step of one detent
// click can leave the parameter where it was as far as the user can see. The
// controller then watches the click: when the host reports the change and the
// display text is still the one from before the click, it repeats the click
// from the value before it with 2, 4, 8 and then 16 fine steps, until the text
// changes, the value reaches an end of its range or its default, or the 16
// steps have been tried.
//
// While a click is watched, its increment stays at the front of the input
// queue (the retry entry): it keeps hasInput true, and it is the increment
// that the next retry repeats.

#include <string>

#include "service/parameter_controller.h"

namespace Corvalune {

class ParameterController2 : public ParameterController {
 public:
  // The largest retry: after 16 fine steps the click is given up.
  static constexpr int8 kMaxRetryFactor = 16;

  ParameterController2();
  ~ParameterController2() override;

  void unbind() override;
  void processRelativeInput(uint16 stepType, IHostRoot* root, bool accelerate) override;
  bool endTouch() override;
  // [the thread of the host's change notification, possibly from inside the
  // controller's own setValue] The parameter changed: check the watched
  // click and retry it with more steps while it stays invisible.
  virtual void parameterChanged(uint16 stepType);

  // Bound, and the plain value is the default.
  bool isAtDefault();
  // A retry is under way and the display text is still the one from before
  // the click (true when unbound).
  bool isDisplayUnchanged();
  // Ends the retry and removes the retry entry.
  void dropRetry();

  // 0 none, 1 a click under watch, 2 to 16 the steps of the current retry.
  int8 getRetryFactor();

 private:
  // Marks the time the controller writes to its parameter itself (a fine
  // step, a retry). A host that notifies from inside those writes reaches
  // parameterChanged on the same thread while the write is still under way;
  // the notification is kept and handled once the write is complete, so that
  // each retry judges the finished result of the one before.
  class OwnWrite {
   public:
    explicit OwnWrite(ParameterController2& controller);
    ~OwnWrite();
    OwnWrite(const OwnWrite&) = delete;
    OwnWrite& operator=(const OwnWrite&) = delete;

   private:
    ParameterController2& controller_;
    bool outermost_;
  };

  void retryStep(uint16 stepType);
  // The click's increment goes (back) to the front of the queue.
  void insertRetryEntry(int32 increment);
  void rememberBefore();

  int8 retryFactor_ = 0;
  std::string textBefore_;
  float valueBefore_ = 0.0f;

  bool writing_ = false;
  bool notificationPending_ = false;
  uint16 pendingStepType_ = kStepTypeGeneric;
};

}  // namespace Corvalune
