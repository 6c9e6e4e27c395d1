#pragma once

// Scenario files: plain text, one step a line, "#" starts a comment. The
// steps and their arguments are checked when the file is read, so that a
// mistake is reported with its file and line before anything runs. The
// kinds of step and their arguments are those of the table in
// step_kinds.h.

#include <string>
#include <vector>

#include "qj412host/play/step_kinds.h"
#include "simhost/surface/sim_device_vocabulary.h"

namespace Corvalune::Host {

// The names of the controller's controls, as a scenario may use them.
using Sim::controlNames;

struct Step {
  const StepKind* kind = nullptr;
  // The arguments, each in the field its form fills (step_kinds.h).
  std::string control;
  std::string second;
  std::string text;
  std::string value;
  int number = 0;
  // A row's value, the time between passes, a display text's byte.
  int secondNumber = 0;
  // A parameter's numbers as the host sets them; nan and the infinities too.
  double real = 0.0;
  double secondReal = 0.0;
  bool notify = false;
  // A value expectation's tolerance, either way; -1 without one.
  double tolerance = -1.0;
  std::vector<unsigned char> bytes;
  // Where it came from, for messages: "file:line" and the line itself.
  std::string where;
  std::string line;
};

struct Scenario {
  std::string name;
  // The host's settings at its top, in order, and the setup they make.
  std::vector<Step> settings;
  Sim::SimWorkstation::Setup setup;
  std::vector<Step> steps;
};

// Reads a scenario; on a mistake answers false with "file:line: what: the
// line" in `error`. `controls` are the names a step may use. The channels,
// pages and parameters that the steps name are checked against the
// built-in project as the steps before them leave it (channels added and
// removed) and the module's pages on the host the settings make.
bool parseScenario(const std::string& name, const std::string& text,
                   const std::vector<std::string>& controls, Scenario& scenario,
                   std::string& error);
bool readScenarioFile(const std::string& path, const std::vector<std::string>& controls,
                      Scenario& scenario, std::string& error);
// One line as one step (no file, no line number); false with what is
// wrong, also for a line with no step.
bool parseStep(const std::string& line, const std::vector<std::string>& controls, Step& step,
               std::string& error);
// The step as a line that reads back as the same step.
std::string writeStep(const Step& step);

// What is wrong with a channel, page or parameter that is not there, and
// what there is: the same words from the parser and from the session.
std::string noChannel(const std::string& name, const std::vector<std::string>& channels);
std::string noPage(const std::string& name, const std::vector<std::string>& pages);
std::string noParameter(const std::string& path);

// The steps of the built-in demo, in the same format.
const char* demoScenarioText();

}  // namespace Corvalune::Host
