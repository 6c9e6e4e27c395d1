/*
 * Holds the module-wide host root pointer, null until one is stored.
 */
#include "service/host_root.h"

namespace Corvalune {

std::atomic<IHostRoot*> hostRoot{nullptr};

}  // namespace Corvalune
