#pragma once

// Asking the host root for one of its managers, whose answer comes in a
// holder that gives it back, and registering dependents through the root.

#include "com/counted_ref.h"
#include "com/fuid.h"
#include "host/object_model.h"

namespace Corvalune {

// The root's interface for `iid`, held, or null (also for a null root).
// requestInterface answers no result: whatever it writes is the answer.
template <class Interface>
CountedRef<Interface> requestRef(IHostRoot* root, const FUID& iid) {
  CountedRef<Interface> answer;
  if (root != nullptr) root->requestInterface(iid.bytes(), answer.putVoid());
  return answer;
}

class FUnknown;
class IDependent;

// Registers `dependent` for change notifications of `object` through the
// root's dependency registry, or removes that registration. False without a
// root, an object or a registry, or when the host refuses.
bool addDependentVia(IHostRoot* root, FUnknown* object, IDependent* dependent);
bool removeDependentVia(IHostRoot* root, FUnknown* object, IDependent* dependent);

}  // namespace Corvalune
