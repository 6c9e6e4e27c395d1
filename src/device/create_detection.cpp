#include "module/create_functions.h"

namespace Corvalune {

// The detection class is listed in the class table but cannot be created yet.
FUnknown* createDetection(void* /*context*/) { return nullptr; }

}  // namespace Corvalune
