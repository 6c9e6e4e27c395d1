#include "remote/fader_taper.h"

namespace Corvalune {

namespace {

constexpr int32 kBreakpoints = 10;

// From the top: the device's position and the host's value at each
// breakpoint.
constexpr int32 kDevicePositions[kBreakpoints] = {16368, 12800, 10720, 8624, 6640,
                                                  4624,  2640,  1648,  640,  0};
constexpr int32 kHostValues[kBreakpoints] = {16383, 12928, 9790, 7430, 4178,
                                             2350,  1321,  743,  418,  0};

// The line from the lower breakpoint (inLow, outLow) to the upper one, with
// the distance from the lower one counted `offset` higher (1 towards the
// device, so that a host value that came from the fader, 6721 from 8192 say,
// truncates back to that position rather than one below it).
int32 interpolate(int32 value, int32 inLow, int32 inHigh, int32 outLow, int32 outHigh,
                  int32 offset) {
  const double fraction =
      static_cast<double>(value - inLow + offset) / static_cast<double>(inHigh - inLow);
  return static_cast<int32>(fraction * static_cast<double>(outHigh - outLow) +
                            static_cast<double>(outLow));
}

}  // namespace

int32 taper(int32 value, TaperDirection direction) {
  const bool toHost = direction == TaperDirection::kDeviceToHost;
  const int32* in = toHost ? kDevicePositions : kHostValues;
  const int32* out = toHost ? kHostValues : kDevicePositions;
  const int32 offset = toHost ? 0 : 1;
  const int32 top = in[0];
  constexpr int32 bottom = kBreakpoints - 1;

  // Each half of the scale is searched from its own end.
  if (value > top / 2) {
    // At the top: the fader's maximum towards the host, which accepts
    // nothing above it; one above the top position towards the motor.
    if (value >= top) return toHost ? out[0] : out[0] + 1;
    int32 r = 1;
    while (in[r] > value) ++r;  // in[bottom] is 0, below value: ends there at the latest
    if (in[r] == value) return out[r];
    return interpolate(value, in[r], in[r - 1], out[r], out[r - 1], offset);
  }
  if (value <= in[bottom]) return out[bottom];
  int32 r = bottom - 1;
  while (in[r] < value) --r;  // in[0] is top, above value: ends there at the latest
  if (in[r] == value) return out[r];
  return interpolate(value, in[r + 1], in[r], out[r + 1], out[r], offset);
}

}  // namespace Corvalune
