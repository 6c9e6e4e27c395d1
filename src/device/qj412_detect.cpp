#include "device/qj412_detect.h"

#include "device/port_setter.h"
#include "hostaccess/host_root.h"

namespace Corvalune {

std::atomic<bool> controllerRegistered{false};

tresult PLUGIN_API QJ412_Detect::queryInterface(const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  void* answer = nullptr;
  if (IID_FUnknown.matches(iid) || IID_IPluginBase.matches(iid))
    answer = static_cast<IPluginBase*>(this);
  else if (IID_IDetector.matches(iid))
    answer = static_cast<IDetector*>(this);
  if (answer == nullptr) {
    *obj = nullptr;
    return kNoInterface;
  }
  addRef();
  *obj = answer;
  return kResultOk;
}

uint32 PLUGIN_API QJ412_Detect::addRef() { return static_cast<uint32>(refCount_.fetch_add(1) + 1); }

uint32 PLUGIN_API QJ412_Detect::release() {
  const int32 before = refCount_.fetch_sub(1);
  if (before == 1) {
    delete this;
    return 0;
  }
  return static_cast<uint32>(before - 1);
}

tresult PLUGIN_API QJ412_Detect::initialize(FUnknown* /*context*/) {
  return hostRoot.load() != nullptr && !controllerRegistered.load() ? kResultOk : kResultFalse;
}

tresult PLUGIN_API QJ412_Detect::terminate() { return kResultOk; }

tresult PLUGIN_API QJ412_Detect::detect() {
  PortSetter setter;
  if (setter.findExisting()) {
    controllerRegistered.store(true);
    return kResultOk;
  }
  const tresult result = setter.assignPorts(CLSID_QJ412_HWRemote.bytes());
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
