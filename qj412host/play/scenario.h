#pragma once

// Scenario files: plain text, one step a line, "#" starts a comment. The
// steps and their arguments are checked when the file is read, so that a
// mistake is reported with its file and line before anything runs.

#include <string>
#include <vector>

namespace Corvalune::Host {

struct Step {
  enum class Kind {
    press,          // control
    release,        // control
    tap,            // control
    hold,           // control, number (ms)
    chord,          // control, second, number (ms, 0 for a short chord)
    turn,           // control, number (clicks, negative counter-clockwise)
    fader,          // number (device position)
    faderTouch,     //
    faderRelease,   //
    selectChannel,  // text (name or 1-based number)
    addChannel,     //
    removeChannel,  // text
    transportStart,
    transportStop,
    automationWrite,  // number (1 on, 0 off)
    selectPage,       // text
    closeProject,
    detect,
    idle,             // number (ms)
    expectParameter,  // text (path), value
    expectLamp,       // control, value (on, off, blinking)
    expectFader,      // number
    expectPage,       // text
    expectMode,       // text
    expectSent,       // bytes
  };
  Kind kind = Kind::idle;
  std::string control;
  std::string second;
  std::string text;
  std::string value;
  int number = 0;
  std::vector<unsigned char> bytes;
  // Where it came from, for messages: "file:line" and the line itself.
  std::string where;
  std::string line;
};

struct Scenario {
  std::string name;
  std::vector<Step> steps;
};

// Reads a scenario; on a mistake answers false with "file:line: what" in
// `error`. `controls` are the names a step may use.
bool parseScenario(const std::string& name, const std::string& text,
                   const std::vector<std::string>& controls, Scenario& scenario,
                   std::string& error);
bool readScenarioFile(const std::string& path, const std::vector<std::string>& controls,
                      Scenario& scenario, std::string& error);

// The steps of the built-in demo, in the same format.
const char* demoScenarioText();

}  // namespace Corvalune::Host
