#include "remote/simultaneous_press.h"

namespace Corvalune {

SimultaneousPress::SimultaneousPress(int32 singleWindow, int32 chordWindow, RemoteClock clock)
    : singleWindow_(singleWindow), chordWindow_(chordWindow), clock_(clock) {}

int32 SimultaneousPress::onButton(bool pressed) {
  if (pressed) {
    int32 now = 0;
    if (clock_.root() != nullptr && clock_.now(&now)) pressTime_ = now;
    if (pressed_ < 255) ++pressed_;
    return kNothing;
  }

  int32 result = kNothing;
  if (state_ > 0) {
    --state_;
  } else if (pressed_ == 2) {
    result = kChordReleased;
    state_ = 1;
  } else if (pressed_ == 1) {
    result = kSingle;
  }
  // A release without a press (a key that was down before the module saw
  // it) leaves the count at 0 rather than wrapping it.
  if (pressed_ > 0) --pressed_;
  if (pressed_ == 0) pressTime_ = 0;
  return result;
}

int32 SimultaneousPress::poll() {
  if (pressTime_ == 0) return kNothing;
  if (pressed_ == 1 && state_ == 0 && singleWindow_ >= 0) {
    if (clock_.elapsed(&pressTime_, singleWindow_, false)) {
      pressTime_ = 0;
      state_ = 1;
      return kSingle;
    }
  } else if (pressed_ == 2 && state_ == 0 && chordWindow_ >= 0) {
    if (clock_.elapsed(&pressTime_, chordWindow_, false)) {
      pressTime_ = 0;
      state_ = 2;
      return kChordHeld;
    }
  }
  return kNothing;
}

}  // namespace Corvalune
