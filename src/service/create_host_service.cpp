/*
 * Creates the service object, answering null when memory for it is short.
 */
#include <new>

#include "module/create_functions.h"
#include "service/qj412_hki.h"

namespace Corvalune {

FUnknown* createHostService(void* /*context*/) {
  return static_cast<IPluginBase*>(new (std::nothrow) QJ412_HKI);
}

}  // namespace Corvalune
