#include "qj412host/console/console.h"

namespace Corvalune::Host {

void prepareConsole() {}

}  // namespace Corvalune::Host
