#pragma once

// A small project as the host presents it to the service and the remote
// objects: everything the service needs to initialise and attach, offered on
// the host at construction.
//
//   directory:  "Transport" (parameter 4023, the position)
//               "Mixer"     (member "selected": the index of the selected
//                            channel; children: the channels)
//               "Corvalune QJ412", the remote-device object, once the test
//                            calls setDevicePresent(true)
//   channel:    member "selected" (1 while it is the selected one)
//               child "Panner" with "panX", or, on a "MidiChannel", its own
//                 member "pan"
//               child "EQ" with parameters 4099 to 4138
//               child "Quick Controls" with members "QuickControl1" to "8"
//               child "Sends" with eight "Slot" children, labelled "1" to
//                 "8", each with the send level as parameter 4097 and its
//                 on switch as parameter 4098
//               the strip's own parameters, which only the host's bindings
//                 reach: "volume", "mute", "solo", "readEnable",
//                 "writeEnable", "monitor", "recordEnable", "editSetting",
//                 "editSynth"; the EQ's band switches (4099-4102), band
//                 types (4103-4106) and bypass (4107)
//   transport:  "start", "stop", "record", "cycle", "rewind", "forward" and
//               the position (4023) in ticks, shown as bar.beat.tick
//   control room ("KSX Control Room"): four studios with "mute" and
//               "volume", the monitor (index 0 as well) and "outputSelect1"
//               to "outputSelect4"
//
// Also offered: the product info and context for initialize (a supported
// host), the project manager (project 1 active), the application state and
// the dependency registry. Every object, value and parameter notifies the
// dependents the registry attached; select() changes the selection as the
// host does, telling each dependent update(value, 1).
//
// Parameters are named "<channel>.pan", "<channel>.eq<tag>",
// "<channel>.qc<n>" and "<channel>.send<n>" in the log; objects
// "<channel>.EQ", "<channel>.Slot<n>" and so on.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "simhost/core/sim_host.h"
#include "simhost/objects/sim_dependencies.h"
#include "simhost/objects/sim_host_services.h"
#include "simhost/objects/sim_object_tree.h"
#include "simhost/objects/sim_parameter.h"
#include "simhost/objects/sim_value.h"

namespace Corvalune::Sim {

class SimChannel {
 public:
  static constexpr int32 kFirstEqTag = 4099;
  static constexpr int32 kLastEqTag = 4138;
  static constexpr int32 kQuickControlCount = 8;
  static constexpr int32 kSendCount = 8;
  static constexpr int32 kSendLevelTag = 4097;
  static constexpr int32 kSendOnTag = 4098;
  static constexpr int32 kFirstBandOnTag = 4099;
  static constexpr int32 kFirstBandTypeTag = 4103;
  static constexpr int32 kBypassTag = 4107;
  // The channel strip's switches, by the names the host's bindings use.
  static constexpr const char* kSwitchNames[] = {"mute",        "solo",     "readEnable",
                                                 "writeEnable", "monitor",  "recordEnable",
                                                 "editSetting", "editSynth"};

  // A "MidiChannel" has its pan as its own member "pan".
  SimChannel(SimHost& host, const std::string& name, bool midi);
  SimChannel(const SimChannel&) = delete;
  SimChannel& operator=(const SimChannel&) = delete;

  const std::string& name() const { return name_; }
  SimObject& object() { return object_; }
  SimValue& selected() { return selected_; }
  SimParameter& pan() { return pan_; }
  SimObject& eqObject() { return eq_; }
  // 4099..4138. Gains 4127-4130 run from -24 to +24 dB with the default 0,
  // frequencies 4131-4134 from 20 Hz to 20 kHz, Q 4135-4138 from 0.5 to 12;
  // the others from 0 to 1.
  SimParameter& eq(int32 tag);
  // 1..8: 1 to 6 continuous from 0 to 127; 7 stepped from 0 to 127 and
  // shown as whole numbers, so that a single fine step leaves the display as
  // it was; 8 stepped with four named values.
  SimParameter& quickControl(int32 number);
  // The level of the slot labelled `number` (1..8), from -60 to +6 dB with
  // the default 0.
  SimParameter& send(int32 number);
  // The slot's on switch.
  SimParameter& sendOn(int32 number);
  SimObject& slot(int32 number);
  // The fader's level, 0 to 1 (the host's fader scale is 0 to 16383 over
  // it), shown in dB.
  SimParameter& volume() { return volume_; }
  // A switch of kSwitchNames, or null.
  SimParameter* strip(const std::string& name);
  // Folded in the track list (the folding commands).
  bool folded() const { return folded_; }
  void setFolded(bool folded) { folded_ = folded; }

  // The parameter a binding of the Mixer's selected channel names
  // ("volume", "mute", "eqs/band2:on", "eqs/band1:type", "eqs:bypass",
  // "sends/slot3:on"), or null.
  SimParameter* boundParameter(const std::string& name);
  // Every parameter of the channel with the path the transcript shows
  // ("Mixer/Channel1/EQ/4128"), in a fixed order.
  std::vector<std::pair<std::string, SimParameter*>> parameters();

  // Every object, value and parameter of the channel.
  std::vector<SimNotifier*> notifiers();
  // References held on them besides the owner's, as "name:count".
  void collectHeld(std::vector<std::string>& held);
  int overReleases();

 private:
  // The channel's EQ, Quick Controls and sends, with their parameters.
  void addEq(SimHost& host);
  void addQuickControls(SimHost& host);
  void addSends(SimHost& host);

  std::string name_;
  SimObject object_;
  SimValue selected_;
  SimObject panner_;
  SimParameter pan_;
  SimObject eq_;
  std::vector<std::unique_ptr<SimParameter>> eqParameters_;
  SimObject quickControls_;
  std::vector<std::unique_ptr<SimParameter>> quickControlParameters_;
  SimObject sends_;
  std::vector<std::unique_ptr<SimObject>> slots_;
  std::vector<std::unique_ptr<SimParameter>> sendLevels_;
  std::vector<std::unique_ptr<SimParameter>> sendSwitches_;
  SimParameter volume_;
  std::vector<std::unique_ptr<SimParameter>> switches_;
  bool folded_ = false;
};

// The control room: four studios and the monitor, each with a mute switch
// and a level, and the monitor's four output selectors.
class SimControlRoom {
 public:
  static constexpr int32 kStudioCount = 4;
  static constexpr const char* kObjectName = "KSX Control Room";

  explicit SimControlRoom(SimHost& host);

  // Studio `index` 0..3 on the "Studio Map", the monitor on the "Monitor
  // Map": "mute" or "volume"; null for anything else.
  SimParameter* parameter(const std::string& map, int32 index, const std::string& name);
  // "outputSelect1" to "outputSelect4", or null.
  SimParameter* output(const std::string& name);
  // Output selector 0..3, or null.
  SimParameter* outputAt(int32 index);
  std::vector<std::pair<std::string, SimParameter*>> parameters();

 private:
  std::vector<std::unique_ptr<SimParameter>> studioMutes_;
  std::vector<std::unique_ptr<SimParameter>> studioLevels_;
  SimParameter monitorMute_;
  SimParameter monitorLevel_;
  std::vector<std::unique_ptr<SimParameter>> outputs_;
};

class SimProject {
 public:
  static constexpr int32 kProjectHandle = 1;
  static constexpr int32 kTransportPositionTag = 4023;
  static constexpr const char* kDeviceObjectName = "Corvalune QJ412";

  // Channels "Channel1" to "Channel<audioChannels>", then a "MidiChannel"
  // when asked; the first channel is selected.
  explicit SimProject(SimHost& host, int audioChannels = 2, bool midiChannel = true);
  ~SimProject();
  SimProject(const SimProject&) = delete;
  SimProject& operator=(const SimProject&) = delete;

  SimHost& host() { return host_; }
  // The service's initialize argument.
  FUnknown* context() { return &contextObject; }

  SimChannel& channel(int32 index) { return *channels_[static_cast<std::size_t>(index)]; }
  int32 channelCount() const { return static_cast<int32>(channels_.size()); }
  // The channel the mixer has selected, or null.
  SimChannel* selectedChannel();
  // A new audio channel at the end of the mixer ("Channel<n>" with the next
  // free number); the mixer tells its dependents.
  SimChannel& addChannel();
  // The channel goes away: its objects and values tell their dependents
  // update(2), then it leaves the mixer, which tells its dependents; the
  // selection moves to the channel before it when it was selected. The
  // channel's objects stay valid until the project is destroyed, since the
  // module may still hold references on them. False for a bad index.
  bool removeChannel(int32 index);
  // The channel with that name, or null.
  SimChannel* findChannel(const std::string& name);

  // The transport's parameters by the names the host's bindings use
  // ("start", "stop", "record", "cycle", "rewind", "forward"), or null.
  SimParameter* transportParameter(const std::string& name);
  // The song position in ticks; moving it tells the dependents.
  static constexpr int32 kTicksPerBeat = 480;
  static constexpr int32 kBeatsPerBar = 4;
  void movePosition(int32 ticks);
  // Every parameter of the project with its path, in a fixed order.
  std::vector<std::pair<std::string, SimParameter*>> parameters();

  // The host selects the channel at `index` (any number, also one without a
  // channel): the channels' own "selected" values and then the mixer's
  // "selected" value change, each telling its dependents.
  void select(int32 index);
  // The remote-device object appears in or leaves the directory.
  void setDevicePresent(bool present);

  // --- the host's actions on the project ----------------------------------------------
  // The project becomes the active one: every registered project
  // notification hears projectActivated, in registration order.
  void activate();
  // The project closes: projectDeactivated and projectClosed to every
  // notification, no project is active and the mixer has no selected
  // channel. Nothing when it is not open.
  void close();
  bool isOpen() const { return open_; }
  // The transport starts or stops; its dependents are told.
  void setPlaying(bool playing);
  bool playing();
  // The selected channel's automation write switch; nothing without a
  // selected channel.
  void setAutomationWrite(bool on);

  // Every counted reference that the module still holds on the project's
  // objects, values and parameters and on the offered managers, as
  // "name:count"; empty when nothing is held.
  std::vector<std::string> referencesHeld();
  int overReleases();
  // The names of the project's objects and values on which `dependent` is
  // registered, in the project's order.
  std::vector<std::string> registeredOn(IDependent* dependent);
  // All registrations of anyone, on the control room's parameters too.
  int registrationCount();

  // How every object, value and parameter of the project tells its
  // dependents, channels added later too (sim_dependencies.h).
  void setNotifyMode(NotifyMode mode);
  // Deferred mode: the changes since the last delivery told, one
  // notification per dependent of each object that changed; whether any
  // was told.
  bool deliverPending();
  bool hasPending();

  SimProductInfo product;
  SimContext contextObject;
  SimProjectManager projects;
  SimAppState appState;
  SimObjectDirectory directory;
  SimDependencyRegistry registry;
  SimObject transport;
  SimParameter transportPosition;
  SimObject mixer;
  SimValue mixerSelected;
  SimObject deviceObject;
  SimControlRoom controlRoom;

 private:
  std::vector<SimNotifier*> notifiers();
  void rebuildDirectory();

  SimHost& host_;
  void rebuildMixer();

  std::vector<std::unique_ptr<SimChannel>> channels_;
  // Channels that left the mixer; kept for the references still held.
  std::vector<std::unique_ptr<SimChannel>> removed_;
  std::vector<std::unique_ptr<SimParameter>> transportSwitches_;
  int32 nextChannelNumber_ = 1;
  bool devicePresent_ = false;
  bool open_ = true;
  NotifyMode notifyMode_ = NotifyMode::immediately;
};

}  // namespace Corvalune::Sim
