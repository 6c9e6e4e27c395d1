// Level 3: whole sessions. Every scenario of scenarios/ with its
// expectations, as qj412-host play runs it, and a session on a host that
// has no device and no project and answers null everywhere.

#include <string>
#include <vector>

#include "platform/platform.h"
#include "qj412host/play/scenario.h"
#include "qj412host/play/session.h"
#include "qj412host/validate/through_exports.h"
#include "qj412host/validate/validate.h"
#include "simhost/sweep/sim_session_steps.h"

namespace Corvalune::Host {

namespace {

bool threadsBack(CheckRun& run, std::int64_t baseline) {
  std::int64_t now = 0;
  if (Sim::threadsReturnTo(baseline, &now)) return true;
  return run.fail("the module left " + std::to_string(now - baseline) +
                  " thread(s) running after it was unloaded");
}

bool playScenario(CheckRun& run, const std::string& name, const std::string& text) {
  Scenario scenario;
  std::string error;
  if (!parseScenario(name + ".scn", text, controlNames(), scenario, error))
    return run.fail("the scenario does not parse: " + error);
  const std::int64_t threads = Platform::processThreadCount();
  {
    ModuleLink module;
    if (!module.load(run.options().modulePath, error)) return run.fail(error);
    Session session(module, false, scenario.setup);
    run.progress("scenario " + name + ": start");
    if (!session.start(error)) return run.fail(error);
    run.progress("scenario " + name + ": steps");
    const bool played = session.play(scenario);
    run.progress("scenario " + name + ": shutdown");
    const bool clean = session.shutdown();
    if (!played) {
      const std::string line = run.outputLine("expectation failed");
      return run.fail(line.empty() ? "a step of the scenario failed (see its output)" : line);
    }
    if (!clean) {
      std::string line = run.outputLine("still holds");
      if (line.empty()) line = run.outputLine("UNEXPECTED");
      return run.fail(line.empty() ? "the module did not shut down clean" : line);
    }
  }
  return threadsBack(run, threads);
}

// A host that the module can get nothing from: no project, no controller,
// only the root and the remote framework, and every answer of theirs in its
// failure form. The module must start, take input and stop without a
// crash, keeping nothing.
Sim::SimWorkstation::Setup nullHostSetup() {
  Sim::SimWorkstation::Setup setup;
  setup.project = false;
  setup.controllerPorts = false;
  return setup;
}

// One session on such a host: passes, every control, passes; false with the
// run failed when the module cannot be run or leaves something.
bool nullHostSession(CheckRun& run, Sim::SimWorkstation& workstation, const std::string& where) {
  ModuleLink module;
  std::string error;
  if (!startThroughExports(module, workstation, run.options().modulePath, error))
    return run.fail(error);
  Sim::SimSessionSteps steps(workstation);
  steps.passes(20);
  steps.everyControl();
  steps.passes(20);
  endThroughExports(module, workstation);
  const std::string left = workstation.leftOnHostText();
  return left.empty() || run.fail(where + " the module " + left);
}

bool nullHost(CheckRun& run) {
  const std::int64_t threads = Platform::processThreadCount();
  std::vector<std::string> operations;
  {
    // A first session, answering normally, lists the operations the module
    // calls on such a host.
    Sim::SimWorkstation workstation(nullHostSetup());
    run.progress("null host: the operations");
    if (!nullHostSession(run, workstation, "without a device or project")) return false;
    for (const auto& entry : workstation.faults().operationCounts())
      operations.push_back(entry.first);
  }
  for (const Sim::SimFaultPlan::TextForm form :
       {Sim::SimFaultPlan::TextForm::null, Sim::SimFaultPlan::TextForm::unterminated}) {
    Sim::SimWorkstation workstation(nullHostSetup());
    workstation.faults().setTextForm(form);
    for (const std::string& operation : operations) workstation.faults().failFrom(operation, 1);
    // Also what the first session did not reach.
    for (const char* operation :
         {"FUnknown.queryInterface", "IHostRoot.requestInterface", "IIdleManager.getTime"})
      workstation.faults().failFrom(operation, 1);
    run.progress("null host: every answer null");
    if (!nullHostSession(run, workstation, "on a host that answers null everywhere")) return false;
  }
  return threadsBack(run, threads);
}

}  // namespace

void addSessionChecks(std::vector<Check>& checks) {
  for (const auto& [name, text] : bundledScenarios()) {
    const std::string scenarioName = name;
    const std::string scenarioText = text;
    checks.push_back({"scenario." + name, 3, "scenarios/" + name + ".scn with its expectations",
                      [scenarioName, scenarioText](CheckRun& run) {
                        return playScenario(run, scenarioName, scenarioText);
                      }});
  }
  checks.push_back(
      {"null_host", 3, "no device, no project, a host that answers null everywhere", nullHost});
}

}  // namespace Corvalune::Host
