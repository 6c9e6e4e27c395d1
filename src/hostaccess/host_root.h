#pragma once

// The module-wide counted host root. Only the service class sets and clears
// it; every other part of the module reads it when it needs the host, treats
// null as "no host" and never releases it.

#include <atomic>

namespace Corvalune {

class IHostRoot;

extern std::atomic<IHostRoot*> hostRoot;

}  // namespace Corvalune
