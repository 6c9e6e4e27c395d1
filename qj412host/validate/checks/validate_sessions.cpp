// Level 3: whole sessions. Every scenario of scenarios/ with its
// expectations, as qj412-host play runs it, and a session on a host that
// has no device and no project and answers null everywhere.

#include <string>
#include <vector>

#include "platform/platform.h"
#include "qj412host/play/scenario.h"
#include "qj412host/play/session.h"
#include "qj412host/validate/validate.h"
#include "qj412host/validate/validate_drive.h"

namespace Corvalune::Host {

namespace {

bool threadsBack(CheckRun& run, std::int64_t baseline) {
  std::int64_t now = 0;
  if (threadsReturnTo(baseline, &now)) return true;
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
    Session session(module, false);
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
bool nullHost(CheckRun& run) {
  const std::int64_t threads = Platform::processThreadCount();
  std::vector<std::string> operations;
  {
    // A first session, answering normally, lists the operations the module
    // calls on such a host.
    Drive drive(Drive::Setup{false, false});
    std::string error;
    run.progress("null host: the operations");
    if (!drive.start(run.options().modulePath, error)) return run.fail(error);
    drive.pass(20);
    drive.everyControl();
    drive.shutdown();
    for (const auto& entry : drive.faults().operationCounts()) operations.push_back(entry.first);
    const std::string left = drive.leftOnHost();
    if (!left.empty()) return run.fail("without a device or project the module " + left);
  }
  for (const Sim::SimFaultPlan::TextForm form :
       {Sim::SimFaultPlan::TextForm::null, Sim::SimFaultPlan::TextForm::unterminated}) {
    Drive drive(Drive::Setup{false, false});
    drive.faults().setTextForm(form);
    for (const std::string& operation : operations) drive.faults().failFrom(operation, 1);
    // Also what the first session did not reach.
    for (const char* operation :
         {"FUnknown.queryInterface", "IHostRoot.requestInterface", "IIdleManager.getTime"})
      drive.faults().failFrom(operation, 1);
    std::string error;
    run.progress("null host: every answer null");
    if (!drive.start(run.options().modulePath, error)) return run.fail(error);
    drive.pass(20);
    drive.everyControl();
    drive.pass(20);
    drive.shutdown();
    const std::string left = drive.leftOnHost();
    if (!left.empty()) return run.fail("on a host that answers null everywhere the module " + left);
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
