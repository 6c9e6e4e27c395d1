#pragma once

// The controller's protocol: the control table that the host decodes the
// device's MIDI channel messages by, and the system-exclusive messages that
// the module builds itself. The same system-exclusive format carries the
// module's internal messages between the remote objects and the service;
// those never go to the device.

#include "com/types.h"
#include "host/control_descriptor.h"

namespace Corvalune {

// Row indexes of the control table. Every index is used by number elsewhere,
// so the order is fixed.
enum ControlIndex : int32 {
  kFaderPos = 0,
  kPan,
  kValueKnob,
  kEQ1_Q,
  kEQ2_Q,
  kEQ3_Q,
  kEQ4_Q,
  kEQ1_Freq,
  kEQ2_Freq,
  kEQ3_Freq,
  kEQ4_Freq,
  kEQ1_Gain,
  kEQ2_Gain,
  kEQ3_Gain,
  kEQ4_Gain,
  kNexusKnob,
  kMute,
  kSolo,
  kAutoR,
  kAutoW,
  kMonitor,
  kRecReady,
  kEditCH,
  kEditKSXi,
  kNextCH,
  kPrevCH,
  kFaderTouch,
  kValueButton,
  kFunction1,
  kFunction2,
  kFunction3,
  kFunction4,
  kCycle,
  kEnd,
  kHome,
  kRewind,
  kForward,
  kStop,
  kPlay,
  kRecord,
  kFootSwitch,
  kEQ1_ON,
  kEQ2_ON,
  kEQ3_ON,
  kEQ4_ON,
  kAllBypass,
  kEQType,
  kJog,
  kLock,
  kVirtButton1,
  kVirtButton2,
  kVirtButton3,
  kVirtButton4,
  kVirtButton5,
  kVirtButton6,
  kVirtButton7,
  kVirtButton8,
  kControlCount
};
static_assert(kControlCount == 57);

// The control table, declared to the host row by row; `controlInput` and
// `sendControlValue` refer to a control by its row index.
extern const ControlDescriptor controlTable[kControlCount];

// Lamps that the module drives itself.
inline constexpr int32 kLampOn = 127;
inline constexpr int32 kLampOff = 0;

// ---------------------------------------------------------------------------
// System-exclusive messages: F0 43 10 3E 15, command, data, F7. Every data
// byte is below 80h.
// ---------------------------------------------------------------------------

inline constexpr int32 kDeviceHeaderLength = 5;
inline constexpr uint8 kDeviceHeader[kDeviceHeaderLength] = {0xF0, 0x43, 0x10, 0x3E, 0x15};
inline constexpr uint8 kSysExEnd = 0xF7;

enum class DeviceCommand : uint8 {
  HostReady = 0x00,        // module to device, every second
  KnobSteps = 0x20,        // internal: remote object to service (knob, amount)
  ChannelChanged = 0x21,   // internal: service to every sending queue
  AutomationWrite = 0x22,  // internal: remote object to service (AutoW lamp value)
  PlayState = 0x23,        // internal: remote object to service (Play lamp value)
  KnobMode = 0x24,         // internal: remote object to service (a KnobMode)
};

// What the twelve EQ knobs and the keys "EQ1_ON" to "EQ4_ON" control. The
// remote object switches it and tells the service, which rebinds the knobs,
// with the KnobMode message.
enum KnobMode : int32 {
  kKnobModeEq = 0,         // the channel's EQ
  kKnobModeSends1To4 = 1,  // Quick Controls 1 to 8, sends 1 to 4
  kKnobModeSends5To8 = 2,  // Quick Controls 1 to 8, sends 5 to 8
};

inline constexpr int32 kHostReadyLength = 8;
inline constexpr int32 kKnobStepsLength = 9;
inline constexpr int32 kChannelChangedLength = 7;
inline constexpr int32 kValueMessageLength = 8;  // AutomationWrite, PlayState, KnobMode

// The largest KnobSteps knob number ("EQ4_Gain").
inline constexpr int32 kLastKnob = 12;

// Writes the host-ready message F0 43 10 3E 15 00 01 F7.
void buildHostReady(uint8 (&message)[kHostReadyLength]);

// Internal messages on the heap, exactly as long as their format, owned by the
// caller until handed to a queue; free them with freeDeviceMessage. Null when
// memory is short or a data byte would not fit in seven bits (so a message is
// never produced for a value above 127).
uint8* newKnobSteps(int32 knob, int32 value);
uint8* newChannelChanged();
uint8* newAutomationWrite(int32 value);
uint8* newPlayState(int32 value);
uint8* newKnobMode(int32 mode);  // a KnobMode
void freeDeviceMessage(uint8* message);
// Writes the KnobSteps message that newKnobSteps would allocate; false, for
// the same knobs and values as answer null there, with nothing to post.
bool buildKnobSteps(uint8 (&message)[kKnobStepsLength], int32 knob, int32 value);

// Whether the message begins with the device's header. The bytes are compared
// one at a time and the comparison stops at the first difference, so a
// shorter complete system-exclusive message (ended by F7) is never read past
// its end. False for null.
bool hasDeviceHeader(const uint8* message);
// The command byte of a message with the device's header, or -1 for any
// other message.
int32 deviceCommandOf(const uint8* message);
// Whether the command is one of the module's internal ones (20h to 24h),
// which never reach the device.
bool isInternalCommand(int32 command);

// The KnobSteps knob number of a control: 0 for "Pan", control index minus 2
// for "EQ1_Q" to "EQ4_Gain" (1 to 12); -1 for every other control.
int32 knobForControl(int32 control);

}  // namespace Corvalune
