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

constexpr int kMostFailuresShown = 20;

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

// Counts and tells a failure of the sweep.
class Failures {
 public:
  explicit Failures(CheckRun& run) : run_(run) {}
  void add(const std::string& what) {
    ++count_;
    std::printf("FAILED %s\n", what.c_str());
    std::fflush(stdout);
    if (first_.empty()) first_ = what;
  }
  bool tooMany() const { return count_ >= kMostFailuresShown; }
  bool finish(int ran, const std::string& of) {
    std::printf("%d runs of %s, %d failed\n", ran, of.c_str(), count_);
    if (count_ == 0) return true;
    return run_.fail(std::to_string(count_) + (tooMany() ? "+" : "") + " of " +
                     std::to_string(ran) + " runs failed; first: " + first_);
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

  bool runAll(const std::vector<SimSweepPlan>& plans, const std::string& of) {
    Failures failures(run_);
    int ran = 0;
    for (const SimSweepPlan& plan : plans) {
      if (failures.tooMany()) break;
      run_.progress(plan.what);
      const Sim::SimSweepOutcome outcome = session_.run(plan);
      ++ran;
      // The threads' timing may move the host thread's calls a little from
      // run to run: the call that failed is this run's.
      const std::string what =
          plan.what + (outcome.movedCall.empty() ? "" : ", " + outcome.movedCall);
      for (const std::string& problem : SimSweepSession::judge(plan, outcome))
        failures.add(what + ": " + problem);
    }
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
  return sweep.runAll(Sim::positionPlans(sweep.reference(), positions),
                      std::to_string(calls) + " positions (every " + std::to_string(stride) +
                          " from " + std::to_string(first) + ")");
}

bool sweepOperations(CheckRun& run) {
  Sweep sweep(run);
  if (!sweep.learn()) return false;
  return sweep.runAll(Sim::operationPlans(sweep.reference()),
                      std::to_string(sweep.reference().operationCounts.size()) + " operations");
}

}  // namespace

void addFaultChecks(std::vector<Check>& checks) {
  checks.push_back({"fault_sweep", 5,
                    "a whole session with each host call position answering its failure form",
                    sweepPositions});
  checks.push_back({"fault_sweep.operations", 5,
                    "each operation answering its failure forms from its first and a later call",
                    sweepOperations});
}

}  // namespace Corvalune::Host
