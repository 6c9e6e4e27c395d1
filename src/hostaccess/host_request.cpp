/*
 * Adds and removes dependents of host objects through the root's dependency registry, which is
 * requested anew for each call and held only until that call returns.
 */
#include "hostaccess/host_request.h"

namespace Corvalune {

bool addDependentVia(IHostRoot* root, FUnknown* object, IDependent* dependent) {
  if (object == nullptr) return false;
  auto registry = requestRef<IDependencyRegistry>(root, IID_IDependencyRegistry);
  // An empty holder ends the test before the call.
  return registry && registry->addDependent(object, dependent) == kResultOk;
}

bool removeDependentVia(IHostRoot* root, FUnknown* object, IDependent* dependent) {
  if (object == nullptr) return false;
  auto registry = requestRef<IDependencyRegistry>(root, IID_IDependencyRegistry);
  return registry && registry->removeDependent(object, dependent) == kResultOk;
}

}  // namespace Corvalune
