/*
 * Connects the host's detection calls to PortSetter; a successful detect sets the flag that makes
 * later initialize calls answer kResultFalse.
 */
#include "device/qj412_detect.h"

#include "device/port_setter.h"
#include "hostaccess/host_root.h"

namespace Corvalune {

std::atomic<bool> controllerRegistered{false};

tresult PLUGIN_API QJ412_Detect::initialize(FUnknown* /*context*/) {
  return hostRoot.load() != nullptr && !controllerRegistered.load() ? kResultOk : kResultFalse;
}

tresult PLUGIN_API QJ412_Detect::terminate() { return kResultOk; }

tresult PLUGIN_API QJ412_Detect::detect() {
  PortSetter setter;
  // Looked up first, so a device the host already has is not created twice; without a host root
  // this is false and assignPorts answers kInvalidArgument.
  if (setter.findExisting()) {
    controllerRegistered.store(true);
    return kResultOk;
  }
  const tresult result = setter.assignPorts(CLSID_QJ412_HWRemote.bytes());
  // A failure, such as kResultFalse when no port matches, leaves the flag unchanged, so a later
  // initialize can still succeed.
  if (result == kResultOk) controllerRegistered.store(true);
  return result;
}

tresult PLUGIN_API QJ412_Detect::readCategories(DetectionCategories* categories) {
  if (categories == nullptr) return kInvalidArgument;
  categories->category = kCategory;
  categories->subcategory = kSubcategory;
  return kResultOk;
}

}  // namespace Corvalune
