#pragma once

// The workstation as the benchmark runs it: the simulated host with a
// project, the module loaded through its exports, the service and one
// controller's remote object started and bound, the host's calls made
// directly on the calling thread (the host thread) without a transcript.
// Recording is off, so that the simulated host costs the same for every call
// and keeps nothing per call.

#include <string>

#include "host/module_interfaces.h"
#include "host/plugin_factory_interfaces.h"
#include "qj412host/hosting/module_link.h"
#include "simhost/objects/sim_device_setup.h"
#include "simhost/core/sim_host.h"
#include "simhost/objects/sim_host_commands.h"
#include "simhost/objects/sim_host_environment.h"
#include "simhost/model/sim_project.h"
#include "simhost/framework/sim_remote_framework.h"

namespace Corvalune::Host {

class BenchRig {
 public:
  // A project of `channels` audio channels, the first one selected.
  BenchRig(ModuleLink& module, int channels);
  ~BenchRig();
  BenchRig(const BenchRig&) = delete;
  BenchRig& operator=(const BenchRig&) = delete;

  // Loads the classes, starts the service and the remote object, opens the
  // project and runs idle passes until the service has bound the selected
  // channel. False with `error` when the module cannot be run.
  bool start(std::string& error);
  // The host's end; false when the module kept a reference or a
  // registration on the host.
  bool shutdown();

  // The declared row of a control, or -1.
  int32 rowOf(const char* control) const;
  void controlInput(int32 row, int32 value) { remote_->controlInput(row, value); }
  // The service's onIdle (the one idle handler), alone.
  void onIdle() { host_.idleManager().runIdle(); }
  // One pass of the host's idle loop: the idle handlers, then the remote
  // object's tick.
  void idlePass() {
    host_.idleManager().runIdle();
    remote_->idleTick();
  }

  Sim::SimHost& host() { return host_; }
  Sim::SimProject& project() { return project_; }
  Sim::SimRemoteFramework& framework() { return framework_; }
  // The selected channel's pan, which the "Pan" knob drives.
  Sim::SimParameter& pan();

 private:
  ModuleLink& module_;
  Sim::SimHost host_;
  Sim::SimProject project_;
  Sim::SimRemoteFramework framework_{host_};
  Sim::SimKeyCommands keys_{host_};
  Sim::SimHostSettings settings_{host_};
  Sim::SimHostEnvironment environment_{host_};
  Sim::SimPortList ports_;
  Sim::SimRemoteDeviceList devices_{host_};

  IPluginFactory* factory_ = nullptr;
  IPluginBase* service_ = nullptr;
  IHWRemote* remote_ = nullptr;
  bool started_ = false;
};

}  // namespace Corvalune::Host
