#pragma once

// The create functions of the factory's class table. Each answers a new
// object with a reference count of 1, or null when it cannot be made.

#include "com/funknown.h"

namespace Corvalune {

using CreateFunction = FUnknown* (*)(void* context);

FUnknown* createHostService(void* context);   // QJ412_HKI
FUnknown* createRemoteDevice(void* context);  // QJ412_HWRemote
FUnknown* createDetection(void* context);     // QJ412_Detect

}  // namespace Corvalune
