#include "qj412host/panel/live_state.h"

#include <nlohmann/json.hpp>

namespace Corvalune::Host {

namespace {

using nlohmann::json;

// The largest value a lamp's row takes.
constexpr int32 kLampMaximum = 127;

json lampsOf(Session& session) {
  const Sim::SimSurface& surface = *session.workstation().surface();
  json lamps = json::object();
  for (const std::string& name : controlNames()) {
    const int32 row = surface.rowOf(name);
    if (row < 0 || row == Sim::kFaderRow) continue;
    const ControlDescriptor* control = surface.row(row);
    if (control == nullptr || control->maximum != kLampMaximum) continue;
    lamps[name] = {{"value", session.lamps().value(row)},
                   {"state", session.lamps().state(row, session.now())}};
  }
  return lamps;
}

// The selected channel's strip, by the path below the channel.
json stripOf(Sim::SimChannel& channel) {
  json strip = json::array();
  const std::string prefix = "Mixer/" + channel.name() + "/";
  for (auto& entry : channel.parameters()) {
    Sim::SimParameter& parameter = *entry.second;
    strip.push_back({{"path", entry.first.substr(prefix.size())},
                     {"value", parameter.value()},
                     {"text", parameter.displayText()},
                     {"touched", parameter.isEditing()}});
  }
  return strip;
}

// The knob mode as the host sees it: which of the selected channel's
// parameters the module's EQ knobs hold. In mode 0 they hold the EQ, in
// mode 1 the Quick Controls and sends 1 to 4, in mode 2 the Quick Controls
// and sends 5 to 8.
int32 knobModeOf(Sim::SimChannel* channel) {
  if (channel == nullptr) return 0;
  constexpr int32 kBandCount = 4;
  for (int32 band = 1; band <= kBandCount; ++band) {
    if (channel->send(band + kBandCount).extraReferences() > 0) return 2;
    if (channel->send(band).extraReferences() > 0) return 1;
  }
  return 0;
}

// The module acts on these itself, whatever the host binds to them: the
// knobs through its service, the EQ-type key and, in "Nexus Knob Mode", the
// Jog key.
bool moduleHandles(const std::string& control) {
  if (control == "Pan" || control == "EQType" || control == "Jog") return true;
  return control.rfind("EQ", 0) == 0 && control.find("_ON") == std::string::npos;
}

// The controls that do nothing on the active page and modes, each with why.
json unassignedOf(Sim::SimWorkstation& workstation) {
  json unassigned = json::object();
  Sim::SimSurface& surface = *workstation.surface();
  if (workstation.framework().page(surface.page()) == nullptr) return unassigned;
  const std::string where = surface.page() + ", " + surface.mode();
  for (const std::string& name : controlNames()) {
    if (moduleHandles(name)) continue;
    const Sim::SimBinding* binding = surface.bindingOf(name);
    if (binding == nullptr) {
      unassigned[name] = "no binding on " + where;
    } else if (binding->kind == Sim::SimBinding::Kind::assignable &&
               binding->parameter != "wheel") {
      unassigned[name] =
          binding->object + " " + binding->parameter + ", nothing assigned (" + where + ")";
    }
  }
  return unassigned;
}

}  // namespace

std::string liveState(Session& session) {
  Sim::SimWorkstation& workstation = session.workstation();
  Sim::SimProject& project = workstation.project();
  const Sim::SimSurface& surface = *workstation.surface();
  const int32 fader = session.lamps().fader();
  json state;
  state["time"] = session.now();
  state["page"] = surface.page();
  state["mode"] = surface.mode();
  state["studio"] = surface.studioMode();
  state["projectOpen"] = project.isOpen();
  state["fader"] = fader < 0 ? json(nullptr) : json(fader);
  state["lamps"] = lampsOf(session);

  json channels = json::array();
  Sim::SimChannel* selected = project.isOpen() ? project.selectedChannel() : nullptr;
  for (int32 i = 0; i < project.channelCount(); ++i) {
    Sim::SimChannel& channel = project.channel(i);
    channels.push_back({{"name", channel.name()}, {"selected", &channel == selected}});
  }
  state["channels"] = std::move(channels);
  state["channel"] = selected != nullptr ? json(selected->name()) : json(nullptr);
  state["automationWrite"] = selected != nullptr && selected->strip("writeEnable")->value() >= 0.5;
  state["strip"] = selected != nullptr ? stripOf(*selected) : json::array();
  state["knobMode"] = knobModeOf(selected);
  state["unassigned"] = unassignedOf(workstation);

  json transport = json::object();
  for (const char* name : {"start", "record", "cycle"})
    transport[name] = project.transportParameter(name)->value() >= 0.5;
  transport["position"] = project.transportPosition.displayText();
  state["transport"] = std::move(transport);
  return state.dump();
}

}  // namespace Corvalune::Host
