#pragma once

// The scenario language in one table: every kind of step, the words it is
// written with and the arguments that follow them, what it does (or, for
// an expectation, what it looks at), how the transcript shows it and
// whether the panel's live input may run it. The parser, the writer, the
// interpreter, the checker, the transcript and the panel's filter and
// recorder all work from it: a new kind of step is one more entry and its
// action.

#include <string>
#include <vector>

#include "simhost/surface/sim_device_vocabulary.h"
#include "simhost/workstation/sim_workstation.h"

namespace Corvalune::Host {

class Rig;
struct Step;

// What follows a step's words, in order; each fills fields of the Step.
enum class Argument {
  control,    // NAME: one of the controller's controls (Step::control, then Step::second)
  time,       // N ms, N at least 0 (Step::number)
  holdTime,   // [hold N ms]: 0 without (Step::number)
  clicks,     // ±N [clicks]: N other than 0, negative counter-clockwise (Step::number)
  position,   // N: the fader's position, 0 to 16383 (Step::number)
  number,     // N (Step::number)
  onOff,      // on | off (Step::number, 1 or 0)
  lampState,  // on | off | blinking | steady on | steady off (Step::value)
  channel,    // NAME | N: a channel of the project by name or 1-based number (Step::text)
  page,       // NAME: a page that the module created (Step::text)
  name,       // NAME (Step::text)
  parameter,  // PATH VALUE [within TOLERANCE]: PATH in double quotes when it has spaces
              // (Step::text, Step::value; the tolerance in Step::tolerance, -1 without)
  bytes,      // HEX ...: bytes in hexadecimal (Step::bytes)
  // The host as validate's random sessions drive it:
  count,       // N, 0 or more (Step::number)
  signedTime,  // ±N ms: the host's clock either way (Step::number)
  rowValue,    // value N: any 32-bit number (Step::secondNumber)
  every,       // every N ms, N at least 0 (Step::secondNumber)
  path,        // PATH: a parameter, in double quotes when it has spaces (Step::text)
  change,      // value X | range LO HI | default X | steps N | text N bytes of HH: what
               // the host changes (Step::value the word; X, LO, HI in Step::real and
               // Step::secondReal, nan, inf and -inf too; N in Step::number; the
               // text's byte HH, in hexadecimal, in Step::secondNumber)
  notify,      // [notify]: the parameter's dependents told (Step::notify)
  operation,   // OPERATION: a host call as the fault plan names it,
               // "IHostParameter.getDisplayText" (Step::text)
  fromCall,    // [from N]: from its N-th call on, 1 without (Step::number)
  textForm,    // [text null|empty|overlong|unterminated]: how failing texts answer,
               // empty without (Step::value)
  // The host's settings:
  yesNo,     // yes | no (Step::number, 1 or 0)
  decimals,  // N, 0 to 9 (Step::number)
  product,   // NAME version V [build B]: NAME in double quotes when it has spaces
             // (Step::text, Step::value, Step::second; the build "" without)
  portName,  // NAME input|output: NAME in double quotes when it has spaces (Step::text;
             // Step::number 1 for input)
  thread,    // main | worker thread (Step::value)
};
// channel, page, name, parameter and bytes take the rest of the line.

// How the transcript shows a step.
enum class Shown {
  controller,  // "ctrl": each message the controller sends, with its MIDI bytes
  asWritten,   // "host": the step as written, a channel by its name
  byAction,    // "host": the lines the action tells, with what it found
  check,       // "check" and the step's line when it held; "FAIL" and what was seen
  setting,     // a host setting: "host" and the line, before the start's own lines are over
};

// Which controls a kind's control arguments may name.
enum ControlsAllowed : unsigned {
  kKeys = 1u << static_cast<unsigned>(Sim::ControlKind::key),
  kKnobs = 1u << static_cast<unsigned>(Sim::ControlKind::knob) |
           1u << static_cast<unsigned>(Sim::ControlKind::jog),
  kFader = 1u << static_cast<unsigned>(Sim::ControlKind::fader),
  // Only controls with a lamp.
  kLamps = 1u << 8,
  kAnyControl = kKeys | kKnobs | kFader,
};

// What an expectation saw.
struct Observation {
  bool held = false;
  // What was there instead, told when it did not hold.
  std::string seen;
};

struct StepKind {
  // The words it begins with: "press", "fader touch", "expect lamp".
  const char* name;
  std::vector<Argument> arguments;
  Shown shown;
  // What it does on the session: the controller's messages or the host's
  // action, settled and shown. False when it cannot run.
  bool (*act)(Rig&, const Step&);
  // An expectation's look at the session (act is null).
  Observation (*observe)(Rig&, const Step&);
  // Whether the panel's live input may run it.
  bool live;
  // What its control arguments may name.
  unsigned controls = kAnyControl;
  // A host setting's part of the workstation's setup (act and observe are
  // null): settings come before a scenario's first step.
  void (*configure)(Sim::SimWorkstation::Setup&, const Step&) = nullptr;
};

// Every kind, in the order the reference lists them.
const std::vector<StepKind>& stepKinds();
// The kind with that name, or null.
const StepKind* findStepKind(const std::string& name);

// How an argument is written, for messages and the reference: "NAME",
// "N ms", "[hold N ms]", "on|off".
const char* argumentForm(Argument argument);
// The kind as written with its arguments: "chord NAME NAME [hold N ms]".
std::string stepForm(const StepKind& kind);
// What the kind's control arguments may name: "a key", "a knob or the jog
// wheel", "a key with a lamp".
std::string controlsForm(unsigned controls);

}  // namespace Corvalune::Host
