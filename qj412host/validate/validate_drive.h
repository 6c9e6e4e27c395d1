#pragma once

// A quick session for the validation checks: the simulated workstation of
// qj412-host play, driving the module through its exports, without a
// transcript and without waiting for quiet. Steps take the host thread's
// time only, plus short real pauses that let the module's threads take what
// was posted to them; checks that need a thread's work wait for its effect
// with a bound.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/module_interfaces.h"
#include "host/plugin_factory_interfaces.h"
#include "qj412host/hosting/module_link.h"
#include "simhost/objects/sim_device_setup.h"
#include "simhost/core/sim_host.h"
#include "simhost/objects/sim_host_commands.h"
#include "simhost/objects/sim_host_environment.h"
#include "simhost/model/sim_project.h"
#include "simhost/framework/sim_remote_framework.h"
#include "simhost/surface/sim_surface.h"

namespace Corvalune::Host {

// Real-time pauses through the platform's waits.
void pauseMs(int milliseconds);

// Whether the process's threads come back to `baseline` (or fewer) within a
// generous bound: a thread that has been ended leaves the system's list a
// little later. Counts that the system cannot tell always pass.
bool threadsReturnTo(std::int64_t baseline, std::int64_t* now = nullptr);

class Drive {
 public:
  struct Setup {
    bool project = true;  // a project, its objects offered on the host
    bool device = true;   // the controller's ports, and the device object
  };

  explicit Drive(Setup setup);
  ~Drive();
  Drive(const Drive&) = delete;
  Drive& operator=(const Drive&) = delete;

  Sim::SimHost& host() { return host_; }
  Sim::SimFaultPlan& faults() { return host_.faults(); }
  // Null without a project.
  Sim::SimProject* project() { return project_.get(); }
  Sim::SimSurface* surface() { return surface_.get(); }
  // The remote framework of the remote object now (each new remote object
  // gets a framework of its own, as a device connected anew does).
  Sim::SimRemoteFramework& framework() { return *framework_; }
  IHWRemote* remote() { return remote_; }

  // Loads the module and runs the host's start: the factory, the service,
  // the detection, one remote object, the project's activation. What the
  // module refuses is left out; false (with `error`) only when the module
  // cannot be loaded.
  bool start(const std::string& modulePath, std::string& error);
  // start in its two parts: loading (with InitDll), and the objects.
  bool load(const std::string& modulePath, std::string& error);
  bool startObjects(std::string& error);
  // The phases of start, for a sweep that names where a call belongs.
  std::vector<std::pair<std::string, std::int64_t>>& phases() { return phases_; }
  void phase(const std::string& name);

  // One pass of the host's main loop, `times` times, each `stepMs` of host
  // time on.
  void pass(int times = 1, int stepMs = 10);
  // A real pause for the module's threads, then a pass.
  void settle();

  // The controller: a row's value by name or row; -1 when not declared.
  int32 rowOf(const std::string& control) const;
  void send(int32 row, int32 value);
  void send(const std::string& control, int32 value) { send(rowOf(control), value); }
  void tap(const std::string& control);
  void chord(const std::string& first, const std::string& second);

  // The workstation: selection, transport, automation writing.
  void selectChannel(int32 index);
  void transport(bool playing);
  void automationWrite(bool on);

  // Sends every declared control the values of a click each way, a press
  // and a release.
  void everyControl();
  // The knob-mode chords, through both assignments and back.
  void knobModes();

  // The module still works: the service follows a newly selected channel
  // and the pan knob moves its pan within a bounded number of passes.
  bool recovers(std::string& why);

  // The host's end, in its order, then the module unloaded. Safe to call
  // more than once.
  void shutdown();
  // The host's end without unloading: the objects and the factory released.
  void stopObjects();
  // After shutdown: what the module left on the host (empty: nothing).
  // `refusedRemovals` dependents may stay registered: the host refused to
  // remove them, and the module has no other way.
  std::string leftOnHost(int refusedRemovals = 0);

 private:
  Setup setup_;
  ModuleLink module_;
  Sim::SimHost host_;
  std::unique_ptr<Sim::SimProject> project_;
  std::unique_ptr<Sim::SimRemoteFramework> framework_;
  // What the module left on the frameworks of earlier remote objects.
  std::string frameworksLeft_;
  Sim::SimKeyCommands keys_{host_};
  Sim::SimHostSettings settings_{host_};
  Sim::SimHostEnvironment environment_{host_};
  Sim::SimPortList ports_;
  Sim::SimPort portIn_{"Corvalune QJ412-1", true};
  Sim::SimPort portOut_{"Corvalune QJ412-1", false};
  Sim::SimRemoteDeviceList devices_{host_};
  Sim::SimRemoteDevice createdDevice_{host_};
  std::unique_ptr<Sim::SimSurface> surface_;
  void newFramework();

  IPluginFactory* factory_ = nullptr;
  IPluginBase* service_ = nullptr;
  IHWRemote* remote_ = nullptr;
  bool loaded_ = false;
  std::vector<std::pair<std::string, std::int64_t>> phases_;
  std::vector<std::string> unexpected_;
  std::unique_ptr<Platform::CriticalSection> unexpectedLock_;
};

}  // namespace Corvalune::Host
