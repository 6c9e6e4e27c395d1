#pragma once

// SimultaneousPress: tells a single press of either key of a pair from both
// keys pressed together (a chord), by two time windows. A lone key counts as
// a single press at its release, or once it has been held for the single
// window; a second key that goes down while the first is down, before any
// result, makes a chord: reported at the first release when that comes
// before the chord window has passed, or at the tick at which it has. Once a
// result is given, the remaining releases of that press are swallowed, so
// every press gives at most one result.
//
// One per key pair: the step keys (StepKeys) and the EQ keys
// (KnobAssignment). Every call runs on the host thread.

#include "com/types.h"
#include "remote/remote_clock.h"

namespace Corvalune {

class SimultaneousPress {
 public:
  enum Result : int32 {
    kNothing = 0,
    kSingle = 1,
    // Both keys down, one released before the chord window passed.
    kChordReleased = 2,
    // Both keys held for the chord window.
    kChordHeld = 3,
  };

  // A negative window never passes.
  SimultaneousPress(int32 singleWindow, int32 chordWindow, RemoteClock clock = RemoteClock());
  SimultaneousPress(const SimultaneousPress&) = delete;
  SimultaneousPress& operator=(const SimultaneousPress&) = delete;
  virtual ~SimultaneousPress() = default;

  // Each press and each release of either key: kNothing, kSingle or
  // kChordReleased.
  int32 onButton(bool pressed);
  // Every idle tick: kNothing, kSingle or kChordHeld.
  int32 poll();

  int32 keysDown() const { return pressed_; }

 private:
  int32 singleWindow_;
  int32 chordWindow_;
  // When the latest key went down; 0 while none is down or once the windows
  // have given their result.
  int32 pressTime_ = 0;
  uint8 pressed_ = 0;
  // 0 before a result; after it, the releases still to be swallowed.
  uint8 state_ = 0;
  RemoteClock clock_;
};

}  // namespace Corvalune
