/*
 * Allocates a detection object and returns it through its IPluginBase table; null without memory.
 */
#include <new>

#include "device/qj412_detect.h"
#include "module/create_functions.h"

namespace Corvalune {

FUnknown* createDetection(void* /*context*/) {
  return static_cast<IPluginBase*>(new (std::nothrow) QJ412_Detect);
}

}  // namespace Corvalune
