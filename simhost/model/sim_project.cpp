#include "simhost/model/sim_project.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace Corvalune::Sim {

namespace {

std::string formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

template <class Object>
void collect(Object& object, const std::string& name, std::vector<std::string>& held) {
  if (object.extraReferences() != 0)
    held.push_back(name + ":" + std::to_string(object.extraReferences()));
}

constexpr int32 kFirstGainTag = 4127;
constexpr int32 kFirstFrequencyTag = 4131;
constexpr int32 kFirstQTag = 4135;
constexpr int32 kBandCount = 4;

// The fader's level at 0 dB: the level runs as the cube of the position up
// to +6 dB at the top.
constexpr double kUnityVolume = 0.7937;

std::string switchText(double value) { return value >= 0.5 ? "On" : "Off"; }

void makeSwitch(SimParameter& parameter) {
  parameter.setRange(0.0, 1.0);
  parameter.setStepCount(1);
  parameter.setFormatter(switchText);
}

std::string decibels(double level) {
  if (level <= 0.0) return "-inf dB";
  return formatted("%.1f dB", 20.0 * std::log10(std::pow(level / kUnityVolume, 3.0)));
}

void makeLevel(SimParameter& parameter) {
  parameter.setRange(0.0, 1.0);
  parameter.setCurrent(kUnityVolume);
  parameter.setDefault(kUnityVolume);
  parameter.setFormatter(decibels);
}

const char* const kBandTypes[] = {"Low Shelf", "Peak",     "High Shelf",
                                  "Low Cut",   "High Cut", "Notch"};
constexpr int32 kBandTypeCount = 6;
const char* const kWaveforms[] = {"Saw", "Square", "Triangle", "Sine"};

std::string positionText(double ticks) {
  const long total = std::lround(ticks);
  const long perBar = SimProject::kTicksPerBeat * SimProject::kBeatsPerBar;
  char text[64];
  std::snprintf(text, sizeof text, "%ld.%ld.%03ld", total / perBar + 1,
                (total % perBar) / SimProject::kTicksPerBeat + 1,
                total % SimProject::kTicksPerBeat);
  return text;
}

}  // namespace

// --- SimChannel -------------------------------------------------------------------

SimChannel::SimChannel(SimHost& host, const std::string& name, bool midi)
    : name_(name),
      object_(host, name.c_str()),
      selected_(0, name + ".selected"),
      panner_(host, "Panner"),
      pan_(host, name + ".pan"),
      eq_(host, "EQ"),
      quickControls_(host, "Quick Controls"),
      sends_(host, "Sends"),
      volume_(host, name + ".volume") {
  panner_.setLogName(name + ".Panner");
  eq_.setLogName(name + ".EQ");
  quickControls_.setLogName(name + ".Quick Controls");
  sends_.setLogName(name + ".Sends");

  selected_.useFaultPlan(&host.faults(), selected_.notifierName());
  object_.setMember("selected", &selected_);
  pan_.setRange(-1.0, 1.0);
  pan_.setDefault(0.0);
  if (midi) {
    object_.setMember("pan", pan_.asValue());
  } else {
    panner_.setMember("panX", pan_.asValue());
    object_.addChild(&panner_);
  }

  addEq(host);
  addQuickControls(host);
  addSends(host);

  makeLevel(volume_);
  for (const char* strip : kSwitchNames) {
    auto& parameter =
        *switches_.emplace_back(std::make_unique<SimParameter>(host, name + "." + strip));
    makeSwitch(parameter);
  }
}

void SimChannel::addEq(SimHost& host) {
  for (int32 tag = kFirstEqTag; tag <= kLastEqTag; ++tag) {
    auto& parameter = *eqParameters_.emplace_back(
        std::make_unique<SimParameter>(host, name_ + ".eq" + std::to_string(tag)));
    if (tag >= kFirstGainTag && tag < kFirstFrequencyTag) {
      parameter.setRange(-24.0, 24.0);
      parameter.setDefault(0.0);
      parameter.setFormatter([](double v) { return formatted("%.1f dB", v); });
    } else if (tag >= kFirstFrequencyTag && tag < kFirstQTag) {
      parameter.setRange(20.0, 20000.0);
      parameter.setCurrent(1000.0);
      parameter.setFormatter([](double v) { return formatted("%.0f Hz", v); });
    } else if (tag >= kFirstQTag) {
      parameter.setRange(0.5, 12.0);
      parameter.setCurrent(1.0);
    } else if (tag >= kFirstBandOnTag && tag < kFirstBandOnTag + kBandCount) {
      makeSwitch(parameter);
      parameter.setCurrent(1.0);
    } else if (tag >= kFirstBandTypeTag && tag < kFirstBandTypeTag + kBandCount) {
      parameter.setRange(0.0, kBandTypeCount - 1);
      parameter.setStepCount(kBandTypeCount - 1);
      parameter.setCurrent(1.0);
      parameter.setFormatter([](double v) {
        const long index = std::lround(v);
        return std::string(index >= 0 && index < kBandTypeCount ? kBandTypes[index] : "?");
      });
    } else if (tag == kBypassTag) {
      makeSwitch(parameter);
    }
    eq_.setParameter(tag, parameter.asValue());
  }
  object_.addChild(&eq_);
}

void SimChannel::addQuickControls(SimHost& host) {
  for (int32 n = 1; n <= kQuickControlCount; ++n) {
    auto& parameter = *quickControlParameters_.emplace_back(
        std::make_unique<SimParameter>(host, name_ + ".qc" + std::to_string(n)));
    parameter.setRange(0.0, 127.0);
    if (n == 7) {
      parameter.setStepCount(127);
      parameter.setFormatter([](double v) { return std::to_string(std::lround(v)); });
    } else if (n == 8) {
      parameter.setRange(0.0, 3.0);
      parameter.setStepCount(3);
      parameter.setFormatter([](double v) {
        const long index = std::lround(v);
        return std::string(index >= 0 && index < 4 ? kWaveforms[index] : "?");
      });
    }
    quickControls_.setMember("QuickControl" + std::to_string(n), parameter.asValue());
  }
  object_.addChild(&quickControls_);
}

void SimChannel::addSends(SimHost& host) {
  for (int32 n = 1; n <= kSendCount; ++n) {
    auto& slot =
        *slots_.emplace_back(std::make_unique<SimObject>(host, "Slot", std::to_string(n).c_str()));
    slot.setLogName(name_ + ".Slot" + std::to_string(n));
    auto& level = *sendLevels_.emplace_back(
        std::make_unique<SimParameter>(host, name_ + ".send" + std::to_string(n)));
    level.setRange(-60.0, 6.0);
    level.setDefault(0.0);
    level.setFormatter([](double v) { return formatted("%.1f dB", v); });
    slot.setParameter(kSendLevelTag, level.asValue());
    auto& on = *sendSwitches_.emplace_back(
        std::make_unique<SimParameter>(host, name_ + ".send" + std::to_string(n) + "on"));
    makeSwitch(on);
    slot.setParameter(kSendOnTag, on.asValue());
    sends_.addChild(&slot);
  }
  object_.addChild(&sends_);
}

SimParameter& SimChannel::sendOn(int32 number) {
  return *sendSwitches_[static_cast<std::size_t>(number - 1)];
}

SimParameter* SimChannel::strip(const std::string& name) {
  for (std::size_t i = 0; i < switches_.size(); ++i)
    if (name == kSwitchNames[i]) return switches_[i].get();
  return nullptr;
}

SimParameter* SimChannel::boundParameter(const std::string& name) {
  if (name == "volume") return &volume_;
  if (SimParameter* parameter = strip(name)) return parameter;
  if (name == "eqs:bypass") return &eq(kBypassTag);
  int band = 0;
  char what[16] = {};
  if (std::sscanf(name.c_str(), "eqs/band%d:%15s", &band, what) == 2 && band >= 1 &&
      band <= kBandCount) {
    if (std::string(what) == "on") return &eq(kFirstBandOnTag + band - 1);
    if (std::string(what) == "type") return &eq(kFirstBandTypeTag + band - 1);
    return nullptr;
  }
  int slot = 0;
  if (std::sscanf(name.c_str(), "sends/slot%d:%15s", &slot, what) == 2 && slot >= 1 &&
      slot <= kSendCount && std::string(what) == "on")
    return &sendOn(slot);
  return nullptr;
}

std::vector<std::pair<std::string, SimParameter*>> SimChannel::parameters() {
  const std::string path = "Mixer/" + name_;
  std::vector<std::pair<std::string, SimParameter*>> all;
  all.emplace_back(path + "/volume", &volume_);
  all.emplace_back(path + "/Panner/panX", &pan_);
  for (std::size_t i = 0; i < switches_.size(); ++i)
    all.emplace_back(path + "/" + kSwitchNames[i], switches_[i].get());
  for (int32 tag = kFirstEqTag; tag <= kLastEqTag; ++tag)
    all.emplace_back(path + "/EQ/" + std::to_string(tag), &eq(tag));
  for (int32 n = 1; n <= kQuickControlCount; ++n)
    all.emplace_back(path + "/Quick Controls/QuickControl" + std::to_string(n), &quickControl(n));
  for (int32 n = 1; n <= kSendCount; ++n) {
    all.emplace_back(path + "/Sends/Slot" + std::to_string(n) + "/level", &send(n));
    all.emplace_back(path + "/Sends/Slot" + std::to_string(n) + "/on", &sendOn(n));
  }
  return all;
}

SimParameter& SimChannel::eq(int32 tag) {
  return *eqParameters_[static_cast<std::size_t>(tag - kFirstEqTag)];
}

SimParameter& SimChannel::quickControl(int32 number) {
  return *quickControlParameters_[static_cast<std::size_t>(number - 1)];
}

SimParameter& SimChannel::send(int32 number) {
  return *sendLevels_[static_cast<std::size_t>(number - 1)];
}

SimObject& SimChannel::slot(int32 number) { return *slots_[static_cast<std::size_t>(number - 1)]; }

std::vector<SimNotifier*> SimChannel::notifiers() {
  std::vector<SimNotifier*> all = {&object_, &selected_,      &panner_, &pan_,
                                   &eq_,     &quickControls_, &sends_};
  for (auto& p : eqParameters_) all.push_back(p.get());
  for (auto& p : quickControlParameters_) all.push_back(p.get());
  for (auto& s : slots_) all.push_back(s.get());
  for (auto& p : sendLevels_) all.push_back(p.get());
  for (auto& p : sendSwitches_) all.push_back(p.get());
  all.push_back(&volume_);
  for (auto& p : switches_) all.push_back(p.get());
  return all;
}

void SimChannel::collectHeld(std::vector<std::string>& held) {
  collect(object_, name_, held);
  collect(selected_, selected_.notifierName(), held);
  collect(panner_, panner_.logName(), held);
  collect(pan_, pan_.name(), held);
  collect(eq_, eq_.logName(), held);
  collect(quickControls_, quickControls_.logName(), held);
  collect(sends_, sends_.logName(), held);
  for (auto& p : eqParameters_) collect(*p, p->name(), held);
  for (auto& p : quickControlParameters_) collect(*p, p->name(), held);
  for (auto& s : slots_) collect(*s, s->logName(), held);
  for (auto& p : sendLevels_) collect(*p, p->name(), held);
  for (auto& p : sendSwitches_) collect(*p, p->name(), held);
  collect(volume_, volume_.name(), held);
  for (auto& p : switches_) collect(*p, p->name(), held);
}

int SimChannel::overReleases() {
  int total = object_.overReleases() + selected_.overReleases() + panner_.overReleases() +
              pan_.overReleases() + eq_.overReleases() + quickControls_.overReleases() +
              sends_.overReleases();
  for (auto& p : eqParameters_) total += p->overReleases();
  for (auto& p : quickControlParameters_) total += p->overReleases();
  for (auto& s : slots_) total += s->overReleases();
  for (auto& p : sendLevels_) total += p->overReleases();
  for (auto& p : sendSwitches_) total += p->overReleases();
  total += volume_.overReleases();
  for (auto& p : switches_) total += p->overReleases();
  return total;
}

// --- SimControlRoom ---------------------------------------------------------------

SimControlRoom::SimControlRoom(SimHost& host)
    : monitorMute_(host, "ControlRoom.monitor.mute"),
      monitorLevel_(host, "ControlRoom.monitor.volume") {
  for (int32 i = 1; i <= kStudioCount; ++i) {
    const std::string studio = "ControlRoom.studio" + std::to_string(i);
    makeSwitch(*studioMutes_.emplace_back(std::make_unique<SimParameter>(host, studio + ".mute")));
    makeLevel(
        *studioLevels_.emplace_back(std::make_unique<SimParameter>(host, studio + ".volume")));
    makeSwitch(*outputs_.emplace_back(
        std::make_unique<SimParameter>(host, "ControlRoom.outputSelect" + std::to_string(i))));
  }
  outputs_.front()->setCurrent(1.0);
  makeSwitch(monitorMute_);
  makeLevel(monitorLevel_);
}

SimParameter* SimControlRoom::parameter(const std::string& map, int32 index,
                                        const std::string& name) {
  const bool mute = name == "mute";
  if (!mute && name != "volume") return nullptr;
  if (map == "Monitor Map" && index == 0) return mute ? &monitorMute_ : &monitorLevel_;
  if (map != "Studio Map" || index < 0 || index >= kStudioCount) return nullptr;
  return (mute ? studioMutes_ : studioLevels_)[static_cast<std::size_t>(index)].get();
}

SimParameter* SimControlRoom::output(const std::string& name) {
  const std::string prefix = "outputSelect";
  if (name.size() != prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0)
    return nullptr;
  return outputAt(name.back() - '1');
}

SimParameter* SimControlRoom::outputAt(int32 index) {
  if (index < 0 || index >= kStudioCount) return nullptr;
  return outputs_[static_cast<std::size_t>(index)].get();
}

std::vector<std::pair<std::string, SimParameter*>> SimControlRoom::parameters() {
  const std::string path = std::string(kObjectName) + "/";
  std::vector<std::pair<std::string, SimParameter*>> all;
  for (int32 i = 0; i < kStudioCount; ++i) {
    const std::string studio = path + "Studio " + std::to_string(i + 1) + "/";
    all.emplace_back(studio + "mute", studioMutes_[static_cast<std::size_t>(i)].get());
    all.emplace_back(studio + "volume", studioLevels_[static_cast<std::size_t>(i)].get());
  }
  all.emplace_back(path + "Monitor/mute", &monitorMute_);
  all.emplace_back(path + "Monitor/volume", &monitorLevel_);
  for (int32 i = 0; i < kStudioCount; ++i)
    all.emplace_back(path + "Monitor/outputSelect" + std::to_string(i + 1),
                     outputs_[static_cast<std::size_t>(i)].get());
  return all;
}

// --- SimProject -------------------------------------------------------------------

SimProject::SimProject(SimHost& host, int audioChannels, bool midiChannel)
    : product(host, "Lumora Grove 4", "4.5.0", "Build 120"),
      contextObject(host, &product),
      projects(host),
      appState(host),
      directory(host),
      registry(host),
      transport(host, "Transport"),
      transportPosition(host, "Transport.position"),
      mixer(host, "Mixer"),
      mixerSelected(0, "Mixer.selected"),
      deviceObject(host, kDeviceObjectName),
      controlRoom(host),
      host_(host) {
  mixerSelected.useFaultPlan(&host.faults(), "Mixer.selected");
  transportPosition.setRange(0.0, 1e9);
  transportPosition.setFormatter(positionText);
  transport.setParameter(kTransportPositionTag, transportPosition.asValue());
  for (const char* name : {"start", "stop", "record", "cycle", "rewind", "forward"}) {
    auto& parameter = *transportSwitches_.emplace_back(
        std::make_unique<SimParameter>(host, std::string("Transport.") + name));
    makeSwitch(parameter);
  }
  mixer.setMember("selected", &mixerSelected);
  for (int i = 1; i <= audioChannels; ++i)
    channels_.push_back(std::make_unique<SimChannel>(host, "Channel" + std::to_string(i), false));
  nextChannelNumber_ = audioChannels + 1;
  if (midiChannel) channels_.push_back(std::make_unique<SimChannel>(host, "MidiChannel", true));
  rebuildMixer();
  if (!channels_.empty()) channels_.front()->selected().setInt(1);
  rebuildDirectory();

  projects.setActiveProject(kProjectHandle);
  host.offer(IID_IProjectManager, static_cast<IProjectManager*>(&projects));
  host.offer(IID_IHostAppState, static_cast<IHostAppState*>(&appState));
  host.offer(IID_IObjectDirectory, static_cast<IObjectDirectory*>(&directory));
  host.offer(IID_IDependencyRegistry, static_cast<IDependencyRegistry*>(&registry));
}

SimProject::~SimProject() {
  for (const FUID* iid :
       {&IID_IProjectManager, &IID_IHostAppState, &IID_IObjectDirectory, &IID_IDependencyRegistry})
    host_.withhold(*iid);
}

void SimProject::rebuildMixer() {
  mixer.clearChildren();
  for (auto& channel : channels_) mixer.addChild(&channel->object());
}

SimChannel* SimProject::selectedChannel() {
  const int32 index = mixerSelected.number();
  return index >= 0 && index < channelCount() ? &channel(index) : nullptr;
}

SimChannel* SimProject::findChannel(const std::string& name) {
  for (auto& channel : channels_)
    if (channel->name() == name) return channel.get();
  return nullptr;
}

SimChannel& SimProject::addChannel() {
  while (findChannel("Channel" + std::to_string(nextChannelNumber_)) != nullptr)
    ++nextChannelNumber_;
  channels_.push_back(
      std::make_unique<SimChannel>(host_, "Channel" + std::to_string(nextChannelNumber_++), false));
  for (SimNotifier* notifier : channels_.back()->notifiers()) notifier->setNotifyMode(notifyMode_);
  rebuildMixer();
  mixer.notifyChange();
  return *channels_.back();
}

bool SimProject::removeChannel(int32 index) {
  if (index < 0 || index >= channelCount()) return false;
  const int32 selected = mixerSelected.number();
  SimChannel& leaving = channel(index);
  for (SimNotifier* notifier : leaving.notifiers()) notifier->notifyGoingAway();
  removed_.push_back(std::move(channels_[static_cast<std::size_t>(index)]));
  channels_.erase(channels_.begin() + index);
  rebuildMixer();
  if (selected == index) {
    const int32 next = index > 0 ? index - 1 : 0;
    if (next < channelCount()) channel(next).selected().setInt(1);
    mixerSelected.setInt(channelCount() > 0 ? next : -1);
  } else if (selected > index) {
    mixerSelected.setInt(selected - 1);
  }
  mixer.notifyChange();
  mixerSelected.notifyChange();
  return true;
}

SimParameter* SimProject::transportParameter(const std::string& name) {
  for (auto& parameter : transportSwitches_)
    if (parameter->name() == "Transport." + name) return parameter.get();
  return nullptr;
}

void SimProject::movePosition(int32 ticks) {
  double position = transportPosition.value() + ticks;
  if (position < 0.0) position = 0.0;
  if (position == transportPosition.value()) return;
  transportPosition.setCurrent(position);
  transportPosition.notifyChange();
}

std::vector<std::pair<std::string, SimParameter*>> SimProject::parameters() {
  std::vector<std::pair<std::string, SimParameter*>> all;
  for (auto& parameter : transportSwitches_)
    all.emplace_back("Transport/" + parameter->name().substr(10), parameter.get());
  all.emplace_back("Transport/position", &transportPosition);
  for (auto& channel : channels_)
    for (auto& entry : channel->parameters()) all.push_back(entry);
  for (auto& entry : controlRoom.parameters()) all.push_back(entry);
  return all;
}

void SimProject::rebuildDirectory() {
  directory.clear();
  directory.add(&transport);
  directory.add(&mixer);
  if (devicePresent_) directory.add(&deviceObject);
}

void SimProject::activate() {
  open_ = true;
  projects.setActiveProject(kProjectHandle);
  // A copy: a notification may register or remove others while it is told.
  const std::vector<IProjectNotification*> told = projects.notifications();
  for (IProjectNotification* notification : told) notification->projectActivated(kProjectHandle);
}

void SimProject::close() {
  if (!open_) return;
  open_ = false;
  const std::vector<IProjectNotification*> told = projects.notifications();
  for (IProjectNotification* notification : told) {
    notification->projectDeactivated(kProjectHandle);
    notification->projectClosed(kProjectHandle);
  }
  projects.setActiveProject(0);
  mixerSelected.setInt(-1);
}

void SimProject::setPlaying(bool playing) {
  SimParameter& start = *transportParameter("start");
  start.setCurrent(playing ? 1.0 : 0.0);
  start.notifyChange();
}

bool SimProject::playing() { return transportParameter("start")->value() >= 0.5; }

void SimProject::setAutomationWrite(bool on) {
  if (SimChannel* channel = selectedChannel()) {
    SimParameter& write = *channel->strip("writeEnable");
    write.setCurrent(on ? 1.0 : 0.0);
    write.notifyChange();
  }
}

void SimProject::setDevicePresent(bool present) {
  devicePresent_ = present;
  rebuildDirectory();
}

void SimProject::select(int32 index) {
  const int32 previous = mixerSelected.number();
  if (previous >= 0 && previous < channelCount()) channel(previous).selected().change(0);
  if (index >= 0 && index < channelCount()) channel(index).selected().change(1);
  mixerSelected.change(index);
}

std::vector<SimNotifier*> SimProject::notifiers() {
  std::vector<SimNotifier*> all = {&transport, &transportPosition, &mixer, &mixerSelected,
                                   &deviceObject};
  for (auto& parameter : transportSwitches_) all.push_back(parameter.get());
  for (auto* list : {&channels_, &removed_})
    for (auto& channel : *list)
      for (SimNotifier* notifier : channel->notifiers()) all.push_back(notifier);
  return all;
}

void SimProject::setNotifyMode(NotifyMode mode) {
  notifyMode_ = mode;
  for (SimNotifier* notifier : notifiers()) notifier->setNotifyMode(mode);
  for (auto& entry : controlRoom.parameters()) entry.second->setNotifyMode(mode);
}

bool SimProject::deliverPending() {
  bool told = false;
  for (SimNotifier* notifier : notifiers()) told = notifier->deliverPending() || told;
  for (auto& entry : controlRoom.parameters()) told = entry.second->deliverPending() || told;
  return told;
}

bool SimProject::hasPending() {
  for (SimNotifier* notifier : notifiers())
    if (notifier->hasPending()) return true;
  for (auto& entry : controlRoom.parameters())
    if (entry.second->hasPending()) return true;
  return false;
}

std::vector<std::string> SimProject::referencesHeld() {
  std::vector<std::string> held;
  collect(host_.root(), "root", held);
  collect(host_.idleManager(), "idle", held);
  collect(product, "product", held);
  collect(contextObject, "context", held);
  collect(projects, "projects", held);
  collect(appState, "appState", held);
  collect(directory, "directory", held);
  collect(registry, "registry", held);
  collect(transport, "Transport", held);
  collect(transportPosition, "Transport.position", held);
  collect(mixer, "Mixer", held);
  collect(mixerSelected, "Mixer.selected", held);
  collect(deviceObject, kDeviceObjectName, held);
  for (auto& parameter : transportSwitches_) collect(*parameter, parameter->name(), held);
  for (auto* list : {&channels_, &removed_})
    for (auto& channel : *list) channel->collectHeld(held);
  for (auto& entry : controlRoom.parameters()) collect(*entry.second, entry.second->name(), held);
  return held;
}

int SimProject::overReleases() {
  int total = host_.root().overReleases() + host_.idleManager().overReleases() +
              product.overReleases() + contextObject.overReleases() + projects.overReleases() +
              appState.overReleases() + directory.overReleases() + registry.overReleases() +
              transport.overReleases() + transportPosition.overReleases() + mixer.overReleases() +
              mixerSelected.overReleases() + deviceObject.overReleases();
  for (auto& parameter : transportSwitches_) total += parameter->overReleases();
  for (auto* list : {&channels_, &removed_})
    for (auto& channel : *list) total += channel->overReleases();
  for (auto& entry : controlRoom.parameters()) total += entry.second->overReleases();
  return total;
}

std::vector<std::string> SimProject::registeredOn(IDependent* dependent) {
  std::vector<std::string> names;
  for (SimNotifier* notifier : notifiers())
    for (IDependent* registered : notifier->dependents())
      if (registered == dependent) names.push_back(notifier->notifierName());
  return names;
}

int SimProject::registrationCount() {
  int count = 0;
  for (SimNotifier* notifier : notifiers())
    count += static_cast<int>(notifier->dependents().size());
  for (auto& entry : controlRoom.parameters())
    count += static_cast<int>(entry.second->dependents().size());
  return count;
}

}  // namespace Corvalune::Sim
