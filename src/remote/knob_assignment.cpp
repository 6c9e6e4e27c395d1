#include "remote/knob_assignment.h"

#include "device/device_protocol.h"

namespace Corvalune {

namespace {

constexpr int32 kEqOnCount = 4;

bool isEqOn(int32 control) { return control >= kEQ1_ON && control <= kEQ4_ON; }
bool isSendButton1(int32 control) { return control >= kVirtButton1 && control <= kVirtButton4; }
bool isSendButton2(int32 control) { return control >= kVirtButton5 && control <= kVirtButton8; }

}  // namespace

KnobAssignment::KnobAssignment(RemoteClock clock)
    : clock_(clock), press_(kSingleWindow, kChordWindow, clock) {}

void KnobAssignment::onKey(int32 control, int32 value, RemoteActions& actions) {
  const bool pressed = value != 0;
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

  const int32 mode = knobMode();
  if (mode == 0) return;
  if (!clock_.elapsed(&blinkSince_, kBlinkInterval, true)) return;
  actions.setLamp(mode == 1 ? kEQType : kAllBypass, blinkOn_ ? kLampOff : kLampOn);
  blinkOn_ = !blinkOn_;
}

void KnobAssignment::singlePress(int32 key, RemoteActions& actions) {
  const int32 mode = knobMode();
  if (mode == 0 && key == kEQType) {
    // Toggled in one step: the sending thread may end the selection at any
    // moment.
    bool wasOn = eqTypeMode_.load();
    while (!eqTypeMode_.compare_exchange_weak(wasOn, !wasOn)) {
    }
    actions.setLamp(kEQType, wasOn ? kLampOff : kLampOn);
  } else if (mode == 0 && key == kAllBypass) {
    // The host's binding toggles the bypass; its lamp follows the host.
    actions.passToHost(kAllBypass, 127);
    actions.passToHost(kAllBypass, 0);
  } else if (mode == 1 && key == kAllBypass) {
    setKnobMode(2, actions);
  } else if (mode == 2 && key == kEQType) {
    setKnobMode(1, actions);
  }
}

void KnobAssignment::setKnobMode(int32 mode, RemoteActions& actions) {
  if (mode < 0 || mode > 2) return;
  knobMode_.store(mode);
  actions.postKnobMode(mode);

  blinkOn_ = false;
  blinkSince_ = 0;
  if (mode == 0) {
    eqTypeMode_.store(false);
    actions.setLamp(kEQType, kLampOff);
    actions.setLamp(kAllBypass, bypassLamp_);
  } else if (mode == 1) {
    actions.setLamp(kAllBypass, kLampOff);
  } else {
    actions.setLamp(kEQType, kLampOff);
  }

  const int32* shown = mode == 1 ? sendLamps1_ : (mode == 2 ? sendLamps2_ : eqOnLamps_);
  for (int32 i = 0; i < kEqOnCount; ++i) actions.setLamp(kEQ1_ON + i, shown[i]);
}

bool KnobAssignment::storeLamp(int32* control, int32 value) {
  const int32 mode = knobMode();
  const int32 c = *control;
  if (c == kAllBypass) {
    bypassLamp_ = value;
    return mode == 0;
  }
  if (isEqOn(c)) {
    eqOnLamps_[c - kEQ1_ON] = value;
    return mode == 0;
  }
  if (isSendButton1(c)) {
    sendLamps1_[c - kVirtButton1] = value;
    *control = c - (kVirtButton1 - kEQ1_ON);
    return mode == 1;
  }
  if (isSendButton2(c)) {
    sendLamps2_[c - kVirtButton5] = value;
    *control = c - (kVirtButton5 - kEQ1_ON);
    return mode == 2;
  }
  return true;
}

int32 KnobAssignment::remapInput(int32 control) const {
  if (!isEqOn(control)) return control;
  const int32 mode = knobMode();
  if (mode == 1) return control + (kVirtButton1 - kEQ1_ON);
  if (mode == 2) return control + (kVirtButton5 - kEQ1_ON);
  return control;
}

bool KnobAssignment::channelChanged() {
  if (knobMode() != 0) return false;
  return eqTypeMode_.exchange(false);
}

}  // namespace Corvalune
