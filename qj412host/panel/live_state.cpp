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

  json transport = json::object();
  for (const char* name : {"start", "record", "cycle"})
    transport[name] = project.transportParameter(name)->value() >= 0.5;
  transport["position"] = project.transportPosition.displayText();
  state["transport"] = std::move(transport);
  return state.dump();
}

}  // namespace Corvalune::Host
