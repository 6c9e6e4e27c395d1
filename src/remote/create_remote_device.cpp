/*
 * Allocates a QJ412_HWRemote, ignoring the context, and answers null when memory runs out.
 */
#include <new>

#include "module/create_functions.h"
#include "remote/qj412_hwremote.h"

namespace Corvalune {

FUnknown* createRemoteDevice(void* /*context*/) {
  return static_cast<IHWRemote*>(new (std::nothrow) QJ412_HWRemote);
}

}  // namespace Corvalune
