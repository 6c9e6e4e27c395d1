#pragma once

// One session of the bundled host: the simulated workstation with its
// project, the module loaded through its exports, and the steps of a
// scenario, told as a transcript on standard output.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/module_interfaces.h"
#include "host/plugin_factory_interfaces.h"
#include "qj412host/hosting/module_link.h"
#include "qj412host/play/scenario.h"
#include "simhost/objects/sim_device_setup.h"
#include "simhost/core/sim_host.h"
#include "simhost/objects/sim_host_commands.h"
#include "simhost/objects/sim_host_environment.h"
#include "simhost/model/sim_project.h"
#include "simhost/framework/sim_remote_framework.h"
#include "simhost/surface/sim_surface.h"
#include "simhost/core/sim_unexpected.h"

namespace Corvalune::Host {

// The names of the controller's controls, as a scenario may use them.
const std::vector<std::string>& controlNames();

class Session {
 public:
  Session(ModuleLink& module, bool trace);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The host's start: the factory, the service, the detection, the remote
  // object, the project. False with `error` when the module cannot be run.
  bool start(std::string& error);
  // Runs the steps; false at the first failed expectation, after telling it.
  bool play(const Scenario& scenario);
  // The host's end, in its order; safe to call more than once. False when
  // the module kept a reference or a registration on the host.
  bool shutdown();

  // --- live use: the virtual panel drives the session step by step ------------------
  // Hears every transcript line as it is printed.
  void setTranscriptListener(std::function<void(const std::string&)> listener) {
    listener_ = std::move(listener);
  }
  // Whether a step from live input can run now: its controls declared, its
  // channel or page there; expectations belong in scenario files. False with
  // the reason.
  bool accepts(const Step& step, std::string& why);
  // One step as play runs it.
  bool runStep(const Step& step);
  // The host's idle loop for that long, the clock advancing, as "idle" does.
  void idleFor(int milliseconds);
  // The channel a step names by its name or its 1-based number; the last
  // that matches, or -1.
  int32 channelIndex(const std::string& nameOrNumber);
  int32 now() const { return host_.now(); }
  // What the panel shows, as JSON text: the lamps, the motor fader, the page
  // and modes, the channels, the selected channel's strip, the transport.
  std::string liveState();

 private:
  struct Shown {
    double value;
    std::string text;
    bool editing;
  };
  struct Lamp {
    int32 value = 0;
    std::vector<std::pair<int32, int32>> changes;  // host time, value
  };

  bool check(const Step& step);
  // "on", "off" or "blinking", as the module drives the lamp of that row.
  std::string lampState(int32 row);
  // How many times the lamp changed lately, the changes of one moment
  // counted once.
  int recentChanges(const Lamp& lamp) const;
  void send(int32 row, int32 value, const char* what);
  void tick(int milliseconds);

  // One pass of the host's main loop: page and mode reports, the idle
  // handlers, the remote object's tick, the feedback to the device.
  void pass();
  // Passes until a full round, with a quiet spell of real time after it,
  // brings no host call: the module's threads have done what they had to.
  void settle(int quietRounds);
  bool waitQuiet();
  std::size_t activity();

  // Prints what happened since the last call, stamped with the clock.
  void flush();
  void line(const char* kind, const std::string& text);
  void snapshot(bool silently);
  std::string deviceText(int32 row, int32 value) const;

  ModuleLink& module_;
  bool trace_;
  std::uint32_t hostThread_ = 0;

  Sim::SimHost host_;
  Sim::SimProject project_{host_, 3, true};
  Sim::SimRemoteFramework framework_{host_};
  Sim::SimKeyCommands keys_{host_};
  Sim::SimHostSettings settings_{host_};
  Sim::SimHostEnvironment environment_{host_};
  Sim::SimPortList ports_;
  Sim::SimPort portIn_{"Corvalune QJ412-1", true};
  Sim::SimPort portOut_{"Corvalune QJ412-1", false};
  Sim::SimRemoteDeviceList devices_{host_};
  Sim::SimRemoteDevice createdDevice_{host_};
  Sim::SimSurface surface_{project_, framework_, keys_};

  IPluginFactory* factory_ = nullptr;
  IPluginBase* service_ = nullptr;
  IHWRemote* remote_ = nullptr;
  bool projectOpen_ = false;
  bool started_ = false;

  std::size_t logSeen_ = 0;
  std::size_t activitySeen_ = 0;
  std::size_t activityCount_ = 0;
  std::size_t valuesSeen_ = 0;
  std::size_t sysExSeen_ = 0;
  bool keepAliveShown_ = false;
  std::map<std::string, Shown> shown_;
  std::map<int32, Lamp> lamps_;
  int32 faderSent_ = -1;
  std::vector<std::vector<uint8>> sentSinceExpect_;
  // Calls the module should not have made, reported from any thread.
  Platform::CriticalSection unexpectedLock_;
  std::vector<std::string> unexpected_;
  bool sawUnexpected_ = false;
  // Log positions of passes that only read, left out of the trace.
  std::vector<std::pair<std::size_t, std::size_t>> hidden_;
  std::function<void(const std::string&)> listener_;
};

}  // namespace Corvalune::Host
