/*
 * Holds the module's one shared host pointer, null at start-up.
 */
#include "hostaccess/host_root.h"

namespace Corvalune {

std::atomic<IHostRoot*> hostRoot{nullptr};

}  // namespace Corvalune
