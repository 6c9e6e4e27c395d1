#pragma once

// The host's device setup: its MIDI ports, its list of remote devices and a
// remote device that it creates. Offer the lists with
// host.offer(IID_IPortList, &ports) and host.offer(IID_IRemoteDeviceList,
// &devices).
//
// Ports and the created device are borrowed (the module adds no reference
// and releases none); the device's IRemoteDevicePorts is counted. Ports and
// the port list belong to no host: they consult the fault plan given with
// useFaultPlan. Calls are
// recorded in the host's log: "devices.findDevice(Corvalune QJ412,0)",
// "devices.createDevice(QJ412_HWRemote,0,1)", "device.assignPort(<port>)",
// a port by its log name.

#include <string>
#include <utility>
#include <vector>

#include "host/device_setup.h"
#include "simhost/core/sim_host.h"
#include "simhost/core/sim_object.h"

namespace Corvalune::Sim {

// A port with a type, a domain, a direction flag and a name, each settable;
// a null name answers null. By default a MIDI port of the system domain
// whose direction flag answers true.
class SimPort : public SimUnknown<HostPort> {
 public:
  explicit SimPort(const char* name, bool direction = true);

  void PLUGIN_API reserved3() override { unexpected("reserved3"); }
  bool PLUGIN_API isOfType(const char* type) override;
  bool PLUGIN_API isInDomain(const char* domain) override;
  bool PLUGIN_API directionFlag() override;
  const char* PLUGIN_API portName() override;

  void setName(const char* name);
  // The name and direction as set, without a call on the port.
  const std::string& name() const { return name_; }
  bool input() const { return direction_; }
  void setType(std::string type) { type_ = std::move(type); }
  void setDomain(std::string domain) { domain_ = std::move(domain); }
  // The port's name in the log ("null" for a null name unless set).
  const std::string& logName() const { return logName_; }
  void setLogName(std::string logName) {
    logName_ = std::move(logName);
    useFaultPlan(faultPlan(), "port[" + logName_ + "]");
  }

 private:
  void unexpected(const char* slot);

  std::string name_;
  bool hasName_ = true;
  std::string type_ = "midi";
  std::string domain_ = "system";
  bool direction_;
  std::string logName_;
};

class SimPortList : public SimUnknown<IPortList> {
 public:
  SimPortList();

  int32 PLUGIN_API countPorts() override;
  // Null for an index without a port.
  HostPort* PLUGIN_API portAt(int32 index) override;

  // Appends a port; null is a slot that answers null.
  void add(SimPort* port) { ports_.push_back(port); }
  // No port any more.
  void clear() { ports_.clear(); }

 private:
  std::vector<SimPort*> ports_;
};

// A remote device that the host created: it answers IRemoteDevicePorts
// (withhold it to make the device lack it) and keeps the ports assigned.
class SimRemoteDevice : public SimUnknown<IRemoteDevicePorts> {
 public:
  explicit SimRemoteDevice(SimHost& host);

  void PLUGIN_API assignPort(HostPort* port) override;

  // The device as createDevice hands it out.
  FUnknown* asObject() { return static_cast<IRemoteDevicePorts*>(this); }
  const std::vector<HostPort*>& assigned() const { return assigned_; }
  // No port assigned any more.
  void clearAssigned() { assigned_.clear(); }

 private:
  SimHost& host_;
  std::vector<HostPort*> assigned_;
};

class SimRemoteDeviceList : public SimUnknown<IRemoteDeviceList> {
 public:
  explicit SimRemoteDeviceList(SimHost& host);

  void PLUGIN_API reserved3() override { unexpected("reserved3"); }
  void PLUGIN_API reserved4() override { unexpected("reserved4"); }
  void PLUGIN_API reserved5() override { unexpected("reserved5"); }
  int32 PLUGIN_API findDevice(const char* name, int32 reserved) override;
  FUnknown* PLUGIN_API createDevice(const TUID classId, int32 reservedA, int32 reservedB) override;

  // What findDevice answers: non-zero for a device the host knows.
  void setFindAnswer(int32 answer) { findAnswer_ = answer; }
  // What createDevice answers (borrowed); null answers null.
  void setCreatedDevice(FUnknown* device) { created_ = device; }

 private:
  void unexpected(const char* slot);

  SimHost& host_;
  int32 findAnswer_ = 0;
  FUnknown* created_ = nullptr;
};

}  // namespace Corvalune::Sim
