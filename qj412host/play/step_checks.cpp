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

// The value as a number, or its display text.
bool shows(Sim::SimParameter& parameter, const std::string& expected) {
  if (parameter.displayText() == expected) return true;
  char* end = nullptr;
  const double wanted = std::strtod(expected.c_str(), &end);
  return end != expected.c_str() && *end == '\0' &&
         std::fabs(wanted - parameter.value()) <= 1e-4 * std::fmax(1.0, std::fabs(wanted));
}

}  // namespace

Observation parameter(Rig& rig, const Step& step) {
  Observation observation{false, "no such parameter"};
  for (auto& entry : rig.project().parameters()) {
    if (entry.first != step.text) continue;
    Sim::SimParameter& parameter = *entry.second;
    observation.seen = number(parameter.value()) + " (" + parameter.displayText() + ")";
    observation.held = shows(parameter, step.value);
  }
  return observation;
}

Observation lamp(Rig& rig, const Step& step) {
  const int32 row = rig.surface().rowOf(step.control);
  const LampTracker& lamps = rig.lamps();
  // On and off are what the lamp shows now; blinking is its recent past.
  const std::string now = lamps.value(row) > 0 ? "on" : "off";
  const bool blinking = lamps.blinking(row, rig.now());
  return {step.value == "blinking" ? blinking : step.value == now,
          blinking ? "blinking, now " + now : now};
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

}  // namespace Corvalune::Host::Checks
