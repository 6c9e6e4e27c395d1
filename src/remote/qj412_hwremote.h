#pragma once

// QJ412_HWRemote: the remote-device object of one connected controller.
//
// connectHost is the whole setup: it declares the device's capabilities, its
// 57 controls and up to three pages with their modes and bindings, starts the
// sending and ready threads, and fetches the host objects that the input
// handling needs. After that the host applies the declared bindings itself;
// the object adds what the bindings cannot express.
//
// Threads: every IHWRemote call arrives on the host thread. The object's
// sending thread runs handleQueueMessage, and its ready thread sends the
// host-ready message; both stop in disconnectHost (or in the destructor when
// no disconnect came), so no thread outlives the object.

#include "base/fstring.h"
#include "com/counted_ref.h"
#include "device/qj412_thread.h"
#include "remote/hw_remote_base.h"
#include "remote/jog_controller.h"
#include "remote/knob_assignment.h"
#include "remote/remote_actions.h"
#include "remote/step_keys.h"

namespace Corvalune {

class IHostObject;
class IHostValue;
class IRemotePage;
class MessageQueue;

// The object is also its sending thread's message handler and its ready
// thread's sender; those bases come after HWRemoteBase, so the host's table
// stays the object's first.
class QJ412_HWRemote : public HWRemoteBase,
                       private DeviceMessageHandler,
                       private DeviceMessageSender {
 public:
  QJ412_HWRemote();
  // Stops threads that are still running, then releases what it holds.
  ~QJ412_HWRemote() override;

  // --- IHWRemote [host thread] ----------------------------------------------
  // The setup. False, with nothing stored or declared, while the module has
  // no host root or without a framework object.
  bool PLUGIN_API connectHost(IRemoteHost* framework) override;
  // Stops the threads and releases the transport position; true.
  bool PLUGIN_API disconnectHost() override;

  // The first call sends the host-ready message and asks the host whether a
  // default page is stored for the device; every call then takes the
  // framework's default activation.
  void PLUGIN_API activate() override;
  // One movement of a control: filtered, rescaled, and then handed to the
  // host's bindings, posted to the service, or consumed here.
  void PLUGIN_API controlInput(int32 control, int32 value) override;
  // The framework's defaultRelayC, for values other than 0.
  void PLUGIN_API relayC(int32 value) override;
  // A lamp or fader value from the host, on its way to the device.
  void PLUGIN_API controlFeedback(const ControlDescriptor* table, int32 control,
                                  int32 value) override;
  // The pages and modes the host made active.
  void PLUGIN_API pageActivated(const char* page) override;
  void PLUGIN_API modeActivated(const char* mode) override;
  // The start page and mode on the first tick; then the timers of the jog
  // wheel, the deferred keys, the step keys and the knob assignment.
  void PLUGIN_API idleTick() override;

  // [sending thread, no queue lock held] One message of the
  // sending queue: ChannelChanged is handled here, the module's other internal
  // commands are dropped, everything else goes to the device unchanged.
  void handleQueueMessage(const uint8* message);

  // The threads' views of this object.
  DeviceMessageSender* readySender() { return this; }

  // --- state, for the owner and tests ----------------------------------------
  bool hasControlRoom() const { return controlRoom; }
  // The entry in sendingQueues, or -1.
  int32 sendingQueueIndex() const { return sendingQueueIndex_; }
  QJ412_Thread* sendingThread() const { return sendingThread_; }
  FLumoraReadyThread* readyThread() const { return readyThread_; }
  MessageQueue* readyQueue() const { return readyQueue_; }
  IHostValue* transportPositionValue() const { return transportPosition.get(); }
  IHostObject* deviceHostObject() const { return deviceObject; }
  bool isFaderTouched() const { return faderTouched; }
  // The host's last fader value, in the device's scale.
  int32 hostFader() const { return hostFaderPosition; }
  bool inNexusKnobMode() const { return nexusKnobMode; }
  const char* currentModeName() { return currentMode.text(); }
  int32 selectedStudio() const { return studioIndex; }
  bool selectsUserPage() const { return selectUserPage; }
  bool firstIdlePending() const { return firstIdle; }
  KnobMode knobMode() const { return knobAssignment.knobMode(); }
  bool eqTypeSelection() const { return knobAssignment.eqTypeMode(); }
  const JogController& jogWheel() const { return jog; }

 protected:
  // Setup parts, each on one page.
  void applyCommonBindings(IRemotePage* page);
  void applyStudioPart(IRemotePage* page);
  void applyMonitorPart(IRemotePage* page);
  void applyFunctionGroup(IRemotePage* page, bool withFunctionKeys);

  // Starting and stopping the sending and ready threads.
  void startThreads();
  void stopThreads();
  void stopSendingSide();
  void stopReadySide();

  // --- calls into the host, each skipped without a framework object -----------
  // The host's standard handling of an input (its bindings).
  void passToHost(int32 control, int32 value);
  // A value for a control of the device (lamp or fader), with the control
  // table.
  void sendToDevice(int32 control, int32 value);
  // A key command of the host (IKeyCommands of the host root).
  void runKeyCommand(const char* category, const char* name);
  // Lights "Function1" to "Function4" for one studio: n = 1 to 4 lights
  // that one and darkens the others, 0 darkens all four.
  void setFunctionLamps(int32 n);
  // Appends an internal message to the receiving queue for the service; the
  // message is dropped when it is null (not built) or cannot be queued.
  static void postToService(uint8* message);

  // --- steps of controlInput ---------------------------------------------------
  // The knobs that the service applies itself; true when the input was
  // posted and ends there.
  bool routeToService(int32 control, int32 value);
  // The per-control handling; false when the input ends there, otherwise the
  // value to go on with is in *value.
  bool filterInput(int32 control, int32* value);

  // --- set up by connectHost --------------------------------------------------
  // The host's answer to the control-room question.
  bool controlRoom = false;
  // The "Transport" object's position parameter (tag 4023); null when the
  // host has none.
  CountedRef<IHostValue> transportPosition;
  // The framework object as a host object, borrowed.
  IHostObject* deviceObject = nullptr;

  // --- input handling state ---------------------------------------------------
  bool firstActivation = true;
  bool firstIdle = true;
  // No default page is stored for this device: the first idle tick selects
  // "User Assignable".
  bool selectUserPage = false;
  // The control-room studio last selected, 1 to 4.
  uint8 studioIndex = 1;
  // The last activated mode among "Default", "Jog Mode", "Nexus Knob Mode"
  // and "Restless".
  String currentMode;
  // The hand is on the fader: its position goes to the host, and the host's
  // fader values are only stored, so that the motor does not fight the hand.
  bool faderTouched = false;
  // The Nexus knob is the assignable knob of "Nexus Knob Mode"; off in the two
  // jog modes, where it is the jog wheel.
  bool nexusKnobMode = true;
  // The last fader value from the host, in the device's scale.
  int32 hostFaderPosition = 0;

  // What the helpers below ask of this object: the host calls above and the
  // KnobMode message.
  class Actions final : public RemoteActions {
   public:
    explicit Actions(QJ412_HWRemote& remote) : remote_(remote) {}
    void passToHost(int32 control, int32 value) override { remote_.passToHost(control, value); }
    void setLamp(int32 control, int32 value) override { remote_.sendToDevice(control, value); }
    void runKeyCommand(const char* category, const char* name) override {
      remote_.runKeyCommand(category, name);
    }
    void postKnobMode(int32 mode) override;

   private:
    QJ412_HWRemote& remote_;
  };
  Actions actions{*this};
  // The jog wheel's momentum and the deferred "Play" and "Record" keys.
  JogController jog;
  // "NextCH" and "PrevCH": track stepping and folding.
  StepKeys stepKeys;
  // "EQType" and "AllBypass": the EQ-type selection, the bypass and the knob
  // assignment modes with their lamps. Its mode and selection are atomic:
  // the sending thread ends the selection on ChannelChanged.
  KnobAssignment knobAssignment;

 private:
  void handleDeviceMessage(const uint8* message) override { handleQueueMessage(message); }
  void sendDeviceMessage(const uint8* message) override { sendMessage(message); }

  QJ412_Thread* sendingThread_ = nullptr;
  FLumoraReadyThread* readyThread_ = nullptr;
  MessageQueue* readyQueue_ = nullptr;
  int32 sendingQueueIndex_ = -1;
};

}  // namespace Corvalune
