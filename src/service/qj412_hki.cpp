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

  IHostRoot* root = nullptr;
  if (context->queryInterface(IID_IHostRoot.bytes(), reinterpret_cast<void**>(&root)) != kResultOk)
    root = nullptr;
  // A root published by an earlier initialize is given back, not leaked.
  releaseIfSet(hostRoot.exchange(root));
  if (root == nullptr) return kResultOk;

  IProjectManager* projects = requestFrom<IProjectManager>(root, IID_IProjectManager);
  if (projects != nullptr)
    projects->addProjectNotification(static_cast<IProjectNotification*>(this));
  IIdleManager* idle = requestFrom<IIdleManager>(root, IID_IIdleManager);
  if (idle != nullptr) idle->addIdleHandler(static_cast<IIdleHandler*>(this));

  releaseTransportValue();
  if (IHostObject* transport = findOne("Transport", nullptr, root))
    transportValue_ = transport->getParameterByTag(kTransportValueTag);

  releaseIfSet(projects);
  releaseIfSet(idle);
  return kResultOk;
}

tresult PLUGIN_API QJ412_HKI::terminate() {
  IHostRoot* root = hostRoot.load();
  if (IHostAppState* appState = requestFrom<IHostAppState>(root, IID_IHostAppState)) {
    const bool allowed = appState->terminationAllowed();
    appState->release();
    if (!allowed) return kResultFalse;
  }

  releaseTransportValue();
  stopWorkerThread();

  IProjectManager* projects = requestFrom<IProjectManager>(root, IID_IProjectManager);
  if (projects != nullptr)
    projects->removeProjectNotification(static_cast<IProjectNotification*>(this));
  IIdleManager* idle = nullptr;
  if (root != nullptr) {
    idle = requestFrom<IIdleManager>(root, IID_IIdleManager);
    if (idle != nullptr) idle->removeIdleHandler(static_cast<IIdleHandler*>(this));
    // Cleared before the release, so that no thread picks up a root that is
    // being given back.
    hostRoot.store(nullptr);
    root->release();
  }
  releaseIfSet(projects);
  releaseIfSet(idle);
  return kResultOk;
}

QJ412_HKI::~QJ412_HKI() {
  // No thread may still call into the object while it goes.
  stopWorkerThread();
  // A host that releases the service without terminating it does not lose
  // the reference to the transport value.
  releaseTransportValue();
  // The controllers' destructors keep what they are bound to; the parameters
  // are given back and the Quick Control registrations removed here. The
  // controllers (last index first) and then the monitor, which removes its
  // own registrations, are destroyed with the members.
  releaseControllers();
}

// --- private ------------------------------------------------------------------------

void QJ412_HKI::releaseTransportValue() {
  releaseIfSet(transportValue_);
  transportValue_ = nullptr;
}

}  // namespace Corvalune
