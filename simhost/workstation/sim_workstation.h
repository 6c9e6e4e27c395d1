#pragma once

// The simulated workstation: the standard set of simulated parts that a
// host session needs, and the host's order of starting and ending the
// module's objects over a plug-in factory. Every program that runs the
// module builds on it: the bundled host's commands, the tests and the fuzz
// targets.
//
// The parts: the host (root, clock, call log, fault plan); a project with
// its channels, transport and control room; the remote-device framework of
// the connected controller and the surface that carries its MIDI; the
// host's key commands, settings and environment; and the device setup, with
// the controller's pair of ports in the port list and the device the host
// creates for detection. Every part consults the host's one fault plan.
//
// The host's order:
//
//   start(factory)   the service (initialise), the detection (initialise,
//                    detect), one remote object (initialise, connect,
//                    activate), the project activated
//   pass()           one pass of the host's main loop
//   end()            the remote object disconnected, terminated and
//                    released; the service terminated and released; the
//                    factory released
//   leftOnHost()     what the module still holds or left registered
//
// A start fails only when the module cannot be run: no factory, or a class
// of the three categories that the factory lacks or does not create. What
// the created objects answer (an initialise refused, a connection declined)
// is the module's to decide and is kept in `started()`.
//
// The workstation collects the calls that the module should not make (the
// process's recorder of unexpected calls) while it lives, and hands each
// report on to the hook that was set before it, so a test's strict hook
// still fails the test.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/device_setup.h"
#include "host/module_interfaces.h"
#include "host/plugin_factory_interfaces.h"
#include "host/remote_framework.h"
#include "simhost/core/sim_host.h"
#include "simhost/core/sim_unexpected.h"
#include "simhost/framework/sim_remote_framework.h"
#include "simhost/model/sim_project.h"
#include "simhost/objects/sim_device_setup.h"
#include "simhost/objects/sim_host_commands.h"
#include "simhost/objects/sim_host_environment.h"
#include "simhost/surface/sim_device_vocabulary.h"
#include "simhost/surface/sim_surface.h"
#include "simhost/workstation/sim_factory_classes.h"

namespace Corvalune::Sim {

class SimWorkstation {
 public:
  struct Setup {
    int audioChannels = 3;
    bool midiChannel = true;
    // Without a project the host offers its root and the device setup only:
    // no clock, no object model, nothing for the service to attach to.
    bool project = true;
    // The controller's two ports in the port list.
    bool controllerPorts = true;
    // Further ports in the port list after them, in order, each by its name
    // and direction (true: the host receives from it): the system's ports,
    // when the host runs on real MIDI.
    struct Port {
      std::string name;
      bool input = true;
    };
    std::vector<Port> systemPorts;
    // The controller is known to the host from the start (its device object
    // is in the project and the device list finds it), as on a workstation
    // where it was set up before; otherwise detection registers it.
    bool controllerKnown = false;
    int32 startTime = 1000;
    // The surface: the host decodes the controller's MIDI, applies the
    // module's bindings and sends the lamps on each pass. Without it the
    // remote object gets only what the caller hands it directly (the fuzz
    // targets and the bench, whose passes then cost the module's work
    // alone).
    bool surface = true;
    // The host's product texts; empty: the project's own (a supported host).
    std::string productName;
    std::string productVersion;
    std::string productBuild;
    // The host's answer to the control-room question.
    bool controlRoom = true;
    // Parameters by the path the project gives them: shown with that many
    // decimals (and their unit), stepped with that step count.
    std::vector<std::pair<std::string, int32>> precisions;
    std::vector<std::pair<std::string, int32>> stepCounts;
    // Whether the host reports a page's mode again when the page returns
    // and the module selects it once more; some hosts report a mode only
    // when it changes.
    bool reportsModeAgain = false;
    // Whether the host delivers the project's change notifications from a
    // thread of its own (at each pass, the pass waiting for it) rather than
    // from inside the change on the main thread.
    bool notifiesFromWorker = false;
  };

  // What the objects answered during the start.
  struct Started {
    tresult serviceAnswer = kResultFalse;
    bool detectionWanted = false;  // its initialise answered OK
    tresult detected = kResultFalse;
    DetectionCategories categories{nullptr, nullptr, nullptr};
    bool connected = false;
  };

  // What the objects answered during the end (for the checks that the
  // objects go when the host releases them).
  struct Ended {
    tresult remoteTerminate = kResultOk;
    tresult serviceTerminate = kResultOk;
    uint32 remoteReferences = 0;   // what the remote object's release answered
    uint32 serviceReferences = 0;  // what the service's release answered
  };

  // Told as each part of the start begins ("service initialise",
  // "detection", "remote connect", "project activation") and when it is
  // done; the default listener runs two passes after each part.
  class StartListener {
   public:
    virtual void phaseBegins(const char* phase) {}
    virtual void phaseDone(const char* phase);
    // Within "remote connect": the remote object has connected and is not
    // yet activated.
    virtual void remoteConnected() {}
    SimWorkstation* workstation = nullptr;

   protected:
    ~StartListener() = default;
  };

  explicit SimWorkstation(Setup setup);
  SimWorkstation() : SimWorkstation(Setup()) {}
  ~SimWorkstation();
  SimWorkstation(const SimWorkstation&) = delete;
  SimWorkstation& operator=(const SimWorkstation&) = delete;

  // --- the parts ---------------------------------------------------------------------
  SimHost& host() { return host_; }
  SimFaultPlan& faults() { return host_.faults(); }
  bool hasProject() const { return project_ != nullptr; }
  // Only with a project.
  SimProject& project() { return *project_; }
  // The remote framework of the remote object now: each new remote object
  // gets one of its own, as a device connected anew does.
  SimRemoteFramework& framework() { return *framework_; }
  // Null without a project or without Setup::surface.
  SimSurface* surface() { return surface_.get(); }
  SimKeyCommands& keyCommands() { return keys_; }
  SimHostSettings& settings() { return settings_; }
  SimHostEnvironment& environment() { return environment_; }
  SimPortList& ports() { return ports_; }
  SimPort& inputPort() { return portIn_; }
  SimPort& outputPort() { return portOut_; }
  // The port of the port list behind a HostPort the module was handed, or
  // null.
  const SimPort* portOf(const HostPort* port) const;
  // The ports of Setup::systemPorts, in their order.
  const std::vector<std::unique_ptr<SimPort>>& systemPorts() const { return systemPorts_; }
  SimRemoteDeviceList& deviceList() { return devices_; }
  SimRemoteDevice& createdDevice() { return createdDevice_; }
  // What the module's objects are initialised with: the project's context,
  // or the bare root without a project.
  FUnknown* context();

  // --- the host's start ------------------------------------------------------------------
  // Takes over the reference on `factory` (released by end()) and gives it
  // the host's environment when it takes one. Then the whole start in the
  // host's order. False with `error` when the module cannot be run.
  bool start(IPluginFactory* factory, std::string& error, StartListener* listener = nullptr);
  // The parts of start, each alone, in the host's order.
  bool useFactory(IPluginFactory* factory, std::string& error);
  bool startService(std::string& error);
  bool runDetection(std::string& error);
  bool connectRemote(std::string& error);
  // The project activated (nothing without a project).
  void activateProject();
  const Started& started() const { return started_; }
  IPluginFactory* factory() { return factory_; }
  IPluginBase* service() { return service_; }
  IHWRemote* remote() { return remote_; }

  // Another remote object on `framework`, made, initialised, connected and
  // activated as the host starts one (null when the factory makes none;
  // `connected` says whether it connected); and its end.
  IHWRemote* newRemote(SimRemoteFramework& framework, bool* connected = nullptr);
  static void endRemote(IHWRemote*& remote, Ended* ended = nullptr);

  // --- the host's main loop --------------------------------------------------------------
  // One pass: the surface tells the page and mode changes, the idle
  // handlers run (when the host offers its clock), the remote object ticks
  // and the surface sends the device what changed. True when the surface
  // told a change.
  bool pass();
  // `times` passes, the clock `stepMs` on after each.
  void passes(int times, int32 stepMs = 0);

  // --- the controller --------------------------------------------------------------------
  // The row the module declared for that control, or -1.
  int32 rowOf(const std::string& control) const;
  // A row's value as the controller sends it: through the surface's MIDI
  // when the row is declared, otherwise straight to controlInput (a row
  // the module did not declare); nothing without a remote object.
  void send(int32 row, int32 value);
  void send(const std::string& control, int32 value) { send(rowOf(control), value); }

  // --- the host's end --------------------------------------------------------------------
  // The host's end of the module's objects, in its order; safe to call more
  // than once. `serviceTerminated` is told between the service's terminate
  // and its release, for checks of what the terminate did while the object
  // still lives.
  Ended end(const std::function<void(IPluginBase* service)>& serviceTerminated = {});
  // The service released now, without a terminate: as a host lets go of it
  // that way, or after terminate calls of its own. What the release
  // answered (0 without a service); end() then has no service to end.
  uint32 releaseService();
  // After end(): what the module left on the host, one entry each (empty:
  // nothing).
  std::vector<std::string> leftOnHost();
  // The same as one line: "holds Channel1.pan:1; an idle handler left".
  std::string leftOnHostText();
  // The references the module holds on each of the host's own parts (the
  // key commands, settings, ports, root, clock, ...) beyond the part's own,
  // by name: below 0, it released the part too often. At any time, also
  // while a session goes on.
  std::vector<std::pair<const char*, std::int32_t>> partReferences();

  // --- many sessions on one workstation ----------------------------------------------
  // After the checks of a session: ends what is left and brings the
  // workstation back to how it was made, for a caller that plays many
  // sessions on one (the fuzz targets). The clock at the start time, the
  // fault plan, the call log, the request failures and the unexpected calls
  // empty; a new remote framework (and surface); the port list, the device
  // list, the created device, the key commands and the host's settings as
  // set up; and the project's state that sessions change: every
  // parameter's value, edit state and writes, the selection, folded
  // channels, the device's presence, the project active. A project that
  // was closed or whose channels changed is built anew, as it is with
  // `newProject` (for a caller that changed what its parts answer: ranges,
  // display texts, product texts, withheld interfaces).
  void reset(bool newProject = false);
  // The same for a caller that changed what the project's parameters
  // answer (ranges, step counts, defaults, display texts) and wants the
  // project kept rather than built anew: those answers go back to how the
  // project made them, then reset(). Product texts and withheld interfaces
  // are not among them (reset(true) for those).
  void resetAnswers();

  // --- unexpected calls ------------------------------------------------------------------
  // Those reported since the last call, in order (from any thread).
  std::vector<std::string> takeUnexpected();
  // Whether any was reported while the workstation lived.
  bool sawUnexpected() const;

 private:
  void newFramework();
  void keepInitialProject();
  bool restoreProject();
  void leftOnProject(std::vector<std::string>& left);
  void leftOnParts(std::vector<std::string>& left);
  std::int32_t systemPortReferences() const;
  // Setup's product texts, precisions and step counts on the project.
  void applyProjectSetup();
  // The project's pending change notifications, from a thread of the host's.
  void notifyFromWorker();

  Setup setup_;
  SimHost host_;
  std::unique_ptr<SimProject> project_;
  std::unique_ptr<SimRemoteFramework> framework_;
  std::unique_ptr<SimSurface> surface_;
  // What the module left on the frameworks of earlier remote objects.
  std::vector<std::string> frameworksLeft_;
  SimKeyCommands keys_{host_};
  SimHostSettings settings_{host_};
  SimHostEnvironment environment_{host_};
  SimPortList ports_;
  SimPort portIn_{kControllerPortName, true};
  SimPort portOut_{kControllerPortName, false};
  std::vector<std::unique_ptr<SimPort>> systemPorts_;
  SimRemoteDeviceList devices_{host_};
  SimRemoteDevice createdDevice_{host_};

  IPluginFactory* factory_ = nullptr;
  IPluginBase* service_ = nullptr;
  IHWRemote* remote_ = nullptr;
  Started started_;
  // The listener of the start under way, or null.
  StartListener* starting_ = nullptr;

  struct Unexpected;
  std::unique_ptr<Unexpected> unexpected_;
  // The project as made, for reset(): its channels and each parameter's
  // value.
  std::vector<SimChannel*> initialChannels_;
  std::vector<std::pair<SimParameter*, double>> initialValues_;
  // Each parameter's answers as made, for resetAnswers().
  std::vector<std::pair<SimParameter*, SimParameter::Answers>> initialAnswers_;
  // Set while resetAnswers() resets.
  bool answersToRestore_ = false;
};

}  // namespace Corvalune::Sim
