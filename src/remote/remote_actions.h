#pragma once

// What the remote object's input helpers (the jog wheel, the step keys, the
// knob assignment) ask of the remote object. A plain C++ interface, not a
// component-model one. Every call is made on the host thread, from within
// controlInput, controlFeedback or idleTick; the remote object skips the host
// calls behind them while it has no framework object.

#include "com/types.h"

namespace Corvalune {

class RemoteActions {
 public:
  // The host's standard handling of a control's input (dispatchInput).
  virtual void passToHost(int32 control, int32 value) = 0;
  // A lamp value to the device (sendControlValue with the control table).
  virtual void setLamp(int32 control, int32 value) = 0;
  // A host key command (IKeyCommands runCommand, asked of the host root).
  virtual void runKeyCommand(const char* category, const char* name) = 0;
  // The KnobMode message to the service; `mode` is a KnobMode.
  virtual void postKnobMode(int32 mode) = 0;

 protected:
  ~RemoteActions() = default;
};

}  // namespace Corvalune
