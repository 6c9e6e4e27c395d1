#pragma once

// PortSetter: one run of the controller's plug-and-play detection against the
// host root it was made with. It tells whether the host already has the
// controller's remote device and, if not, has the host create one and hands
// it a pair of the controller's MIDI ports, one of each direction.
//
// Ports and the created device are borrowed from the host; every interface
// asked of the root or the device during a call is released before the call
// returns.

#include "com/types.h"

namespace Corvalune {

class IHostRoot;

class PortSetter {
 public:
  // The controller's ports: a MIDI port of the host's system domain whose
  // name contains the device name and ends in this suffix (case ignored).
  static constexpr const char* kPortType = "midi";
  static constexpr const char* kPortDomain = "system";
  static constexpr const char* kPortSuffix = "-1";

  // Binds to the module's host root as it is now (borrowed; may be null).
  PortSetter();
  virtual ~PortSetter() = default;
  PortSetter(const PortSetter&) = delete;
  PortSetter& operator=(const PortSetter&) = delete;

  // [host thread] Whether the host already has a remote device named
  // "Corvalune QJ412"; false without a root or a device list.
  bool findExisting();
  // [host thread] Creates a remote device of the class and assigns it the
  // first port of the longer direction list (the direction-true list on a
  // tie) and the port of the other list with exactly the same name.
  // kResultOk when the device got its ports; kResultFalse when no port
  // matches or the host gives no device with ports; kInvalidArgument
  // without a root or class; kNoInterface when the root lacks the port list
  // or the device list.
  tresult assignPorts(const TUID classId);

  // Whether a port name is one of the controller's ports.
  static bool isControllerPortName(const char* name);

 private:
  IHostRoot* root_;
};

}  // namespace Corvalune
