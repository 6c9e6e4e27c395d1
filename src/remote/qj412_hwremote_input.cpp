// QJ412_HWRemote's handling of what the device sends: each control movement
// that the host decoded is filtered and rescaled, then handed to the host's
// bindings, posted to the service, or consumed by the object's own logic (the
// fader touch, the EQ keys, the step keys, the jog wheel's key deferral).

#include "device/device_protocol.h"
#include "device/message_queue.h"
#include "remote/fader_taper.h"
#include "remote/knob_conversion.h"
#include "remote/page_names.h"
#include "remote/qj412_hwremote.h"

namespace Corvalune {

namespace {

// Device values of a relative knob above this are not an amount in seven bits
// and are never posted to the service.
constexpr int32 kMaxKnobValue = 127;

bool isVirtualButton(int32 control) { return control >= kVirtButton1 && control <= kVirtButton8; }
bool isKnob(int32 control) { return control >= kPan && control <= kNexusKnob; }
bool isEqFrequency(int32 control) { return control >= kEQ1_Freq && control <= kEQ4_Freq; }
bool isEqKnob(int32 control) { return control >= kEQ1_Q && control <= kEQ4_Gain; }

}  // namespace

void PLUGIN_API QJ412_HWRemote::controlInput(int32 control, int32 value) {
  // The virtual buttons have no key on the device; their indices come only
  // from this object's own remap, never as input.
  if (isVirtualButton(control)) return;

  // The frequency knobs step finely in EQ mode, where they set the bands'
  // frequencies; in the other knob modes they are sends and levels like the
  // rest.
  if (isKnob(control) && (!isEqFrequency(control) || knobAssignment.knobMode() != kKnobModeEq))
    value = accelerate(value);

  if (routeToService(control, value)) return;
  if (!filterInput(control, &value)) return;

  if (nexusKnobMode) {
    // In the knob mode "Jog" returns to the jog mode that was active last.
    if (control == kJog && value != 0) {
      if (host != nullptr) selectMode(jog.lastJogModeRestless() ? kRestlessMode : kJogMode);
      return;
    }
  } else if (control == kNexusKnob && !jog.onWheel(value)) {
    return;
  }

  passToHost(knobAssignment.remapInput(control), value);
}

bool QJ412_HWRemote::routeToService(int32 control, int32 value) {
  const int32 knob = knobForControl(control);
  if (knob < 0 || value > kMaxKnobValue) return false;
  // With the EQ-type selection on (EQ mode only), the EQ knobs go to the host,
  // whose bindings set the bands' types.
  if (isEqKnob(control) && knobAssignment.knobMode() == kKnobModeEq && knobAssignment.eqTypeMode())
    return false;
  // A value that no message can carry (below 0) is dropped with the message.
  // The message is copied into the queue: a click allocates nothing.
  uint8 message[kKnobStepsLength];
  if (buildKnobSteps(message, knob, value)) receivingQueue.postCopy(message, kKnobStepsLength);
  return true;
}

bool QJ412_HWRemote::filterInput(int32 control, int32* value) {
  if (isKnob(control)) {
    *value = toTwosComplement(*value);
    return true;
  }
  switch (control) {
    case kFaderTouch:
      faderTouched = *value != 0;
      // Let go: the motor takes the fader to where the host has it, which
      // the host may have changed while the hand held it.
      if (!faderTouched) sendToDevice(kFaderPos, hostFaderPosition);
      return true;
    case kFaderPos:
      // Untouched, a position report is the motor's own movement, not a
      // change for the host.
      if (!faderTouched) return false;
      *value = taper(*value, TaperDirection::kDeviceToHost);
      return true;
    case kAllBypass:
    case kEQType:
      knobAssignment.onKey(control, *value, actions);
      return false;
    case kStop:
      if (!nexusKnobMode && *value != 0) jog.stop();
      return true;
    case kPlay:
    case kRecord:
      // Only the jog wheel's momentum makes the controller take these keys,
      // and the knob mode has none; a deferred key's own release is taken in
      // either mode, since the host gets it with the deferred press.
      return !jog.offerKey(control, *value);
    case kNextCH:
    case kPrevCH:
      stepKeys.onKey(control, *value, actions);
      return false;
    default:
      return true;
  }
}

}  // namespace Corvalune
