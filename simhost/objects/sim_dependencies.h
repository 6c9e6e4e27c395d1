#pragma once

// The host's change notifications. Every simulated host object and value
// (SimObject, SimValue, SimParameter) is a SimNotifier; the registry (offer it
// with host.offer(IID_IDependencyRegistry, &registry)) attaches the module's
// IDependent to such an object, and the object then calls update(object, 1)
// on it, either at once from inside the setter that changed it or later, when
// the test calls deliverPending(). notifyGoingAway() tells the dependents
// update(object, 2), as a host does before an object goes.
//
// Calls are recorded as "registry.addDependent(<object>)" and
// "registry.removeDependent(<object>)"; an object the registry does not know
// is written as "?".

#include <string>
#include <vector>

#include "host/module_interfaces.h"
#include "host/object_model.h"
#include "simhost/core/sim_host.h"
#include "simhost/core/sim_object.h"

namespace Corvalune::Sim {

enum class NotifyMode {
  none,         // dependents are never told
  immediately,  // update() from inside the setter, on the setter's thread
  deferred,     // one update() per dependent at the next deliverPending()
};

class SimNotifier {
 public:
  // The object as the module sees it (the pointer update() passes on).
  virtual FUnknown* notifierObject() = 0;
  virtual std::string notifierName() const = 0;

  void attachDependent(IDependent* dependent);
  // False when the dependent was not attached.
  bool detachDependent(IDependent* dependent);
  const std::vector<IDependent*>& dependents() const { return dependents_; }

  void setNotifyMode(NotifyMode mode) { notifyMode_ = mode; }

  // Deferred mode: changes since the last delivery are told as one
  // notification per dependent (the host collects them until its next
  // pass). Answers whether there was anything to tell. Notifications that
  // the dependents' own changes cause wait for the next call.
  bool deliverPending();
  bool hasPending() const { return pending_; }

  // The object changed in a way the test arranged without a setter: tells
  // the dependents as a setter would (at once, later or not at all, by the
  // notify mode).
  void notifyChange() { changed(); }
  // update(object, 2) to every dependent, at once.
  void notifyGoingAway();

 protected:
  SimNotifier() = default;
  ~SimNotifier() = default;
  // Called by a setter after it changed the object.
  void changed();

 private:
  void notifyAll();

  std::vector<IDependent*> dependents_;
  NotifyMode notifyMode_ = NotifyMode::immediately;
  bool pending_ = false;
};

class SimDependencyRegistry : public SimUnknown<IDependencyRegistry> {
 public:
  explicit SimDependencyRegistry(SimHost& host);

  tresult PLUGIN_API addDependent(FUnknown* object, IDependent* dependent) override;
  tresult PLUGIN_API removeDependent(FUnknown* object, IDependent* dependent) override;

  // What addDependent answers; anything but kResultOk registers nothing.
  void setAddResult(tresult result) { addResult_ = result; }

 private:
  SimHost& host_;
  tresult addResult_ = kResultOk;
};

}  // namespace Corvalune::Sim
