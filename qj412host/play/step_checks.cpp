// What each expectation looks at; the table of step kinds names them, and
// the transcript tells whether it held and, when not, what was seen.

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "qj412host/play/rig.h"
#include "qj412host/play/scenario.h"
#include "qj412host/play/step_actions.h"

namespace Corvalune::Host::Checks {

namespace {

std::string number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// All the digits, for a value that was not within its tolerance.
std::string valueText(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// The value as a number, or its display text; with a tolerance, the value
// within it either way.
bool shows(Sim::SimParameter& parameter, const std::string& expected, double tolerance) {
  if (tolerance < 0 && parameter.displayText() == expected) return true;
  char* end = nullptr;
  const double wanted = std::strtod(expected.c_str(), &end);
  if (end == expected.c_str() || *end != '\0') return false;
  const double off = std::fabs(wanted - parameter.value());
  return tolerance >= 0 ? off <= tolerance : off <= 1e-4 * std::fmax(1.0, std::fabs(wanted));
}

// The keep-alive, once a second: nothing the module was asked to send.
bool isKeepAlive(const std::vector<uint8>& message) {
  return message == std::vector<uint8>{0xF0, 0x43, 0x10, 0x3E, 0x15, 0x00, 0x01, 0xF7};
}

Observation editing(Rig& rig, const Step& step, bool wanted) {
  Sim::SimParameter* parameter = rig.parameter(step.text);
  if (parameter == nullptr) return {false, "no such parameter"};
  return {parameter->editing() == wanted, parameter->editing() ? "touched" : "released"};
}

}  // namespace

Observation parameter(Rig& rig, const Step& step) {
  Observation observation{false, "no such parameter"};
  for (auto& entry : rig.project().parameters()) {
    if (entry.first != step.text) continue;
    Sim::SimParameter& parameter = *entry.second;
    observation.seen =
        (step.tolerance >= 0 ? valueText(parameter.value()) : number(parameter.value())) + " (" +
        parameter.displayText() + ")";
    observation.held = shows(parameter, step.value, step.tolerance);
  }
  return observation;
}

Observation lamp(Rig& rig, const Step& step) {
  const int32 row = rig.surface().rowOf(step.control);
  const LampTracker& lamps = rig.lamps();
  // On and off are what the lamp shows now; blinking is its recent past.
  const std::string now = lamps.value(row) > 0 ? "on" : "off";
  const bool blinking = lamps.blinking(row, rig.now());
  // Steady: on or off, and not blinking.
  const bool held = step.value == "blinking" ? blinking
                    : step.value.rfind("steady ", 0) == 0
                        ? !blinking && step.value == "steady " + now
                        : step.value == now;
  return {held, blinking ? "blinking, now " + now : now};
}

Observation fader(Rig& rig, const Step& step) {
  const int32 sent = rig.lamps().fader();
  return {sent == step.number, sent < 0 ? "nothing sent to the fader" : std::to_string(sent)};
}

Observation page(Rig& rig, const Step& step) {
  const std::string& page = rig.surface().page();
  return {page == step.text, page.empty() ? "no page" : page};
}

Observation mode(Rig& rig, const Step& step) {
  const Sim::SimSurface& surface = rig.surface();
  return {surface.mode() == step.text || surface.studioMode() == step.text,
          surface.mode() + (surface.studioMode().empty() ? "" : ", " + surface.studioMode())};
}

Observation sent(Rig& rig, const Step& step) {
  // What the controller was sent since the last look.
  const std::vector<std::vector<uint8>> messages = rig.transcript().takeSent();
  Observation observation{false, messages.empty() ? "nothing sent" : ""};
  for (const std::vector<uint8>& message : messages) {
    observation.held = observation.held || message == step.bytes;
    observation.seen += (observation.seen.empty() ? "" : "; ") + Sim::hexBytes(message);
  }
  return observation;
}

Observation touched(Rig& rig, const Step& step) { return editing(rig, step, true); }

Observation released(Rig& rig, const Step& step) { return editing(rig, step, false); }

Observation selected(Rig& rig, const Step& step) {
  const Sim::SimChannel* channel = rig.project().selectedChannel();
  const int32 wanted = rig.channelIndex(step.text);
  const bool held = channel != nullptr && wanted >= 0 && channel == &rig.project().channel(wanted);
  return {held, channel == nullptr ? "no channel selected" : channel->name()};
}

Observation command(Rig& rig, const Step& step) {
  // The commands the host carried out since the last look.
  const std::vector<std::string> commands = rig.workstation().keyCommands().takeCarriedOut();
  Observation observation{false, commands.empty() ? "no command" : ""};
  for (const std::string& command : commands) {
    observation.held = observation.held || command == step.text;
    observation.seen += (observation.seen.empty() ? "" : "; ") + command;
  }
  return observation;
}

Observation nothingSent(Rig& rig, const Step&) {
  // Since the last look, besides the keep-alive.
  Observation observation{true, ""};
  for (const std::vector<uint8>& message : rig.transcript().takeSent()) {
    if (isKeepAlive(message)) continue;
    observation.held = false;
    observation.seen += (observation.seen.empty() ? "" : "; ") + Sim::hexBytes(message);
  }
  return observation;
}

}  // namespace Corvalune::Host::Checks
