#pragma once

// Interfaces that the module implements and the host calls.

#include "host/control_descriptor.h"
#include "host/plugin_base.h"

namespace Corvalune {

// The module's classes, as the host creates them through the factory.
extern const FUID CLSID_QJ412_HKI;       // {7C9A9063-D8C8-4BC1-A929-E21DFAA7AA71}
extern const FUID CLSID_QJ412_HWRemote;  // {9DEC503C-752C-4821-8863-12003146CCFA}
extern const FUID CLSID_QJ412_Detect;    // {A38D465C-D39F-42D1-8906-77B0E1C945B2}

class IRemoteHost;

extern const FUID IID_IHWRemote;  // {83850D7B-C120-11D8-A143-000A959B31C6}
// One remote-device object per connected controller.
class IHWRemote : public IPluginBase {
 public:
  // [host thread, once after initialize] 5: the whole setup; the framework
  // object is borrowed.
  virtual bool PLUGIN_API connectHost(IRemoteHost* host) = 0;
  // [host thread, before the last release] 6.
  virtual bool PLUGIN_API disconnectHost() = 0;
  // [host thread] 7, 8.
  virtual bool PLUGIN_API relayA() = 0;
  virtual bool PLUGIN_API relayB() = 0;
  // [host thread] 9.
  virtual void PLUGIN_API activate() = 0;
  // [host thread] 10: input decoded by the declared control table.
  virtual void PLUGIN_API controlInput(int32 control, int32 value) = 0;
  // [host thread] 11.
  virtual void PLUGIN_API relayC(int32 value) = 0;
  // [host thread] 12: a value the host wants the device to show.
  virtual void PLUGIN_API controlFeedback(const ControlDescriptor* table, int32 control,
                                          int32 value) = 0;
  // [host thread] 13.
  virtual void PLUGIN_API ignoreA(int32 a, int32 b, int32 c) = 0;
  // [host thread] 14.
  virtual void PLUGIN_API pageActivated(const char* page) = 0;
  // [host thread] 15.
  virtual void PLUGIN_API ignoreB(int32 a) = 0;
  // [host thread] 16.
  virtual void PLUGIN_API modeActivated(const char* mode) = 0;
  // [host thread, periodically] 17.
  virtual void PLUGIN_API idleTick() = 0;

 protected:
  ~IHWRemote() = default;
};
template <>
struct InterfaceTraits<IHWRemote> : InterfaceOf<IPluginBase, IID_IHWRemote> {};

extern const FUID IID_IDetector;  // {CD115F16-AD82-43A5-A355-A7CBAFBD5D0C}
// The host's device setup runs the detection.
class IDetector : public FUnknown {
 public:
  // [host thread] 3.
  virtual tresult PLUGIN_API detect() = 0;
  // [host thread] 4: fills the category and subcategory fields only.
  virtual tresult PLUGIN_API readCategories(DetectionCategories* categories) = 0;

 protected:
  ~IDetector() = default;
};
template <>
struct InterfaceTraits<IDetector> : InterfaceOf<FUnknown, IID_IDetector> {};

extern const FUID IID_IIdleHandler;  // {D70BBB58-C805-45B8-AB82-64180B673A84}
class IIdleHandler : public FUnknown {
 public:
  // [host thread, repeatedly] 3.
  virtual void PLUGIN_API onIdle() = 0;

 protected:
  ~IIdleHandler() = default;
};
template <>
struct InterfaceTraits<IIdleHandler> : InterfaceOf<FUnknown, IID_IIdleHandler> {};

extern const FUID IID_IProjectNotification;  // {5AE699CB-E3AD-4420-8BE8-7FCCBE62423C}
class IProjectNotification : public FUnknown {
 public:
  // [host thread] 3 to 7, each with the project's handle.
  virtual tresult PLUGIN_API projectActivated(int32 project) = 0;
  virtual tresult PLUGIN_API projectDeactivated(int32 project) = 0;
  virtual tresult PLUGIN_API projectNotification5(int32 project) = 0;
  virtual tresult PLUGIN_API projectClosed(int32 project) = 0;
  virtual tresult PLUGIN_API projectNotification7(int32 project) = 0;

 protected:
  ~IProjectNotification() = default;
};
template <>
struct InterfaceTraits<IProjectNotification> : InterfaceOf<FUnknown, IID_IProjectNotification> {};

extern const FUID IID_IDependent;  // {F52B7AAE-DE72-416D-8AF1-8ACE9DD7BD5E}
class IDependent : public FUnknown {
 public:
  // [host thread] 3: message 1 changed, 2 going away.
  virtual void PLUGIN_API update(FUnknown* changed, int32 message) = 0;

 protected:
  ~IDependent() = default;
};
template <>
struct InterfaceTraits<IDependent> : InterfaceOf<FUnknown, IID_IDependent> {};

}  // namespace Corvalune
