#pragma once

// Asking the host root for one of its managers, and giving a counted answer
// back.

#include "com/fuid.h"
#include "host/object_model.h"

namespace Corvalune {

// The root's interface for `iid` as a counted reference, or null (also for a
// null root).
template <class Interface>
Interface* requestFrom(IHostRoot* root, const FUID& iid) {
  if (root == nullptr) return nullptr;
  Interface* answer = nullptr;
  root->requestInterface(iid.bytes(), reinterpret_cast<void**>(&answer));
  return answer;
}

template <class Interface>
void releaseIfSet(Interface* object) {
  if (object != nullptr) object->release();
}

class FUnknown;
class IDependent;

// Registers `dependent` for change notifications of `object` through the
// root's dependency registry, or removes that registration. False without a
// root, an object or a registry, or when the host refuses.
bool addDependentVia(IHostRoot* root, FUnknown* object, IDependent* dependent);
bool removeDependentVia(IHostRoot* root, FUnknown* object, IDependent* dependent);

}  // namespace Corvalune
