// Level 5: the fault sweep. A whole session (detection, connect, project
// activation, idle passes, input on every control, feedback, a selection
// change, the knob modes, automation, disconnect, terminate, release,
// unload) runs once answering normally, which numbers the host thread's
// calls on the simulated host; then once for each position with that one
// call answering its failure form, and once for each operation failing from
// its first (and from a later) call on. After each run nothing may be left:
// no reference or registration on the host, no thread, no unexpected call;
// and when the faults came after the objects were set up, the module works
// again once the host answers normally.

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "qj412host/validate/validate.h"
#include "qj412host/validate/validate_drive.h"

namespace Corvalune::Host {

namespace {

using Sim::SimFaultPlan;

constexpr int kMostFailuresShown = 20;

struct Reference {
  std::int64_t calls = 0;
  std::vector<Sim::SimFaultCall> callList;
  std::map<std::string, int> operations;
  std::set<std::string> textOperations;  // those that answer texts
  std::vector<std::pair<std::string, std::int64_t>> phases;
};

struct Outcome {
  std::string left;       // what the module left; empty when clean
  bool setupHit = false;  // a fault was answered while the objects were set up
  bool recovered = false;
  std::string why;                       // why it did not recover
  std::vector<Sim::SimFaultCall> calls;  // this run's numbered calls
};

// The operation through which the module gives back a registration: when
// the host refuses it, the registration stays, and that is the host's doing.
constexpr const char* kRemoval = "IDependencyRegistry.removeDependent";

// One whole session with the rules that `arrange` sets.
Outcome runSession(const std::string& modulePath, const std::function<void(SimFaultPlan&)>& arrange,
                   std::int64_t baselineThreads, Reference* learn, int refusedRemovals = 0,
                   std::int64_t failedPosition = 0) {
  Outcome outcome;
  {
    Drive drive(Drive::Setup{});
    arrange(drive.faults());
    std::string error;
    if (!drive.start(modulePath, error)) {
      outcome.left = error;
      return outcome;
    }
    drive.phase("idle");
    drive.pass(4);
    drive.phase("input");
    drive.everyControl();
    drive.phase("feedback");
    if (drive.surface() != nullptr) drive.surface()->sendFeedback(true);
    drive.settle();
    drive.phase("selection change");
    drive.selectChannel(1);
    drive.pass(3);
    drive.selectChannel(2);
    drive.pass(3);
    drive.phase("knob modes");
    drive.knobModes();
    drive.phase("automation");
    drive.automationWrite(true);
    drive.transport(true);
    drive.send("Pan", 1);
    drive.send("EQ2_Gain", 65);
    drive.settle();
    drive.host().advance(2500);
    drive.pass(2);
    drive.host().advance(-5000);  // the host's clock going back
    drive.pass(2);
    drive.transport(false);
    drive.automationWrite(false);
    drive.pass(2);
    drive.phase("recovery check");
    // Operation rules end here: the host answers normally again. A single
    // position's fault stays armed, so that positions in the recovery check
    // and the shutdown fail where they lie.
    if (failedPosition == 0) drive.faults().clearRules();
    outcome.recovered = drive.recovers(outcome.why);
    drive.phase("shutdown");
    drive.shutdown();
    outcome.calls = drive.faults().calls();
    if (failedPosition > 0 && failedPosition <= static_cast<std::int64_t>(outcome.calls.size()) &&
        outcome.calls[static_cast<std::size_t>(failedPosition - 1)].operation == kRemoval)
      refusedRemovals += 1;
    outcome.left = drive.leftOnHost(refusedRemovals);
    if (learn != nullptr) {
      learn->calls = drive.faults().callCount();
      learn->callList = drive.faults().calls();
      learn->operations = drive.faults().operationCounts();
      for (const auto& entry : learn->operations)
        if (drive.faults().answersText(entry.first)) learn->textOperations.insert(entry.first);
      learn->phases = drive.phases();
    }
  }
  std::int64_t threads = 0;
  if (!threadsReturnTo(baselineThreads, &threads)) {
    outcome.left += std::string(outcome.left.empty() ? "" : "; ") + "left " +
                    std::to_string(threads - baselineThreads) + " thread(s) running";
  }
  return outcome;
}

std::string phaseOf(const Reference& reference, std::int64_t position) {
  std::string name = "?";
  for (const auto& phase : reference.phases)
    if (phase.second <= position) name = phase.first;
  return name;
}

std::int64_t phaseStart(const Reference& reference, const std::string& name) {
  for (const auto& phase : reference.phases)
    if (phase.first == name) return phase.second;
  return 0;
}

std::string describe(const Reference& reference, std::int64_t position) {
  const Sim::SimFaultCall& call = reference.callList[static_cast<std::size_t>(position - 1)];
  return "position " + std::to_string(position) + " of " + std::to_string(reference.calls) + " (" +
         call.operation + (call.target.empty() ? "" : " on " + call.target) + ", " +
         phaseOf(reference, position) + ")";
}

// The fault-free session: it must pass every check itself, and it numbers
// the calls.
bool learnReference(CheckRun& run, std::int64_t threads, Reference& reference) {
  run.progress("the fault-free session");
  const Outcome outcome = runSession(
      run.options().modulePath, [](SimFaultPlan&) {}, threads, &reference);
  if (!outcome.left.empty()) return run.fail("the fault-free session: the module " + outcome.left);
  if (!outcome.recovered) return run.fail("the fault-free session does not work: " + outcome.why);
  if (reference.calls == 0) return run.fail("the session made no host call");
  std::printf("the session makes %lld numbered host calls of %zu operations\n",
              static_cast<long long>(reference.calls), reference.operations.size());
  for (const auto& phase : reference.phases)
    std::printf("  from %6lld: %s\n", static_cast<long long>(phase.second), phase.first.c_str());
  return true;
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

bool sweepPositions(CheckRun& run) {
  const std::int64_t threads = Platform::processThreadCount();
  Reference reference;
  if (!learnReference(run, threads, reference)) return false;
  const std::int64_t stride = run.options().stride;
  // Recovery is owed for faults after the objects are set up and before the
  // check itself.
  const std::int64_t owedFrom = phaseStart(reference, "project activation");
  const std::int64_t owedUntil = phaseStart(reference, "recovery check");
  Failures failures(run);
  int ran = 0;
  // A sampled sweep starts at a position that the seed picks, so that
  // seeds 1 to N together cover every position of a sweep with stride N.
  const std::int64_t first = 1 + static_cast<std::int64_t>(run.options().seed - 1) % stride;
  for (std::int64_t position = first; position <= reference.calls && !failures.tooMany();
       position += stride) {
    std::string what = describe(reference, position);
    run.progress(what);
    const Outcome outcome = runSession(
        run.options().modulePath, [position](SimFaultPlan& plan) { plan.failCall(position); },
        threads, nullptr, 0, position);
    ++ran;
    // The threads' timing moves the host thread's calls a little from run
    // to run: the call that failed is this run's.
    if (position <= static_cast<std::int64_t>(outcome.calls.size())) {
      const Sim::SimFaultCall& call = outcome.calls[static_cast<std::size_t>(position - 1)];
      if (call.operation != reference.callList[static_cast<std::size_t>(position - 1)].operation ||
          call.target != reference.callList[static_cast<std::size_t>(position - 1)].target)
        what +=
            ", in this run " + call.operation + (call.target.empty() ? "" : " on " + call.target);
    }
    if (!outcome.left.empty()) failures.add(what + ": the module " + outcome.left);
    if (position >= owedFrom && position < owedUntil && !outcome.recovered)
      failures.add(what + ": " + outcome.why);
  }
  return failures.finish(ran, std::to_string(reference.calls) + " positions (every " +
                                  std::to_string(stride) + " from " + std::to_string(first) + ")");
}

bool sweepOperations(CheckRun& run) {
  const std::int64_t threads = Platform::processThreadCount();
  Reference reference;
  if (!learnReference(run, threads, reference)) return false;
  const std::int64_t owedFrom = phaseStart(reference, "project activation");
  Failures failures(run);
  int ran = 0;
  for (const auto& [operation, count] : reference.operations) {
    const bool text = reference.textOperations.count(operation) != 0;
    std::vector<int> starts = {1};
    if (count > 1) starts.push_back(count / 2 + 1);
    for (const int from : starts) {
      for (const SimFaultPlan::TextForm form :
           {SimFaultPlan::TextForm::null, SimFaultPlan::TextForm::empty,
            SimFaultPlan::TextForm::overLong, SimFaultPlan::TextForm::unterminated}) {
        if (failures.tooMany()) break;
        if (form != SimFaultPlan::TextForm::null && !text) continue;
        static const char* const kForms[] = {"null", "empty", "over-long", "unterminated"};
        const std::string what =
            operation + " failing from its call " + std::to_string(from) + " of " +
            std::to_string(count) +
            (text ? std::string(", texts ") + kForms[static_cast<int>(form)] : "");
        run.progress(what);
        // Where the first failing call lies in the fault-free session: the
        // module owes a recovery when that is after the set-up.
        int seen = 0;
        std::int64_t firstFault = 0;
        for (std::size_t i = 0; i < reference.callList.size() && firstFault == 0; ++i)
          if (reference.callList[i].operation == operation && ++seen == from)
            firstFault = static_cast<std::int64_t>(i) + 1;
        const std::string op = operation;
        const int start = from;
        const Outcome outcome = runSession(
            run.options().modulePath,
            [op, start, form](SimFaultPlan& plan) {
              plan.setTextForm(form);
              plan.failFrom(op, start);
            },
            threads, nullptr, operation == kRemoval ? count : 0);
        ++ran;
        if (!outcome.left.empty()) failures.add(what + ": the module " + outcome.left);
        if (firstFault >= owedFrom && !outcome.recovered) failures.add(what + ": " + outcome.why);
      }
    }
  }
  return failures.finish(ran, std::to_string(reference.operations.size()) + " operations");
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
