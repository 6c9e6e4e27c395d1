// The service's idle work: one item of bookkeeping per call, then the pass
// that writes the queued knob input to the host.

#include "host/object_model.h"
#include "hostaccess/host_request.h"
#include "hostaccess/host_root.h"
#include "service/qj412_hki.h"

namespace Corvalune {

void PLUGIN_API QJ412_HKI::onIdle() {
  // Before initialize and after terminate there is no host to work on.
  if (hostRoot.load() == nullptr) return;

  // Until the remote-device object exists, nothing else is done.
  if (threadStartPending_) {
    if (isDevicePresent()) {
      startWorkerThread();
      threadStartPending_ = false;
    }
    return;
  }
  // A new project: find its mixer. A failed attach is retried next time.
  if (projectAttachPending_) {
    attachToProject();
    return;
  }
  // The selection or the mixer changed.
  if (changeLevel_ > kNoChange) {
    followSelection();
    return;
  }
  // A knob mode change, then a request to end the touches. The worker's
  // flags are cleared before they are acted on, so that one it sets again
  // meanwhile is seen on a later call.
  if (modeChanged_.exchange(false)) {
    retryRefusedRemovals();
    bindChannel(boundChannel_);
    return;
  }
  if (endTouchRequested_.exchange(false)) {
    endTouchAll();
    return;
  }
  // No bookkeeping left: the transport check and the knob input.
  checkTransport();
  feedbackPass();
}

bool QJ412_HKI::isDevicePresent() {
  auto directory = requestRef<IObjectDirectory>(hostRoot.load(), IID_IObjectDirectory);
  return directory && directory->findObject(kDeviceObjectName, 0) != nullptr;
}

bool QJ412_HKI::attachToProject() {
  retryRefusedRemovals();
  monitor_.detach();
  if (!monitor_.attach(dependentInterface())) return false;
  monitor_.addDependency(monitor_.mixer());
  monitor_.addDependency(monitor_.mixerSelected());
  projectAttachPending_ = false;
  raiseChangeLevel(kRebindIfSelectionDiffers);
  return true;
}

void QJ412_HKI::checkTransport() {
  // Without the transport value only the feedback pass runs; the flag then
  // stays as it is.
  if (!transportValue_ || !stepsApplied_.exchange(false)) return;
  const int32 position = transportValue_->getInt();
  // The transport jumped back (a loop, a locate) while knobs were turning:
  // the touches begun so far belong to the earlier pass.
  if (position < lastTransportValue_) endTouchAll();
  lastTransportValue_ = position;
}

void QJ412_HKI::feedbackPass() {
  IHostRoot* root = hostRoot.load();
  const KnobMode mode = knobMode_.load();
  for (int32 i = 0; i < kKnobControllerCount; ++i) {
    ParameterController2& controller = controllers_[i];
    if (controller.hasInput()) {
      const KnobInputRule rule = knobInputRule(i, mode);
      // Read for each controller: an automation-write or play state that the
      // worker took in during the pass holds for the controllers after it.
      controller.processInput(root, touchFlag(), rule.stepType, rule.accelerate);
    } else if (controller.isTouched()) {
      controller.endTouchIfIdle(root, kTouchTimeoutMs);
    }
  }
}

}  // namespace Corvalune
