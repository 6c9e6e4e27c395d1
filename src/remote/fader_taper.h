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

// Any value is accepted: at or above the top breakpoint it gives one above the
// top output (16384 towards the host, 16369 towards the device), at or below
// 0 it gives 0.
int32 taper(int32 value, TaperDirection direction);

// Knob acceleration: a quick turn of n clicks counts for more than n steps
// (2 -> 4, 3 -> 8, 4 -> 12, 5 to 15 -> 15 clockwise; 66 -> 68, 67 -> 72,
// 68 -> 76, 69 to 79 -> 79 counter-clockwise, in the device's sign and
// magnitude form). Every other value, one click (1 or 65) included, is
// unchanged.
int32 accelerate(int32 value);

// A relative amount in the device's sign-and-magnitude form (1 to 63 clockwise,
// 64 + n for n clicks counter-clockwise) in the seven-bit two's complement form
// the host reads (n clockwise, 128 - n counter-clockwise). The largest
// accelerated magnitude, 15, counts double.
int32 toTwosComplement(int32 value);

}  // namespace Corvalune
