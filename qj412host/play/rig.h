#pragma once

// The session's rig: the simulated workstation with the module loaded
// through its exports, started and ended in the host's order, the host's
// main loop settled after every step, and the transcript of it all on
// standard output. The steps act on it.
//
// Settling::quiet, play's and the panel's, settles until the module's
// threads have done what they had to, told by the threads' states (none
// runnable but the host's): the same transcript on every run. Where the
// system does not tell the states, quiet spells of real time stand in for
// them. Settling::quick, validate's random
// sessions', waits (briefly, with a bound) until the module's threads have
// taken what was posted to them and runs one pass: hundreds of steps a
// second, the threads' work in an order that may differ from run to run. Its
// transcript leaves out the project's changes, the bulk of a long session's
// output and of its cost; a replay with play shows them.

#include <atomic>
#include <cstdint>
#include <string>

#include "qj412host/hosting/module_link.h"
#include "qj412host/play/lamp_tracker.h"
#include "qj412host/play/transcript.h"
#include "simhost/workstation/sim_workstation.h"

namespace Corvalune::Host {

class Rig {
 public:
  enum class Settling { quiet, quick };

  Rig(ModuleLink& module, bool trace, Settling settling = Settling::quiet)
      : Rig(module, trace, settling, Sim::SimWorkstation::Setup()) {}
  // On a workstation of that setup (the system's MIDI ports, say).
  Rig(ModuleLink& module, bool trace, Settling settling, const Sim::SimWorkstation::Setup& setup);
  ~Rig();
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  // The host's start, each part told and settled. False with `error` when
  // the module cannot be run.
  bool start(std::string& error);
  // The host's end and the module unloaded; safe to call more than once.
  // False when the module kept something of the host or made a call it
  // should not have.
  bool shutdown();
  // After shutdown: what the module kept or left, as leftOnHostText tells
  // it; empty when nothing.
  const std::string& leftOnHost() const { return left_; }

  Sim::SimWorkstation& workstation() { return workstation_; }
  Sim::SimProject& project() { return workstation_.project(); }
  Sim::SimSurface& surface() { return *workstation_.surface(); }
  Transcript& transcript() { return transcript_; }
  const LampTracker& lamps() const { return lamps_; }
  int32 now() { return workstation_.host().now(); }

  // A "host" line.
  void tell(const std::string& text) { transcript_.line("host", text); }
  // The controller sends `value` on `row`: told as `what` with its MIDI,
  // then settled and shown.
  void send(int32 row, int32 value, const std::string& what);
  // Passes until the module is done, then what it did shown.
  void settleAndShow();
  // The host's idle loop for that long, a pass every 10 ms, the clock
  // advancing and the song position with it while the transport plays.
  void idleFor(int milliseconds);
  // `times` bare passes of the main loop, the clock `stepMs` on after each.
  void passes(int times, int stepMs);
  // The channel by its name or its 1-based number; the last that matches,
  // or -1.
  int32 channelIndex(const std::string& nameOrNumber);
  // The project's parameter at that path (the last that matches), or null.
  Sim::SimParameter* parameter(const std::string& path);

 private:
  class Phases;

  // Looks at the threads' states in a row that find them at rest before a
  // settling's pass counts as done (rig.cpp tells why).
  static constexpr int kRestLooks = 3;

  void tick(int milliseconds);
  // One pass, settled when it brought the module's calls; then shown.
  void onePass();
  // Passes until `quietRounds` in a row, each waited on until the module's
  // threads are at rest, bring no host call that changes something.
  void settle(int quietRounds);
  // Until the module's threads are at rest (false when they were not
  // within the bound); waitQuietSpell where the threads' states are
  // unknown.
  bool waitQuiet(int looks = kRestLooks);
  bool waitQuietSpell();
  // Host calls that changed something so far (reads and the keep-alive
  // left out), counted as the log records them.
  std::size_t activity();

  ModuleLink& module_;
  Sim::SimWorkstation workstation_;
  LampTracker lamps_;
  Transcript transcript_;
  Settling settling_;
  bool started_ = false;
  std::string left_;
  std::atomic<std::size_t> activityCount_{0};
};

}  // namespace Corvalune::Host
