#pragma once

// One session of the bundled host: the module loaded through its exports on
// the simulated workstation, and the steps of scenarios played on it as the
// table of step kinds says, told as a transcript on standard output.

#include <functional>
#include <string>

#include "qj412host/hosting/module_link.h"
#include "qj412host/play/lamp_tracker.h"
#include "qj412host/play/rig.h"
#include "qj412host/play/scenario.h"
#include "simhost/workstation/sim_workstation.h"

namespace Corvalune::Host {

class Session {
 public:
  Session(ModuleLink& module, bool trace, Rig::Settling settling = Rig::Settling::quiet)
      : rig_(module, trace, settling) {}
  // On a workstation of that setup, settled as play settles.
  Session(ModuleLink& module, bool trace, const Sim::SimWorkstation::Setup& setup)
      : rig_(module, trace, Rig::Settling::quiet, setup) {}

  // The host's start: the factory, the service, the detection, the remote
  // object, the project. False with `error` when the module cannot be run.
  bool start(std::string& error) { return rig_.start(error); }
  // Runs the steps; false at the first that fails, after telling it.
  bool play(const Scenario& scenario);
  // The host's end, in its order; safe to call more than once. False when
  // the module kept a reference or a registration on the host.
  bool shutdown() { return rig_.shutdown(); }
  // After shutdown: what the module kept or left on the host; empty when
  // nothing.
  const std::string& leftOnHost() const { return rig_.leftOnHost(); }

  // One step as play runs it: its controls, channel and page found on the
  // session, then its action or its expectation.
  bool runStep(const Step& step);

  // --- live use: the virtual panel drives the session step by step ------------------
  // Hears every transcript line as it is printed.
  void setTranscriptListener(std::function<void(const std::string&)> listener) {
    rig_.transcript().setListener(std::move(listener));
  }
  // Whether a step from live input can run now: a kind that live input may
  // run, its controls keys of the controller, its channel or page there, a
  // wait of at most 10 s. False with the reason.
  bool accepts(const Step& step, std::string& why);
  // The host's idle loop for that long, the clock advancing, as "idle" does.
  void idleFor(int milliseconds) { rig_.idleFor(milliseconds); }
  int32 channelIndex(const std::string& nameOrNumber) { return rig_.channelIndex(nameOrNumber); }
  int32 now() { return rig_.now(); }
  // The parts as they are now, for the panel's view of them.
  Sim::SimWorkstation& workstation() { return rig_.workstation(); }
  const LampTracker& lamps() const { return rig_.lamps(); }
  // A "host" line in the transcript.
  void tell(const std::string& text) { rig_.tell(text); }
  Transcript& transcript() { return rig_.transcript(); }

 private:
  // Whether the step's controls, channel and page are there; false with
  // the reason.
  bool found(const Step& step, std::string& why);

  Rig rig_;
};

}  // namespace Corvalune::Host
