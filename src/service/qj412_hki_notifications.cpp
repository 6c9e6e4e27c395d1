// What the host tells the service: project changes and changes of the
// objects and values it watches.

#include "host/object_model.h"
#include "hostaccess/host_request.h"
#include "hostaccess/host_root.h"
#include "service/qj412_hki.h"

namespace Corvalune {

namespace {

constexpr int32 kObjectChanged = 1;
constexpr int32 kObjectGoingAway = 2;

// The Quick Control knobs, whose parameters' changes are passed on.
constexpr int32 kFirstQuickControlKnob = 1;
constexpr int32 kLastQuickControlKnob = 8;

// The interface `iid` of `object`, for comparing only: the query's reference
// is given back at once.
template <class Interface>
Interface* identityOf(FUnknown* object, const FUID& iid) {
  return queryRef<Interface>(object, iid).get();
}

}  // namespace

// --- IProjectNotification -------------------------------------------------------------

tresult PLUGIN_API QJ412_HKI::projectActivated(int32 /*project*/) {
  projectAttachPending_ = true;
  return kResultOk;
}

namespace {

// The project is the host's current one (a handle of 0 is no project).
bool isCurrentProject(int32 project) {
  auto projects = requestRef<IProjectManager>(hostRoot.load(), IID_IProjectManager);
  if (!projects) return false;
  const int32 active = projects->activeProject();
  return active != 0 && active == project;
}

}  // namespace

tresult PLUGIN_API QJ412_HKI::projectDeactivated(int32 project) {
  if (isCurrentProject(project)) endTouchesAndDetach();
  return kResultOk;
}

tresult PLUGIN_API QJ412_HKI::projectNotification5(int32 /*project*/) { return kResultOk; }

tresult PLUGIN_API QJ412_HKI::projectClosed(int32 project) {
  if (isCurrentProject(project)) endTouchesAndDetach();
  return kResultOk;
}

void QJ412_HKI::endTouchesAndDetach() {
  // The project's parameters leave the editing state before the controllers
  // let go of them; the host would otherwise go on writing their automation.
  endTouchAll();
  detachAll();
}

tresult PLUGIN_API QJ412_HKI::projectNotification7(int32 /*project*/) { return kResultOk; }

void QJ412_HKI::raiseChangeLevel(int8 level) {
  // A rebind that always happens is stronger than one that depends on the
  // selection: a selection change after a mixer change still rebinds and
  // announces, and a mixer change after a selection change does not weaken
  // it.
  if (level == kRebind || changeLevel_ == kNoChange) changeLevel_ = level;
}

// --- IDependent -------------------------------------------------------------------------

void PLUGIN_API QJ412_HKI::update(FUnknown* changed, int32 message) {
  if (changed == nullptr || (message != kObjectChanged && message != kObjectGoingAway)) return;
  IHostObject* object = identityOf<IHostObject>(changed, IID_IHostObject);
  IHostValue* value = identityOf<IHostValue>(changed, IID_IHostValue);

  // The mixer itself: gone, or changed so that the selection may differ.
  if (object != nullptr && object == monitor_.mixer()) {
    if (message == kObjectGoingAway)
      detachAll();
    else
      raiseChangeLevel(kRebindIfSelectionDiffers);
    return;
  }
  // The mixer's selection, or the followed channel's own "selected" value
  // going away: the channel is no longer followed.
  const bool mixerSelection = value != nullptr && value == monitor_.mixerSelected();
  const bool channelSelection = value != nullptr && value == monitor_.channelSelected();
  if (mixerSelection || channelSelection) {
    if (message == kObjectGoingAway) {
      retryRefusedRemovals();
      unbindAll(false);
      boundChannel_ = nullptr;
      monitor_.dropChannel();
    } else if (mixerSelection) {
      raiseChangeLevel(kRebind);
    }
    return;
  }
  // A parameter behind a Quick Control knob changed.
  if (message == kObjectChanged && value != nullptr) {
    for (int32 i = kFirstQuickControlKnob; i <= kLastQuickControlKnob; ++i) {
      ParameterController2& controller = controllers_[i];
      if (static_cast<IHostValue*>(controller.getParameter()) == value)
        controller.parameterChanged(kStepTypeQuickControl);
    }
  }
}

}  // namespace Corvalune
