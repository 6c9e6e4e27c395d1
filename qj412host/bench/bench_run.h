#pragma once

// One run of the bench: the simulated workstation as the bench runs it, the
// baseline hand-off, the figures, and what the measurements share. Each
// measurement adds its figures to the table (bench_*.cpp, one per kind of
// figure).
//
// The module's calls are made on the calling thread (the host thread), its
// controlInput straight on the remote object: the figures are of the
// module's part alone, without the host decoding the controller's MIDI.

#include <chrono>
#include <string>
#include <vector>

#include "com/types.h"
#include "qj412host/bench/bench.h"
#include "qj412host/bench/bench_baseline.h"
#include "qj412host/bench/figure_table.h"
#include "simhost/objects/sim_parameter.h"
#include "simhost/workstation/sim_workstation.h"

namespace Corvalune::Host {

// The host's idle loop while latencies are measured: a pass every 2 ms, the
// rate of a workstation that keeps its interface responsive.
inline constexpr int kIdlePeriodMs = 2;

#if defined(_WIN32)
inline constexpr bool kNative = false;
#else
inline constexpr bool kNative = true;
#endif

// GCC tells a sanitizer by a macro, clang by __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

using BenchClock = std::chrono::steady_clock;

inline double microseconds(BenchClock::duration duration) {
  return std::chrono::duration<double, std::micro>(duration).count();
}

struct BenchRun {
  BenchRun(const BenchOptions& options, Sim::SimWorkstation& workstation, BareHandoff& bare)
      : options(options), workstation(workstation), bare(bare) {}

  // --- the host thread's calls --------------------------------------------------------
  void controlInput(int32 row, int32 value) { workstation.remote()->controlInput(row, value); }
  // The `i`th of a run of pan-knob clicks, one each way in turn.
  void click(int i);
  // The `i`th of a run of "Mute" presses and releases in turn.
  void press(int i);
  // The service's onIdle (the one idle handler), alone.
  void onIdle() { workstation.host().idleManager().runIdle(); }
  // One pass of the host's idle loop.
  void pass() { workstation.pass(); }
  // `passes` idle passes an idle period apart: the module has applied what
  // it was given.
  void settle(int passes = 5);
  // The selected channel's pan, which the "Pan" knob drives.
  Sim::SimParameter& pan();

  const BenchOptions& options;
  Sim::SimWorkstation& workstation;
  BareHandoff& bare;
  FigureTable table;
  std::vector<std::string> notes;
  bool failed = false;
  int32 panRow = -1;
  int32 muteRow = -1;
  // Figures that later measurements build on.
  double bareBackToBack = kNoValue;  // us
  double onIdleCost = kNoValue;      // us
};

// The workstation as the bench runs it: a project of 8 audio channels, the
// controller known to the host, no surface (a pass is the module's work
// alone), recording off (so that the simulated host costs the same for
// every call and keeps nothing per call), the clock following real time.
Sim::SimWorkstation::Setup benchSetup();
// The module started on `run.workstation` in the host's order, then idle
// passes until a click on the pan knob reaches the selected channel's pan.
// False with `error` when the module cannot be run.
bool startBench(BenchRun& run, IPluginFactory* factory, std::string& error);

// The measurements, in the order the bench runs them.
void measureHostThread(BenchRun& run);
void measureLatency(BenchRun& run);
void measureIdle(BenchRun& run);
void measureRest(BenchRun& run);
void measureBurst(BenchRun& run);
void measureMemory(BenchRun& run);
void measureRebind(BenchRun& run);
// After the workstation has ended: play's sessions, the module loaded
// afresh for each.
void measurePlay(BenchRun& run);

}  // namespace Corvalune::Host
