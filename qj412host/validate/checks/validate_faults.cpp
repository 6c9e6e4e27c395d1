// Level 5: the fault sweep (simhost/sweep) through the module's exports,
// the module loaded afresh for each run. The session runs once answering
// normally, which numbers the host thread's calls; then once for each
// position with that one call answering its failure form (every --stride-th,
// from where --seed says), and once for each operation failing from its
// first (and from a later) call on. The sweep's check holds after each run.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "qj412host/hosting/module_link.h"
#include "qj412host/validate/through_exports.h"
#include "qj412host/validate/validate.h"
#include "simhost/sweep/sim_sweep.h"

namespace Corvalune::Host {

namespace {

using Sim::SimSweepPlan;
using Sim::SimSweepSession;

// The module through its exports, loaded for one run and unloaded after it.
SimSweepSession::Source exportsSource(const std::string& modulePath,
                                      std::unique_ptr<ModuleLink>& module) {
  SimSweepSession::Source source;
  source.factory = [modulePath, &module](std::string& error) -> IPluginFactory* {
    module = std::make_unique<ModuleLink>();
    if (!loadThroughExports(*module, modulePath, error)) return nullptr;
    IPluginFactory* factory = module->factory();
    if (factory == nullptr) error = "the module's GetPluginFactory gave no factory";
    return factory;
  };
  source.unload = [&module] { module.reset(); };
  return source;
}

// The command line that runs one run of a sweep again.
std::string replayLine(const CheckRun& run, std::int64_t position) {
  const ValidateOptions& options = run.options();
  return "replay: qj412-host validate --module " + options.modulePath + " --only " + options.child +
         " --position " + std::to_string(position) + " --seed " + std::to_string(options.seed) +
         " --stride " + std::to_string(options.stride);
}

// Counts and tells every failure of the sweep, each with the command line
// that replays its run.
class Failures {
 public:
  explicit Failures(CheckRun& run) : run_(run) {}
  void add(const std::string& what, std::int64_t replay) {
    ++count_;
    std::printf("FAILED %s\n  %s\n", what.c_str(), replayLine(run_, replay).c_str());
    std::fflush(stdout);
    if (first_.empty()) first_ = what;
  }
  bool finish(std::int64_t ran, const std::string& of) {
    std::printf("%lld runs of %s, %d failed\n", static_cast<long long>(ran), of.c_str(), count_);
    if (count_ == 0) return true;
    return run_.fail(std::to_string(count_) + " of " + std::to_string(ran) +
                     " runs failed; first: " + first_);
  }

 private:
  CheckRun& run_;
  int count_ = 0;
  std::string first_;
};

// The sweep of one check: the fault-free session, then each plan that
// `plansOf` makes from it.
class Sweep {
 public:
  explicit Sweep(CheckRun& run)
      : run_(run), session_(exportsSource(run.options().modulePath, module_)) {}

  bool learn() {
    run_.progress("the fault-free session");
    std::string error;
    if (!session_.learn(error)) return run_.fail(error);
    const Sim::SimSweepReference& reference = session_.reference();
    std::printf("the session makes %lld numbered host calls of %zu operations\n",
                static_cast<long long>(reference.calls), reference.operationCounts.size());
    for (const Sim::SimSweepPhase& phase : reference.phases)
      std::printf("  from %6lld: %s\n", static_cast<long long>(phase.firstCall),
                  phase.name.c_str());
    return true;
  }

  const Sim::SimSweepReference& reference() const { return session_.reference(); }

  // Every plan, or the one that --position names (`byPosition`: a call
  // position, otherwise the run's number), each failure reported; a child
  // started again after a run that crashed (--resume) goes on after it.
  bool runAll(const std::vector<SimSweepPlan>& plans, const std::string& of,
              bool byPosition = false) {
    Failures failures(run_);
    const std::int64_t only = run_.options().position;
    const auto runs = static_cast<std::int64_t>(plans.size());
    std::int64_t ran = 0;
    for (std::int64_t i = run_.options().resumeAfter; i < runs; ++i) {
      const SimSweepPlan& plan = plans[static_cast<std::size_t>(i)];
      const std::int64_t number = byPosition ? plan.position : i + 1;
      if (only > 0 && number != only) continue;
      run_.progress(plan.what, i + 1, runs);
      const Sim::SimSweepOutcome outcome = session_.run(plan);
      ++ran;
      const std::string what =
          plan.what + (outcome.movedCall.empty() ? "" : ", " + outcome.movedCall);
      for (const std::string& problem : SimSweepSession::judge(plan, outcome))
        failures.add(what + ": " + problem, number);
    }
    if (only > 0 && ran == 0) return run_.fail("no run " + std::to_string(only) + " in " + of);
    return failures.finish(ran, of);
  }

 private:
  CheckRun& run_;
  std::unique_ptr<ModuleLink> module_;
  SimSweepSession session_;
};

bool sweepPositions(CheckRun& run) {
  Sweep sweep(run);
  if (!sweep.learn()) return false;
  const std::int64_t calls = sweep.reference().calls;
  const std::int64_t stride = run.options().stride;
  // A sampled sweep starts at a position that the seed picks, so that seeds
  // 1 to N together cover every position of a sweep with stride N.
  const std::int64_t first = 1 + static_cast<std::int64_t>(run.options().seed - 1) % stride;
  std::vector<std::int64_t> positions;
  for (std::int64_t position = first; position <= calls; position += stride)
    positions.push_back(position);
  // --position names one position, whichever seed and stride chose it.
  if (run.options().position > 0) positions = {run.options().position};
  return sweep.runAll(Sim::positionPlans(sweep.reference(), positions),
                      std::to_string(calls) + " positions (every " + std::to_string(stride) +
                          " from " + std::to_string(first) + ")",
                      true);
}

bool sweepOperations(CheckRun& run) {
  Sweep sweep(run);
  if (!sweep.learn()) return false;
  return sweep.runAll(Sim::operationPlans(sweep.reference()),
                      std::to_string(sweep.reference().operationCounts.size()) + " operations");
}

bool sweepWithheld(CheckRun& run) {
  Sweep sweep(run);
  if (!sweep.learn()) return false;
  const std::vector<SimSweepPlan> plans = Sim::withholdingPlans(sweep.reference());
  std::string names;
  for (std::size_t i = 0; i < plans.size(); i += 2)
    names += (names.empty() ? "" : ", ") + plans[i].withheld;
  std::printf("withheld in turn: %s\n", names.c_str());
  return sweep.runAll(plans, std::to_string(plans.size() / 2) + " interfaces withheld");
}

}  // namespace

void addFaultChecks(std::vector<Check>& checks) {
  checks.push_back({"fault_sweep", 5,
                    "a whole session with each host call position answering its failure form",
                    sweepPositions, true});
  checks.push_back({"fault_sweep.operations", 5,
                    "each operation answering its failure forms from its first and a later call",
                    sweepOperations, true});
  checks.push_back({"fault_sweep.withheld", 5,
                    "each interface the module asks for withheld: for the whole session, and "
                    "from the input until the recovery check",
                    sweepWithheld, true});
}

}  // namespace Corvalune::Host
