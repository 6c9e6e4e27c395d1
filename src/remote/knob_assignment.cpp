/*
 * Turns presses of two keys into knob mode switches and keeps the lamps in step with the mode. Key
 * events and idle ticks both feed press_, whose verdict leads to singlePress or chord, and mode
 * changes go through setKnobMode. Host lamp values arrive through storeLamp, which keeps them in
 * per-mode arrays that setKnobMode replays on a switch. remapInput applies the opposite control
 * mapping to key input.
 */
#include "remote/knob_assignment.h"

#include "device/device_protocol.h"

namespace Corvalune {

namespace {

constexpr int32 kEqOnCount = 4;

// The range tests and the index arithmetic below rely on each group of four controls being
// numbered consecutively.
bool isEqOn(int32 control) { return control >= kEQ1_ON && control <= kEQ4_ON; }
bool isSendButton1(int32 control) { return control >= kVirtButton1 && control <= kVirtButton4; }
bool isSendButton2(int32 control) { return control >= kVirtButton5 && control <= kVirtButton8; }

}  // namespace

KnobAssignment::KnobAssignment(RemoteClock clock)
    : clock_(clock), press_(kSingleWindow, kChordWindow, clock) {}

void KnobAssignment::onKey(int32 control, int32 value, RemoteActions& actions) {
  const bool pressed = value != 0;
  // Only a press is recorded, so a single press reported later, on release or from tick, still
  // names the key that went down last.
  if (pressed) lastEqKey_ = control;
  switch (press_.onButton(pressed)) {
    case SimultaneousPress::kSingle:
      singlePress(lastEqKey_, actions);
      break;
    case SimultaneousPress::kChordReleased:
      chord(actions);
      break;
    default:
      break;
  }
}

void KnobAssignment::tick(RemoteActions& actions) {
  switch (press_.poll()) {
    case SimultaneousPress::kSingle:
      singlePress(lastEqKey_, actions);
      break;
    case SimultaneousPress::kChordHeld:
      chord(actions);
      break;
    default:
      break;
  }

  // Read after the poll, since a press or chord recognised there may just have switched the mode.
  const KnobMode mode = knobMode();
  if (mode == kKnobModeEq) return;
  if (!clock_.elapsed(&blinkSince_, kBlinkInterval, true)) return;
  actions.setLamp(mode == kKnobModeSends1To4 ? kEQType : kAllBypass, blinkOn_ ? kLampOff : kLampOn);
  blinkOn_ = !blinkOn_;
}

void KnobAssignment::singlePress(int32 key, RemoteActions& actions) {
  const KnobMode mode = knobMode();
  if (mode == kKnobModeEq && key == kEQType) {
    // Toggled in one step: the sending thread may end the selection at any
    // moment.
    bool wasOn = eqTypeMode_.load();
    // A failed exchange reloads wasOn, so the retry inverts the current state, not a stale one.
    while (!eqTypeMode_.compare_exchange_weak(wasOn, !wasOn)) {
    }
    showEqTypeSelection([&](int32 lamp) { actions.setLamp(kEQType, lamp); });
  } else if (mode == kKnobModeEq && key == kAllBypass) {
    // The host's binding toggles the bypass; its lamp follows the host.
    actions.passToHost(kAllBypass, 127);
    actions.passToHost(kAllBypass, 0);
  } else if (mode == kKnobModeSends1To4 && key == kAllBypass) {
    setKnobMode(kKnobModeSends5To8, actions);
  } else if (mode == kKnobModeSends5To8 && key == kEQType) {
    setKnobMode(kKnobModeSends1To4, actions);
  }
}

void KnobAssignment::setKnobMode(int32 mode, RemoteActions& actions) {
  if (mode < kKnobModeEq || mode > kKnobModeSends5To8) return;
  const auto next = static_cast<KnobMode>(mode);
  knobMode_.store(next);
  actions.postKnobMode(next);

  // With blinkOn_ false, the first blink after a switch turns the lamp on.
  blinkOn_ = false;
  blinkSince_ = 0;
  if (next == kKnobModeEq) {
    eqTypeMode_.store(false);
    actions.setLamp(kEQType, kLampOff);
    actions.setLamp(kAllBypass, bypassLamp_);
  } else if (next == kKnobModeSends1To4) {
    actions.setLamp(kAllBypass, kLampOff);
  } else {
    actions.setLamp(kEQType, kLampOff);
  }

  const int32* shown = next == kKnobModeSends1To4   ? sendLamps1_
                       : next == kKnobModeSends5To8 ? sendLamps2_
                                                    : eqOnLamps_;
  for (int32 i = 0; i < kEqOnCount; ++i) actions.setLamp(kEQ1_ON + i, shown[i]);
}

// Values are stored before the mode is tested, so one that arrives in another mode appears at the
// next switch. For example, kVirtButton6 fills sendLamps2_[1] and becomes the second EQ-on lamp.
bool KnobAssignment::storeLamp(int32* control, int32 value) {
  const KnobMode mode = knobMode();
  const int32 c = *control;
  if (c == kAllBypass) {
    bypassLamp_ = value;
    return mode == kKnobModeEq;
  }
  if (isEqOn(c)) {
    eqOnLamps_[c - kEQ1_ON] = value;
    return mode == kKnobModeEq;
  }
  if (isSendButton1(c)) {
    sendLamps1_[c - kVirtButton1] = value;
    *control = c - (kVirtButton1 - kEQ1_ON);
    return mode == kKnobModeSends1To4;
  }
  if (isSendButton2(c)) {
    sendLamps2_[c - kVirtButton5] = value;
    *control = c - (kVirtButton5 - kEQ1_ON);
    return mode == kKnobModeSends5To8;
  }
  return true;
}

int32 KnobAssignment::remapInput(int32 control) const {
  if (!isEqOn(control)) return control;
  const KnobMode mode = knobMode();
  if (mode == kKnobModeSends1To4) return control + (kVirtButton1 - kEQ1_ON);
  if (mode == kKnobModeSends5To8) return control + (kVirtButton5 - kEQ1_ON);
  return control;
}

bool KnobAssignment::channelChanged() {
  if (knobMode() != kKnobModeEq) return false;
  // Reading and clearing in one atomic step means a selection that was on is reported to one
  // caller only.
  return eqTypeMode_.exchange(false);
}

}  // namespace Corvalune
