// The session as the virtual panel sees it: which live steps it takes, and
// its state as one JSON document.

#include <nlohmann/json.hpp>

#include "qj412host/play/session.h"

namespace Corvalune::Host {

namespace {

// Live input may pause the session for at most this long in one step.
constexpr int kLongestLiveWaitMs = 10000;
// The fader has a row of its own, but liveState reports it under a separate key, so the lamp loop
// skips this row.
constexpr int32 kFaderRow = 0;
// liveState lists a declared row as a lamp only when its maximum is exactly this.
constexpr int32 kLampMaximum = 127;

bool isExpectation(Step::Kind kind) {
  using K = Step::Kind;
  return kind == K::expectParameter || kind == K::expectLamp || kind == K::expectFader ||
         kind == K::expectPage || kind == K::expectMode || kind == K::expectSent;
}

bool refuse(std::string& why, const std::string& text) {
  why = text;
  return false;
}

}  // namespace

bool Session::accepts(const Step& step, std::string& why) {
  using K = Step::Kind;
  if (isExpectation(step.kind))
    return refuse(why, "expectations belong in scenario files; the panel shows the state instead");
  // An empty name means the step has no such argument, so only the names given are looked up.
  for (const std::string* name : {&step.control, &step.second}) {
    if (name->empty()) continue;
    const int32 row = surface_.rowOf(*name);
    if (row < 0) return refuse(why, "the module declared no control \"" + *name + "\"");
    if (name->rfind("virtButton", 0) == 0)
      return refuse(why, "\"" + *name + "\" is a virtual row: the controller has no such key");
  }
  if ((step.kind == K::idle || step.kind == K::hold || step.kind == K::chord) &&
      step.number > kLongestLiveWaitMs)
    return refuse(why, "at most " + std::to_string(kLongestLiveWaitMs) + " ms in one step");
  if (step.kind == K::selectChannel || step.kind == K::removeChannel) {
    // A channel matches by its name or by its number counted from 1, so "2" finds index 1.
    for (int32 i = 0; i < project_.channelCount(); ++i)
      if (project_.channel(i).name() == step.text || std::to_string(i + 1) == step.text)
        return true;
    return refuse(why, "no channel \"" + step.text + "\" in the project");
  }
  if (step.kind == K::selectPage && framework_.page(step.text) == nullptr)
    return refuse(why, "the module created no page \"" + step.text + "\"");
  return true;
}

// Takes a snapshot of the session as JSON text. The top-level keys are the same in every state:
// with no channel selected, channel is null, automationWrite is false and strip is an empty array.
std::string Session::liveState() {
  using nlohmann::json;
  json state;
  state["time"] = host_.now();
  state["page"] = surface_.page();
  state["mode"] = surface_.mode();
  state["studio"] = surface_.studioMode();
  state["projectOpen"] = projectOpen_;
  // A negative value means nothing was sent to the fader; null keeps that apart from position 0.
  state["fader"] = faderSent_ < 0 ? json(nullptr) : json(faderSent_);

  json lamps = json::object();
  for (const std::string& name : controlNames()) {
    const int32 row = surface_.rowOf(name);
    if (row < 0 || row == kFaderRow) continue;
    const ControlDescriptor* control = surface_.row(row);
    if (control == nullptr || control->maximum != kLampMaximum) continue;
    const auto sent = lamps_.find(row);
    // A lamp without an entry in lamps_ is reported with value 0.
    lamps[name] = {{"value", sent == lamps_.end() ? 0 : sent->second.value},
                   {"state", lampState(row)}};
  }
  state["lamps"] = std::move(lamps);

  json channels = json::array();
  // A closed project counts as having no selection, though its channels are still listed below.
  Sim::SimChannel* selected = projectOpen_ ? project_.selectedChannel() : nullptr;
  for (int32 i = 0; i < project_.channelCount(); ++i) {
    Sim::SimChannel& channel = project_.channel(i);
    // Compared by address, so of two channels with equal names only the selected one is marked.
    channels.push_back({{"name", channel.name()}, {"selected", &channel == selected}});
  }
  state["channels"] = std::move(channels);

  // The selected channel's strip, by the path below the channel.
  json strip = json::array();
  if (selected != nullptr) {
    // Every parameter key must begin with this prefix, which is cut off below. For a channel
    // "Audio 1" it is 14 characters long, so "Mixer/Audio 1/volume" becomes "volume"; substr
    // throws when a key is shorter than the prefix.
    const std::string prefix = "Mixer/" + selected->name() + "/";
    for (auto& entry : selected->parameters()) {
      Sim::SimParameter& parameter = *entry.second;
      strip.push_back({{"path", entry.first.substr(prefix.size())},
                       {"value", parameter.value()},
                       {"text", parameter.displayText()},
                       {"touched", parameter.isEditing()}});
    }
    state["channel"] = selected->name();
    // The value is a number; from 0.5 up it counts as on, as for the transport switches below.
    state["automationWrite"] = selected->strip("writeEnable")->value() >= 0.5;
  } else {
    state["channel"] = nullptr;
    state["automationWrite"] = false;
  }
  state["strip"] = std::move(strip);

  json transport = json::object();
  for (const char* name : {"start", "record", "cycle"})
    transport[name] = project_.transportParameter(name)->value() >= 0.5;
  transport["position"] = project_.transportPosition.displayText();
  state["transport"] = std::move(transport);
  // dump throws when a string is not valid UTF-8, so names and display texts must be.
  return state.dump();
}

}  // namespace Corvalune::Host
