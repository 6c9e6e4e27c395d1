#pragma once

// The knobs' relative values. The device reports a knob turn as a count of
// clicks in sign-and-magnitude form (1 to 63 clockwise, 64 + n for n clicks
// counter-clockwise); the module speeds up quick turns and hands the host the
// amount in the form it reads.

#include "com/types.h"

namespace Corvalune {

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
