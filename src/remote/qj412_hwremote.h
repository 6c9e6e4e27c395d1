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

#include <atomic>

#include "base/fstring.h"
#include "remote/hw_remote_base.h"

namespace Corvalune {

class FLumoraReadyThread;
class IHostObject;
class IHostValue;
class IRemotePage;
class MessageQueue;
class QJ412_Thread;

class QJ412_HWRemote : public HWRemoteBase {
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

  // [sending thread, inside the sending queue's lock] One message of the
  // sending queue: ChannelChanged is handled here, the module's other internal
  // commands are dropped, everything else goes to the device unchanged.
  void handleQueueMessage(const uint8* message);

  // --- state, for the owner and tests ----------------------------------------
  bool hasControlRoom() const { return controlRoom; }
  // The entry in sendingQueues, or -1.
  int32 sendingQueueIndex() const { return sendingQueueIndex_; }
  QJ412_Thread* sendingThread() const { return sendingThread_; }
  FLumoraReadyThread* readyThread() const { return readyThread_; }
  MessageQueue* readyQueue() const { return readyQueue_; }
  IHostValue* transportPositionValue() const { return transportPosition; }
  IHostObject* deviceHostObject() const { return deviceObject; }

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

  // --- set up by connectHost --------------------------------------------------
  // The host's answer to the control-room question.
  bool controlRoom = false;
  // The "Transport" object's position parameter (tag 4023), counted; null
  // when the host has none.
  IHostValue* transportPosition = nullptr;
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
  bool faderTouched = false;
  bool nexusKnobMode = true;
  // The EQ-type selection; the sending thread clears it on ChannelChanged.
  std::atomic<bool> eqTypeMode{false};
  // The last fader value from the host, in the device's scale.
  int32 hostFaderPosition = 0;
  // The knob assignment mode, 0 (EQ), 1 or 2; read by the sending thread.
  std::atomic<int32> knobMode{0};

 private:
  friend class FLumoraReadyThread;

  QJ412_Thread* sendingThread_ = nullptr;
  FLumoraReadyThread* readyThread_ = nullptr;
  MessageQueue* readyQueue_ = nullptr;
  int32 sendingQueueIndex_ = -1;
};

}  // namespace Corvalune
