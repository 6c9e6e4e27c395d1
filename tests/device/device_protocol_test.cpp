/*
 * Checks the protocol spoken with the controller: the table of its controls, the System Exclusive
 * messages built for it, and how its messages are recognised. Expected values are spelled out as
 * literal rows and bytes, so a change in the protocol code shows as a mismatch. Recognition runs
 * on heap copies of exact size, since those functions get no length and must stop by themselves.
 * The tests share no changing state and can run in any order.
 */
#include "device/device_protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace Corvalune {
namespace {

// Buffers go back through the protocol's own free function, not plain delete. unique_ptr skips the
// deleter for null, so a refused message can be held the same way.
struct MessageDeleter {
  void operator()(uint8* message) const { freeDeviceMessage(message); }
};
using Message = std::unique_ptr<uint8, MessageDeleter>;

// The caller gives the length because a bare message pointer carries none; that many bytes must be
// readable.
std::vector<uint8> bytesOf(const uint8* message, std::size_t length) {
  return std::vector<uint8>(message, message + length);
}

// The controller's controls as the device sends them: name, MIDI status,
// controller or note number, maximum, host flags.
struct ControlRow {
  const char* name;
  // In MIDI terms 0xE0 is pitch bend, 0xB0 a controller and 0x90 a note, each on the first
  // channel.
  int status;
  // Shifted into the template above the status: number 48 with status 0xB0 gives 0x003000B0.
  int number;
  // Pitch bend carries 14 bits, hence 16383 for the fader; the other rows stay within one
  // seven-bit data byte.
  int maximum;
  int flags;
};

// A row's position is the control index used with controlTable, so inserting or moving one shifts
// its neighbours and breaks the comparison.
const ControlRow kDeviceControls[] = {
    {"FaderPos", 0xE0, 0, 16383, 0x23},   {"Pan", 0xB0, 16, 126, 0x05},
    {"ValueKnob", 0xB0, 80, 126, 0x05},   {"EQ1_Q", 0xB0, 32, 126, 0x05},
    {"EQ2_Q", 0xB0, 33, 126, 0x05},       {"EQ3_Q", 0xB0, 34, 126, 0x05},
    {"EQ4_Q", 0xB0, 35, 126, 0x05},       {"EQ1_Freq", 0xB0, 48, 126, 0x05},
    {"EQ2_Freq", 0xB0, 49, 126, 0x05},    {"EQ3_Freq", 0xB0, 50, 126, 0x05},
    {"EQ4_Freq", 0xB0, 51, 126, 0x05},    {"EQ1_Gain", 0xB0, 64, 126, 0x05},
    {"EQ2_Gain", 0xB0, 65, 126, 0x05},    {"EQ3_Gain", 0xB0, 66, 126, 0x05},
    {"EQ4_Gain", 0xB0, 67, 126, 0x05},    {"NexusKnob", 0xB0, 60, 126, 0x05},
    {"Mute", 0x90, 16, 127, 0x23},        {"Solo", 0x90, 8, 127, 0x23},
    {"AutoR", 0x90, 74, 127, 0x23},       {"AutoW", 0x90, 75, 127, 0x23},
    {"Monitor", 0x90, 120, 127, 0x23},    {"RecReady", 0x90, 0, 127, 0x23},
    {"EditCH", 0x90, 51, 127, 0x23},      {"EditKSXi", 0x90, 121, 127, 0x23},
    {"NextCH", 0x90, 49, 127, 0x23},      {"PrevCH", 0x90, 48, 127, 0x23},
    {"FaderTouch", 0x90, 104, 127, 0x01}, {"ValueButton", 0x90, 58, 127, 0x23},
    {"Function1", 0x90, 54, 127, 0x23},   {"Function2", 0x90, 55, 127, 0x23},
    {"Function3", 0x90, 56, 127, 0x23},   {"Function4", 0x90, 57, 127, 0x23},
    {"Cycle", 0x90, 86, 127, 0x23},       {"End", 0x90, 90, 127, 0x23},
    {"Home", 0x90, 88, 127, 0x23},        {"Rewind", 0x90, 91, 127, 0x01},
    {"Forward", 0x90, 92, 127, 0x01},     {"Stop", 0x90, 93, 127, 0x01},
    {"Play", 0x90, 94, 127, 0x23},        {"Record", 0x90, 95, 127, 0x23},
    {"FootSwitch", 0x90, 59, 127, 0x23},  {"EQ1_ON", 0x90, 112, 127, 0x23},
    {"EQ2_ON", 0x90, 113, 127, 0x23},     {"EQ3_ON", 0x90, 114, 127, 0x23},
    {"EQ4_ON", 0x90, 115, 127, 0x23},     {"AllBypass", 0x90, 117, 127, 0x23},
    {"EQType", 0x90, 116, 127, 0x23},     {"Jog", 0x90, 118, 127, 0x23},
    {"Lock", 0x90, 119, 127, 0x23},       {"virtButton1", 0x90, 24, 127, 0x23},
    {"virtButton2", 0x90, 25, 127, 0x23}, {"virtButton3", 0x90, 26, 127, 0x23},
    {"virtButton4", 0x90, 27, 127, 0x23}, {"virtButton5", 0x90, 28, 127, 0x23},
    {"virtButton6", 0x90, 29, 127, 0x23}, {"virtButton7", 0x90, 30, 127, 0x23},
    {"virtButton8", 0x90, 31, 127, 0x23},
};

TEST(ControlTableTest, HoldsTheControllersControlsInTheirFixedOrder) {
  // Stops the test on a size mismatch, since the loop runs to kControlCount and would read past a
  // shorter kDeviceControls.
  ASSERT_EQ(std::size(kDeviceControls), static_cast<std::size_t>(kControlCount));
  for (int32 i = 0; i < kControlCount; ++i) {
    const ControlRow& expected = kDeviceControls[i];
    const ControlDescriptor& row = controlTable[i];
    SCOPED_TRACE(std::to_string(i) + " " + expected.name);
    EXPECT_STREQ(row.name, expected.name);
    // Status in bits 0-7, number in bits 16-23, the rest zero.
    EXPECT_EQ(row.messageTemplate, expected.status | (expected.number << 16));
    EXPECT_EQ(row.maximum, expected.maximum);
    EXPECT_EQ(row.flags, expected.flags);
  }
  // Indexes that other code uses by name.
  EXPECT_STREQ(controlTable[kEQType].name, "EQType");
  EXPECT_STREQ(controlTable[kAutoW].name, "AutoW");
  EXPECT_STREQ(controlTable[kPlay].name, "Play");
  EXPECT_STREQ(controlTable[kVirtButton8].name, "virtButton8");
}

// Knob numbers run from 0 to 12: pan first, then the Q, frequency and gain knobs in table order.
// ValueKnob sits between them at index 2 and gets -1, as does NexusKnob at 15.
TEST(ControlTableTest, KnobNumbersCoverPanAndTheTwelveEqKnobsOnly) {
  for (int32 control = 0; control < kControlCount; ++control) {
    SCOPED_TRACE(controlTable[control].name);
    int32 expected = -1;
    if (control == kPan) expected = 0;
    // EQ1_Q is index 3 and becomes knob 1; EQ4_Gain is index 14 and becomes 12. The offset holds
    // only while these twelve rows stay together.
    if (control >= kEQ1_Q && control <= kEQ4_Gain) expected = control - 2;
    EXPECT_EQ(knobForControl(control), expected);
  }
  EXPECT_EQ(knobForControl(kEQ2_Gain), 10);
  EXPECT_EQ(knobForControl(kEQ1_Freq), 5);
  EXPECT_EQ(knobForControl(-1), -1);
  EXPECT_EQ(knobForControl(kControlCount), -1);
}

TEST(DeviceMessageTest, EveryMessageIsBuiltByteForByte) {
  uint8 ready[kHostReadyLength];
  // A fill value absent from the expected message, so a byte left unwritten can't pass by chance.
  std::memset(ready, 0xAA, sizeof ready);
  buildHostReady(ready);
  EXPECT_EQ(bytesOf(ready, sizeof ready),
            (std::vector<uint8>{0xF0, 0x43, 0x10, 0x3E, 0x15, 0x00, 0x01, 0xF7}));

  struct Case {
    const char* what;
    Message message;
    std::vector<uint8> bytes;
  };
  Case cases[] = {
      // "EQ2_Gain" one step counter-clockwise.
      {"KnobSteps",
       Message(newKnobSteps(10, 65)),
       {0xF0, 0x43, 0x10, 0x3E, 0x15, 0x20, 0x0A, 0x41, 0xF7}},
      {"KnobSteps max",
       Message(newKnobSteps(12, 127)),
       {0xF0, 0x43, 0x10, 0x3E, 0x15, 0x20, 0x0C, 0x7F, 0xF7}},
      {"ChannelChanged", Message(newChannelChanged()), {0xF0, 0x43, 0x10, 0x3E, 0x15, 0x21, 0xF7}},
      {"AutomationWrite",
       Message(newAutomationWrite(127)),
       {0xF0, 0x43, 0x10, 0x3E, 0x15, 0x22, 0x7F, 0xF7}},
      {"PlayState", Message(newPlayState(0)), {0xF0, 0x43, 0x10, 0x3E, 0x15, 0x23, 0x00, 0xF7}},
      {"KnobMode", Message(newKnobMode(2)), {0xF0, 0x43, 0x10, 0x3E, 0x15, 0x24, 0x02, 0xF7}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Must come before the bytes are read, because a refused message is null.
    ASSERT_NE(c.message, nullptr);
    // Read exactly as many bytes as the format says: a longer expectation
    // would read past the heap buffer, which the sanitizer reports.
    EXPECT_EQ(bytesOf(c.message.get(), c.bytes.size()), c.bytes);
  }
}

// MIDI data bytes have the top bit clear, so 128 and -1 are refused, and the knob number is held
// to the tighter 0 to 12. Each result is wrapped so that a message built by mistake is still
// freed.
TEST(DeviceMessageTest, DataBytesAboveSevenBitsProduceNoMessage) {
  EXPECT_EQ(Message(newKnobSteps(0, 128)), nullptr);
  EXPECT_EQ(Message(newKnobSteps(0, -1)), nullptr);
  EXPECT_EQ(Message(newKnobSteps(13, 1)), nullptr);
  EXPECT_EQ(Message(newKnobSteps(-1, 1)), nullptr);
  EXPECT_EQ(Message(newAutomationWrite(128)), nullptr);
  EXPECT_EQ(Message(newPlayState(200)), nullptr);
  EXPECT_EQ(Message(newKnobMode(-1)), nullptr);
  freeDeviceMessage(nullptr);
}

// The command is the byte at index 5, right after the five header bytes. Zero is a real command,
// host ready, so -1 marks a message without the header and any command >= 0 implies one.
TEST(DeviceMessageTest, OnlyTheDeviceHeaderMakesTheCommandByteMeaningful) {
  struct Case {
    const char* what;
    std::vector<uint8> bytes;
    int32 command;
  };
  const Case cases[] = {
      {"host ready", {0xF0, 0x43, 0x10, 0x3E, 0x15, 0x00, 0x01, 0xF7}, 0x00},
      {"knob steps", {0xF0, 0x43, 0x10, 0x3E, 0x15, 0x20, 0x01, 0x01, 0xF7}, 0x20},
      {"channel changed", {0xF0, 0x43, 0x10, 0x3E, 0x15, 0x21, 0xF7}, 0x21},
      {"other model", {0xF0, 0x43, 0x10, 0x3E, 0x16, 0x21, 0xF7}, -1},
      {"other maker", {0xF0, 0x41, 0x10, 0x3E, 0x15, 0x21, 0xF7}, -1},
      // Complete messages shorter than the header: the comparison stops at
      // the first difference and never reads past the F7.
      {"empty sysex", {0xF0, 0xF7}, -1},
      {"short", {0xF0, 0x43, 0xF7}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An exact-size heap copy, so any read beyond it shows.
    std::unique_ptr<uint8[]> heap(new uint8[c.bytes.size()]);
    std::memcpy(heap.get(), c.bytes.data(), c.bytes.size());
    EXPECT_EQ(deviceCommandOf(heap.get()), c.command);
    EXPECT_EQ(hasDeviceHeader(heap.get()), c.command >= 0);
  }
  EXPECT_FALSE(hasDeviceHeader(nullptr));
  EXPECT_EQ(deviceCommandOf(nullptr), -1);
}

// The bounds are hexadecimal, 32 to 36 in decimal, and the loop tries each seven-bit value. The
// host ready command 0x00 falls outside.
TEST(DeviceMessageTest, InternalCommandsAreTwentyToTwentyFour) {
  for (int32 command = 0; command < 0x80; ++command) {
    SCOPED_TRACE(command);
    EXPECT_EQ(isInternalCommand(command), command >= 0x20 && command <= 0x24);
  }
  // deviceCommandOf answers -1 for a foreign message, so its result can be passed on without a
  // check first.
  EXPECT_FALSE(isInternalCommand(-1));
}

// Each header position is changed in turn, so a comparison that skips one is caught. Only the
// header is asked about here: a command would lie at index 5, past the end of the five-byte
// buffers.
TEST(DeviceProtocolTest, DeviceMessagesAreRecognisedByTheirFirstFiveBytes) {
  struct Case {
    const char* what;
    std::vector<uint8> bytes;
    bool device;
  };
  const Case cases[] = {
      {"a whole message", {0xF0, 0x43, 0x10, 0x3E, 0x15, 0x20, 0x01, 0x01, 0xF7}, true},
      // Exactly five bytes on the heap: a read past them shows under ASan.
      {"the header alone", {0xF0, 0x43, 0x10, 0x3E, 0x15}, true},
      {"another model", {0xF0, 0x43, 0x10, 0x3E, 0x16, 0x20, 0xF7}, false},
      {"first byte", {0xF1, 0x43, 0x10, 0x3E, 0x15}, false},
      {"second byte", {0xF0, 0x44, 0x10, 0x3E, 0x15}, false},
      {"third byte", {0xF0, 0x43, 0x11, 0x3E, 0x15}, false},
      {"fourth byte", {0xF0, 0x43, 0x10, 0x3F, 0x15}, false},
      // Shorter than the header: the F7 ends the comparison, nothing past it
      // is read.
      {"a short message", {0xF0, 0x43, 0xF7}, false},
      {"an empty message", {0xF7}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto heap = std::unique_ptr<uint8[]>(new uint8[c.bytes.size()]);
    std::copy(c.bytes.begin(), c.bytes.end(), heap.get());
    EXPECT_EQ(hasDeviceHeader(heap.get()), c.device);
  }
  EXPECT_FALSE(hasDeviceHeader(nullptr));
}

}  // namespace
}  // namespace Corvalune
