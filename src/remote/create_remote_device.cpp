#include "module/create_functions.h"

namespace Corvalune {

// The remote device class is listed in the class table but cannot be created yet.
FUnknown* createRemoteDevice(void* /*context*/) { return nullptr; }

}  // namespace Corvalune
