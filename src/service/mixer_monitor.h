#pragma once

// MixerMonitor: the service's window on the host's mixer. It finds the
// project's "Mixer" object and its "selected" value (the index of the
// selected channel among the mixer's children), follows the channel at that
// index and its own "selected" value, and registers or removes the service as
// a dependent of them, so that the host's change notifications reach the
// service. It takes no decisions: the service says when to attach, follow,
// drop the channel or detach.
//
// The objects come from findObject and getChild, which the host hands out
// borrowed: they are kept without a reference. The values come from
// getMember, which answers a counted reference: the monitor holds it until
// it drops the value. Host thread only; the service's worker thread only
// tests whether a mixer is set.
//
// Registrations are removed through the registry they were made with: the
// monitor keeps the host's dependency registry from the first registration
// until it is destroyed, so that no later answer of the root (null, say)
// can leave the service registered on an object after it has gone. A removal
// the host refuses leaves the registration in place: it stays recorded, with
// references to the registry and the object, and is tried again when the
// owner asks (as it lets go of its registrations again) and on destruction.

#include <atomic>

#include "com/counted_ref.h"
#include "com/types.h"
#include "host/object_model.h"
#include "service/refused_removals.h"

namespace Corvalune {

class MixerMonitor {
 public:
  MixerMonitor();
  MixerMonitor(const MixerMonitor&) = delete;
  MixerMonitor& operator=(const MixerMonitor&) = delete;
  // As detach, then tries the refused removals once more (giving up those
  // refused again) and gives back the stored root and the registry.
  virtual ~MixerMonitor();

  // Stores the module's host root (with a reference of its own) and the
  // dependent, then finds the mixer and its "selected" value. True when both
  // were found. False, with nothing changed, for a null dependent or while
  // the module has no host root. Whatever an earlier attach left is detached
  // first; a registry kept from another root is given back.
  bool attach(IDependent* dependent);
  // Drops the followed channel and follows the mixer's child at the index
  // that the mixer's "selected" value holds. True when the channel and its
  // own "selected" value were both found.
  bool followChannel();
  // Removes the dependent from the channel's "selected" value and forgets the
  // channel.
  void dropChannel();
  // Forgets channel, mixer selection and mixer, removing the dependent from
  // each. The stored root and dependent stay.
  void detach();
  // Registers / removes the stored dependent on a host object or value with
  // the host's dependency registry; true when the host answered kResultOk.
  // False for a null object, or without a stored dependent, root or
  // registry. The first registration asks the root for the registry and
  // keeps it; removal goes through the kept registry, or, when none is kept
  // (no registration was made), through the root's.
  bool addDependency(FUnknown* object);
  bool removeDependency(FUnknown* object);
  // Tries again every removal the host refused so far.
  void retryRefusedRemovals();
  // Some registration whose removal the host refused is still recorded.
  bool holdsRefusedRemovals() const { return !refused_.isEmpty(); }

  // The root stored by the last attach (borrowed), or null.
  IHostRoot* root() const { return root_.get(); }
  IHostObject* mixer() const { return mixer_.load(); }
  IHostValue* mixerSelected() const { return mixerSelected_.get(); }
  IHostObject* channel() const { return channel_; }
  IHostValue* channelSelected() const { return channelSelected_.get(); }
  // [any thread] Whether a mixer is set: the one read the worker thread makes.
  bool hasMixer() const { return mixer_.load() != nullptr; }

 private:
  CountedRef<IHostRoot> root_;
  IDependent* dependent_ = nullptr;  // not counted
  // The registry the registrations were made with.
  CountedRef<IDependencyRegistry> registry_;
  std::atomic<IHostObject*> mixer_{nullptr};  // borrowed
  CountedRef<IHostValue> mixerSelected_;
  IHostObject* channel_ = nullptr;  // borrowed
  CountedRef<IHostValue> channelSelected_;
  // The registrations whose removal the host refused.
  RefusedRemovals refused_;
};

}  // namespace Corvalune
