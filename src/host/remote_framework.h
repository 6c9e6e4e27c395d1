#pragma once

// The host's remote-device framework: the object handed to connectHost and the
// pages, assignables and maps it creates. Every answer is borrowed. Positions
// that the module never calls are placeholders with the argument count the
// host gives them, so that every operation sits at its slot.

#include "com/funknown.h"
#include "host/control_descriptor.h"

namespace Corvalune {

class IRemoteMap : public FUnknown {
 public:
  virtual void PLUGIN_API reserved3() = 0;
  virtual void PLUGIN_API reserved4() = 0;
  // [host thread, in connectHost] 5.
  virtual void PLUGIN_API setMapCount(int32 count) = 0;

 protected:
  ~IRemoteMap() = default;
};

class IRemoteAssignable : public FUnknown {
 public:
  virtual void PLUGIN_API reserved3() = 0;
  virtual void PLUGIN_API reserved4() = 0;
  // [host thread, in connectHost] 5.
  virtual void PLUGIN_API assignControl(const char* mode, const char* control,
                                        const char* role) = 0;
  // [host thread, in connectHost] 6.
  virtual void PLUGIN_API assignFunction(const char* mode, const char* control, const char* slot,
                                         int32 reserved) = 0;
  // [host thread, in connectHost] 7.
  virtual void PLUGIN_API setDefaultAssignment(const char* name) = 0;

 protected:
  ~IRemoteAssignable() = default;
};

class IRemotePage : public FUnknown {
 public:
  virtual void PLUGIN_API reserved3() = 0;
  virtual void PLUGIN_API reserved4() = 0;
  // [host thread, in connectHost] 5: a named mode (sub-page) of this page.
  virtual void PLUGIN_API addMode(const char* name) = 0;
  // [host thread, in connectHost] 6.
  virtual void PLUGIN_API bindParameter(const char* mode, const char* control, const char* object,
                                        int32 selector, const char* parameter, int32 flags) = 0;
  // [host thread, in connectHost] 7.
  virtual void PLUGIN_API bindCommand(const char* mode, const char* control, const char* category,
                                      const char* command, int32 flags) = 0;
  // [host thread, in connectHost] 8: borrowed, or null.
  virtual IRemoteAssignable* PLUGIN_API createAssignable(const char* kind, const char* name,
                                                         int32 number, int32 reservedA,
                                                         int32 reservedB) = 0;
  virtual void PLUGIN_API reserved9() = 0;
  // [host thread, in connectHost] 10: borrowed, or null.
  virtual IRemoteMap* PLUGIN_API createMap(const char* kind, const char* name) = 0;

 protected:
  ~IRemotePage() = default;
};

extern const FUID IID_IControlRoomPage;  // {2D9172FF-80C2-4C59-BF23-CB6F67415538}
// Asked of a page with queryInterface.
class IControlRoomPage : public FUnknown {
 public:
  virtual void PLUGIN_API reserved3() = 0;
  virtual void PLUGIN_API reserved4() = 0;
  virtual void PLUGIN_API reserved5() = 0;
  virtual void PLUGIN_API reserved6() = 0;
  virtual void PLUGIN_API reserved7() = 0;
  virtual void PLUGIN_API reserved8() = 0;
  virtual void PLUGIN_API reserved9() = 0;
  virtual void PLUGIN_API reserved10() = 0;
  virtual void PLUGIN_API reserved11() = 0;
  // [host thread, in connectHost] 12.
  virtual void PLUGIN_API bindControlRoom(const char* mode, const char* control, const char* object,
                                          int32 index, const char* parameter, int32 flags,
                                          IRemoteMap* map) = 0;

 protected:
  ~IControlRoomPage() = default;
};

// The framework object of one remote device. It also answers IHostObject,
// whose label names the device's settings section.
class IRemoteHost : public FUnknown {
 public:
  // [host thread, in connectHost] 3: declares a capability; a code beginning
  // with '?' is a question and the answer counts.
  virtual bool PLUGIN_API setFeature(int32 code, int32 value) = 0;
  virtual void PLUGIN_API reserved4(int32) = 0;
  virtual void PLUGIN_API reserved5(int32) = 0;
  // [host thread] 6, 7: the framework's standard answers.
  virtual bool PLUGIN_API answerA() = 0;
  virtual bool PLUGIN_API answerB() = 0;
  // [host thread] 8: the framework's standard activation.
  virtual void PLUGIN_API defaultActivate() = 0;
  // [host thread, in connectHost] 9.
  virtual void PLUGIN_API setDefaultCommands(const DefaultCommand* table, int32 rows) = 0;
  // [host thread, in connectHost] 10: borrowed, or null.
  virtual IRemotePage* PLUGIN_API createPage(const char* name) = 0;
  virtual void PLUGIN_API reserved11(int32) = 0;
  // [host thread] 12.
  virtual void PLUGIN_API defaultRelayC(int32 value) = 0;
  virtual void PLUGIN_API reserved13(int32) = 0;
  virtual void PLUGIN_API reserved14(int32, int32, int32, int32) = 0;
  // [host thread] 15: applies the active page's bindings to the input.
  virtual void PLUGIN_API dispatchInput(int32 control, int32 value) = 0;
  // [host thread] 16: builds the control's MIDI message from its row and sends it.
  virtual void PLUGIN_API sendControlValue(const ControlDescriptor* table, int32 control,
                                           int32 value) = 0;
  virtual void PLUGIN_API reserved17(int32, int32, int32) = 0;
  // [any thread, also worker threads] 18: a complete F0 ... F7 message.
  virtual void PLUGIN_API sendSysEx(const uint8* message) = 0;
  // [host thread] 19, 20.
  virtual void PLUGIN_API selectPage(const char* name) = 0;
  virtual void PLUGIN_API selectMode(const char* name) = 0;
  virtual void PLUGIN_API reserved21() = 0;
  // [host thread, in connectHost] 22.
  virtual void PLUGIN_API declareControl(const ControlDescriptor* control) = 0;
  virtual void PLUGIN_API reserved23(int32, int32) = 0;
  virtual void PLUGIN_API reserved24(int32) = 0;
  virtual void PLUGIN_API reserved25(int32) = 0;
  virtual void PLUGIN_API reserved26(int32, int32) = 0;
  virtual void PLUGIN_API reserved27(int32, int32, int32) = 0;
  virtual void PLUGIN_API reserved28(int32, int32, int32) = 0;
  virtual void PLUGIN_API reserved29(int32, int32, int32, int32, int32, int32) = 0;
  virtual void PLUGIN_API reserved30(int32, int32, int32, int32, int32) = 0;
  virtual void PLUGIN_API reserved31(int32, int32, int32, int32) = 0;
  virtual void PLUGIN_API reserved32(int32, int32, int32, int32) = 0;
  virtual void PLUGIN_API reserved33(int32, int32, int32) = 0;
  virtual void PLUGIN_API reserved34(int32, int32) = 0;

 protected:
  ~IRemoteHost() = default;
};

}  // namespace Corvalune
