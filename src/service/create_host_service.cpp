#include "module/create_functions.h"

namespace Corvalune {

// The host service class is listed in the class table but cannot be created yet.
FUnknown* createHostService(void* /*context*/) { return nullptr; }

}  // namespace Corvalune
