// Absolute input and pickup of ParameterController.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "hostaccess/host_root.h"
#include "service/parameter_controller.h"
#include "simhost/core/sim_host.h"
#include "simhost/objects/sim_parameter.h"
#include "tests/support/published_host_root.h"

namespace Corvalune {
namespace {

using Sim::SimParameter;
using Test::PublishedHostRoot;

// The largest finite double. The tests below expect it from positionToValue, valueForPositions and
// stepForPosition when a position has no value, so it has to be compared exactly.
constexpr double kNoValue = 1.7976931348623157e308;

// Runs an absolute-mode controller against a simulated parameter. The pickup state seen throughout
// is 0 while undecided, 1 when the control came in below the value, 2 when above and 3 once
// engaged; writes are expected only after engagement.
class ParameterPickupTest : public testing::Test {
 protected:
  ParameterPickupTest() {
    host.setTime(10000);
    // Unit 1: position p stands for the value p.
    param.setRange(0, 127);
    param.setCurrent(64);
  }

  ~ParameterPickupTest() override {
    // Unbinding has to come first: the controller holds a counted reference to the parameter while
    // bound, which would otherwise show up as an extra reference.
    controller.unbind();
    EXPECT_EQ(param.extraReferences(), 0);
    EXPECT_EQ(param.overReleases(), 0);
  }

  // The pickup argument is the state the binding starts in, so passing 3 skips the pickup phase
  // and lets a test look at the writes alone.
  void bindAbsolute(uint8 pickup = 0) {
    controller.bind(CountedRef<IHostValue>::share(param.asValue()),
                    ParameterController::kModeAbsolute, pickup);
  }

  // One batch of positions, as one idle pass finds them.
  void batch(std::initializer_list<int32> positions, bool touch = false) {
    for (int32 position : positions) controller.addInput(position);
    controller.processInput(hostRoot.load(), touch, 0, false);
  }

  void useIntegerRange(int32 minimum, int32 maximum, int32 current) {
    param.setRange(minimum, maximum);
    param.setIntRange(minimum, maximum);
    // The step count is one less than the number of values: 0 to 3 has three steps and four
    // values.
    param.setStepCount(maximum - minimum);
    param.setCurrent(current);
  }

  Sim::SimHost host;
  PublishedHostRoot published{host};
  SimParameter param{host, "abs"};
  // Declared last so that it is destroyed first, while the parameter and host it works on still
  // exist.
  ParameterController controller;
};

TEST_F(ParameterPickupTest, CoarseRangesShareThePositionsAmongTheirValues) {
  struct Case {
    int32 values;
    std::vector<std::pair<int32, int32>> ranges;  // low, high per value
  };
  // The 127 positions below the top are divided by the number of values, and the remainder goes
  // one each to the lowest values. For 11 values, 127 = 11 * 11 + 6, so the first six get 12
  // positions and the other five get 11.
  const Case cases[] = {
      {4, {{0, 32}, {32, 64}, {64, 96}, {96, 127}}},
      {11,
       {{0, 12},
        {12, 24},
        {24, 36},
        {36, 48},
        {48, 60},
        {60, 72},
        {72, 83},
        {83, 94},
        {94, 105},
        {105, 116},
        {116, 127}}},
      {1, {{0, 127}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    useIntegerRange(0, c.values - 1, 0);
    bindAbsolute(3);
    EXPECT_TRUE(controller.isCoarselyStepped());
    for (int32 value = 0; value < c.values; ++value) {
      int32 low = -1;
      int32 high = -1;
      ASSERT_TRUE(controller.stepRange(value, &low, &high));
      EXPECT_EQ(std::make_pair(low, high), c.ranges[value]) << "value " << value;
    }
    // Every position finds its value; 127 stands for the last one.
    for (int32 position = 0; position <= 127; ++position) {
      // The ranges are half-open, so 127 lies in none of them. Starting from the last value covers
      // that position, while the search overrides it for the rest.
      int32 expected = c.values - 1;
      for (int32 value = 0; value < c.values; ++value) {
        if (c.ranges[value].first <= position && position < c.ranges[value].second) {
          expected = value;
        }
      }
      EXPECT_EQ(controller.stepForPosition(position), expected) << "position " << position;
    }
    controller.unbind();
  }
}

TEST_F(ParameterPickupTest, AnEngagedCoarseControlWritesTheStepOfItsLastPosition) {
  useIntegerRange(0, 3, 0);
  bindAbsolute(3);
  // Only 70 counts here. It lies in 64 to 96, the third range, so 2 is written; 127 then gives 3,
  // and 31 is still within the first range and gives 0.
  batch({10, 70});
  batch({127});
  batch({31});
  EXPECT_EQ(param.valueWrites(), (std::vector<float>{2.0f, 3.0f, 0.0f}));
  EXPECT_EQ(param.notifyArguments(), (std::vector<int32>{1, 1, 1}));
  EXPECT_EQ(controller.getLastValue(), 0.0f);
}

TEST_F(ParameterPickupTest, RangesWithoutAUsableWidthGiveNoStepRange) {
  struct Case {
    const char* what;
    int32 minimum;
    int32 maximum;
  };
  // With 128 values, 127 / 128 leaves no whole position per value. The full 32-bit range has 2^32
  // values, a count that does not fit in 32 bits, and the last two cases run backwards.
  const Case cases[] = {
      {"128 values", 0, 127},
      {"the whole 32-bit range", INT32_MIN, INT32_MAX},
      {"maximum below minimum", 5, 2},
      {"maximum far below minimum", INT32_MAX, INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    param.setIntRange(c.minimum, c.maximum);
    param.clearWrites();
    bindAbsolute(3);
    // A marker that is no valid position, to show that a failed call leaves both outputs
    // untouched.
    int32 low = -7;
    int32 high = -7;
    EXPECT_FALSE(controller.stepRange(0, &low, &high));
    EXPECT_FALSE(controller.currentStepRange(&low, &high));
    EXPECT_EQ(low, -7);
    EXPECT_EQ(high, -7);
    // No position maps onto a value of such a range.
    EXPECT_EQ(controller.stepForPosition(10), kNoValue);
    // The rule that 127 stands for the last value does not apply when the range has no usable
    // width.
    EXPECT_EQ(controller.stepForPosition(127), kNoValue);
    controller.unbind();
  }

  // A reversed range counts as coarse; its batches write nothing.
  param.setIntRange(5, 2);
  param.clearWrites();
  bindAbsolute(0);
  EXPECT_TRUE(controller.isCoarselyStepped());
  batch({10});
  // Forces engagement, so the second batch gets past the pickup decision and shows that the
  // mapping itself also yields nothing to write.
  controller.setPickupState(3);
  batch({127});
  EXPECT_TRUE(param.valueWrites().empty());
  controller.unbind();

  // Steps outside the range and missing out pointers.
  int32 low = -7;
  int32 high = -7;
  EXPECT_FALSE(controller.stepRange(0, &low, &high));  // unbound
  param.setIntRange(0, 3);
  bindAbsolute(3);
  EXPECT_FALSE(controller.stepRange(4, &low, &high));
  EXPECT_FALSE(controller.stepRange(-1, &low, &high));
  EXPECT_FALSE(controller.stepRange(0, nullptr, &high));
  EXPECT_FALSE(controller.currentStepRange(&low, nullptr));
  EXPECT_EQ(low, -7);
  EXPECT_EQ(high, -7);
}

TEST_F(ParameterPickupTest, AnIntegerRangeAboveZeroMapsOntoItsOwnValues) {
  useIntegerRange(2, 5, 4);
  bindAbsolute(0);
  int32 low = 0;
  int32 high = 0;
  // Value 4 is the third of the four values 2 to 5, so its positions are those of step index 2, 64
  // to 96. Steps are counted from the minimum, which is added back when writing: position 0 writes
  // 2 and 127 writes 5.
  ASSERT_TRUE(controller.currentStepRange(&low, &high));
  EXPECT_EQ(low, 64);
  EXPECT_EQ(high, 96);
  // Outside the current value's positions: not picked up.
  batch({20});
  EXPECT_EQ(controller.getPickupState(), 0);
  batch({70});
  EXPECT_EQ(controller.getPickupState(), 3);
  batch({0});
  batch({127});
  EXPECT_EQ(param.valueWrites(), (std::vector<float>{4.0f, 2.0f, 5.0f}));
}

TEST_F(ParameterPickupTest, ACoarseControlPicksUpWithinTheCurrentValuesPositions) {
  struct Case {
    int32 current;
    int32 position;
    bool engages;
  };
  // With four values, 2 owns 64 up to but not including 96. The top value also owns 127, which is
  // why 3 engages there. A miss leaves the state at 0 rather than recording a side.
  const Case cases[] = {
      {2, 64, true},  {2, 95, true}, {2, 63, false},  {2, 96, false},
      {3, 127, true}, {3, 96, true}, {0, 127, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.current << " at " << c.position);
    useIntegerRange(0, 3, c.current);
    param.clearWrites();
    bindAbsolute(0);
    batch({c.position});
    EXPECT_EQ(controller.getPickupState(), c.engages ? 3 : 0);
    EXPECT_EQ(param.valueWrites(),
              c.engages ? std::vector<float>{static_cast<float>(c.current)} : std::vector<float>{});
    controller.unbind();
  }

  // Below or above from an earlier decision: only the continuous path moves
  // those states on.
  useIntegerRange(0, 3, 1);
  param.clearWrites();
  bindAbsolute(1);
  // Position 40 lies inside the range of value 1, 32 to 64, and would engage from state 0.
  batch({40});
  EXPECT_EQ(controller.getPickupState(), 1);
  EXPECT_TRUE(param.valueWrites().empty());
}

TEST_F(ParameterPickupTest, AContinuousControlFromBelowEngagesWhenItReachesTheValue) {
  bindAbsolute(0);
  batch({20});
  EXPECT_EQ(controller.getPickupState(), 1);
  // 63 is within one unit of 64 but does not engage: that tolerance applies only to the first,
  // undecided position. From state 1 the control has to reach the value itself.
  for (int32 position : {30, 50, 63}) batch({position});
  EXPECT_EQ(controller.getPickupState(), 1);
  EXPECT_TRUE(param.valueWrites().empty());

  batch({64});
  EXPECT_EQ(controller.getPickupState(), 3);
  batch({100});
  batch({5});
  EXPECT_EQ(param.valueWrites(), (std::vector<float>{64.0f, 100.0f, 5.0f}));
  EXPECT_EQ(controller.getLastValue(), 5.0f);
}

TEST_F(ParameterPickupTest, AContinuousControlFromAboveEngagesWhenItPassesTheValue) {
  bindAbsolute(0);
  batch({110});
  EXPECT_EQ(controller.getPickupState(), 2);
  batch({80});
  EXPECT_TRUE(param.valueWrites().empty());
  // Passing the value in one batch also engages; its position is written.
  batch({70, 60});
  EXPECT_EQ(controller.getPickupState(), 3);
  EXPECT_EQ(param.valueWrites(), std::vector<float>{60.0f});
}

TEST_F(ParameterPickupTest, AFirstPositionWithinOneUnitEngagesAtOnce) {
  struct Case {
    int32 first;
    int state;
  };
  // One position is worth 1.0 here, so 63 to 65 engage around 64, both ends included. 62 and 66
  // are two units away and only record their side.
  const Case cases[] = {{63, 3}, {64, 3}, {65, 3}, {62, 1}, {66, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    param.setCurrent(64);
    param.clearWrites();
    bindAbsolute(0);
    batch({c.first});
    EXPECT_EQ(controller.getPickupState(), c.state);
    if (c.state == 3) {
      EXPECT_EQ(param.valueWrites(), std::vector<float>{static_cast<float>(c.first)});
    } else {
      EXPECT_TRUE(param.valueWrites().empty());
    }
    controller.unbind();
  }
}

TEST_F(ParameterPickupTest, TheFirstPositionDecidesAndOnlyTheLastIsWritten) {
  bindAbsolute(0);
  // 63 is within one unit of 64 and engages; 100 alone would have given state 2 and no write.
  batch({63, 100});
  EXPECT_EQ(controller.getPickupState(), 3);
  EXPECT_EQ(param.valueWrites(), std::vector<float>{100.0f});

  param.clearWrites();
  batch({10, 40, 90});
  EXPECT_EQ(param.valueWrites(), std::vector<float>{90.0f});
  EXPECT_FALSE(controller.hasInput());
}

TEST_F(ParameterPickupTest, AnEngagedControlSnapsToTheDefaultWithinHalfAUnit) {
  struct Case {
    double defaultValue;
    int32 position;
    float written;
  };
  // Half a unit is 0.5 here. Position 10 is 0.3 from 10.3 and writes the default, while 11 is 0.7
  // away and writes itself. Values reach the parameter as floats, hence the casts.
  const Case cases[] = {
      {10.3, 10, static_cast<float>(10.3)},
      {10.3, 11, 11.0f},
      // Both ends of the half unit are included.
      {10.5, 10, 10.5f},
      {10.5, 11, 10.5f},
      {10.5, 12, 12.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.defaultValue << " at " << c.position);
    param.setDefault(c.defaultValue);
    param.clearWrites();
    bindAbsolute(3);
    batch({c.position});
    EXPECT_EQ(param.valueWrites(), std::vector<float>{c.written});
    controller.unbind();
  }

  // Without a default, nothing to snap to.
  param.setDefault(std::nullopt);
  param.clearWrites();
  // A starting state of 4 lets the position through to the parameter just as 3 does.
  bindAbsolute(4);
  batch({10});
  EXPECT_EQ(param.valueWrites(), std::vector<float>{10.0f});
}

TEST_F(ParameterPickupTest, PositionsOutsideTheSevenBitsChangeNothing) {
  bindAbsolute(0);
  batch({128});
  batch({-1});
  // One invalid position discards its whole batch, wherever it stands: 5 alone would have set
  // state 1, and 64 in the next batch would have engaged.
  batch({5, 200});
  batch({-3, 64});
  EXPECT_EQ(controller.getPickupState(), 0);
  EXPECT_TRUE(param.valueWrites().empty());
  EXPECT_FALSE(controller.determinePickup(128));
  EXPECT_FALSE(controller.determinePickup(-1));

  EXPECT_EQ(controller.positionToValue(128), kNoValue);
  EXPECT_EQ(controller.positionToValue(-1), kNoValue);
  EXPECT_EQ(controller.positionToValue(127), 127.0);
  EXPECT_EQ(controller.positionUnit(), 1.0);
  controller.unbind();
  EXPECT_EQ(controller.positionToValue(0), kNoValue);
  // Unbound, the unit is -1.0, which no real width can be, whereas positions report the no-value
  // marker.
  EXPECT_EQ(controller.positionUnit(), -1.0);
  EXPECT_EQ(controller.valueForPositions(0, 0), kNoValue);
}

TEST_F(ParameterPickupTest, TheTouchBeginsOnlyOnceTheControlHasPickedUp) {
  bindAbsolute(0);
  batch({20}, true);
  EXPECT_TRUE(param.editingWrites().empty());
  batch({64}, true);
  EXPECT_EQ(param.editingWrites(), std::vector<int32>{1});
  // Editing has to be opened before the first value is written, so the order in the host log
  // matters as well as the calls.
  EXPECT_EQ(host.log().matching("abs.set"),
            (std::vector<std::string>{"abs.setEditing(1)", "abs.setValue(64,1)"}));
  // True because the second batch opened a touch that is still there to close.
  EXPECT_TRUE(controller.endTouch());
}

TEST_F(ParameterPickupTest, AbsoluteInputOnlyInAbsoluteMode) {
  controller.bind(CountedRef<IHostValue>::share(param.asValue()),
                  ParameterController::kModeRelative, 3);
  controller.addInput(64);
  controller.processAbsoluteInput(false, hostRoot.load());
  EXPECT_TRUE(param.valueWrites().empty());
  // The refused call leaves the position queued instead of consuming it.
  EXPECT_TRUE(controller.hasInput());
}

}  // namespace
}  // namespace Corvalune
