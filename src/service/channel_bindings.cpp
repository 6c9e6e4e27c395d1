#include "service/channel_bindings.h"

#include <cstdio>
#include <string>

#include "hostaccess/host_lookup.h"
#include "hostaccess/text_helpers.h"

namespace Corvalune {

namespace {

using ValueRef = CountedRef<IHostValue>;

// The send level of a send slot.
constexpr int32 kSendLevelTag = 4097;

constexpr const char* kMidiChannelName = "MidiChannel";

// A MIDI channel carries its pan itself; an audio channel carries the pan
// family on one of its children (the panner), whichever has it first.
ValueRef resolvePan(IHostObject* channel, int32 tag) {
  const bool midi = textEquals(channel->getName(), kMidiChannelName);
  if (midi) return tag == kTagPan ? ValueRef::adopt(channel->getMember("pan")) : nullptr;
  const char* member = tag == kTagPan ? "panX" : tag == kTagPanX2 ? "panX2" : "stereoPanType";
  for (int32 i = 0; i < channel->countChildren(); ++i) {
    IHostObject* child = channel->getChild(i);
    if (child == nullptr) continue;
    if (ValueRef value = ValueRef::adopt(child->getMember(member))) return value;
  }
  return nullptr;
}

ValueRef resolveQuickControl(IHostObject* channel, const char* prefix, int32 number) {
  char member[256];
  std::snprintf(member, sizeof member, "%s%d", prefix, static_cast<int>(number));
  IHostObject* quickControls = findOne("Quick Controls", channel, nullptr);
  return quickControls != nullptr ? ValueRef::adopt(quickControls->getMember(member)) : nullptr;
}

// The slot whose label is the slot number decides, even when it has no level.
ValueRef resolveSendSlot(IHostObject* channel, int32 slotNumber) {
  ObjectList slots;
  collectMatches(nullptr, channel, "Sends\\Slot", &slots);
  const std::string label = std::to_string(slotNumber);
  for (IHostObject* slot : slots) {
    if (slot == nullptr) continue;
    if (textEquals(slot->getLabel(), label.c_str()))
      return ValueRef::adopt(slot->getParameterByTag(kSendLevelTag));
  }
  return nullptr;
}

ValueRef resolveEq(IHostObject* channel, int32 tag) {
  IHostObject* eq = findOne("EQ", channel, nullptr);
  return eq != nullptr ? ValueRef::adopt(eq->getParameterByTag(tag)) : nullptr;
}

}  // namespace

bool resolveBindings(IHostObject* channel, BindingRecord* records) {
  if (channel == nullptr || records == nullptr) return false;
  for (int32 i = 0; i < kKnobControllerCount; ++i) {
    BindingRecord& record = records[i];
    const int32 tag = record.tag;
    // Quick Controls, their destinations and send slots are numbered from 1.
    if (tag >= kTagPan && tag <= kTagStereoPanType) {
      record.value = resolvePan(channel, tag);
    } else if (tag >= kTagFirstQuickControl && tag <= kTagLastQuickControl) {
      record.value = resolveQuickControl(channel, "QuickControl", tag - kTagFirstQuickControl + 1);
    } else if (tag >= kTagFirstQuickDestination && tag <= kTagLastQuickDestination) {
      record.value =
          resolveQuickControl(channel, "QDestination", tag - kTagFirstQuickDestination + 1);
    } else if (tag >= kTagFirstSendSlot && tag <= kTagLastSendSlot) {
      record.value = resolveSendSlot(channel, tag - kTagFirstSendSlot + 1);
    } else if (tag >= kTagFirstEq && tag <= kTagLastEq) {
      record.value = resolveEq(channel, tag);
    }
  }
  return true;
}

}  // namespace Corvalune
