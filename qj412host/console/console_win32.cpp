#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "qj412host/console/console.h"

namespace Corvalune::Host {

void prepareConsole() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace Corvalune::Host
