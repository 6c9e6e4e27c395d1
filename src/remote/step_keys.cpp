/*
 * Feeds key events and idle ticks to the press detector, whose results become steps or folding
 * commands, while a separate hold timer, set at each press, lets the tick repeat the key pressed
 * last.
 */
#include "remote/step_keys.h"

#include "device/device_protocol.h"

namespace Corvalune {

StepKeys::StepKeys(RemoteClock clock) : clock_(clock), press_(kSingleWindow, kChordWindow, clock) {}

void StepKeys::click(int32 control, RemoteActions& actions) const {
  // Only the step keys themselves: after the held key was released, a result
  // that is still due names no key and steps nothing.
  if (control != kNextCH && control != kPrevCH) return;
  actions.passToHost(control, 127);
  actions.passToHost(control, 0);
}

void StepKeys::onKey(int32 control, int32 value, RemoteActions& actions) {
  const bool pressed = value != 0;
  if (pressed) {
    heldStepKey_ = control;
    repeatState_ = kAwaitingRepeat;
    int32 now = 0;
    if (clock_.now(&now)) heldSince_ = now;
  }

  switch (press_.onButton(pressed)) {
    case SimultaneousPress::kSingle:
      click(heldStepKey_, actions);
      break;
    case SimultaneousPress::kChordReleased:
      repeatState_ = kNoRepeat;
      actions.runKeyCommand(kCommandCategory, kToggleFolding);
      break;
    default:
      break;
  }

  // Cleared only after the switch, because a single press reported at this very release still
  // needs the held key for its step.
  if (!pressed && control == heldStepKey_) {
    heldStepKey_ = -1;
    heldSince_ = 0;
  }
}

void StepKeys::tick(RemoteActions& actions) {
  switch (press_.poll()) {
    case SimultaneousPress::kSingle:
      click(heldStepKey_, actions);
      break;
    case SimultaneousPress::kChordHeld:
      // Set before the repeat test below: both waits are 500 ms from the same press, so this tick
      // could otherwise step as well as fold.
      repeatState_ = kNoRepeat;
      actions.runKeyCommand(kCommandCategory, kFoldTracks);
      break;
    default:
      break;
  }

  if (heldSince_ == 0 || heldStepKey_ < 0) return;
  if (repeatState_ != kAwaitingRepeat && repeatState_ != kRepeating) return;
  const int32 wait = repeatState_ == kAwaitingRepeat ? kFirstRepeat : kRepeatInterval;
  // The restart counts the next 50 ms from this repeat.
  if (clock_.elapsed(&heldSince_, wait, true)) {
    click(heldStepKey_, actions);
    repeatState_ = kRepeating;
  }
}

}  // namespace Corvalune
