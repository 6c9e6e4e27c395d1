#include "qj412host/bench/bench.h"

#include <cstdio>
#include <string>

#include "qj412host/bench/bench_baseline.h"
#include "qj412host/bench/bench_panel.h"
#include "qj412host/bench/bench_run.h"
#include "qj412host/hosting/exit_codes.h"
#include "qj412host/hosting/module_link.h"
#include "simhost/workstation/sim_workstation.h"

namespace Corvalune::Host {

namespace {

void measureAll(BenchRun& run) {
  measureHostThread(run);
  measureLatency(run);
  measureIdle(run);
  measureRest(run);
  measureBurst(run);
  measureMemory(run);
  measureRebind(run);
}

// The table or the JSON on the standard output; in the short mode, each
// figure far past its bound told on the standard error. False when the
// short mode fails on such a figure.
bool report(const BenchRun& run) {
  BenchHeading heading;
  heading.build = kNative ? "native" : "win32";
  heading.modulePath = run.options.modulePath;
  heading.quick = run.options.quick;
  heading.idlePeriodMs = kIdlePeriodMs;
  const std::string printed =
      run.options.json ? run.table.json(heading) : run.table.text(heading, run.notes);
  std::fputs(printed.c_str(), stdout);
  if (!run.options.quick) return true;
  const auto past = run.table.pastBounds();
  for (const Figure* f : past)
    std::fprintf(stderr, "qj412-host bench: %s is %s, far past its bound %s\n", f->key.c_str(),
                 formatValue(boundedValue(f->value, f->baseline)).c_str(),
                 formatValue(f->bound).c_str());
  return past.empty();
}

}  // namespace

int runBench(const BenchOptions& options) {
  BareHandoff bare;
  if (!bare.started()) {
    std::fprintf(stderr, "qj412-host bench: the baseline's thread did not start\n");
    return kFailed;
  }
  std::string error;
  // The module outlives the workstation, which ends the module's objects.
  ModuleLink module;
  if (!module.load(options.modulePath, error)) {
    std::fprintf(stderr, "qj412-host: %s\n", error.c_str());
    return kBadInput;
  }
  Sim::SimWorkstation workstation(benchSetup());
  BenchRun run(options, workstation, bare);
  if (!module.initDll(error) || !startBench(run, module.factory(), error)) {
    std::fprintf(stderr, "qj412-host: %s: %s\n", options.modulePath.c_str(), error.c_str());
    return kBadInput;
  }
  measureAll(run);
  workstation.end();
  const std::string left = workstation.leftOnHostText();
  if (!left.empty()) {
    run.notes.push_back("at the end the module left on the host: " + left);
    run.failed = true;
  }
  // play's sessions load the module afresh, as play does: the bench's copy
  // goes first (the workstation has ended its objects).
  module.unload();
  measurePlay(run);
  measurePanel(run);
  const bool within = report(run);
  return run.failed || !within ? kFailed : kPassed;
}

}  // namespace Corvalune::Host
