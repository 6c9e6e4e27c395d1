#include "hostaccess/host_lookup.h"

#include <cstdio>

#include "host/object_model.h"
#include "hostaccess/host_request.h"
#include "hostaccess/text_helpers.h"

namespace Corvalune {

namespace {

// The component that stands for an object with the empty name.
constexpr const char* kBlankComponent = "*BLANK*";

// Binding tags: the channel's pan family, its Quick Controls and their
// destinations, its send slots and its EQ parameters.
constexpr int32 kTagPan = 1;
constexpr int32 kTagPanX2 = 2;
constexpr int32 kTagStereoPanType = 3;
constexpr int32 kTagFirstQuickControl = 4;
constexpr int32 kTagLastQuickControl = 19;
constexpr int32 kTagFirstQuickDestination = 20;
constexpr int32 kTagLastQuickDestination = 35;
constexpr int32 kTagFirstSendSlot = 36;
constexpr int32 kTagLastSendSlot = 43;
constexpr int32 kTagFirstEq = 4099;
constexpr int32 kTagLastEq = 4138;

// The send level of a send slot.
constexpr int32 kSendLevelTag = 4097;

constexpr const char* kMidiChannelName = "MidiChannel";

// A MIDI channel carries its pan itself; an audio channel carries the pan
// family on one of its children (the panner), whichever has it first.
IHostValue* resolvePan(IHostObject* channel, int32 tag) {
  const bool midi = textEquals(channel->getName(), kMidiChannelName);
  if (midi) return tag == kTagPan ? channel->getMember("pan") : nullptr;
  const char* member = tag == kTagPan ? "panX" : tag == kTagPanX2 ? "panX2" : "stereoPanType";
  for (int32 i = 0; i < channel->countChildren(); ++i) {
    IHostObject* child = channel->getChild(i);
    if (child == nullptr) continue;
    if (IHostValue* value = child->getMember(member)) return value;
  }
  return nullptr;
}

IHostValue* resolveQuickControl(IHostObject* channel, const char* prefix, int32 number) {
  char member[256];
  std::snprintf(member, sizeof member, "%s%d", prefix, static_cast<int>(number));
  IHostObject* quickControls = findOne("Quick Controls", channel, nullptr);
  return quickControls != nullptr ? quickControls->getMember(member) : nullptr;
}

// The slot whose label is the slot number decides, even when it has no level.
IHostValue* resolveSendSlot(IHostObject* channel, int32 slotNumber) {
  ObjectList slots;
  collectMatches(nullptr, channel, "Sends\\Slot", &slots);
  const std::string label = std::to_string(slotNumber);
  for (IHostObject* slot : slots) {
    if (slot == nullptr) continue;
    if (textEquals(slot->getLabel(), label.c_str())) return slot->getParameterByTag(kSendLevelTag);
  }
  return nullptr;
}

IHostValue* resolveEq(IHostObject* channel, int32 tag) {
  IHostObject* eq = findOne("EQ", channel, nullptr);
  return eq != nullptr ? eq->getParameterByTag(tag) : nullptr;
}

}  // namespace

bool splitFirstComponent(std::string& component, std::string& path) {
  if (path.empty()) return false;
  std::size_t separator = path.find('\\');
  if (separator == 0) {
    path.erase(0, 1);
    separator = path.find('\\');
  }
  component = separator == std::string::npos ? path : path.substr(0, separator);
  if (component.empty()) return false;
  if (component == kBlankComponent) component.clear();
  path.erase(0, separator == std::string::npos ? path.size() : separator + 1);
  return true;
}

void matchComponent(IHostRoot* root, IHostObject* start, std::string& path, ObjectList& list) {
  list.clear();
  if (root == nullptr && start == nullptr) return;
  std::string component;
  if (!splitFirstComponent(component, path)) return;

  if (start != nullptr) {
    // The host may change the children while it is asked; the count is read
    // again before each step.
    for (int32 i = 0; i < start->countChildren(); ++i) {
      IHostObject* child = start->getChild(i);
      if (child != nullptr && textEquals(child->getName(), component.c_str()))
        list.push_back(child);
    }
    return;
  }

  auto directory = requestRef<IObjectDirectory>(root, IID_IObjectDirectory);
  if (!directory) return;
  for (int32 i = 0; i < directory->countObjects(); ++i) {
    IHostObject* object = directory->objectAt(i);
    if (object != nullptr && textEquals(object->getName(), component.c_str()))
      list.push_back(object);
  }
}

void collectMatches(IHostRoot* root, IHostObject* start, const char* path, ObjectList* list) {
  if (path == nullptr || list == nullptr || (root == nullptr && start == nullptr)) return;
  std::string remaining = path;
  ObjectList candidates;
  matchComponent(root, start, remaining, candidates);
  if (remaining.empty()) {
    list->insert(list->end(), candidates.begin(), candidates.end());
    return;
  }
  for (IHostObject* candidate : candidates)
    collectMatches(nullptr, candidate, remaining.c_str(), list);
}

IHostObject* findOne(const char* path, IHostObject* start, IHostRoot* root) {
  ObjectList matches;
  collectMatches(root, start, path, &matches);
  return matches.size() == 1 ? matches.front() : nullptr;
}

bool resolveBindings(IHostObject* channel, BindingRecord* records) {
  if (channel == nullptr || records == nullptr) return false;
  for (int i = 0; i < kBindingRecordCount; ++i) {
    BindingRecord& record = records[i];
    const int32 tag = record.tag;
    if (tag >= kTagPan && tag <= kTagStereoPanType) {
      record.value = resolvePan(channel, tag);
    } else if (tag >= kTagFirstQuickControl && tag <= kTagLastQuickControl) {
      record.value = resolveQuickControl(channel, "QuickControl", tag - 3);
    } else if (tag >= kTagFirstQuickDestination && tag <= kTagLastQuickDestination) {
      record.value = resolveQuickControl(channel, "QDestination", tag - 19);
    } else if (tag >= kTagFirstSendSlot && tag <= kTagLastSendSlot) {
      record.value = resolveSendSlot(channel, tag - 35);
    } else if (tag >= kTagFirstEq && tag <= kTagLastEq) {
      record.value = resolveEq(channel, tag);
    }
  }
  return true;
}

}  // namespace Corvalune
