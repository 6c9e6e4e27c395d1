/*
 * Defines the control table and builds and recognises the system-exclusive messages. The fader,
 * knob and button helpers turn each table row into a channel-message template with its range and
 * flags. Heap messages go through newMessage, which checks the data, allocates the exact length
 * and lets fillMessage write the bytes; buildKnobSteps has fillMessage write into the caller's
 * buffer instead. On the reading side, deviceCommandOf extracts the command that isInternalCommand
 * classifies. Nothing here keeps changing state.
 */
#include "device/device_protocol.h"

#include <new>

namespace Corvalune {

namespace {

// All channel messages use MIDI channel 1.
constexpr int32 kPitchBend = 0xE0;
constexpr int32 kControlChange = 0xB0;
constexpr int32 kNote = 0x90;

// The fader: 14-bit pitch bend.
constexpr int32 kFaderMaximum = 16383;
// Relative knobs: sign and magnitude, 1 to 63 clockwise, 65 to 127
// counter-clockwise.
constexpr int32 kKnobMaximum = 126;
// Buttons and their lamps: note velocity.
constexpr int32 kButtonMaximum = 127;

// Host flags of the rows; their meaning is the host's.
constexpr int32 kFlagsLatched = 0x23;
constexpr int32 kFlagsRelative = 0x05;
constexpr int32 kFlagsMomentary = 0x01;

// Status in the lowest byte, controller or note number from bit 16 up: "Pan", controller 16, gives
// 0x1000B0, and "Mute", note 16, gives 0x100090.
constexpr int32 messageTemplate(int32 status, int32 number) { return status | (number << 16); }

// Pitch bend carries no controller number, so the number is 0.
constexpr ControlDescriptor fader(const char* name) {
  return {name, messageTemplate(kPitchBend, 0), kFaderMaximum, kFlagsLatched};
}
constexpr ControlDescriptor knob(const char* name, int32 controller) {
  return {name, messageTemplate(kControlChange, controller), kKnobMaximum, kFlagsRelative};
}
constexpr ControlDescriptor button(const char* name, int32 note, int32 flags = kFlagsLatched) {
  return {name, messageTemplate(kNote, note), kButtonMaximum, flags};
}

// Writes the message of `count` data bytes, kDeviceHeaderLength + count + 2
// long; false when a data byte does not fit in seven bits.
bool fillMessage(uint8* message, DeviceCommand command, const int32* data, int32 count) {
  // All data is checked before the first write, so a refused message leaves the buffer untouched.
  for (int32 i = 0; i < count; ++i) {
    if (data[i] < 0 || data[i] > 0x7F) return false;
  }
  for (int32 i = 0; i < kDeviceHeaderLength; ++i) message[i] = kDeviceHeader[i];
  message[kDeviceHeaderLength] = static_cast<uint8>(command);
  for (int32 i = 0; i < count; ++i)
    message[kDeviceHeaderLength + 1 + i] = static_cast<uint8>(data[i]);
  // With two data bytes the command is at 5, the data at 6 and 7 and the end byte at 8: nine
  // bytes, as kKnobStepsLength says.
  message[kDeviceHeaderLength + 1 + count] = kSysExEnd;
  return true;
}

uint8* newMessage(DeviceCommand command, const int32* data, int32 count) {
  // The same check as in fillMessage, made before allocating; that is why fillMessage's answer can
  // be ignored below.
  for (int32 i = 0; i < count; ++i) {
    if (data[i] < 0 || data[i] > 0x7F) return nullptr;
  }
  const int32 length = kDeviceHeaderLength + 1 + count + 1;
  uint8* message = new (std::nothrow) uint8[static_cast<unsigned>(length)];
  if (message == nullptr) return nullptr;
  fillMessage(message, command, data, count);
  return message;
}

}  // namespace

// A row's position is its ControlIndex, and the compiler does not compare the names, so a row
// moved or inserted here needs the same change in the enum. Numbers may repeat between knobs and
// buttons because the status byte tells them apart.
const ControlDescriptor controlTable[kControlCount] = {
    fader("FaderPos"),
    knob("Pan", 16),
    knob("ValueKnob", 80),
    knob("EQ1_Q", 32),
    knob("EQ2_Q", 33),
    knob("EQ3_Q", 34),
    knob("EQ4_Q", 35),
    knob("EQ1_Freq", 48),
    knob("EQ2_Freq", 49),
    knob("EQ3_Freq", 50),
    knob("EQ4_Freq", 51),
    knob("EQ1_Gain", 64),
    knob("EQ2_Gain", 65),
    knob("EQ3_Gain", 66),
    knob("EQ4_Gain", 67),
    knob("NexusKnob", 60),
    button("Mute", 16),
    button("Solo", 8),
    button("AutoR", 74),
    button("AutoW", 75),
    button("Monitor", 120),
    button("RecReady", 0),
    button("EditCH", 51),
    button("EditKSXi", 121),
    button("NextCH", 49),
    button("PrevCH", 48),
    button("FaderTouch", 104, kFlagsMomentary),
    button("ValueButton", 58),
    button("Function1", 54),
    button("Function2", 55),
    button("Function3", 56),
    button("Function4", 57),
    button("Cycle", 86),
    button("End", 90),
    button("Home", 88),
    button("Rewind", 91, kFlagsMomentary),
    button("Forward", 92, kFlagsMomentary),
    button("Stop", 93, kFlagsMomentary),
    button("Play", 94),
    button("Record", 95),
    button("FootSwitch", 59),
    button("EQ1_ON", 112),
    button("EQ2_ON", 113),
    button("EQ3_ON", 114),
    button("EQ4_ON", 115),
    button("AllBypass", 117),
    button("EQType", 116),
    button("Jog", 118),
    button("Lock", 119),
    // Virtual buttons: no key on the device. They stand in for "EQ1_ON" to
    // "EQ4_ON" in the two sends knob modes, so their notes never
    // travel in either direction.
    button("virtButton1", 24),
    button("virtButton2", 25),
    button("virtButton3", 26),
    button("virtButton4", 27),
    button("virtButton5", 28),
    button("virtButton6", 29),
    button("virtButton7", 30),
    button("virtButton8", 31),
};

void buildHostReady(uint8 (&message)[kHostReadyLength]) {
  for (int32 i = 0; i < kDeviceHeaderLength; ++i) message[i] = kDeviceHeader[i];
  message[5] = static_cast<uint8>(DeviceCommand::HostReady);
  message[6] = 0x01;
  message[7] = kSysExEnd;
}

// The knob is limited to 0 to 12 here; the value's limit of 0 to 127 comes from newMessage.
uint8* newKnobSteps(int32 knob, int32 value) {
  if (knob < 0 || knob > kLastKnob) return nullptr;
  const int32 data[] = {knob, value};
  return newMessage(DeviceCommand::KnobSteps, data, 2);
}

// Needs no allocation, so it fails only for a knob or value out of range.
bool buildKnobSteps(uint8 (&message)[kKnobStepsLength], int32 knob, int32 value) {
  if (knob < 0 || knob > kLastKnob) return false;
  const int32 data[] = {knob, value};
  return fillMessage(message, DeviceCommand::KnobSteps, data, 2);
}

// With a count of 0 the null data pointer is never read.
uint8* newChannelChanged() { return newMessage(DeviceCommand::ChannelChanged, nullptr, 0); }

uint8* newAutomationWrite(int32 value) {
  return newMessage(DeviceCommand::AutomationWrite, &value, 1);
}

uint8* newPlayState(int32 value) { return newMessage(DeviceCommand::PlayState, &value, 1); }

uint8* newKnobMode(int32 mode) { return newMessage(DeviceCommand::KnobMode, &mode, 1); }

// The array form matches the new[] in newMessage; null is allowed.
void freeDeviceMessage(uint8* message) { delete[] message; }

bool hasDeviceHeader(const uint8* message) {
  if (message == nullptr) return false;
  for (int32 i = 0; i < kDeviceHeaderLength; ++i) {
    if (message[i] != kDeviceHeader[i]) return false;
  }
  return true;
}

// The command byte is read only after all five header bytes match. As an unsigned byte it is 0 to
// 255, so it cannot be confused with -1; a bare header closed by F7 answers 247.
int32 deviceCommandOf(const uint8* message) {
  return hasDeviceHeader(message) ? message[kDeviceHeaderLength] : -1;
}

// Relies on KnobSteps and KnobMode being the lowest and highest internal commands; a new one
// outside 20h to 24h would not be recognised. HostReady, 00h, falls outside.
bool isInternalCommand(int32 command) {
  return command >= static_cast<int32>(DeviceCommand::KnobSteps) &&
         command <= static_cast<int32>(DeviceCommand::KnobMode);
}

// "EQ1_Q" at index 3 becomes 1 and "EQ4_Gain" at index 14 becomes 12, which is kLastKnob.
// "ValueKnob", index 2, lies between "Pan" and the EQ knobs but answers -1. The subtraction
// depends on the twelve EQ rows staying together in the enum.
int32 knobForControl(int32 control) {
  if (control == kPan) return 0;
  if (control >= kEQ1_Q && control <= kEQ4_Gain) return control - 2;
  return -1;
}

}  // namespace Corvalune
