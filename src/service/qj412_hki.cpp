#include "service/qj412_hki.h"

#include "host/object_model.h"
#include "hostaccess/host_lookup.h"
#include "hostaccess/host_request.h"
#include "hostaccess/host_root.h"
#include "service/daw_info.h"

namespace Corvalune {

// --- IPluginBase ------------------------------------------------------------------

tresult PLUGIN_API QJ412_HKI::initialize(FUnknown* context) {
  if (context == nullptr || !isHostSupported(context)) return kResultFalse;

  // Registrations and a root left by an earlier initialize are given back,
  // not doubled or leaked.
  unregisterFromHost();
  withdrawRoot();
  CountedRef<IHostRoot> root = queryRef<IHostRoot>(context, IID_IHostRoot);
  if (!root) return kResultOk;
  root_ = root;
  hostRoot.store(root_.get());

  // The managers registered with are kept: the registrations are removed
  // through them, whatever the root answers by then.
  projectManager_ = requestRef<IProjectManager>(root.get(), IID_IProjectManager);
  if (projectManager_)
    projectManager_->addProjectNotification(static_cast<IProjectNotification*>(this));
  idleManager_ = requestRef<IIdleManager>(root.get(), IID_IIdleManager);
  if (idleManager_) idleManager_->addIdleHandler(static_cast<IIdleHandler*>(this));

  transportValue_.release();
  if (IHostObject* transport = findOne("Transport", nullptr, root.get()))
    transportValue_ =
        CountedRef<IHostValue>::adopt(transport->getParameterByTag(kTransportValueTag));
  return kResultOk;
}

tresult PLUGIN_API QJ412_HKI::terminate() {
  if (CountedRef<IHostAppState> appState =
          requestRef<IHostAppState>(hostRoot.load(), IID_IHostAppState)) {
    if (!appState->terminationAllowed()) return kResultFalse;
  }

  transportValue_.release();
  stopWorkerThread();
  // The host stops writing automation for a parameter only once its touch
  // ends; the binding itself stays until the service goes.
  endTouchAll();
  // The bindings and their registrations stay until the service goes; those
  // whose removal the host refused earlier are tried again now.
  retryRefusedRemovals();
  unregisterFromHost();
  withdrawRoot();
  return kResultOk;
}

QJ412_HKI::~QJ412_HKI() {
  // No thread may still call into the object while it goes.
  stopWorkerThread();
  // A host that releases the service without terminating it (or after
  // refusing the termination) gets every touch ended, every registration
  // removed and every reference back.
  endTouchAll();
  transportValue_.release();
  unregisterFromHost();
  // The parameters are given back and the Quick Control registrations
  // removed here. The controllers (last index first) and then the monitor,
  // which removes its own registrations, are destroyed with the members.
  releaseControllers();
  withdrawRoot();
}

// --- private ------------------------------------------------------------------------

void QJ412_HKI::unregisterFromHost() {
  if (projectManager_)
    projectManager_->removeProjectNotification(static_cast<IProjectNotification*>(this));
  projectManager_.release();
  if (idleManager_) idleManager_->removeIdleHandler(static_cast<IIdleHandler*>(this));
  idleManager_.release();
}

void QJ412_HKI::withdrawRoot() {
  if (!root_) return;
  // Cleared before the release, so that no thread picks up a root that is
  // being given back. Only the root this service published is cleared.
  IHostRoot* published = root_.get();
  hostRoot.compare_exchange_strong(published, nullptr);
  root_.release();
}

}  // namespace Corvalune
