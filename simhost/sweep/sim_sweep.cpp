/*
 * Runs a whole session of the module against a simulated workstation, with the plan's faults
 * arranged before the first host call, and reports how the session ended and what it left behind.
 * A session object is constructed first, which fixes the thread baseline, then learn() makes the
 * fault-free run and keeps its numbered calls as the reference, and run() replays the session once
 * per plan. Each replay builds a fresh workstation, so runs share just the source, the hooks, the
 * baseline and the reference. The reference serves to tell whether a position's fault came in
 * another phase than it did in the fault-free run.
 */
#include "simhost/sweep/sim_sweep.h"

#include <utility>

#include "platform/platform.h"
#include "simhost/core/sim_wait.h"

namespace Corvalune::Sim {

namespace {

// Two audio channels and a MIDI channel, so that the selection changes
// reach both kinds of channel strip.
SimWorkstation::Setup sweepSetup() {
  SimWorkstation::Setup setup;
  setup.audioChannels = 2;
  setup.midiChannel = true;
  return setup;
}

}  // namespace

// One run of the session: the phases in order, each marked at the numbered
// call it starts with.
class SimSweepSession::Run final : public SimWorkstation::StartListener {
 public:
  // Keeps references to the session and the plan, so both must outlive the run. The steps refer to
  // the workstation, which is therefore declared before them.
  Run(SimSweepSession& session, const SimSweepPlan& plan)
      : session_(session),
        plan_(plan),
        workstation_(sweepSetup()),
        steps_(workstation_, session.source_.settled) {
    workstation = &workstation_;
  }

  // The whole run; `learn` (the fault-free run) gets what it teaches.
  SimSweepOutcome go(SimSweepReference* learn);

  void phaseBegins(const char* phase) override { mark(phase); }
  void phaseDone(const char*) override { steps_.passes(1); }

 private:
  void mark(const std::string& phase);
  bool start();
  void play();
  void automation();
  void end();
  void placeFault();
  void collect(SimSweepReference* learn);

  SimSweepSession& session_;
  const SimSweepPlan& plan_;
  SimWorkstation workstation_;
  SimSessionSteps steps_;
  std::vector<SimSweepPhase> phases_;
  SimSweepOutcome outcome_;
};

void SimSweepSession::Run::mark(const std::string& phase) {
  // The phase starts at the next call: after 40 numbered calls it gets 41. A phase that makes no
  // call shares its number with the one after it, and phaseOf then names the later of the two.
  phases_.push_back(SimSweepPhase{phase, workstation_.faults().callCount() + 1});
  // A withholding for the whole session has an empty withheldFrom, which matches no phase here;
  // arrange() has already set it.
  if (!plan_.withheld.empty() && plan_.withheldFrom == phase)
    workstation_.faults().failTarget(plan_.withheldOperation, plan_.withheld);
  if (session_.hooks_.phaseBegins) session_.hooks_.phaseBegins(phase, workstation_);
}

bool SimSweepSession::Run::start() {
  SimFaultPlan& faults = workstation_.faults();
  // The rules go in before the factory is asked for, so that calls made during the set-up can fail
  // too.
  plan_.arrange(faults);
  // Only the host thread's calls are numbered: the threads' order is the
  // scheduler's.
  faults.countOnThread(Platform::currentThreadId());
  mark("factory");
  IPluginFactory* factory = session_.source_.factory(outcome_.error);
  if (factory == nullptr && outcome_.error.empty()) outcome_.error = "the source gave no factory";
  return factory != nullptr && workstation_.start(factory, outcome_.error, this);
}

void SimSweepSession::Run::play() {
  mark("idle");
  steps_.passes(4);
  mark("input");
  steps_.everyControl();
  mark("feedback");
  if (workstation_.surface() != nullptr) workstation_.surface()->sendFeedback(true);
  steps_.settle();
  mark("selection change");
  steps_.select(1);
  steps_.passes(1);
  steps_.select(2);
  steps_.passes(1);
  mark("knob modes");
  steps_.knobModes();
  automation();
  mark("recovery check");
  // Cleared before the check's first call, so the module is tried against a host that answers
  // again.
  if (plan_.rulesEnd == SimRulesEnd::recoveryCheck) workstation_.faults().clearRules();
  // A recovery that is not owed gets 8 passes instead of 200 and no real-time bound; judge()
  // ignores its result.
  outcome_.recovered =
      plan_.recoveryOwed
          ? steps_.recovers(outcome_.whyNotRecovered, kRecoveryPasses, kRecoveryBoundMs)
          : steps_.recovers(outcome_.whyNotRecovered, kRecoveryTryPasses);
}

void SimSweepSession::Run::automation() {
  mark("automation");
  steps_.automationWrite(true);
  steps_.transport(true);
  workstation_.send("Pan", kOneClickOn);
  workstation_.send("EQ2_Gain", kOneClickBack);
  steps_.settle();
  workstation_.host().advance(2500);
  steps_.passes(1);
  // With the pass between the jumps, the clock ends 2490 ms before where it stood ahead of the
  // first one (2500 + 10 - 5000).
  workstation_.host().advance(-5000);  // the host's clock going back
  steps_.passes(1);
  steps_.transport(false);
  steps_.automationWrite(false);
  steps_.passes(1);
}

void SimSweepSession::Run::end() {
  mark("disconnect");
  outcome_.ended = workstation_.end([this](IPluginBase*) {
    mark("release");
    if (plan_.rulesEnd == SimRulesEnd::release) workstation_.faults().clearRules();
  });
  mark("unload");
  if (session_.source_.unload) session_.source_.unload();
  mark("end");
}

void SimSweepSession::Run::placeFault() {
  const std::int64_t before = workstation_.faults().callsBeforeFirstFault();
  if (before < 0) {
    if (plan_.position > 0) outcome_.movedCall = "in this run that call did not come";
    return;
  }
  SimSweepReference now;
  now.phases = phases_;
  // With 11 calls before the fault, the fault is call 12.
  const std::int64_t at = before + 1;
  outcome_.faultPhase = now.phaseOf(at);
  // If the session never reached the recovery check, its start is 0 and this stays false.
  outcome_.faultBeforeRecovery =
      at >= now.phaseStart("project activation") && at < now.phaseStart("recovery check");
  if (plan_.position > 0 && outcome_.faultPhase != session_.reference_.phaseOf(plan_.position))
    outcome_.movedCall = "in this run it came in the " + outcome_.faultPhase + " phase";
}

void SimSweepSession::Run::collect(SimSweepReference* learn) {
  const SimFaultPlan& faults = workstation_.faults();
  placeFault();
  if (learn == nullptr) return;
  learn->phases = phases_;
  learn->calls = faults.callCount();
  learn->callList = faults.calls();
  learn->operationCounts = faults.operationCounts();
  learn->textOperations.clear();
  for (const auto& entry : learn->operationCounts)
    if (faults.answersText(entry.first)) learn->textOperations.insert(entry.first);
}

SimSweepOutcome SimSweepSession::Run::go(SimSweepReference* learn) {
  if (start()) play();
  // Runs even after a failed start, so that whatever was set up is still taken down and what
  // remains is reported.
  end();
  collect(learn);
  outcome_.left = workstation_.leftOnHost();
  std::int64_t threads = 0;
  // Counted after the unload, once threads that are ending have had time to go. A baseline of 5
  // and a last count of 7 report 2 threads.
  if (session_.source_.countThreads && !threadsReturnTo(session_.baselineThreads_, &threads))
    outcome_.left.push_back("left " + std::to_string(threads - session_.baselineThreads_) +
                            " thread(s) running");
  if (steps_.unsettled() != 0)
    outcome_.left.push_back("kept its threads busy past " + std::to_string(kWorkerBoundMs) +
                            " ms " + std::to_string(steps_.unsettled()) + " time(s)");
  if (session_.hooks_.afterRun)
    session_.hooks_.afterRun(workstation_, outcome_.ended, outcome_.left);
  // A member is not moved implicitly on return. The outcome is emptied by this, so a Run serves
  // for one go().
  return std::move(outcome_);
}

SimSweepSession::SimSweepSession(Source source, Hooks hooks)
    : source_(std::move(source)), hooks_(std::move(hooks)) {
  if (source_.countThreads) baselineThreads_ = settledThreadCount();
}

bool SimSweepSession::learn(std::string& error) {
  // Cleared first, so a failed learn() leaves an empty reference rather than an earlier one.
  reference_ = SimSweepReference{};
  SimSweepPlan plan;
  plan.recoveryOwed = true;
  plan.what = "the fault-free session";
  SimSweepReference learned;
  SimSweepOutcome outcome;
  {
    Run run(*this, plan);
    outcome = run.go(&learned);
  }
  const std::vector<std::string> problems = judge(plan, outcome);
  if (!problems.empty()) {
    error = "the fault-free session: " + joinedText(problems);
    return false;
  }
  if (learned.calls == 0) {
    error = "the session made no host call";
    return false;
  }
  reference_ = std::move(learned);
  return true;
}

SimSweepOutcome SimSweepSession::run(const SimSweepPlan& plan) {
  Run run(*this, plan);
  return run.go(nullptr);
}

}  // namespace Corvalune::Sim
