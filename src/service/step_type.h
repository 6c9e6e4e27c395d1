#pragma once

// The step types: how far one click of a knob moves its parameter. Each
// selects a row of the knob controllers' fine-step table, which divides the
// parameter's range by less as more clicks arrive in one batch; the notes
// give the step of a batch of up to three clicks.

#include "com/types.h"

namespace Corvalune {

enum StepType : uint16 {
  kStepTypeGeneric = 0,       // range/1024; bound by no knob
  kStepTypeQuickControl = 1,  // Quick Controls: range/1024, range/128 from four clicks
  kStepTypeSend = 2,          // send levels: range/512
  kStepTypePan = 3,           // pan: range/200
  kStepTypeEqGain = 4,        // EQ gain: range/480
  kStepTypeEqFrequency = 5,   // EQ frequency: one hertz; the only one with the low nudge
  kStepTypeEqQ = 6,           // EQ Q: range/120
};

// The number of step types: the controllers apply no input of a number from
// here up.
inline constexpr uint16 kStepTypeCount = 7;

}  // namespace Corvalune
