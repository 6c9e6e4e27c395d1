#include "service/refused_removals.h"

namespace Corvalune {

namespace {

// kResultFalse: the host holds no such registration, so there is nothing
// left to remove.
bool refused(tresult answer) { return answer != kResultOk && answer != kResultFalse; }

}  // namespace

bool RefusedRemovals::remove(IDependencyRegistry* registry, FUnknown* object,
                             IDependent* dependent) {
  if (registry == nullptr || object == nullptr || dependent == nullptr) return false;
  const tresult answer = registry->removeDependent(object, dependent);
  if (refused(answer)) record(registry, object, dependent);
  return answer == kResultOk;
}

void RefusedRemovals::retry() {
  int32 i = 0;
  while (i < entries_.count()) {
    // A copy: the entry's references stay held through the call, whatever
    // the array does meanwhile.
    const Entry entry = entries_.at(i);
    if (refused(entry.registry->removeDependent(entry.object.get(), entry.dependent))) {
      ++i;
    } else {
      entries_.removeAt(i);
    }
  }
  count_ = entries_.count();
}

void RefusedRemovals::record(IDependencyRegistry* registry, FUnknown* object,
                             IDependent* dependent) {
  Entry entry;
  entry.registry = CountedRef<IDependencyRegistry>::share(registry);
  entry.object = CountedRef<FUnknown>::share(object);
  entry.dependent = dependent;
  entries_.add(entry);
  count_ = entries_.count();
}

}  // namespace Corvalune
