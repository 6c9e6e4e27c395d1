/*
 * Checks what the remote object does with values from the host, and what it lets through from the
 * fader. The taper tests call the conversion between device and host positions directly. The other
 * tests run a whole remote object on the simulated host: feedback goes in by controlFeedback(),
 * device input by controlInput() or the key helpers, and the results are read as texts sent to the
 * device, inputs given to the host, and messages posted to the receiving queue. The knob mode and
 * the fader touch are state that decides whether a value is passed on, so the tests set them
 * first.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "remote/fader_taper.h"
#include "tests/remote/qj412_input_fixture.h"

namespace Corvalune {
namespace {

using Strings = std::vector<std::string>;
using Test::Bytes;
using Test::knobSteps;
using Test::takeReceivedMessages;
using Test::valueMessage;

TEST(FaderTaperTest, MapsTheBreakpointsExactlyInterpolatesBetweenThemAndClampsTheEnds) {
  struct Case {
    int32 in;
    int32 out;
  };
  // Between breakpoints the result is interpolated and rounded down. Device 8192 lies between 6640
  // and 8624: 4178 + 1552 * 3252 / 1984 is 6721.9, which gives 6721.
  const Case toHost[] = {
      // The top end: the fader's maximum, never one above it.
      {16368, 16383}, {16383, 16383}, {20000, 16383}, {INT_MAX, 16383},
      {12800, 12928}, {10720, 9790},  {8624, 7430},   {6640, 4178},  // breakpoints
      {4624, 2350},   {2640, 1321},   {1648, 743},    {640, 418},    // ...
      {0, 0},         {-1, 0},        {INT_MIN, 0},                  // the bottom end
      {8192, 6721},   {16367, 16382}, {320, 209},     {1, 0},        // on the lines
      {8184, 6708},   {8185, 6710},                                  // either side of top / 2
  };
  // Off the breakpoints this is no exact inverse of the other direction: device 320 becomes host
  // 209, and 209 comes back as 321. The top returns as 16369, not 16368.
  const Case toDevice[] = {
      {16383, 16369}, {16384, 16369}, {INT_MAX, 16369},                // the top end
      {12928, 12800}, {9790, 10720},  {7430, 8624},     {4178, 6640},  // breakpoints
      {2350, 4624},   {1321, 2640},   {743, 1648},      {418, 640},    // ...
      {0, 0},         {INT_MIN, 0},                                    // the bottom end
      {8192, 9301},   {8191, 9300},   {16382, 16368},   {1, 3},        // on the lines
      {209, 321},     {6721, 8192},                                    // ...
  };
  for (const Case& c : toHost) {
    SCOPED_TRACE("device " + std::to_string(c.in));
    EXPECT_EQ(taper(c.in, TaperDirection::kDeviceToHost), c.out);
  }
  for (const Case& c : toDevice) {
    SCOPED_TRACE("host " + std::to_string(c.in));
    EXPECT_EQ(taper(c.in, TaperDirection::kHostToDevice), c.out);
  }
}

TEST(FaderTaperTest, RisesMonotonicallyOverTheWholeScaleInBothDirections) {
  for (TaperDirection direction : {TaperDirection::kDeviceToHost, TaperDirection::kHostToDevice}) {
    int32 previous = taper(0, direction);
    for (int32 v = 1; v <= 16384; ++v) {
      const int32 now = taper(v, direction);
      // Equal neighbours are allowed, since device positions 0 and 1 both give 0. The ASSERT stops
      // at the first fall instead of reporting thousands.
      ASSERT_GE(now, previous) << v;
      previous = now;
    }
  }
}

TEST(FaderTaperTest, TheHostNeverGetsMoreThanTheFadersDeclaredMaximum) {
  const int32 maximum = controlTable[kFaderPos].maximum;
  for (int32 v : {16367, 16368, 16369, 16383, 16384, 20000, INT_MAX})
    EXPECT_LE(taper(v, TaperDirection::kDeviceToHost), maximum) << v;
  // The limit alone would also hold for a taper that stops short, so the top must be reached
  // exactly.
  EXPECT_EQ(taper(16368, TaperDirection::kDeviceToHost), maximum);
}

class RemoteFeedbackTest : public Test::InputFixture {
 protected:
  void SetUp() override {
    InputFixture::SetUp();
    startAsTheHostDoes();
  }

  // Switches the knob assignment mode with the device's own keys: the chord
  // of "EQType" and "AllBypass" to and from mode 0, "AllBypass" alone from 1
  // to 2, "EQType" alone from 2 to 1.
  void switchKnobMode(int32 target) {
    // Reads the mode anew on each pass, as one gesture may not be enough: from 0 to 2 the chord
    // leads to 1 and "AllBypass" then to 2. From 2 to 0 one chord does. The loop ends only when
    // the target is reached, so a broken key path shows up as a hanging test.
    while (qj412()->knobMode() != target) {
      const int32 mode = qj412()->knobMode();
      if (mode == 0 || target == 0) {
        press(kEQType);
        press(kAllBypass);
        remote->idleTick();
        release(kEQType);
        release(kAllBypass);
      } else {
        tap(mode == 1 ? kAllBypass : kEQType);
      }
    }
    // Done even when no switch was needed. The callers rely on it to start with empty records.
    forget();
  }
};

TEST_F(RemoteFeedbackTest, LampValuesReachTheDeviceByTheRulesOfTheirControl) {
  struct Case {
    const char* what;
    int32 knobMode;
    int32 control;
    int32 value;
    Strings sent;
    std::vector<Bytes> posted;
  };
  // Lamp values go to the device unchanged, even odd ones. Only AutoW and Play also post a
  // message, and only for values that fit 0 to 127: AutoW at 128 and Play at 300 post nothing.
  // EQ-on, "AllBypass" and send lamps are sent only in the mode that shows them; controls outside
  // the table pass as they are.
  const Case cases[] = {
      {"Monitor at a level", 0, kMonitor, 1, {"20 127"}, {}},
      {"Monitor off", 0, kMonitor, 0, {"20 0"}, {}},
      {"Monitor below 0", 0, kMonitor, -3, {"20 -3"}, {}},
      {"AutoW on", 0, kAutoW, 127, {"19 127"}, {valueMessage(DeviceCommand::AutomationWrite, 127)}},
      {"AutoW off", 0, kAutoW, 0, {"19 0"}, {valueMessage(DeviceCommand::AutomationWrite, 0)}},
      {"AutoW above 127", 0, kAutoW, 128, {"19 128"}, {}},
      {"AutoW below 0", 0, kAutoW, -1, {"19 -1"}, {}},
      {"Play", 0, kPlay, 1, {"38 1"}, {valueMessage(DeviceCommand::PlayState, 1)}},
      {"Play far out of range", 0, kPlay, 300, {"38 300"}, {}},
      {"Mute", 0, kMute, 127, {"16 127"}, {}},
      {"EQ2_ON in mode 0", 0, kEQ2_ON, 127, {"42 127"}, {}},
      {"EQ2_ON in mode 1", 1, kEQ2_ON, 127, {}, {}},
      {"EQ2_ON in mode 2", 2, kEQ2_ON, 127, {}, {}},
      {"AllBypass in mode 0", 0, kAllBypass, 127, {"45 127"}, {}},
      {"AllBypass in mode 1", 1, kAllBypass, 127, {}, {}},
      {"AllBypass in mode 2", 2, kAllBypass, 127, {}, {}},
      {"send 1 in mode 0", 0, kVirtButton1, 127, {}, {}},
      {"send 1 in mode 1", 1, kVirtButton1, 127, {"41 127"}, {}},
      {"send 4 in mode 1", 1, kVirtButton4, 5, {"44 5"}, {}},
      {"send 2 in mode 2", 2, kVirtButton2, 127, {}, {}},
      {"send 5 in mode 2", 2, kVirtButton5, 127, {"41 127"}, {}},
      {"send 8 in mode 2", 2, kVirtButton8, 0, {"44 0"}, {}},
      {"send 8 in mode 1", 1, kVirtButton8, 127, {}, {}},
      {"EQType lamp from the host", 0, kEQType, 127, {"46 127"}, {}},
      {"index below the table", 1, -1, 127, {"-1 127"}, {}},
      {"index above the table", 2, kControlCount, 127, {"57 127"}, {}},
      {"far out of range", 0, INT_MIN, INT_MAX, {std::to_string(INT_MIN) + " 2147483647"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    switchKnobMode(c.knobMode);
    remote->controlFeedback(controlTable, c.control, c.value);
    EXPECT_EQ(sentToDevice(), c.sent);
    EXPECT_EQ(takeReceivedMessages(), c.posted);
    // Feedback must not come back to the host as input.
    EXPECT_TRUE(inputs().empty());
  }
}

// A framework that notes, at each value sent to the device, how many messages
// wait in the receiving queue.
class QueueWatchingFramework : public Sim::SimRemoteFramework {
 public:
  using SimRemoteFramework::SimRemoteFramework;
  void PLUGIN_API sendControlValue(const ControlDescriptor* table, int32 control,
                                   int32 value) override {
    // The count is taken before the value is handed on, so it shows what was already queued when
    // the lamp was sent.
    waitingAtSend.push_back(receivingQueue.pendingCount());
    SimRemoteFramework::sendControlValue(table, control, value);
  }
  std::vector<int32> waitingAtSend;
};

TEST_F(RemoteFeedbackTest, TheServiceHearsOfAutomationWriteAndPlayBeforeTheirLampsChange) {
  QueueWatchingFramework watching(host);
  IHWRemote* object = createRemote();
  ASSERT_NE(object, nullptr);
  ASSERT_TRUE(object->connectHost(&watching));
  object->controlFeedback(controlTable, kAutoW, 127);
  object->controlFeedback(controlTable, kPlay, 1);
  // One message waits at the first lamp and two at the second, since nothing is taken out in
  // between. Sending the lamp before posting would give 0 and 1.
  EXPECT_EQ(watching.waitingAtSend, (std::vector<int32>{1, 2}));
  EXPECT_EQ(takeReceivedMessages(), (std::vector<Bytes>{
                                        {0xF0, 0x43, 0x10, 0x3E, 0x15, 0x22, 0x7F, 0xF7},
                                        {0xF0, 0x43, 0x10, 0x3E, 0x15, 0x23, 0x01, 0xF7},
                                    }));
  // The object must let go of the framework before its last reference is released; the two checks
  // that follow show that neither side is still held.
  EXPECT_TRUE(object->disconnectHost());
  EXPECT_EQ(object->release(), 0u);
  EXPECT_EQ(watching.heldReferences(), 0);
}

TEST_F(RemoteFeedbackTest, TheMotorFollowsTheHostOnlyWhileTheFaderIsUntouched) {
  remote->controlFeedback(controlTable, kFaderPos, 8192);
  // Feedback passes through the taper on its way to the motor: host 8192 is device position 9301.
  EXPECT_EQ(sentToDevice(), (Strings{"0 9301"}));
  EXPECT_EQ(qj412()->hostFader(), 9301);

  forget();
  press(kFaderTouch);
  remote->controlFeedback(controlTable, kFaderPos, 16383);
  remote->controlFeedback(controlTable, kFaderPos, 20000);
  EXPECT_TRUE(sentToDevice().empty());
  // While the finger is on the fader the value is converted and remembered but not sent, so the
  // motor doesn't pull against the hand. 20000 is above the host's range and ends at the top,
  // 16369.
  EXPECT_EQ(qj412()->hostFader(), 16369);

  // Let go: the motor goes to the host's latest value.
  release(kFaderTouch);
  EXPECT_EQ(sentToDevice(), (Strings{"0 16369"}));
  // The touch itself does reach the host, as control 26, at press and at release.
  EXPECT_EQ(inputs(), (Strings{"26 127", "26 0"}));
  EXPECT_FALSE(qj412()->isFaderTouched());
}

TEST_F(RemoteFeedbackTest, TheFaderPositionReachesTheHostOnlyWhileTouched) {
  struct Case {
    const char* what;
    int32 position;
    Strings whileTouched;
  };
  const Case cases[] = {
      {"mid travel", 8192, {"0 6721"}},     {"top", 16368, {"0 16383"}},
      {"past the top", 16383, {"0 16383"}}, {"far past the top", INT_MAX, {"0 16383"}},
      {"a breakpoint", 640, {"0 418"}},     {"below 0", -5, {"0 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    forget();
    remote->controlInput(kFaderPos, c.position);
    EXPECT_TRUE(inputs().empty()) << "the motor's own movement is not the host's business";
    press(kFaderTouch);
    // Clears the touch input just recorded, so that only the position is compared.
    forget();
    remote->controlInput(kFaderPos, c.position);
    EXPECT_EQ(inputs(), c.whileTouched);
    // The next case needs an untouched fader for its first check; the forget() at its start drops
    // the input of this release.
    release(kFaderTouch);
  }
  // Any non-zero touch value counts as a touch.
  remote->controlInput(kFaderTouch, 1);
  EXPECT_TRUE(qj412()->isFaderTouched());
  // Sent while the fader is already touched: a negative value must not be taken for letting go.
  remote->controlInput(kFaderTouch, -1);
  EXPECT_TRUE(qj412()->isFaderTouched());
}

}  // namespace
}  // namespace Corvalune
