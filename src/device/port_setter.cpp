#include "device/port_setter.h"

#include <string>
#include <vector>

#include "host/device_setup.h"
#include "host/object_model.h"
#include "hostaccess/host_request.h"
#include "hostaccess/host_root.h"
#include "hostaccess/text_helpers.h"

namespace Corvalune {

namespace {

using PortList = std::vector<HostPort*>;

bool endsWith(const std::string& text, const char* suffix) {
  const std::string tail = suffix;
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Hands the device the first port of the leading list and the port of the
// partner list that carries exactly the same name.
void assignPair(IRemoteDevicePorts* device, const PortList& leading, const PortList& partner) {
  HostPort* lead = leading.front();
  device->assignPort(lead);
  // The name is copied: a host may answer every portName from one buffer.
  const char* leadName = lead->portName();
  if (leadName == nullptr) return;
  const std::string name = leadName;
  for (HostPort* port : partner) {
    if (stringEquals(port->portName(), name.c_str())) {
      device->assignPort(port);
      return;
    }
  }
}

}  // namespace

PortSetter::PortSetter() : root_(hostRoot.load()) {}

bool PortSetter::isControllerPortName(const char* name) {
  return containsDeviceName(name) && endsWith(toLowerText(name), kPortSuffix);
}

bool PortSetter::findExisting() {
  if (root_ == nullptr) return false;
  auto devices = requestRef<IRemoteDeviceList>(root_, IID_IRemoteDeviceList);
  return devices && devices->findDevice(kDeviceName, 0) != 0;
}

tresult PortSetter::assignPorts(const TUID classId) {
  if (root_ == nullptr || classId == nullptr) return kInvalidArgument;
  auto ports = requestRef<IPortList>(root_, IID_IPortList);
  auto devices = requestRef<IRemoteDeviceList>(root_, IID_IRemoteDeviceList);
  if (!ports || !devices) return kNoInterface;

  // The host's direction flag splits the controller's ports into two lists;
  // the host may change its port list while it is asked, so the count is
  // read again before each step.
  PortList directionTrue;
  PortList directionFalse;
  for (int32 i = 0; i < ports->countPorts(); ++i) {
    HostPort* port = ports->portAt(i);
    if (port == nullptr) continue;
    if (!port->isOfType(kPortType) || !port->isInDomain(kPortDomain)) continue;
    const char* portName = port->portName();
    if (portName == nullptr) continue;
    const std::string name = copyText(portName);
    const bool matches = isControllerPortName(name.c_str());
    if (port->directionFlag() && matches)
      directionTrue.push_back(port);
    else if (!port->directionFlag() && matches)
      directionFalse.push_back(port);
  }

  tresult result = kResultFalse;
  if (!directionTrue.empty() || !directionFalse.empty()) {
    // The created device is borrowed; only its port interface is counted.
    FUnknown* device = devices->createDevice(classId, 0, 1);
    if (auto devicePorts = queryRef<IRemoteDevicePorts>(device, IID_IRemoteDevicePorts)) {
      const bool falseLeads = directionFalse.size() > directionTrue.size();
      assignPair(devicePorts.get(), falseLeads ? directionFalse : directionTrue,
                 falseLeads ? directionTrue : directionFalse);
      result = kResultOk;
    }
  }
  return result;
}

}  // namespace Corvalune
