#pragma once

// Resolving the service's binding tags into the values of one channel strip:
// its pan family, its Quick Controls and their destinations, the levels of
// its send slots and its EQ parameters. Each record holds the counted value
// its tag resolved to.

#include "com/counted_ref.h"
#include "com/types.h"
#include "host/object_model.h"
#include "service/knob_bindings.h"

namespace Corvalune {

// Binding tags: the channel's pan family, its Quick Controls and their
// destinations, its send slots and its EQ parameters.
inline constexpr int32 kTagPan = 1;
inline constexpr int32 kTagPanX2 = 2;
inline constexpr int32 kTagStereoPanType = 3;
inline constexpr int32 kTagFirstQuickControl = 4;
inline constexpr int32 kTagLastQuickControl = 19;
inline constexpr int32 kTagFirstQuickDestination = 20;
inline constexpr int32 kTagLastQuickDestination = 35;
inline constexpr int32 kTagFirstSendSlot = 36;
inline constexpr int32 kTagLastSendSlot = 43;
inline constexpr int32 kTagFirstEq = 4099;
inline constexpr int32 kTagLastEq = 4138;

// One row of a bind operation: a tag and the value it resolved to, or null.
struct BindingRecord {
  int32 tag = 0;
  CountedRef<IHostValue> value;
};

// Resolves each of the kKnobControllerCount records from its tag. A record of
// a bindable tag gets the value found, or null (a value it held before is
// released); other tags leave the record as it is. False only when the
// channel or the records are missing.
bool resolveBindings(IHostObject* channel, BindingRecord* records);

}  // namespace Corvalune
