/*
 * Spreads change and going-away notices from simulated host objects to the dependents attached to
 * them. A registry call finds the notifier behind the given object and edits that notifier's list.
 * A setter's changed() then tells the list at once, leaves a flag for deliverPending() or does
 * nothing, depending on the notify mode. Going-away notices ignore the mode.
 */
#include "simhost/objects/sim_dependencies.h"

namespace Corvalune::Sim {

// --- SimNotifier ----------------------------------------------------------------

void SimNotifier::attachDependent(IDependent* dependent) { dependents_.push_back(dependent); }

bool SimNotifier::detachDependent(IDependent* dependent) {
  for (auto it = dependents_.begin(); it != dependents_.end(); ++it) {
    if (*it == dependent) {
      dependents_.erase(it);
      return true;
    }
  }
  return false;
}

void SimNotifier::changed() {
  switch (notifyMode_) {
    case NotifyMode::none:
      break;
    case NotifyMode::immediately:
      notifyAll();
      break;
    case NotifyMode::deferred:
      pending_ = true;
      break;
  }
}

bool SimNotifier::deliverPending() {
  if (!pending_) return false;
  // Cleared before the dependents are told, so that a deferred change made inside update() sets it
  // again and waits for the next call. Clearing it afterwards would lose that change.
  pending_ = false;
  notifyAll();
  return true;
}

void SimNotifier::notifyGoingAway() {
  const std::vector<IDependent*> now = dependents_;
  for (IDependent* dependent : now) {
    dependent->update(notifierObject(), 2);
  }
}

void SimNotifier::notifyAll() {
  // A dependent may detach while it is told.
  const std::vector<IDependent*> now = dependents_;
  for (IDependent* dependent : now) {
    dependent->update(notifierObject(), 1);
  }
}

// --- SimDependencyRegistry --------------------------------------------------------

namespace {

// Null stands both for a null object and for one that is no SimNotifier.
SimNotifier* notifierOf(FUnknown* object) {
  return object == nullptr ? nullptr : dynamic_cast<SimNotifier*>(object);
}

std::string nameOf(SimNotifier* notifier) {
  return notifier == nullptr ? std::string("?") : notifier->notifierName();
}

}  // namespace

SimDependencyRegistry::SimDependencyRegistry(SimHost& host) : host_(host) {
  useFaultPlan(&host.faults(), "registry");
  answer(IID_FUnknown, static_cast<IDependencyRegistry*>(this));
  answer(IID_IDependencyRegistry, static_cast<IDependencyRegistry*>(this));
}

tresult PLUGIN_API SimDependencyRegistry::addDependent(FUnknown* object, IDependent* dependent) {
  SimNotifier* notifier = notifierOf(object);
  host_.record("registry.addDependent(" + nameOf(notifier) + ")");
  if (fails("IDependencyRegistry.addDependent")) return kSimFailure;
  // The set result comes before the argument check: with kResultFalse set, a null dependent gets
  // kResultFalse, not kInvalidArgument.
  if (addResult_ != kResultOk) return addResult_;
  if (notifier == nullptr || dependent == nullptr) return kInvalidArgument;
  notifier->attachDependent(dependent);
  return kResultOk;
}

tresult PLUGIN_API SimDependencyRegistry::removeDependent(FUnknown* object, IDependent* dependent) {
  SimNotifier* notifier = notifierOf(object);
  host_.record("registry.removeDependent(" + nameOf(notifier) + ")");
  if (fails("IDependencyRegistry.removeDependent")) return kSimFailure;
  if (notifier == nullptr || !notifier->detachDependent(dependent)) return kResultFalse;
  return kResultOk;
}

}  // namespace Corvalune::Sim
