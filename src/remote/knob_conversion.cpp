#include "remote/knob_conversion.h"

namespace Corvalune {

int32 accelerate(int32 value) {
  switch (value) {
    case 2:
      return 4;
    case 3:
      return 8;
    case 4:
      return 12;
    case 66:
      return 68;
    case 67:
      return 72;
    case 68:
      return 76;
    default:
      break;
  }
  if (value >= 5 && value <= 15) return 15;
  if (value >= 69 && value <= 79) return 79;
  return value;
}

int32 toTwosComplement(int32 value) {
  const bool clockwise = value < 64;
  int32 steps = clockwise ? value : value - 64;
  if (steps == 15) steps = 30;
  // The device's sign bit with no steps (64) is no movement, 0; a value the
  // device cannot send still leaves a seven-bit amount.
  return (clockwise ? steps : 128 - steps) & 0x7F;
}

}  // namespace Corvalune
