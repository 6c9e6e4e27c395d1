// The fault-free run's lessons and the plans of the sweep made from them.

#include <set>
#include <string>
#include <vector>

#include "simhost/sweep/sim_sweep.h"

namespace Corvalune::Sim {

namespace {

// The operation through which the module gives back a registration.
constexpr const char* kRemoval = "IDependencyRegistry.removeDependent";

constexpr SimFaultPlan::TextForm kTextForms[] = {
    SimFaultPlan::TextForm::null, SimFaultPlan::TextForm::empty, SimFaultPlan::TextForm::overLong,
    SimFaultPlan::TextForm::unterminated};

const char* formName(SimFaultPlan::TextForm form) {
  switch (form) {
    case SimFaultPlan::TextForm::null:
      return "null";
    case SimFaultPlan::TextForm::empty:
      return "empty";
    case SimFaultPlan::TextForm::overLong:
      return "over-long";
    case SimFaultPlan::TextForm::unterminated:
      return "unterminated";
  }
  return "?";
}

// The calls of one operation failing from its `from`-th on, in one text
// form: to the end of the session and until the recovery check.
void addOperationPlans(const SimSweepReference& reference, const std::string& operation, int from,
                       SimFaultPlan::TextForm form, std::vector<SimSweepPlan>& plans) {
  const int count = reference.operationCounts.at(operation);
  const bool text = reference.textOperations.count(operation) != 0;
  SimSweepPlan plan;
  plan.operation = operation;
  plan.from = from;
  plan.textForm = form;
  const std::string what = operation + " failing from its call " + std::to_string(from) + " of " +
                           std::to_string(count) +
                           (text ? std::string(", texts ") + formName(form) : "");
  // A registry that refuses every removal to the end keeps the
  // registrations whatever the module does: that rule ends as the service
  // is released, whose end must then remove what was refused before.
  const bool removal = operation == kRemoval;
  plan.rulesEnd = removal ? SimRulesEnd::release : SimRulesEnd::never;
  plan.what = what + (removal ? ", to the service's release" : ", to the end");
  plans.push_back(plan);
  // The module owes a recovery when the first fault came after the set-up.
  const std::int64_t firstFault = reference.positionOf(operation, from);
  plan.rulesEnd = SimRulesEnd::recoveryCheck;
  plan.recoveryOwed = firstFault > 0 && firstFault >= reference.phaseStart("project activation");
  plan.what = what + ", until the recovery check";
  plans.push_back(plan);
}

}  // namespace

std::string SimSweepReference::phaseOf(std::int64_t position) const {
  std::string name = "?";
  for (const SimSweepPhase& phase : phases)
    if (phase.firstCall <= position) name = phase.name;
  return name;
}

std::int64_t SimSweepReference::phaseStart(const std::string& name) const {
  for (const SimSweepPhase& phase : phases)
    if (phase.name == name) return phase.firstCall;
  return 0;
}

int SimSweepReference::occurrenceOf(std::int64_t position) const {
  if (position < 1 || position > static_cast<std::int64_t>(callList.size())) return 0;
  const SimFaultCall& named = callList[static_cast<std::size_t>(position - 1)];
  int nth = 0;
  for (std::int64_t i = 0; i < position; ++i) {
    const SimFaultCall& call = callList[static_cast<std::size_t>(i)];
    if (call.operation == named.operation && call.target == named.target) ++nth;
  }
  return nth;
}

std::string SimSweepReference::describe(std::int64_t position) const {
  std::string call = "?";
  if (position >= 1 && position <= static_cast<std::int64_t>(callList.size())) {
    const SimFaultCall& named = callList[static_cast<std::size_t>(position - 1)];
    call = named.operation + (named.target.empty() ? "" : " on " + named.target) + " #" +
           std::to_string(occurrenceOf(position));
  }
  return "position " + std::to_string(position) + " of " + std::to_string(calls) + " (" + call +
         ", " + phaseOf(position) + ")";
}

std::int64_t SimSweepReference::positionOf(const std::string& operation, int nth) const {
  int seen = 0;
  for (std::size_t i = 0; i < callList.size(); ++i)
    if (callList[i].operation == operation && ++seen == nth)
      return static_cast<std::int64_t>(i) + 1;
  return 0;
}

void SimSweepPlan::arrange(SimFaultPlan& plan) const {
  plan.setTextForm(textForm);
  if (position > 0) plan.failOccurrence(call.operation, call.target, occurrence);
  if (!operation.empty()) plan.failFrom(operation, from);
  if (!withheld.empty() && withheldFrom.empty()) plan.failTarget(withheldOperation, withheld);
}

std::vector<SimSweepPlan> positionPlans(const SimSweepReference& reference,
                                        const std::vector<std::int64_t>& positions) {
  // Recovery is owed for faults after the objects are set up and before the
  // check itself.
  const std::int64_t owedFrom = reference.phaseStart("project activation");
  const std::int64_t owedUntil = reference.phaseStart("recovery check");
  std::vector<SimSweepPlan> plans;
  for (const std::int64_t position : positions) {
    if (position < 1 || position > reference.calls) continue;
    SimSweepPlan plan;
    plan.position = position;
    plan.call = reference.callList[static_cast<std::size_t>(position - 1)];
    plan.occurrence = reference.occurrenceOf(position);
    // One call fails once and the host answers normally after it, so the
    // rule stays: clearing it at the recovery check would take the fault
    // from every later position.
    plan.rulesEnd = SimRulesEnd::never;
    plan.recoveryOwed = position >= owedFrom && position < owedUntil;
    plan.what = reference.describe(position);
    // A text call fails in one of the text forms, the next form at its next
    // occurrence: the sweep tries every form on every text operation that is
    // called more than a few times, at no extra run.
    if (reference.textOperations.count(plan.call.operation) != 0) {
      plan.textForm = kTextForms[static_cast<std::size_t>(plan.occurrence - 1) % 4];
      plan.what += std::string(", text ") + formName(plan.textForm);
    }
    plans.push_back(plan);
  }
  return plans;
}

std::vector<SimSweepPlan> operationPlans(const SimSweepReference& reference) {
  std::vector<SimSweepPlan> plans;
  for (const auto& entry : reference.operationCounts) {
    const bool text = reference.textOperations.count(entry.first) != 0;
    std::vector<int> starts = {1};
    if (entry.second > 1) starts.push_back(entry.second / 2 + 1);
    for (const int from : starts) {
      for (const SimFaultPlan::TextForm form : kTextForms) {
        if (text || form == SimFaultPlan::TextForm::null)
          addOperationPlans(reference, entry.first, from, form, plans);
      }
    }
  }
  return plans;
}

std::vector<SimSweepPlan> withholdingPlans(const SimSweepReference& reference) {
  constexpr const char* kRequest = "IHostRoot.requestInterface";
  std::set<std::string> asked;
  for (const SimFaultCall& call : reference.callList)
    if (call.operation == kRequest) asked.insert(call.target);
  std::vector<SimSweepPlan> plans;
  for (const std::string& interface : asked) {
    SimSweepPlan plan;
    plan.withheldOperation = kRequest;
    plan.withheld = interface;
    plan.what = "the host without " + interface + " for the whole session";
    plans.push_back(plan);
    // From the input on (the objects set up with it), back for the
    // recovery check.
    plan.withheldFrom = "input";
    plan.rulesEnd = SimRulesEnd::recoveryCheck;
    plan.recoveryOwed = true;
    plan.what = "the host without " + interface + " from the input on, back for the recovery check";
    plans.push_back(plan);
  }
  return plans;
}

std::vector<std::string> SimSweepSession::judge(const SimSweepPlan& plan,
                                                const SimSweepOutcome& outcome) {
  std::vector<std::string> problems;
  if (!outcome.error.empty()) problems.push_back("the session did not run: " + outcome.error);
  if (!outcome.left.empty()) problems.push_back("the module " + joinedText(outcome.left));
  // A position's call that came in another phase in this run than in the
  // fault-free one owes a recovery only where it came before the check: the
  // recovery check's own calls are not to fail.
  const bool owed = plan.recoveryOwed && (plan.position == 0 || outcome.faultPhase.empty() ||
                                          outcome.faultBeforeRecovery);
  if (outcome.error.empty() && owed && !outcome.recovered)
    problems.push_back(outcome.whyNotRecovered);
  return problems;
}

std::string joinedText(const std::vector<std::string>& entries) {
  std::string text;
  for (const std::string& entry : entries) text += (text.empty() ? "" : "; ") + entry;
  return text;
}

}  // namespace Corvalune::Sim
