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
// Once attached, the service follows the mixer's selected channel and binds
// its thirteen knob controllers to that channel's pan and EQ, or to the Quick
// Controls and sends that replace the EQ in the other knob assignment modes.
// Its worker thread takes the remote objects' messages off the receiving
// queue (knob steps, the automation-write and play states, the knob mode) and
// only queues knob input in the controllers; every idle call does at most one
// item of bookkeeping and then lets the controllers write the queued input to
// the host. When the followed channel changes, every remote object hears of
// it through its sending queue.
//
// One object, one reference count, four interface tables: IPluginBase
// (primary), IIdleHandler, IProjectNotification and IDependent. The further
// tables forward queryInterface, addRef and release to the object. The
// worker reaches the object through DeviceMessageHandler, a plain C++ base
// after those four that the host never sees.
//
// Threads: every host call arrives on the host thread. The worker runs
// handleDeviceMessage with no queue lock held; it writes only the
// atomic members, tests whether the monitor has a mixer, and calls isBound
// and addInput on a controller, whose own lock it then takes. Everything else
// belongs to the host thread.

#include <atomic>

#include "com/com_object.h"
#include "com/counted_ref.h"
#include "device/qj412_thread.h"
#include "host/module_interfaces.h"
#include "host/object_model.h"
#include "host/plugin_base.h"
#include "service/knob_bindings.h"
#include "service/mixer_monitor.h"
#include "service/parameter_controller2.h"

namespace Corvalune {

class QJ412_HKI
    : public ComObject<QJ412_HKI, IPluginBase, IIdleHandler, IProjectNotification, IDependent>,
      public DeviceMessageHandler {
 public:
  // The parameter tag of the "Transport" object's value that the idle work
  // watches.
  static constexpr int32 kTransportValueTag = 4023;
  // The name of the remote-device object in the host's directory; the worker
  // starts once it exists.
  static constexpr const char* kDeviceObjectName = "Corvalune QJ412";
  // A touch ends after this long without knob input.
  static constexpr int32 kTouchTimeoutMs = 2000;

  // Pending rebinds (changeLevel).
  static constexpr int8 kNoChange = 0;
  static constexpr int8 kRebind = 1;
  static constexpr int8 kRebindIfSelectionDiffers = 2;

  QJ412_HKI() = default;
  QJ412_HKI(const QJ412_HKI&) = delete;
  QJ412_HKI& operator=(const QJ412_HKI&) = delete;

  // --- IPluginBase [host thread] --------------------------------------------
  // kResultFalse for a null context and for a host that does not qualify;
  // kResultOk otherwise, also when the host lacks the root or a manager (the
  // registration concerned is then not made).
  tresult PLUGIN_API initialize(FUnknown* context) override;
  // kResultFalse, with nothing changed, when the host refuses the
  // termination; otherwise every open touch is ended, the removals the host
  // refused earlier are tried again, the registrations are removed,
  // `hostRoot` is released and cleared, and kResultOk.
  tresult PLUGIN_API terminate() override;

  // Whether terminated or not: ends every open touch, removes every
  // registration still in place (idle handler, project notification,
  // dependents, Quick Control registrations) and gives back the root and
  // whatever else the service holds.
  virtual ~QJ412_HKI();

  // --- IIdleHandler [host thread, repeatedly] -------------------------------
  // The first item that applies: start the worker once the device object
  // exists (nothing else happens before), attach to the project's mixer,
  // follow the selection, rebind after a knob mode change, end all touches.
  // The last item checks the transport and always ends with the feedback
  // pass. Nothing while the module has no host root.
  void PLUGIN_API onIdle() override;

  // --- IProjectNotification [host thread] -----------------------------------
  // Attach to the new project's mixer on the next idle call.
  tresult PLUGIN_API projectActivated(int32 project) override;
  // For the current project only: end every open touch, unbind and detach
  // from its mixer (as projectClosed).
  tresult PLUGIN_API projectDeactivated(int32 project) override;
  // Accepted and ignored.
  tresult PLUGIN_API projectNotification5(int32 project) override;
  tresult PLUGIN_API projectClosed(int32 project) override;
  // Ignored; kResultOk.
  tresult PLUGIN_API projectNotification7(int32 project) override;

  // --- IDependent [host thread] ---------------------------------------------
  // Message 1: the object changed; 2: it is going away. The mixer, its
  // "selected" value and the followed channel's "selected" value steer the
  // binding; any other value is passed on to the Quick Control knobs whose
  // parameter it is.
  void PLUGIN_API update(FUnknown* changed, int32 message) override;

  // --- DeviceMessageHandler [worker thread, no queue lock held] ---------------
  // KnobSteps (20h), AutomationWrite (22h), PlayState (23h) and KnobMode
  // (24h); every other message is ignored.
  void handleDeviceMessage(const uint8* message) override;

  // --- state, for tests [host thread] ----------------------------------------
  bool workerRunning() const { return workerThread_ != nullptr; }
  const QJ412_Thread* workerThread() const { return workerThread_; }
  bool threadStartIsPending() const { return threadStartPending_; }
  bool projectAttachIsPending() const { return projectAttachPending_; }
  int8 changeLevel() const { return changeLevel_; }
  const MixerMonitor& monitor() const { return monitor_; }
  IHostObject* boundChannel() const { return boundChannel_; }
  ParameterController2& controller(int32 index) { return controllers_[index]; }
  int32 lastTransportValue() const { return lastTransportValue_; }
  bool stepsApplied() const { return stepsApplied_.load(); }
  bool automationWriteOn() const { return automationWriteOn_.load(); }
  bool transportPlaying() const { return transportPlaying_.load(); }
  // Knob input opens automation touches while this holds.
  bool touchFlag() const { return automationWriteOn() && transportPlaying(); }
  bool dependentsRegistered() const { return dependentsRegistered_; }
  bool endTouchRequested() const { return endTouchRequested_.load(); }
  bool modeChanged() const { return modeChanged_.load(); }
  KnobMode knobMode() const { return knobMode_.load(); }

 private:
  IDependent* dependentInterface() { return static_cast<IDependent*>(this); }

  // --- idle work (qj412_hki_idle.cpp) ----------------------------------------
  // The remote-device object exists in the host's directory.
  bool isDevicePresent();
  // Attaches the monitor to the mixer and watches it and its selection;
  // false (retried on the next call) when that fails.
  bool attachToProject();
  // Before the feedback pass: a transport that went back while knobs turned
  // ends every touch.
  void checkTransport();
  // Applies queued knob input, or ends a touch that has been idle for the
  // touch timeout.
  void feedbackPass();

  // --- binding (qj412_hki_binding.cpp) -----------------------------------------
  // Level 2 keeps the binding when the selected channel is the bound one;
  // level 1 always rebinds.
  void followSelection();
  // Binds the controllers to the channel by the current knob mode; a null
  // channel, or no mixer, only unbinds.
  void bindChannel(IHostObject* channel);
  // Unbinds every controller, ending its touch first when asked, and removes
  // the Quick Control registrations.
  void unbindAll(bool endTouches);
  // Unbinds without ending touches and detaches the monitor from the mixer.
  void detachAll();
  void endTouchAll();
  // A project going away: endTouchAll, then detachAll.
  void endTouchesAndDetach();
  // Merges a pending rebind into changeLevel_: kRebind is the stronger.
  void raiseChangeLevel(int8 level);
  // Posts ChannelChanged to every remote object's sending queue.
  void announceChannelChange();
  // Gives back every controller's parameter (and its registration), for the
  // destructor.
  void releaseControllers();
  // Tries again every removal of a registration that the host refused
  // (the controllers' and the monitor's). Called as the service begins to
  // let go of its registrations once more: a rebind, a detach, terminate;
  // the controllers and the monitor try once more as they are destroyed.
  void retryRefusedRemovals();

  // --- worker (qj412_hki_worker.cpp) ------------------------------------------
  // [worker thread] Queues a knob's relative amount in its controller.
  void applySteps(int32 index, int32 value);
  void startWorkerThread();
  // Stops and deletes the worker thread when one runs, and drops the
  // messages still queued for it.
  void stopWorkerThread();

  // Removes the project notification and the idle handler through the
  // managers they were registered with, and gives the managers back.
  void unregisterFromHost();
  // Clears `hostRoot` (when it is still the root this service published) and
  // releases the root.
  void withdrawRoot();

  // The root published as `hostRoot`: its reference is the one `hostRoot`
  // stands for.
  CountedRef<IHostRoot> root_;
  // The managers the project notification and the idle handler are
  // registered with; null when that registration is not in place.
  CountedRef<IProjectManager> projectManager_;
  CountedRef<IIdleManager> idleManager_;

  // --- members in declaration order --------------------------------------------
  // The worker that drains the receiving queue; owned.
  QJ412_Thread* workerThread_ = nullptr;
  // The worker has not been started yet.
  bool threadStartPending_ = true;
  // The mixer, its selection and the followed channel.
  MixerMonitor monitor_;
  // Pending rebind: kNoChange, kRebind or kRebindIfSelectionDiffers.
  int8 changeLevel_ = kNoChange;
  // 0 the pan knob, 1-12 the EQ knobs.
  ParameterController2 controllers_[kKnobControllerCount];
  // Attach the monitor to the current project's mixer on the next idle call.
  bool projectAttachPending_ = false;
  // The channel the controllers are bound to; borrowed.
  IHostObject* boundChannel_ = nullptr;
  // The "Transport" object's watched value; null when the host has no such
  // object or value.
  CountedRef<IHostValue> transportValue_;
  // The last integer read from transportValue_.
  int32 lastTransportValue_ = 0;
  // Knob input reached a controller since the last transport check.
  std::atomic<bool> stepsApplied_{false};
  // The last AutomationWrite and PlayState states.
  std::atomic<bool> automationWriteOn_{false};
  std::atomic<bool> transportPlaying_{true};
  // Controllers 1-8 are registered as dependents of their Quick Controls.
  bool dependentsRegistered_ = false;
  // End every touch on the next idle call.
  std::atomic<bool> endTouchRequested_{false};
  // Rebind the bound channel on the next idle call.
  std::atomic<bool> modeChanged_{false};
  // The knob assignment mode of the last KnobMode message.
  std::atomic<KnobMode> knobMode_{kKnobModeEq};
};

}  // namespace Corvalune
