#pragma once

// QJ412_HKI: the module's host service. The host creates one object through
// the class factory, initialises it with its context and keeps it until it
// shuts down. The service attaches only to a host product and version that
// qualify, publishes the host's root to the whole module as `hostRoot` (the
// one way every other class reaches the host's object model), registers for
// idle calls and project notifications, and keeps the transport value that
// its idle work watches. `terminate` undoes all of this unless the host
// refuses the termination.
//
// One object, one reference count, four interface tables: IPluginBase
// (primary), IIdleHandler, IProjectNotification and IDependent. The further
// tables forward queryInterface, addRef and release to the object.

#include <atomic>

#include "host/module_interfaces.h"
#include "module/plugin_base.h"

namespace Corvalune {

class IHostValue;

class QJ412_HKI : public IPluginBase,
                  public IIdleHandler,
                  public IProjectNotification,
                  public IDependent {
 public:
  // The parameter tag of the "Transport" object's value that the idle work
  // watches.
  static constexpr int32 kTransportValueTag = 4023;

  QJ412_HKI() = default;
  QJ412_HKI(const QJ412_HKI&) = delete;
  QJ412_HKI& operator=(const QJ412_HKI&) = delete;

  // --- FUnknown [any thread] ------------------------------------------------
  // Compares FUnknown and IPluginBase (the primary table), IIdleHandler,
  // IProjectNotification and IDependent, in that order.
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override;
  // Deletes the object when the count drops from 1.
  uint32 PLUGIN_API release() override;

  // --- IPluginBase [host thread] --------------------------------------------
  // kResultFalse for a null context and for a host that does not qualify;
  // kResultOk otherwise, also when the host lacks the root or a manager (the
  // registration concerned is then not made).
  tresult PLUGIN_API initialize(FUnknown* context) override;
  // kResultFalse, with nothing changed, when the host refuses the
  // termination; otherwise the registrations are removed, `hostRoot` is
  // released and cleared, and kResultOk.
  tresult PLUGIN_API terminate() override;

  virtual ~QJ412_HKI();

  // --- IIdleHandler [host thread, repeatedly] -------------------------------
  void PLUGIN_API onIdle() override;

  // --- IProjectNotification [host thread] -----------------------------------
  tresult PLUGIN_API projectActivated(int32 project) override;
  tresult PLUGIN_API projectDeactivated(int32 project) override;
  // Accepted and ignored.
  tresult PLUGIN_API projectNotification5(int32 project) override;
  tresult PLUGIN_API projectClosed(int32 project) override;
  // Ignored; kResultOk.
  tresult PLUGIN_API projectNotification7(int32 project) override;

  // --- IDependent [host thread] ---------------------------------------------
  // Message 1: the object changed; 2: it is going away.
  void PLUGIN_API update(FUnknown* changed, int32 message) override;

 private:
  // Ends the service's worker thread when one runs; nothing runs yet.
  void stopWorkerThread();
  void releaseTransportValue();

  std::atomic<int32> refCount_{1};

  // The "Transport" object's watched value; a counted reference, null when
  // the host has no such object or value.
  IHostValue* transportValue_ = nullptr;
};

}  // namespace Corvalune
