#pragma once

// The fader's taper. The device reports its motorised fader's position, and
// is sent the position to move to, on a 14-bit scale; the host's volume scale
// differs, so the position is converted in each direction through ten
// breakpoints with straight lines between them. The conversion is computed in
// floating point and truncated toward zero.

#include "com/types.h"

namespace Corvalune {

enum class TaperDirection {
  kDeviceToHost,  // a position the hand set, for the host
  kHostToDevice,  // the host's volume, for the motor
};

// Any value is accepted: at or above the top breakpoint it gives the fader's
// maximum, 16383, towards the host and one above the top position, 16369,
// towards the device; at or below 0 it gives 0.
int32 taper(int32 value, TaperDirection direction);

}  // namespace Corvalune
