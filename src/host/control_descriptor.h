#pragma once

// Records that the module hands to the host's remote-device framework.

#include <cstddef>

#include "com/types.h"

namespace Corvalune {

// One row of the module's control table. The host decodes the device's MIDI by
// these rows and refers to a control by its row index.
struct ControlDescriptor {
  const char* name;
  // Bits 0 to 7: the MIDI status byte; bits 16 to 23: the controller or note
  // number; the other bits zero.
  int32 messageTemplate;
  int32 maximum;
  int32 flags;
};

// One row of the default command table: a user-function slot and the command
// it runs until the user assigns another.
struct DefaultCommand {
  const char* slot;
  const char* category;
  const char* command;
};

// The record that the host's device setup hands to the detection's
// readCategories. The middle field belongs to the host.
struct DetectionCategories {
  const char* category;
  void* hostField;
  const char* subcategory;
};

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(ControlDescriptor) == 16);
static_assert(offsetof(ControlDescriptor, messageTemplate) == 4 &&
              offsetof(ControlDescriptor, maximum) == 8 &&
              offsetof(ControlDescriptor, flags) == 12);
static_assert(sizeof(DefaultCommand) == 12);
static_assert(sizeof(DetectionCategories) == 12 && offsetof(DetectionCategories, subcategory) == 8);
#endif

}  // namespace Corvalune
