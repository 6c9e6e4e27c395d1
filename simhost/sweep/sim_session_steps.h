#pragma once

// The host's steps of a session on a simulated workstation, larger than one
// pass of the main loop: waiting for the module's threads, a key tapped, a
// chord, the selection, the transport and automation writing changed, every
// control of the controller tried, the knob-mode chords, and the check that
// the module works. The fault sweep's session is made of them, and so are
// the bundled host's other checks of whole sessions.
//
// Host time moves only with the passes (kStepMs after each). Real time
// passes only where a step waits for the module's threads, on a condition
// with a bound, never for a fixed time.

#include <cstdint>
#include <functional>
#include <string>

#include "com/types.h"
#include "simhost/workstation/sim_workstation.h"

namespace Corvalune::Sim {

// The host time of one pass of the main loop.
inline constexpr int32 kStepMs = 10;
// The passes within which a module that works follows a new selection and
// moves its pan.
inline constexpr int kRecoveryPasses = 200;
// The passes of a recovery check whose answer nobody waits for (the host
// still answers with failures, say): enough to try the module's way back.
inline constexpr int kRecoveryTryPasses = 8;
// The real time within which a module that works recovers, beyond
// kRecoveryPasses, where its recovery is owed.
inline constexpr int kRecoveryBoundMs = 5000;

class SimSessionSteps {
 public:
  // `settled` answers whether the module's threads have taken everything
  // posted to them; without it the process's threads are looked at
  // (threadsAtRest).
  explicit SimSessionSteps(SimWorkstation& workstation, std::function<bool()> settled = {});

  SimWorkstation& workstation() { return workstation_; }

  // `times` passes, each after the module's threads have taken what was
  // posted to them (awaitThreads), the clock kStepMs on after each: what the
  // threads did is then the same at every pass from run to run.
  void passes(int times = 1);
  // Waits (up to kWorkerBoundMs) until the module's threads have taken what
  // was posted to them; false when they still had work at the bound.
  bool awaitThreads();
  // One pass, after the module's threads took what the step before posted.
  void settle() { passes(1); }
  // How many waits for the module's threads ran into the bound.
  int unsettled() const { return unsettled_; }

  // The controller: a key pressed and let go, two keys held together and
  // let go, within one pass of the main loop (the module's threads awaited
  // between), then a settle.
  void tap(const std::string& control);
  void chord(const std::string& first, const std::string& second);
  // Every row the module declared (the controller's 57 when it declared
  // none): a click each way, a press and a release, the module's threads
  // awaited after each row and a pass after every few rows.
  void everyControl();
  // The knob-mode chords through both assignments and back.
  void knobModes();

  // The host: a channel selected (nothing without a project or for an index
  // without a channel), the transport started or stopped, the selected
  // channel's automation writing switched; each followed by a settle.
  void select(int32 index);
  void transport(bool playing);
  void automationWrite(bool on);

  // The module works: after a channel other than the selected one is
  // selected, one click of the pan knob moves that channel's pan by exactly
  // one slow step (a 200th of its range, kept within the range, to the
  // default when it lands within half a step of it), within `passes`
  // passes and, where `boundMs` is given, until that much real time has
  // passed as well. False with `why` otherwise.
  bool recovers(std::string& why, int passes = kRecoveryPasses, int boundMs = 0);

 private:
  SimWorkstation& workstation_;
  std::function<bool()> settled_;
  int unsettled_ = 0;
};

// Whether the process's threads other than the caller all wait, where the
// system tells; where it does not, whether the host has heard no call for a
// quarter of a millisecond. The module's threads have then taken what was
// posted to them.
class ThreadsAtRest {
 public:
  explicit ThreadsAtRest(SimHost& host) : host_(host) {}
  bool operator()();

 private:
  SimHost& host_;
  std::size_t calls_ = 0;
  std::int64_t quietSinceUs_ = -1;
};

// Whether the process's threads come back to `baseline` (or fewer) within
// kWorkerBoundMs: a thread that has ended leaves the system's list a little
// later. `now` gets the last count. Counts that the system cannot tell
// (negative) always pass.
bool threadsReturnTo(std::int64_t baseline, std::int64_t* now = nullptr);

// The process's threads once the runtime's own are there: a thread is
// started and ended first, since a runtime may start threads of its own
// beside the first one a process makes (ThreadSanitizer does).
std::int64_t settledThreadCount();

}  // namespace Corvalune::Sim
