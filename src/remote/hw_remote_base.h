#pragma once

// HWRemoteBase: the base of every remote-device object that the host creates
// through the factory. It answers IHWRemote with the framework's standard
// behaviour: each operation does nothing, answers a constant, or hands the
// call unchanged to the framework operation that provides the host's own
// handling. It keeps the framework object that connectHost hands over
// (borrowed: no reference is added or dropped) and gives the derived class one
// protected forwarder per framework position, so that the derived class never
// calls the framework object directly.

#include "com/com_object.h"
#include "host/module_interfaces.h"
#include "host/remote_framework.h"

namespace Corvalune {

// One table, IHWRemote, which answers FUnknown, IPluginBase and IHWRemote;
// the last release deletes the object through the virtual destructor, so a
// derived remote object goes whole.
class HWRemoteBase : public ComObject<HWRemoteBase, IHWRemote> {
 public:
  HWRemoteBase() = default;
  HWRemoteBase(const HWRemoteBase&) = delete;
  HWRemoteBase& operator=(const HWRemoteBase&) = delete;

  // --- IPluginBase [host thread] --------------------------------------------
  // The context is not kept.
  tresult PLUGIN_API initialize(FUnknown* context) override;
  tresult PLUGIN_API terminate() override;

  // --- IHWRemote [host thread] ----------------------------------------------
  // Without a framework object every operation below does nothing and the
  // boolean ones answer false.
  // Stores the framework object; true.
  bool PLUGIN_API connectHost(IRemoteHost* host) override;
  // True; the framework object stays stored.
  bool PLUGIN_API disconnectHost() override;
  // The framework's answerA / answerB.
  bool PLUGIN_API relayA() override;
  bool PLUGIN_API relayB() override;
  // The framework's defaultActivate.
  void PLUGIN_API activate() override;
  // The framework's dispatchInput: the active page's bindings.
  void PLUGIN_API controlInput(int32 control, int32 value) override;
  // The framework's defaultRelayC.
  void PLUGIN_API relayC(int32 value) override;
  // The framework's sendControlValue: the control's MIDI message.
  void PLUGIN_API controlFeedback(const ControlDescriptor* table, int32 control,
                                  int32 value) override;
  // Nothing.
  void PLUGIN_API ignoreA(int32 a, int32 b, int32 c) override;
  void PLUGIN_API pageActivated(const char* page) override;
  void PLUGIN_API ignoreB(int32 a) override;
  void PLUGIN_API modeActivated(const char* mode) override;
  void PLUGIN_API idleTick() override;

  virtual ~HWRemoteBase() = default;

  // The stored framework object, or null.
  IRemoteHost* remoteHost() const { return host; }

 protected:
  // Forwarders, one per framework position (noted at each). None checks the
  // framework object: call them only after a connectHost that stored one.
  // sendMessage may be called from worker threads; the framework accepts
  // sendSysEx from any thread.
  virtual bool setFeature(int32 code, int32 value);                          // 3
  virtual void hostReserved4(int32 a);                                       // 4
  virtual void hostReserved5(int32 a);                                       // 5
  virtual void setDefaultCommands(const DefaultCommand* table, int32 rows);  // 9
  virtual IRemotePage* createPage(const char* name);                         // 10
  virtual void hostReserved11(int32 a);                                      // 11
  virtual void hostReserved13(int32 a);                                      // 13
  virtual void hostReserved14(int32 a, int32 b, int32 c, int32 d);           // 14
  virtual void dispatchInput(int32 control, int32 value);                    // 15
  virtual void hostReserved17(int32 a, int32 b, int32 c);                    // 17
  virtual void sendMessage(const uint8* message);                            // 18 sendSysEx
  virtual void selectPage(const char* name);                                 // 19
  virtual void selectMode(const char* name);                                 // 20
  virtual void hostReserved21();                                             // 21
  virtual void declareControl(const ControlDescriptor* control);             // 22
  virtual void hostReserved23(int32 a, int32 b);                             // 23
  virtual void hostReserved24(int32 a);                                      // 24
  virtual void hostReserved25(int32 a);                                      // 25
  virtual void hostReserved26(int32 a, int32 b);                             // 26
  virtual void hostReserved27(int32 a, int32 b, int32 c);                    // 27
  virtual void hostReserved28(int32 a, int32 b, int32 c);                    // 28
  virtual void hostReserved29(int32 a, int32 b, int32 c, int32 d, int32 e, int32 f);  // 29
  virtual void hostReserved30(int32 a, int32 b, int32 c, int32 d, int32 e);           // 30
  virtual void hostReserved31(int32 a, int32 b, int32 c, int32 d);                    // 31
  virtual void hostReserved32(int32 a, int32 b, int32 c, int32 d);                    // 32
  virtual void hostReserved33(int32 a, int32 b, int32 c);                             // 33
  virtual void hostReserved34(int32 a, int32 b);                                      // 34

  // The framework object, borrowed; null until connectHost.
  IRemoteHost* host = nullptr;
};

}  // namespace Corvalune
