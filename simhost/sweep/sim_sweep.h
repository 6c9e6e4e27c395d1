#pragma once

// The fault sweep: one whole session of the module on a simulated
// workstation, run once answering normally and then once for each host call
// (or each operation) answering its failure form, with the check of what
// each run leaves behind. The unit test runs it in its own process over the
// module's static library; the bundled host's validate runs it through the
// module's exports.
//
// The session, in phases:
//   factory             the factory from the source, the host's environment
//                       given to it
//   service initialise, detection, remote connect, project activation
//                       the workstation's start, a pass after each part
//   idle                four passes
//   input               every control of the table: a click each way, a
//                       press and a release
//   feedback            every lamp and the fader sent as a new page does
//   selection change    the other audio channel selected, then the MIDI
//                       channel
//   knob modes          the knob-mode chords through both assignments and
//                       back, knobs turned between them
//   automation          automation writing with the transport playing, the
//                       host's clock jumping forward and back
//   recovery check      a newly selected channel followed and its pan moved
//                       (SimSessionSteps::recovers) within kRecoveryPasses
//                       where the plan owes it, kRecoveryTryPasses otherwise
//   disconnect          the workstation's end: the remote object
//                       disconnected, terminated and released, the service
//                       terminated
//   release             the service and the factory released
//   unload              the source ends the module
//   end
//
// Only the host thread's calls are numbered (their order is the session's;
// the module's threads' order is the scheduler's), and the steps wait for the
// module's threads to take what was posted to them, so that a position names
// the same call in every run.
//
// The oracle, after each run: nothing left on the host (the workstation's
// leftOnHost), no thread of the module left (where the source counts them),
// no wait for the module's threads that ran into its bound; and when the
// fault came after the set-up and the host answered normally again for the
// recovery check, the module works again.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/plugin_factory_interfaces.h"
#include "simhost/core/sim_fault_plan.h"
#include "simhost/sweep/sim_session_steps.h"
#include "simhost/workstation/sim_workstation.h"

namespace Corvalune::Sim {

// Where each phase of the session starts, in numbered calls.
struct SimSweepPhase {
  std::string name;
  std::int64_t firstCall = 0;
};

// What the fault-free run teaches.
struct SimSweepReference {
  std::vector<SimSweepPhase> phases;
  std::int64_t calls = 0;
  std::vector<SimFaultCall> callList;          // position k is element k - 1
  std::map<std::string, int> operationCounts;  // every thread's calls
  std::set<std::string> textOperations;        // those that answer texts

  // The phase of a position ("?" before the first).
  std::string phaseOf(std::int64_t position) const;
  // The first position of a phase (0 when the session has none).
  std::int64_t phaseStart(const std::string& name) const;
  // "position 12 of 3580 (IHostObject.getName on Channel1 #2, project
  // activation)": #2, the call's occurrence among those of its operation on
  // its target.
  std::string describe(std::int64_t position) const;
  // That occurrence (0 for no such position).
  int occurrenceOf(std::int64_t position) const;
  // The position of the `nth` numbered call of `operation` (0: none).
  std::int64_t positionOf(const std::string& operation, int nth) const;
};

// When the host answers normally again in a run.
enum class SimRulesEnd {
  never,          // the rules last to the end
  recoveryCheck,  // from the recovery check on
  release,        // as the service is released, after its terminate
};

// The faults of one run.
struct SimSweepPlan {
  // The reference's numbered call that fails once (0: none). It fails by
  // its name: the `occurrence`-th numbered call of its operation on its
  // target, which is the same call in every run.
  std::int64_t position = 0;
  SimFaultCall call;
  int occurrence = 0;
  std::string operation;  // every call of it fails from its `from`-th on
  int from = 1;
  // Every call of `withheldOperation` on `withheld` fails (the host
  // withholds an interface), from the start of phase `withheldFrom` (empty:
  // the whole session).
  std::string withheldOperation;
  std::string withheld;
  std::string withheldFrom;
  SimFaultPlan::TextForm textForm = SimFaultPlan::TextForm::null;
  SimRulesEnd rulesEnd = SimRulesEnd::never;
  // The module is to work again at the recovery check, when the first fault
  // came between the project's activation and the check (in that run).
  bool recoveryOwed = false;
  std::string what;  // for the reports

  void arrange(SimFaultPlan& plan) const;
};

// One plan for each position, with that call failing once (a call that
// answers a text in one text form, the forms taking turns over the
// occurrences of its operation on its target); recovery is owed for the
// positions from the project's activation to the recovery check.
std::vector<SimSweepPlan> positionPlans(const SimSweepReference& reference,
                                        const std::vector<std::int64_t>& positions);
// The interfaces the session asks the host for, each withheld for the whole
// session, and each from the input phase on until the recovery check, where
// the host answers again and the module is to work again.
std::vector<SimSweepPlan> withholdingPlans(const SimSweepReference& reference);
// For each operation of the reference, its calls failing from the first and
// from the middle one on, in each text form when it answers texts: once to
// the end of the session (a refused removal to the service's release, since
// the registrations that a registry refuses to remove to the end stay with
// it whatever the module does), and once until the recovery check, which is
// owed when the first fault came after the set-up.
std::vector<SimSweepPlan> operationPlans(const SimSweepReference& reference);

// What one run left.
struct SimSweepOutcome {
  // Why the session could not run (no factory, a class missing); empty when
  // it ran.
  std::string error;
  // What the module left, one entry each: the workstation's report, the
  // threads, the waits that ran into their bound, and what the caller's
  // hook added. Empty: nothing.
  std::vector<std::string> left;
  bool recovered = false;
  std::string whyNotRecovered;
  // Where the plan's fault came in this run when that is another phase than
  // in the fault-free run ("in this run in the recovery check"), or that it
  // did not come at all.
  std::string movedCall;
  // The phase of this run in which the first fault was answered (empty:
  // none was).
  std::string faultPhase;
  // Whether the first fault came between the project's activation and the
  // recovery check in this run.
  bool faultBeforeRecovery = false;
  SimWorkstation::Ended ended;
};

class SimSweepSession {
 public:
  // Where the module comes from.
  struct Source {
    // The factory for one run; null with `error` when there is none.
    std::function<IPluginFactory*(std::string& error)> factory;
    // Told after the run's objects are released: the module ends (unloaded
    // when it was loaded for the run). May be empty.
    std::function<void()> unload;
    // Whether the module's threads have taken what was posted to them; empty:
    // ThreadsAtRest.
    std::function<bool()> settled;
    // Whether the process's threads are counted after each run (and must be
    // back to where they were before the first).
    bool countThreads = true;
  };
  // For a caller that looks at the module from inside as well.
  struct Hooks {
    // Told as each phase begins, on the host thread.
    std::function<void(const std::string& phase, SimWorkstation& workstation)> phaseBegins;
    // After the run's end and unload, while the workstation still lives:
    // what else the module left, appended one entry each.
    std::function<void(SimWorkstation& workstation, const SimWorkstation::Ended& ended,
                       std::vector<std::string>& left)>
        afterRun;
  };

  explicit SimSweepSession(Source source, Hooks hooks = {});

  // The fault-free run, which numbers the calls; false with `error` when the
  // session does not run, does not pass the oracle or does not work.
  bool learn(std::string& error);
  const SimSweepReference& reference() const { return reference_; }

  // One run with the plan's faults.
  SimSweepOutcome run(const SimSweepPlan& plan);
  // The oracle: each thing wrong with the run, one line each (empty: it
  // passed).
  static std::vector<std::string> judge(const SimSweepPlan& plan, const SimSweepOutcome& outcome);

 private:
  class Run;

  Source source_;
  Hooks hooks_;
  SimSweepReference reference_;
  std::int64_t baselineThreads_ = -1;
};

// The entries as one line: "holds Channel1.pan:1; an idle handler left".
std::string joinedText(const std::vector<std::string>& entries);

}  // namespace Corvalune::Sim
