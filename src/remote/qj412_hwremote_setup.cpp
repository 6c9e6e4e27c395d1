// QJ412_HWRemote's setup: capabilities, controls, pages, modes and bindings
// declared to the host's remote-device framework, and the host objects that
// the input handling needs later.

#include <cstddef>
#include <iterator>

#include "device/device_protocol.h"
#include "host/object_model.h"
#include "hostaccess/host_lookup.h"
#include "hostaccess/host_root.h"
#include "remote/page_names.h"
#include "remote/qj412_hwremote.h"

namespace Corvalune {

namespace {

// --- capabilities -------------------------------------------------------------

struct Feature {
  int32 code;
  int32 value;
};

// The host reads each code as a four-character text; "wrng" carries a count,
// the others switch a capability on.
constexpr Feature kFeatures[] = {
    {fourCC('m', 'i', 'd', 'i'), 1},  {fourCC('f', 't', 'c', 'h'), 1},
    {fourCC('w', 'r', 'n', 'g'), 24}, {fourCC('m', 'i', 'e', 'x'), 1},
    {fourCC('c', 'a', 's', 'g'), 1},  {fourCC('d', 's', 's', 'o'), 1},
};
// A code beginning with '?' is a question: does the host have a control room?
constexpr int32 kControlRoomQuestion = fourCC('?', 's', 'c', 'r');

// The user functions' commands until the user assigns others.
constexpr DefaultCommand kDefaultCommands[] = {
    {"Function1", "Zoom", "Zoom Out"},          {"Function2", "Zoom", "Zoom In"},
    {"Function3", "Zoom", "Zoom Out Vertical"}, {"Function4", "Zoom", "Zoom In Vertical"},
    {"Foot SW", "Transport", "Record"},
};

// --- modes --------------------------------------------------------------------

constexpr const char* kCommonModes[] = {kDefaultMode, kJogMode, kNexusKnobMode, kRestlessMode};
constexpr const char* kStudioModes[] = {"CR Studio 1", "CR Studio 2", "CR Studio 3", "CR Studio 4"};

constexpr const char* kControlRoomObject = "KSX Control Room";
constexpr const char* kTransportObject = "Transport";
constexpr const char* kMixerObject = "Mixer";

// The transport's position parameter, which the jog wheel checks for the end
// of travel.
constexpr int32 kTransportPositionTag = 4023;

// Channel selectors: -1 a fixed object, -2 the mixer's selected channel.
constexpr int32 kFixedObject = -1;
constexpr int32 kSelectedChannel = -2;

// Binding flags; their meaning is the host's.
constexpr int32 kFlagsToggle = 769;
constexpr int32 kFlagsTrigger = 1;
constexpr int32 kFlagsHold = 512;
constexpr int32 kFlagsPress = 513;
constexpr int32 kFlagsTouch = 4096;
constexpr int32 kFlagsValue = 0;

// --- binding tables -------------------------------------------------------------

struct CommandBinding {
  const char* mode;
  const char* control;
  const char* category;
  const char* command;
  int32 flags;
};

struct ParameterBinding {
  const char* mode;
  const char* control;
  const char* object;
  int32 selector;
  const char* parameter;
  int32 flags;
};

struct ControlRoomBinding {
  const char* mode;
  const char* control;
  int32 index;
  const char* parameter;
  int32 flags;
};

// The "Lock" and "Jog" keys switch between the jog modes and the knob mode.
constexpr CommandBinding kModeKeys[] = {
    {kJogMode, "Lock", "Remote", kRestlessMode, kFlagsToggle},
    {kRestlessMode, "Lock", "Remote", kJogMode, kFlagsToggle},
    {kJogMode, "Jog", "Remote", kNexusKnobMode, kFlagsToggle},
    {kRestlessMode, "Jog", "Remote", kNexusKnobMode, kFlagsToggle},
};

constexpr ParameterBinding kTransportKeys[] = {
    {kDefaultMode, "Rewind", kTransportObject, kFixedObject, "rewind", kFlagsHold},
    {kDefaultMode, "Forward", kTransportObject, kFixedObject, "forward", kFlagsHold},
    {kDefaultMode, "Play", kTransportObject, kFixedObject, "start", kFlagsPress},
    {kDefaultMode, "Stop", kTransportObject, kFixedObject, "stop", kFlagsPress},
    {kDefaultMode, "Record", kTransportObject, kFixedObject, "record", kFlagsToggle},
    {kDefaultMode, "Cycle", kTransportObject, kFixedObject, "cycle", kFlagsToggle},
};

constexpr CommandBinding kLocateKeys[] = {
    {kDefaultMode, "Home", "Transport", "Locate Previous Marker", kFlagsTrigger},
    {kDefaultMode, "End", "Transport", "Locate Next Marker", kFlagsTrigger},
    {kDefaultMode, "PrevCH", "Project", "Select Track: Prev", kFlagsTrigger},
    {kDefaultMode, "NextCH", "Project", "Select Track: Next", kFlagsTrigger},
};

// All three knobs of a band are bound to the band's type: the host sees EQ
// knob input only while the EQ-type selection is on; otherwise the service
// turns the knobs into parameter steps itself.
constexpr ParameterBinding kFaderAndEqKnobs[] = {
    {kDefaultMode, "FaderTouch", kMixerObject, kSelectedChannel, "volume", kFlagsTouch},
    {kDefaultMode, "FaderPos", kMixerObject, kSelectedChannel, "volume", kFlagsValue},
    {kDefaultMode, "EQ1_Q", kMixerObject, kSelectedChannel, "eqs/band1:type", kFlagsValue},
    {kDefaultMode, "EQ2_Q", kMixerObject, kSelectedChannel, "eqs/band2:type", kFlagsValue},
    {kDefaultMode, "EQ3_Q", kMixerObject, kSelectedChannel, "eqs/band3:type", kFlagsValue},
    {kDefaultMode, "EQ4_Q", kMixerObject, kSelectedChannel, "eqs/band4:type", kFlagsValue},
    {kDefaultMode, "EQ1_Freq", kMixerObject, kSelectedChannel, "eqs/band1:type", kFlagsValue},
    {kDefaultMode, "EQ2_Freq", kMixerObject, kSelectedChannel, "eqs/band2:type", kFlagsValue},
    {kDefaultMode, "EQ3_Freq", kMixerObject, kSelectedChannel, "eqs/band3:type", kFlagsValue},
    {kDefaultMode, "EQ4_Freq", kMixerObject, kSelectedChannel, "eqs/band4:type", kFlagsValue},
    {kDefaultMode, "EQ1_Gain", kMixerObject, kSelectedChannel, "eqs/band1:type", kFlagsValue},
    {kDefaultMode, "EQ2_Gain", kMixerObject, kSelectedChannel, "eqs/band2:type", kFlagsValue},
    {kDefaultMode, "EQ3_Gain", kMixerObject, kSelectedChannel, "eqs/band3:type", kFlagsValue},
    {kDefaultMode, "EQ4_Gain", kMixerObject, kSelectedChannel, "eqs/band4:type", kFlagsValue},
};

// The channel-strip keys of the selected channel. The virtual buttons stand
// in for the EQ on/off keys in the knob assignment modes and switch sends.
constexpr ParameterBinding kChannelStripKeys[] = {
    {kDefaultMode, "Mute", kMixerObject, kSelectedChannel, "mute", kFlagsToggle},
    {kDefaultMode, "Solo", kMixerObject, kSelectedChannel, "solo", kFlagsToggle},
    {kDefaultMode, "AutoR", kMixerObject, kSelectedChannel, "readEnable", kFlagsToggle},
    {kDefaultMode, "AutoW", kMixerObject, kSelectedChannel, "writeEnable", kFlagsToggle},
    {kDefaultMode, "Monitor", kMixerObject, kSelectedChannel, "monitor", kFlagsToggle},
    {kDefaultMode, "RecReady", kMixerObject, kSelectedChannel, "recordEnable", kFlagsToggle},
    {kDefaultMode, "EditCH", kMixerObject, kSelectedChannel, "editSetting", kFlagsToggle},
    {kDefaultMode, "EditKSXi", kMixerObject, kSelectedChannel, "editSynth", kFlagsToggle},
    {kDefaultMode, "EQ1_ON", kMixerObject, kSelectedChannel, "eqs/band1:on", kFlagsToggle},
    {kDefaultMode, "EQ2_ON", kMixerObject, kSelectedChannel, "eqs/band2:on", kFlagsToggle},
    {kDefaultMode, "EQ3_ON", kMixerObject, kSelectedChannel, "eqs/band3:on", kFlagsToggle},
    {kDefaultMode, "EQ4_ON", kMixerObject, kSelectedChannel, "eqs/band4:on", kFlagsToggle},
    {kDefaultMode, "AllBypass", kMixerObject, kSelectedChannel, "eqs:bypass", kFlagsToggle},
    {kDefaultMode, "virtButton1", kMixerObject, kSelectedChannel, "sends/slot1:on", kFlagsToggle},
    {kDefaultMode, "virtButton2", kMixerObject, kSelectedChannel, "sends/slot2:on", kFlagsToggle},
    {kDefaultMode, "virtButton3", kMixerObject, kSelectedChannel, "sends/slot3:on", kFlagsToggle},
    {kDefaultMode, "virtButton4", kMixerObject, kSelectedChannel, "sends/slot4:on", kFlagsToggle},
    {kDefaultMode, "virtButton5", kMixerObject, kSelectedChannel, "sends/slot5:on", kFlagsToggle},
    {kDefaultMode, "virtButton6", kMixerObject, kSelectedChannel, "sends/slot6:on", kFlagsToggle},
    {kDefaultMode, "virtButton7", kMixerObject, kSelectedChannel, "sends/slot7:on", kFlagsToggle},
    {kDefaultMode, "virtButton8", kMixerObject, kSelectedChannel, "sends/slot8:on", kFlagsToggle},
};

// "Studio Control": the function keys pick one of four control-room studios,
// whose mute and level the value button and knob then control.
constexpr CommandBinding kStudioKeys[] = {
    {kDefaultMode, "Function1", "Remote", "CR Studio 1", kFlagsToggle},
    {kDefaultMode, "Function2", "Remote", "CR Studio 2", kFlagsToggle},
    {kDefaultMode, "Function3", "Remote", "CR Studio 3", kFlagsToggle},
    {kDefaultMode, "Function4", "Remote", "CR Studio 4", kFlagsToggle},
};

constexpr ControlRoomBinding kStudioControls[] = {
    {"CR Studio 1", "ValueButton", 0, "mute", kFlagsToggle},
    {"CR Studio 2", "ValueButton", 1, "mute", kFlagsToggle},
    {"CR Studio 3", "ValueButton", 2, "mute", kFlagsToggle},
    {"CR Studio 4", "ValueButton", 3, "mute", kFlagsToggle},
    {"CR Studio 1", "ValueKnob", 0, "volume", kFlagsValue},
    {"CR Studio 2", "ValueKnob", 1, "volume", kFlagsValue},
    {"CR Studio 3", "ValueKnob", 2, "volume", kFlagsValue},
    {"CR Studio 4", "ValueKnob", 3, "volume", kFlagsValue},
};
constexpr int32 kStudioCount = 4;

// "Monitor Control": the value button and knob control the monitor; the
// function keys pick outputs 1 to 4.
constexpr ControlRoomBinding kMonitorControls[] = {
    {kDefaultMode, "ValueButton", 0, "mute", kFlagsToggle},
    {kDefaultMode, "ValueKnob", 0, "volume", kFlagsValue},
};
constexpr int32 kMonitorCount = 1;

constexpr ParameterBinding kOutputKeys[] = {
    {kDefaultMode, "Function1", kControlRoomObject, kFixedObject, "outputSelect1", kFlagsToggle},
    {kDefaultMode, "Function2", kControlRoomObject, kFixedObject, "outputSelect2", kFlagsToggle},
    {kDefaultMode, "Function3", kControlRoomObject, kFixedObject, "outputSelect3", kFlagsToggle},
    {kDefaultMode, "Function4", kControlRoomObject, kFixedObject, "outputSelect4", kFlagsToggle},
};

// The user-function slots get their commands from kDefaultCommands.
constexpr const char* kFunctionKeys[] = {"Function1", "Function2", "Function3", "Function4"};

template <std::size_t N>
void bindCommands(IRemotePage* page, const CommandBinding (&rows)[N]) {
  for (const CommandBinding& row : rows)
    page->bindCommand(row.mode, row.control, row.category, row.command, row.flags);
}

template <std::size_t N>
void bindParameters(IRemotePage* page, const ParameterBinding (&rows)[N]) {
  for (const ParameterBinding& row : rows)
    page->bindParameter(row.mode, row.control, row.object, row.selector, row.parameter, row.flags);
}

template <std::size_t N>
void bindControlRoom(IControlRoomPage* page, const ControlRoomBinding (&rows)[N], IRemoteMap* map) {
  for (const ControlRoomBinding& row : rows)
    page->bindControlRoom(row.mode, row.control, kControlRoomObject, row.index, row.parameter,
                          row.flags, map);
}

// Assignables are made with no slot range (-1) and no options (0).
IRemoteAssignable* createAssignable(IRemotePage* page, const char* kind, const char* name,
                                    int32 number) {
  return page->createAssignable(kind, name, number, -1, 0);
}

// Null also when the host answered without an object.
CountedRef<IControlRoomPage> controlRoomPageOf(IRemotePage* page) {
  return queryRef<IControlRoomPage>(page, IID_IControlRoomPage);
}

}  // namespace

bool PLUGIN_API QJ412_HWRemote::connectHost(IRemoteHost* framework) {
  IHostRoot* root = hostRoot.load();
  if (root == nullptr || framework == nullptr) return false;
  // A repeated connect replaces the threads of the earlier one instead of
  // leaking them; they use the framework object, so they end first.
  stopThreads();
  host = framework;

  for (const Feature& feature : kFeatures) setFeature(feature.code, feature.value);
  controlRoom = setFeature(kControlRoomQuestion, 1);

  setDefaultCommands(kDefaultCommands, static_cast<int32>(std::size(kDefaultCommands)));
  for (const ControlDescriptor& control : controlTable) declareControl(&control);

  if (controlRoom) {
    if (IRemotePage* page = createPage(kStudioPage)) {
      applyCommonBindings(page);
      applyStudioPart(page);
      applyFunctionGroup(page, false);
    }
    if (IRemotePage* page = createPage(kMonitorPage)) {
      applyCommonBindings(page);
      applyMonitorPart(page);
      applyFunctionGroup(page, false);
    }
  }
  if (IRemotePage* page = createPage(kUserPage)) {
    applyCommonBindings(page);
    applyFunctionGroup(page, true);
    if (IRemoteAssignable* assignable = createAssignable(page, "Encoder", "Assignable", 1)) {
      assignable->assignControl(kDefaultMode, "ValueButton", "1:switch");
      assignable->assignControl(kDefaultMode, "ValueKnob", "1:dial");
      assignable->setDefaultAssignment("Default:Custom Assign");
    }
  }

  startThreads();

  // A second connect must not leak the first one's reference.
  transportPosition.release();
  root = hostRoot.load();
  if (root != nullptr) {
    if (IHostObject* transport = findOne(kTransportObject, nullptr, root))
      transportPosition =
          CountedRef<IHostValue>::adopt(transport->getParameterByTag(kTransportPositionTag));
  }

  // Borrowed: the framework object lives as long as this object is connected,
  // so the query's reference is dropped at once.
  deviceObject = queryRef<IHostObject>(framework, IID_IHostObject).get();
  return true;
}

bool PLUGIN_API QJ412_HWRemote::disconnectHost() {
  stopThreads();
  transportPosition.release();
  return true;
}

void QJ412_HWRemote::applyCommonBindings(IRemotePage* page) {
  for (const char* mode : kCommonModes) page->addMode(mode);
  bindCommands(page, kModeKeys);
  bindParameters(page, kTransportKeys);
  bindCommands(page, kLocateKeys);
  bindParameters(page, kFaderAndEqKnobs);

  // In the jog modes the Nexus knob is the jog wheel.
  if (IRemoteAssignable* wheel = createAssignable(page, "Wheel", "Jog", 0)) {
    wheel->assignControl(kJogMode, "NexusKnob", "wheel");
    wheel->assignControl(kRestlessMode, "NexusKnob", "wheel");
  }
  // In the knob mode it is an assignable encoder with "Lock" as its switch.
  if (IRemoteAssignable* knob = createAssignable(page, "Encoder", "NexusKnob", 1)) {
    knob->assignControl(kNexusKnobMode, "NexusKnob", "1:dial");
    knob->assignControl(kNexusKnobMode, "Lock", "1:switch");
    knob->setDefaultAssignment("Default:Assignable");
  }

  bindParameters(page, kChannelStripKeys);
}

void QJ412_HWRemote::applyStudioPart(IRemotePage* page) {
  for (const char* mode : kStudioModes) page->addMode(mode);
  auto controlRoomPage = controlRoomPageOf(page);
  if (!controlRoomPage) return;
  IRemoteMap* map = page->createMap("Control-Studio", "Studio Map");
  if (map != nullptr) map->setMapCount(kStudioCount);
  bindCommands(page, kStudioKeys);
  bindControlRoom(controlRoomPage.get(), kStudioControls, map);
}

void QJ412_HWRemote::applyMonitorPart(IRemotePage* page) {
  auto controlRoomPage = controlRoomPageOf(page);
  if (!controlRoomPage) return;
  IRemoteMap* map = page->createMap("Control-Room", "Monitor Map");
  if (map != nullptr) map->setMapCount(kMonitorCount);
  bindControlRoom(controlRoomPage.get(), kMonitorControls, map);
  bindParameters(page, kOutputKeys);
}

void QJ412_HWRemote::applyFunctionGroup(IRemotePage* page, bool withFunctionKeys) {
  IRemoteAssignable* functions = createAssignable(page, "Function", "User Function", 0);
  if (functions == nullptr) return;
  if (withFunctionKeys) {
    for (const char* key : kFunctionKeys) functions->assignFunction(kDefaultMode, key, key, 0);
  }
  functions->assignFunction(kDefaultMode, "FootSwitch", "Foot SW", 0);
}

}  // namespace Corvalune
