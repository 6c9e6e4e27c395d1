// The fault-free run's lessons and the plans of the sweep made from them.

#include <string>
#include <vector>

#include "simhost/sweep/sim_sweep.h"

namespace Corvalune::Sim {

namespace {

// The operation through which the module gives back a registration.
constexpr const char* kRemoval = "IDependencyRegistry.removeDependent";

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

std::string SimSweepReference::describe(std::int64_t position) const {
  std::string call = "?";
  if (position >= 1 && position <= static_cast<std::int64_t>(callList.size())) {
    const SimFaultCall& named = callList[static_cast<std::size_t>(position - 1)];
    call = named.operation + (named.target.empty() ? "" : " on " + named.target);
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
  if (position > 0) plan.failCall(position);
  if (!operation.empty()) plan.failFrom(operation, from);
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
    // One call fails once and the host answers normally after it, so the
    // rule stays: clearing it at the recovery check would take the fault
    // from every later position.
    plan.rulesEnd = SimRulesEnd::never;
    plan.recoveryOwed = position >= owedFrom && position < owedUntil;
    plan.what = reference.describe(position);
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
      for (const SimFaultPlan::TextForm form :
           {SimFaultPlan::TextForm::null, SimFaultPlan::TextForm::empty,
            SimFaultPlan::TextForm::overLong, SimFaultPlan::TextForm::unterminated}) {
        if (text || form == SimFaultPlan::TextForm::null)
          addOperationPlans(reference, entry.first, from, form, plans);
      }
    }
  }
  return plans;
}

std::vector<std::string> SimSweepSession::judge(const SimSweepPlan& plan,
                                                const SimSweepOutcome& outcome) {
  std::vector<std::string> problems;
  if (!outcome.error.empty()) problems.push_back("the session did not run: " + outcome.error);
  if (!outcome.left.empty()) problems.push_back("the module " + joinedText(outcome.left));
  if (outcome.error.empty() && plan.recoveryOwed && !outcome.recovered)
    problems.push_back(outcome.whyNotRecovered);
  return problems;
}

std::string joinedText(const std::vector<std::string>& entries) {
  std::string text;
  for (const std::string& entry : entries) text += (text.empty() ? "" : "; ") + entry;
  return text;
}

}  // namespace Corvalune::Sim
