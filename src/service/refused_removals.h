#pragma once

// RefusedRemovals: the registrations of a dependent that the host's
// dependency registry refused to remove. A refused removal leaves the
// registration with the host, which goes on holding the dependent; so the
// registration stays recorded here, with a counted reference to the registry
// it was made through and to the object it is on (the object cannot go while
// the host may still notify about it), and its owner tries again when it lets
// go of its registrations once more. An answer of kResultOk removes it; so
// does kResultFalse, with which the host says it holds no such registration.
// Any other answer is a refusal.
//
// No lock of its own: the owner guards it as it guards its registrations.

#include "base/tarray.h"
#include "com/counted_ref.h"
#include "com/types.h"
#include "host/object_model.h"

namespace Corvalune {

class RefusedRemovals {
 public:
  RefusedRemovals() = default;
  RefusedRemovals(const RefusedRemovals&) = delete;
  RefusedRemovals& operator=(const RefusedRemovals&) = delete;
  // Gives the recorded registrations up (their references go back): by then
  // the owner has tried what it could.
  ~RefusedRemovals() = default;

  // Removes the registration of `dependent` on `object` through `registry`
  // and records it when the host refuses. True when the host answered
  // kResultOk. False, with no call, for a null registry, object or dependent.
  bool remove(IDependencyRegistry* registry, FUnknown* object, IDependent* dependent);
  // Tries every recorded removal once more, oldest first, and keeps those
  // the host refuses again.
  void retry();
  bool isEmpty() const { return count_ == 0; }
  int32 count() const { return count_; }

 private:
  struct Entry {
    CountedRef<IDependencyRegistry> registry;
    CountedRef<FUnknown> object;
    IDependent* dependent = nullptr;  // not counted: the owner's
    bool operator==(const Entry& other) const {
      return registry.get() == other.registry.get() && object.get() == other.object.get() &&
             dependent == other.dependent;
    }
  };

  // Records a refused removal; a record that cannot be stored (memory short)
  // is given up.
  void record(IDependencyRegistry* registry, FUnknown* object, IDependent* dependent);

  TArray<Entry> entries_;
  // entries_.count(), kept for the const accessors.
  int32 count_ = 0;
};

}  // namespace Corvalune
