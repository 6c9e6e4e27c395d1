/*
 * Leaves the streams alone, since POSIX output translates no line ends.
 */
#include "qj412host/console.h"

namespace Corvalune::Host {

void prepareConsole() {}

}  // namespace Corvalune::Host
