// QJ412_HWRemote's feedback towards the device: the host's lamp and fader
// values on their way to the controller, and the lamps the object drives
// itself.

#include "device/device_protocol.h"
#include "remote/fader_taper.h"
#include "remote/qj412_hwremote.h"

namespace Corvalune {

namespace {

constexpr int32 kFunctionKeys = 4;

}  // namespace

void PLUGIN_API QJ412_HWRemote::controlFeedback(const ControlDescriptor* table, int32 control,
                                                int32 value) {
  switch (control) {
    case kFaderPos:
      value = taper(value, TaperDirection::kHostToDevice);
      hostFaderPosition = value;
      // The motor does not fight the hand; the value goes out at the release.
      if (faderTouched) return;
      break;
    case kMonitor:
      // Any value above 0 from the host lights the lamp fully.
      if (value > 0) value = kLampOn;
      break;
    case kAutoW:
      // The service follows the automation write state and the play state;
      // it hears of them before the lamp changes. A value that no message
      // can carry (outside 0 to 127) is not posted.
      postToService(newAutomationWrite(value));
      break;
    case kPlay:
      postToService(newPlayState(value));
      break;
    default:
      // The EQ-on, bypass and send lamps are kept for the knob assignment
      // modes; what the current mode does not show is only kept.
      if (!knobAssignment.storeLamp(&control, value)) return;
      break;
  }
  if (host != nullptr) host->sendControlValue(table, control, value);
}

void QJ412_HWRemote::setFunctionLamps(int32 n) {
  for (int32 i = 1; i <= kFunctionKeys; ++i)
    sendToDevice(kFunction1 + i - 1, i == n ? kLampOn : kLampOff);
}

}  // namespace Corvalune
