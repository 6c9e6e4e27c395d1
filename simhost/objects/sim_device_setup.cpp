/*
 * Simulates the ports and remote devices that a module meets during device setup, with answers the
 * test arranges beforehand. A module can read ports from the list by index, check their type,
 * domain and direction, find or create a remote device and assign ports to it. The device and the
 * device list log their calls through the host, while ports and the port list hold no host. The
 * objects refer to each other by plain pointers, so ports and the created device must outlive
 * their use here.
 */
#include "simhost/objects/sim_device_setup.h"

#include "simhost/core/sim_call_log.h"

namespace Corvalune::Sim {

// --- SimPort ----------------------------------------------------------------------------

SimPort::SimPort(const char* name, bool direction)
    : direction_(direction), logName_(argumentText(name)) {
  answer(IID_FUnknown, static_cast<HostPort*>(this));
  setName(name);
}

// The flag keeps a null name apart from an empty one: after setName("") portName() answers an
// empty text, after setName(nullptr) it answers null. The log name stays as it was.
void SimPort::setName(const char* name) {
  hasName_ = name != nullptr;
  name_ = hasName_ ? name : "";
}

// A port belongs to no host: its unexpected calls go to the recorder only.
void SimPort::unexpected(const char* slot) { reportUnexpected("port[" + logName_ + "]." + slot); }

bool PLUGIN_API SimPort::isOfType(const char* type) {
  if (fails("HostPort.isOfType")) return false;
  return type != nullptr && type_ == type;
}

bool PLUGIN_API SimPort::isInDomain(const char* domain) {
  if (fails("HostPort.isInDomain")) return false;
  return domain != nullptr && domain_ == domain;
}

bool PLUGIN_API SimPort::directionFlag() {
  // A planned failure reads the same as a port whose flag is false.
  if (fails("HostPort.directionFlag")) return false;
  return direction_;
}

const char* PLUGIN_API SimPort::portName() {
  if (failsText("HostPort.portName")) return faultPlan()->failedText();
  return hasName_ ? name_.c_str() : nullptr;
}

// --- SimPortList ------------------------------------------------------------------------

SimPortList::SimPortList() {
  answer(IID_FUnknown, static_cast<IPortList*>(this));
  answer(IID_IPortList, static_cast<IPortList*>(this));
}

int32 PLUGIN_API SimPortList::countPorts() {
  if (fails("IPortList.countPorts")) return 0;
  return static_cast<int32>(ports_.size());
}

HostPort* PLUGIN_API SimPortList::portAt(int32 index) {
  if (fails("IPortList.portAt")) return nullptr;
  // With two ports, indexes 0 and 1 are answered, while -1 and 2 give null. A null slot counts as
  // a port too, so a null answer alone does not mark the end of the list.
  if (index < 0 || static_cast<std::size_t>(index) >= ports_.size()) return nullptr;
  return ports_[static_cast<std::size_t>(index)];
}

// --- SimRemoteDevice ----------------------------------------------------------------------

SimRemoteDevice::SimRemoteDevice(SimHost& host) : host_(host) {
  useFaultPlan(&host.faults(), "device");
  answer(IID_FUnknown, static_cast<IRemoteDevicePorts*>(this));
  answer(IID_IRemoteDevicePorts, static_cast<IRemoteDevicePorts*>(this));
}

void PLUGIN_API SimRemoteDevice::assignPort(HostPort* port) {
  // The cast serves only the log, where a null or foreign port shows as "?". The pointer is kept
  // as given, repeats included.
  auto* simPort = dynamic_cast<SimPort*>(port);
  host_.record("device.assignPort(" + (simPort != nullptr ? simPort->logName() : "?") + ")");
  assigned_.push_back(port);
}

// --- SimRemoteDeviceList --------------------------------------------------------------------

SimRemoteDeviceList::SimRemoteDeviceList(SimHost& host) : host_(host) {
  useFaultPlan(&host.faults(), "devices");
  answer(IID_FUnknown, static_cast<IRemoteDeviceList*>(this));
  answer(IID_IRemoteDeviceList, static_cast<IRemoteDeviceList*>(this));
}

void SimRemoteDeviceList::unexpected(const char* slot) {
  host_.unexpected(std::string("devices.") + slot);
}

int32 PLUGIN_API SimRemoteDeviceList::findDevice(const char* name, int32 reserved) {
  host_.record("devices.findDevice(" + argumentText(name) + "," + std::to_string(reserved) + ")");
  if (fails("IRemoteDeviceList.findDevice")) return 0;
  // The name affects only the log; the answer is the same for whatever name is asked.
  return findAnswer_;
}

FUnknown* PLUGIN_API SimRemoteDeviceList::createDevice(const TUID classId, int32 reservedA,
                                                       int32 reservedB) {
  host_.record("devices.createDevice(" + identifierName(classId) + "," + std::to_string(reservedA) +
               "," + std::to_string(reservedB) + ")");
  if (fails("IRemoteDeviceList.createDevice")) return nullptr;
  return created_;
}

}  // namespace Corvalune::Sim
