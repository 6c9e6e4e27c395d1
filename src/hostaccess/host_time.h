#pragma once

// The host's millisecond clock. Callable from any thread; the caller owns the
// time variable it passes.

#include "com/types.h"

namespace Corvalune {

class IHostRoot;

// False for a null root or a root without a clock; `time` is then untouched.
bool readHostTime(IHostRoot* root, int32* time);
// Whether `threshold` ms have passed since *last. The difference is taken in
// 32-bit arithmetic, so a clock that wraps forward gives the step it took; a
// negative difference (the clock went back) counts as elapsed. With
// `restart`, an elapsed test moves *last to now. A null root reads as time 0;
// a root without a clock, or a null `last`, gives false.
bool hasElapsed(IHostRoot* root, int32* last, int32 threshold, bool restart);

}  // namespace Corvalune
