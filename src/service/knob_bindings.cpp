#include "service/knob_bindings.h"

#include "service/channel_bindings.h"

namespace Corvalune {

namespace {

// One group of knobs with the same function on each band.
struct KnobGroup {
  int32 first;          // first controller index
  int32 count;          // controllers in the group
  int32 tags[3];        // tag of the group's first controller, by KnobMode; rising by band
  KnobInputRule eq;     // kKnobModeEq
  KnobInputRule other;  // every other mode
};

// The second half of the Quick Controls and of the send slots.
constexpr int32 kQuickControl5Tag = kTagFirstQuickControl + 4;
constexpr int32 kSendSlot5Tag = kTagFirstSendSlot + 4;
constexpr int32 kEqGain1Tag = 4127;
constexpr int32 kEqFreq1Tag = 4131;
constexpr int32 kEqQ1Tag = 4135;

// Pan: the pan steps everywhere. Q and frequency: the EQ's own steps, or
// the Quick Controls'; only the EQ frequency accelerates. Gain: the EQ
// gain's steps, or a send level's.
constexpr KnobInputRule kPanSteps{kStepTypePan, false};
constexpr KnobInputRule kEqQSteps{kStepTypeEqQ, false};
constexpr KnobInputRule kEqFreqSteps{kStepTypeEqFrequency, true};
constexpr KnobInputRule kEqGainSteps{kStepTypeEqGain, false};
constexpr KnobInputRule kQuickControlSteps{kStepTypeQuickControl, false};
constexpr KnobInputRule kSendSteps{kStepTypeSend, false};

constexpr KnobGroup kGroups[] = {
    {0, 1, {kTagPan, kTagPan, kTagPan}, kPanSteps, kPanSteps},
    {1, 4, {kEqQ1Tag, kTagFirstQuickControl, kTagFirstQuickControl}, kEqQSteps, kQuickControlSteps},
    {5, 4, {kEqFreq1Tag, kQuickControl5Tag, kQuickControl5Tag}, kEqFreqSteps, kQuickControlSteps},
    {9, 4, {kEqGain1Tag, kTagFirstSendSlot, kSendSlot5Tag}, kEqGainSteps, kSendSteps},
};

const KnobGroup* groupOf(int32 index) {
  for (const KnobGroup& group : kGroups)
    if (index >= group.first && index < group.first + group.count) return &group;
  return nullptr;
}

}  // namespace

int32 knobBindingTag(int32 index, KnobMode mode) {
  const KnobGroup* group = groupOf(index);
  if (group == nullptr || mode < kKnobModeEq || mode > kKnobModeSends5To8) return 0;
  const int32 first = group->tags[mode];
  // The pan group has one controller; the others rise with the band.
  return first + (index - group->first);
}

KnobInputRule knobInputRule(int32 index, KnobMode mode) {
  const KnobGroup* group = groupOf(index);
  if (group == nullptr) return {};
  return mode == kKnobModeEq ? group->eq : group->other;
}

}  // namespace Corvalune
