#pragma once

// What each of the service's thirteen knob controllers is bound to, and how
// its input is applied, by knob assignment mode.
//
// Controller 0 is the pan knob, 1-4 the Q knobs, 5-8 the frequency knobs and
// 9-12 the gain knobs of bands 1 to 4 (the remote object's KnobSteps knob
// numbers). kKnobModeEq binds the channel's pan and EQ; the two sends modes
// keep the pan and give the Q and frequency knobs to Quick Controls 1 to 8
// and the gain knobs to send slots 1-4 (kKnobModeSends1To4) or 5-8
// (kKnobModeSends5To8). The tags are those of the
// binding resolver (channel_bindings.h).

#include "com/types.h"
#include "device/device_protocol.h"
#include "service/step_type.h"

namespace Corvalune {

// One controller per KnobSteps knob number.
inline constexpr int32 kKnobControllerCount = kLastKnob + 1;

// The binding tag of controller `index` in `mode`; 0 (binds nothing) for an
// index outside 0..12 or a value that is no KnobMode.
int32 knobBindingTag(int32 index, KnobMode mode);

// The step type and acceleration with which the controller's queued input is
// applied. kKnobModeEq has the EQ's own; every other mode uses those of the
// Quick Controls and sends.
struct KnobInputRule {
  StepType stepType = kStepTypeGeneric;
  bool accelerate = false;
};
KnobInputRule knobInputRule(int32 index, KnobMode mode);

}  // namespace Corvalune
