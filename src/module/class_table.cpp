/*
 * Builds the objects that CPluginFactory::createObject adopts and then queries for the interface
 * the host asked for.
 */
#include "module/class_table.h"

#include <new>

#include "device/qj412_detect.h"
#include "remote/qj412_hwremote.h"
#include "service/qj412_hki.h"

namespace Corvalune {

FUnknown* createHostService(void* /*context*/) {
  // The cast picks the base whose FUnknown is returned; a null from a failed allocation stays null
  // through it.
  return static_cast<IPluginBase*>(new (std::nothrow) QJ412_HKI);
}

FUnknown* createRemoteDevice(void* /*context*/) {
  return static_cast<IHWRemote*>(new (std::nothrow) QJ412_HWRemote);
}

FUnknown* createDetection(void* /*context*/) {
  return static_cast<IPluginBase*>(new (std::nothrow) QJ412_Detect);
}

}  // namespace Corvalune
