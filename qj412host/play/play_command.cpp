/*
 * Plays scenarios one after another and turns their outcome into an exit code. All of them are
 * read before the first module is loaded, so a mistake in the last file stops the run before
 * anything plays. Each scenario then goes through load, start, play and shutdown in that order.
 */
#include "qj412host/play/play_command.h"

#include <cstdio>

#include "qj412host/hosting/exit_codes.h"
#include "qj412host/hosting/module_link.h"
#include "qj412host/play/scenario.h"
#include "qj412host/play/session.h"

namespace Corvalune::Host {

namespace {

bool readScenarios(const PlayOptions& options, std::vector<Scenario>& scenarios) {
  std::string error;
  if (options.files.empty()) {
    Scenario demo;
    if (!parseScenario("demo", demoScenarioText(), controlNames(), demo, error)) {
      std::fprintf(stderr, "qj412-host: %s\n", error.c_str());
      return false;
    }
    scenarios.push_back(std::move(demo));
  }
  for (const std::string& file : options.files) {
    Scenario scenario;
    if (!readScenarioFile(file, controlNames(), scenario, error)) {
      std::fprintf(stderr, "qj412-host: %s\n", error.c_str());
      return false;
    }
    scenarios.push_back(std::move(scenario));
  }
  return true;
}

}  // namespace

int runPlay(const PlayOptions& options) {
  std::vector<Scenario> scenarios;
  if (!readScenarios(options, scenarios)) return kBadInput;
  int result = kPassed;
  for (const Scenario& scenario : scenarios) {
    // A session of its own for each scenario, the module loaded afresh.
    std::string error;
    ModuleLink module;
    if (!module.load(options.modulePath, error)) {
      std::fprintf(stderr, "qj412-host: %s\n", error.c_str());
      return kBadInput;
    }
    Session session(module, options.trace, scenario.setup);
    if (!session.start(error)) {
      // A start can fail halfway, so the session is ended before the error is told.
      session.shutdown();
      std::fprintf(stderr, "qj412-host: %s: %s\n", options.modulePath.c_str(), error.c_str());
      return kBadInput;
    }
    const bool played = session.play(scenario);
    const bool clean = session.shutdown();
    if (!played || !clean) result = kFailed;
    // A failed step ends the run, while a shutdown that was not clean only marks the result and
    // lets the next scenario play.
    if (!played) break;
  }
  return result;
}

}  // namespace Corvalune::Host
