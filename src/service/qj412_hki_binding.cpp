// Following the mixer's selected channel and binding the knob controllers to
// it by the knob assignment mode.

#include <utility>

#include "device/device_protocol.h"
#include "device/message_queue.h"
#include "host/object_model.h"
#include "hostaccess/host_root.h"
#include "service/channel_bindings.h"
#include "service/qj412_hki.h"

namespace Corvalune {

namespace {

// The Q and frequency knobs: in the two sends modes they drive Quick Controls
// and are registered for their parameters' change notifications.
constexpr int32 kFirstWatchedKnob = 1;
constexpr int32 kLastWatchedKnob = 8;

bool isWatchedKnob(int32 index) { return index >= kFirstWatchedKnob && index <= kLastWatchedKnob; }

}  // namespace

void QJ412_HKI::followSelection() {
  retryRefusedRemovals();
  if (changeLevel_ == kRebindIfSelectionDiffers) {
    // A change of the mixer object that leaves the same channel selected
    // keeps the binding as it is.
    IHostObject* candidate = nullptr;
    IHostObject* mixer = monitor_.mixer();
    IHostValue* selected = monitor_.mixerSelected();
    if (mixer != nullptr && selected != nullptr) candidate = mixer->getChild(selected->getInt());
    if (candidate == boundChannel_) {
      // A new attach (a project activated again) forgets the followed
      // channel. The bound channel is watched again, without a rebind, so
      // that its "selected" value going away still unbinds it.
      if (boundChannel_ != nullptr && monitor_.channel() != boundChannel_) {
        monitor_.followChannel();
        monitor_.addDependency(monitor_.channelSelected());
      }
      changeLevel_ = kNoChange;
      return;
    }
  }

  unbindAll(true);
  boundChannel_ = nullptr;
  monitor_.dropChannel();

  monitor_.followChannel();
  monitor_.addDependency(monitor_.channelSelected());
  IHostObject* channel = monitor_.channel();
  if (channel != nullptr) {
    announceChannelChange();
    boundChannel_ = channel;
  }
  bindChannel(channel);
  changeLevel_ = kNoChange;
}

void QJ412_HKI::bindChannel(IHostObject* channel) {
  if (channel == nullptr || !monitor_.hasMixer()) {
    unbindAll(false);
    return;
  }
  unbindAll(true);

  const KnobMode mode = knobMode_.load();
  BindingRecord records[kKnobControllerCount];
  for (int32 i = 0; i < kKnobControllerCount; ++i) records[i].tag = knobBindingTag(i, mode);
  resolveBindings(channel, records);

  // Each controller takes over the reference that the lookup returned and
  // gives it back when it is unbound.
  for (int32 i = 0; i < kKnobControllerCount; ++i) {
    if (records[i].value)
      controllers_[i].bind(std::move(records[i].value), ParameterController::kModeRelative,
                           ParameterController::kPickupEngagedFromBinding);
  }

  // Quick Controls can be discrete: the controllers watch the host's change
  // notifications to see whether a click showed.
  if (mode != kKnobModeEq) {
    IHostRoot* root = hostRoot.load();
    for (int32 i = kFirstWatchedKnob; i <= kLastWatchedKnob; ++i)
      controllers_[i].addDependent(root, dependentInterface());
    dependentsRegistered_ = true;
  }
}

void QJ412_HKI::unbindAll(bool endTouches) {
  IHostRoot* root = hostRoot.load();
  for (int32 i = 0; i < kKnobControllerCount; ++i) {
    ParameterController2& controller = controllers_[i];
    if (!controller.isBound()) continue;
    if (endTouches) controller.endTouch();
    if (dependentsRegistered_ && isWatchedKnob(i))
      controller.removeDependent(root, dependentInterface());
    controller.unbind();
  }
  dependentsRegistered_ = false;
}

void QJ412_HKI::detachAll() {
  retryRefusedRemovals();
  unbindAll(false);
  boundChannel_ = nullptr;
  monitor_.detach();
}

void QJ412_HKI::endTouchAll() {
  for (ParameterController2& controller : controllers_) controller.endTouch();
}

void QJ412_HKI::announceChannelChange() {
  for (int32 i = 0; i < sendingQueues.count(); ++i) {
    MessageQueue* queue = sendingQueues.at(i);
    // A remote object that stopped leaves its entry empty.
    if (queue == nullptr) continue;
    // The queue takes the message and its consumer frees it; a message that
    // cannot be made or queued is dropped for that queue only.
    queue->post(newChannelChanged());
  }
}

void QJ412_HKI::releaseControllers() {
  // After terminate the module's root is gone; the registrations were made
  // on the root that the monitor still holds.
  IHostRoot* root = hostRoot.load();
  if (root == nullptr) root = monitor_.root();
  for (int32 i = kKnobControllerCount - 1; i >= 0; --i) {
    ParameterController2& controller = controllers_[i];
    if (!controller.isBound()) continue;
    if (dependentsRegistered_ && isWatchedKnob(i))
      controller.removeDependent(root, dependentInterface());
    controller.unbind();
  }
  dependentsRegistered_ = false;
}

void QJ412_HKI::retryRefusedRemovals() {
  for (ParameterController2& controller : controllers_) controller.retryRefusedRemovals();
  monitor_.retryRefusedRemovals();
}

}  // namespace Corvalune
