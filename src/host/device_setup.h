#pragma once

// The host's device setup: its list of remote devices and its MIDI ports.

#include "com/funknown.h"

namespace Corvalune {

// A port of the host's port list; borrowed, never released by the module.
class HostPort : public FUnknown {
 public:
  virtual void PLUGIN_API reserved3() = 0;
  // [host thread, during detection] 4 to 7.
  virtual bool PLUGIN_API isOfType(const char* type) = 0;
  virtual bool PLUGIN_API isInDomain(const char* domain) = 0;
  virtual bool PLUGIN_API directionFlag() = 0;
  virtual const char* PLUGIN_API portName() = 0;

 protected:
  ~HostPort() = default;
};

extern const FUID IID_IRemoteDeviceList;  // {A2370BD2-DF0D-4030-90A6-5AA57A3F3172}
// Asked of the host root.
class IRemoteDeviceList : public FUnknown {
 public:
  virtual void PLUGIN_API reserved3() = 0;
  virtual void PLUGIN_API reserved4() = 0;
  virtual void PLUGIN_API reserved5() = 0;
  // [host thread, during detection] 6: non-zero when a device of that name exists.
  virtual int32 PLUGIN_API findDevice(const char* name, int32 reserved) = 0;
  // [host thread, during detection] 7: the new device, borrowed, or null.
  virtual FUnknown* PLUGIN_API createDevice(const TUID classId, int32 reservedA,
                                            int32 reservedB) = 0;

 protected:
  ~IRemoteDeviceList() = default;
};

extern const FUID IID_IPortList;  // {B6C29A8E-5476-493E-A8E9-9F1CB51AB756}
// Asked of the host root.
class IPortList : public FUnknown {
 public:
  // [host thread, during detection] 3, 4: answers of portAt are borrowed.
  virtual int32 PLUGIN_API countPorts() = 0;
  virtual HostPort* PLUGIN_API portAt(int32 index) = 0;

 protected:
  ~IPortList() = default;
};

extern const FUID IID_IRemoteDevicePorts;  // {52F474D9-A728-4CA5-A9CC-0C307B17127A}
// Asked of a device created by IRemoteDeviceList.
class IRemoteDevicePorts : public FUnknown {
 public:
  // [host thread, during detection] 3.
  virtual void PLUGIN_API assignPort(HostPort* port) = 0;

 protected:
  ~IRemoteDevicePorts() = default;
};

}  // namespace Corvalune
