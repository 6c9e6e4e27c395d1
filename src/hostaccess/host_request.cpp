#include "hostaccess/host_request.h"

namespace Corvalune {

bool addDependentVia(IHostRoot* root, FUnknown* object, IDependent* dependent) {
  if (object == nullptr) return false;
  auto* registry = requestFrom<IDependencyRegistry>(root, IID_IDependencyRegistry);
  if (registry == nullptr) return false;
  const bool registered = registry->addDependent(object, dependent) == kResultOk;
  registry->release();
  return registered;
}

bool removeDependentVia(IHostRoot* root, FUnknown* object, IDependent* dependent) {
  if (object == nullptr) return false;
  auto* registry = requestFrom<IDependencyRegistry>(root, IID_IDependencyRegistry);
  if (registry == nullptr) return false;
  const bool removed = registry->removeDependent(object, dependent) == kResultOk;
  registry->release();
  return removed;
}

}  // namespace Corvalune
