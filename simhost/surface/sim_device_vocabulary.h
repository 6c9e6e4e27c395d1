#pragma once

// The controller as the host meets it: the names of its MIDI ports, its
// controls by name in row order, and the values its keys and knobs send.

#include <string>
#include <vector>

#include "com/types.h"

namespace Corvalune::Sim {

// Both of the controller's ports, input and output, carry this name.
inline constexpr const char* kControllerPortName = "Corvalune QJ412-1";

// The controller's 57 controls, by the names the module declares them with,
// in the order of its rows.
const std::vector<std::string>& controlNames();
inline constexpr int32 kControllerRows = 57;
// The motor fader's row.
inline constexpr int32 kFaderRow = 0;

// What a control is on the device: the motor fader, a relative knob, the
// multi-purpose knob that is also the jog wheel, or a key (a note: its
// press and release, and its lamp, except the fader's touch sensor, which
// has none).
enum class ControlKind { fader, knob, jog, key };
// The kind of the control with that name; key for a name that is none.
ControlKind controlKind(const std::string& name);
// Whether the control has a lamp that the module drives.
bool hasLamp(const std::string& name);

// Keys send 127 when pressed and 0 when let go.
inline constexpr int32 kKeyPressed = 127;
inline constexpr int32 kKeyReleased = 0;

// Knobs send a relative amount in sign and magnitude: n clicks clockwise
// are n, n clicks counter-clockwise 64 + n; one message carries 15 at most.
inline constexpr int32 kCounterClockwise = 64;
inline constexpr int32 kMaxClicksPerMessage = 15;
inline constexpr int32 kOneClickOn = 1;
inline constexpr int32 kOneClickBack = kCounterClockwise + 1;
// The value of one message of `clicks` (-15 to 15; negative is
// counter-clockwise).
inline constexpr int32 clickValue(int32 clicks) {
  return clicks < 0 ? kCounterClockwise - clicks : clicks;
}

}  // namespace Corvalune::Sim
