/*
 * Builds a host project from channels full of parameters, links everything by plain pointers into
 * one object tree, and offers that tree and its services to the host until the project is
 * destroyed. The mixer has the channels as children, and each channel groups its parameters under
 * objects for EQ, quick controls and sends. The remaining methods look at what the module did with
 * these objects: references still held, surplus releases and registered dependents. They list the
 * objects by hand, so an object added to a channel or to the project also belongs in notifiers (if
 * it is a SimNotifier), in the held-reference list and in overReleases.
 */
#include "simhost/sim_project.h"

#include <cstdio>
#include <string>

namespace Corvalune::Sim {

namespace {

std::string formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Adds an entry such as "Mixer:2" only when the count is not zero, so an empty list means that no
// extra references are left.
template <class Object>
void collect(Object& object, const std::string& name, std::vector<std::string>& held) {
  if (object.extraReferences() != 0)
    held.push_back(name + ":" + std::to_string(object.extraReferences()));
}

// Each constant opens a block of tags that runs up to the next one: 4127 to 4130, 4131 to 4134,
// and 4135 up to kLastEqTag. The constructor picks range, start value and text from the block.
constexpr int32 kFirstGainTag = 4127;
constexpr int32 kFirstFrequencyTag = 4131;
constexpr int32 kFirstQTag = 4135;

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
      sends_(host, "Sends") {
  // These objects have the same names in every channel, which is what the module sees. The log
  // names add the channel, as in "Channel2.EQ", so that log lines and reports can be told apart.
  panner_.setLogName(name + ".Panner");
  eq_.setLogName(name + ".EQ");
  quickControls_.setLogName(name + ".Quick Controls");
  sends_.setLogName(name + ".Sends");

  object_.setMember("selected", &selected_);
  pan_.setRange(-1.0, 1.0);
  pan_.setDefault(0.0);
  // The pan parameter exists either way; only the path to it differs. Without the Panner child,
  // the later children move up by one: EQ is child 1 of an audio channel but child 0 of a MIDI
  // channel.
  if (midi) {
    object_.setMember("pan", pan_.asValue());
  } else {
    panner_.setMember("panX", pan_.asValue());
    object_.addChild(&panner_);
  }

  for (int32 tag = kFirstEqTag; tag <= kLastEqTag; ++tag) {
    // The tree stores raw pointers to the parameters. Holding each one in a unique_ptr keeps its
    // address fixed while the vector grows.
    auto& parameter = *eqParameters_.emplace_back(
        std::make_unique<SimParameter>(host, name + ".eq" + std::to_string(tag)));
    if (tag >= kFirstGainTag && tag < kFirstFrequencyTag) {
      parameter.setRange(-24.0, 24.0);
      parameter.setDefault(0.0);
      parameter.setFormatter([](double v) { return formatted("%.1f dB", v); });
    } else if (tag >= kFirstFrequencyTag && tag < kFirstQTag) {
      parameter.setRange(20.0, 20000.0);
      // A new parameter starts at 0 and setRange does not move it, so it would sit below the
      // minimum of 20 without this line. The block after this one needs its start value for the
      // same reason; the gains can stay at 0.
      parameter.setCurrent(1000.0);
      parameter.setFormatter([](double v) { return formatted("%.0f Hz", v); });
    } else if (tag >= kFirstQTag) {
      parameter.setRange(0.5, 12.0);
      parameter.setCurrent(1.0);
    }
    eq_.setParameter(tag, parameter.asValue());
  }
  object_.addChild(&eq_);

  for (int32 n = 1; n <= kQuickControlCount; ++n) {
    auto& parameter = *quickControlParameters_.emplace_back(
        std::make_unique<SimParameter>(host, name + ".qc" + std::to_string(n)));
    parameter.setRange(0.0, 127.0);
    // Member names count from 1 while the vector counts from 0, so "QuickControl1" is element 0.
    quickControls_.setMember("QuickControl" + std::to_string(n), parameter.asValue());
  }
  object_.addChild(&quickControls_);

  for (int32 n = 1; n <= kSendCount; ++n) {
    // All slots are named "Slot" and differ by their label. The label's temporary string lives
    // until the end of this statement, which is enough because SimObject copies the text.
    auto& slot =
        *slots_.emplace_back(std::make_unique<SimObject>(host, "Slot", std::to_string(n).c_str()));
    slot.setLogName(name + ".Slot" + std::to_string(n));
    auto& level = *sendLevels_.emplace_back(
        std::make_unique<SimParameter>(host, name + ".send" + std::to_string(n)));
    level.setRange(-60.0, 6.0);
    level.setDefault(0.0);
    level.setFormatter([](double v) { return formatted("%.1f dB", v); });
    slot.setParameter(kSendLevelTag, level.asValue());
    sends_.addChild(&slot);
  }
  object_.addChild(&sends_);
}

// The constructor adds one parameter per tag in rising order, so the distance from kFirstEqTag is
// the index. The tag must lie between kFirstEqTag and kLastEqTag; nothing checks it here.
SimParameter& SimChannel::eq(int32 tag) {
  return *eqParameters_[static_cast<std::size_t>(tag - kFirstEqTag)];
}

// Numbers run from 1 to kQuickControlCount and are not checked; send and slot count from 1 in the
// same way, up to kSendCount.
SimParameter& SimChannel::quickControl(int32 number) {
  return *quickControlParameters_[static_cast<std::size_t>(number - 1)];
}

SimParameter& SimChannel::send(int32 number) {
  return *sendLevels_[static_cast<std::size_t>(number - 1)];
}

SimObject& SimChannel::slot(int32 number) { return *slots_[static_cast<std::size_t>(number - 1)]; }

// The pointers stay valid for as long as the channel does. panner_ is listed for a MIDI channel
// too, although it is not in the tree there.
std::vector<SimNotifier*> SimChannel::notifiers() {
  std::vector<SimNotifier*> all = {&object_, &selected_,      &panner_, &pan_,
                                   &eq_,     &quickControls_, &sends_};
  for (auto& p : eqParameters_) all.push_back(p.get());
  for (auto& p : quickControlParameters_) all.push_back(p.get());
  for (auto& s : slots_) all.push_back(s.get());
  for (auto& p : sendLevels_) all.push_back(p.get());
  return all;
}

// Uses the log names, so an entry reads "Channel1.EQ:1" and names its channel.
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
}

int SimChannel::overReleases() {
  int total = object_.overReleases() + selected_.overReleases() + panner_.overReleases() +
              pan_.overReleases() + eq_.overReleases() + quickControls_.overReleases() +
              sends_.overReleases();
  for (auto& p : eqParameters_) total += p->overReleases();
  for (auto& p : quickControlParameters_) total += p->overReleases();
  for (auto& s : slots_) total += s->overReleases();
  for (auto& p : sendLevels_) total += p->overReleases();
  return total;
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
      transportPosition(0, "Transport.position"),
      mixer(host, "Mixer"),
      mixerSelected(0, "Mixer.selected"),
      deviceObject(host, kDeviceObjectName),
      host_(host) {
  transport.setParameter(kTransportPositionTag, &transportPosition);
  mixer.setMember("selected", &mixerSelected);
  for (int i = 1; i <= audioChannels; ++i)
    channels_.push_back(std::make_unique<SimChannel>(host, "Channel" + std::to_string(i), false));
  if (midiChannel) channels_.push_back(std::make_unique<SimChannel>(host, "MidiChannel", true));
  // Children are added in the order of channels_, so a child's index in the mixer equals the
  // channel index that select takes: "Channel1" is 0, and the MIDI channel comes last.
  for (auto& channel : channels_) mixer.addChild(&channel->object());
  // mixerSelected starts at 0, so the first channel's own flag has to agree with it. setInt tells
  // no dependents, unlike change.
  if (!channels_.empty()) channels_.front()->selected().setInt(1);
  rebuildDirectory();

  projects.setActiveProject(kProjectHandle);
  host.offer(IID_IProjectManager, static_cast<IProjectManager*>(&projects));
  host.offer(IID_IHostAppState, static_cast<IHostAppState*>(&appState));
  host.offer(IID_IObjectDirectory, static_cast<IObjectDirectory*>(&directory));
  host.offer(IID_IDependencyRegistry, static_cast<IDependencyRegistry*>(&registry));
}

SimProject::~SimProject() {
  // The host was given pointers to members of this project. They are taken back here because the
  // members are still alive while the destructor's body runs. The host must therefore outlive the
  // project.
  for (const FUID* iid :
       {&IID_IProjectManager, &IID_IHostAppState, &IID_IObjectDirectory, &IID_IDependencyRegistry})
    host_.withhold(*iid);
}

// Starting from an empty list keeps the order fixed: transport at 0, mixer at 1, and the device
// object last, if present.
void SimProject::rebuildDirectory() {
  directory.clear();
  directory.add(&transport);
  directory.add(&mixer);
  if (devicePresent_) directory.add(&deviceObject);
}

// Only the directory entry comes and goes. The device object itself lives on, so a pointer the
// module kept stays valid.
void SimProject::setDevicePresent(bool present) {
  devicePresent_ = present;
  rebuildDirectory();
}

// Clears the old channel's flag, sets the new one and changes the mixer's index last, so a
// dependent that reacts to the index finds both flags already updated. Going from 0 to 2 announces
// channel 0 as 0, channel 2 as 1, then index 2. An index outside the channels, such as -1, leaves
// no channel selected but is still stored and announced. Selecting the current channel again
// announces its flag as 0 and then as 1.
void SimProject::select(int32 index) {
  const int32 previous = mixerSelected.number();
  if (previous >= 0 && previous < channelCount()) channel(previous).selected().change(0);
  if (index >= 0 && index < channelCount()) channel(index).selected().change(1);
  mixerSelected.change(index);
}

std::vector<SimNotifier*> SimProject::notifiers() {
  std::vector<SimNotifier*> all = {&transport, &transportPosition, &mixer, &mixerSelected,
                                   &deviceObject};
  for (auto& channel : channels_)
    for (SimNotifier* notifier : channel->notifiers()) all.push_back(notifier);
  return all;
}

// Includes the host's own root and idle manager besides the project's objects, so a reference kept
// on those is reported too.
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
  for (auto& channel : channels_) channel->collectHeld(held);
  return held;
}

// Adds up the same objects that referencesHeld looks at; the two lists have to stay in step.
int SimProject::overReleases() {
  int total = host_.root().overReleases() + host_.idleManager().overReleases() +
              product.overReleases() + contextObject.overReleases() + projects.overReleases() +
              appState.overReleases() + directory.overReleases() + registry.overReleases() +
              transport.overReleases() + transportPosition.overReleases() + mixer.overReleases() +
              mixerSelected.overReleases() + deviceObject.overReleases();
  for (auto& channel : channels_) total += channel->overReleases();
  return total;
}

// A notifier's name appears once for each matching entry among its dependents. The pointer is only
// compared and not called through.
std::vector<std::string> SimProject::registeredOn(IDependent* dependent) {
  std::vector<std::string> names;
  for (SimNotifier* notifier : notifiers())
    for (IDependent* registered : notifier->dependents())
      if (registered == dependent) names.push_back(notifier->notifierName());
  return names;
}

// Counts entries and not distinct dependents: one dependent registered on three objects adds 3.
int SimProject::registrationCount() {
  int count = 0;
  for (SimNotifier* notifier : notifiers())
    count += static_cast<int>(notifier->dependents().size());
  return count;
}

}  // namespace Corvalune::Sim
