/*
 * Checks how a ParameterController turns queued knob increments into writes on a host parameter,
 * with a simulated host in place of the real one. A test sets up the simulated parameter and
 * clock, binds the controller, queues increments and processes them, then reads the writes that
 * the parameter recorded. Binding comes first, because an unbound controller drops input. The host
 * clock is shared state: the acceleration history and the touch timeout are both measured against
 * it, so tests move it explicitly. Reference counts are compared throughout, since the controller
 * owns a reference to what it is bound to.
 */
#include "service/parameter_controller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <initializer_list>
#include <string>
#include <vector>

#include "hostaccess/host_root.h"
#include "simhost/core/sim_fault_plan.h"
#include "simhost/core/sim_host.h"
#include "simhost/objects/sim_dependencies.h"
#include "simhost/objects/sim_parameter.h"
#include "simhost/objects/sim_value.h"
#include "tests/support/published_host_root.h"

namespace Corvalune {
namespace {

using Sim::SimParameter;
using Test::PublishedHostRoot;

// Holds one host, one parameter and one controller per test. The members are destroyed in reverse
// order of declaration, so the controller goes before the parameter and the parameter before the
// host that it was built on. Keep that order when adding members.
class ParameterControllerTest : public testing::Test {
 protected:
  ParameterControllerTest() {
    host.setTime(10000);
    param.setRange(0.0, 100.0);
  }

  // Runs after each test body, while the members are still alive. The controller has to be unbound
  // first, or the reference it rightly holds would be counted as a leak. A test may therefore end
  // with the controller still bound.
  ~ParameterControllerTest() override {
    controller.unbind();
    EXPECT_EQ(param.extraReferences(), 0);
    EXPECT_EQ(param.overReleases(), 0);
    EXPECT_EQ(host.idleManager().extraReferences(), 0);
    EXPECT_EQ(host.idleManager().overReleases(), 0);
  }

  // As the service binds: the reference that the lookup returned is handed
  // over together with the value.
  void bindParameter(uint8 mode = ParameterController::kModeRelative, uint8 pickup = 4) {
    controller.bind(CountedRef<IHostValue>::share(param.asValue()), mode, pickup);
  }

  // Adds the values one at a time, so their order is kept. The order matters to netIncrement,
  // which starts over at a reversal.
  void queue(std::initializer_list<int32> values) {
    for (int32 value : values) controller.addInput(value);
  }

  IHostRoot* root() { return hostRoot.load(); }

  // The argument order differs from processInput: the helper takes touch last so that it can be
  // left out, while the controller expects it directly after the root.
  bool process(uint16 stepType, bool accelerate = false, bool touch = false) {
    return controller.processInput(root(), touch, stepType, accelerate);
  }

  Sim::SimHost host;
  PublishedHostRoot published{host};
  SimParameter param{host, "param"};
  ParameterController controller;
};

TEST_F(ParameterControllerTest, BindKeepsTheHandedOverReferenceAndUnbindReleasesItOnce) {
  bindParameter(ParameterController::kModeRelative, 4);
  EXPECT_EQ(param.extraReferences(), 1);
  EXPECT_TRUE(controller.isBound());
  EXPECT_EQ(controller.getParameter(), static_cast<IHostParameter*>(&param));
  EXPECT_EQ(controller.getMode(), 1);
  EXPECT_EQ(controller.getPickupState(), 4);

  // Gives unbind something to reset: processing the first increment leaves a last value of about
  // 50.2 (50 plus 100/480), and the 3 added afterwards stays in the queue.
  param.setCurrent(50.0);
  queue({1});
  process(4);
  controller.addInput(3);
  controller.unbind();

  EXPECT_EQ(param.extraReferences(), 0);
  EXPECT_EQ(param.overReleases(), 0);
  EXPECT_FALSE(controller.isBound());
  EXPECT_EQ(controller.getParameter(), nullptr);
  EXPECT_EQ(controller.getMode(), ParameterController::kModeNone);
  EXPECT_EQ(controller.getPickupState(), 0);
  // FLT_MAX marks that no value has been read back since binding. Other tests rely on it to show
  // that no fine step took place.
  EXPECT_EQ(controller.getLastValue(), FLT_MAX);
  EXPECT_FALSE(controller.hasInput());

  // Unbinding an unbound controller only restores the defaults.
  controller.unbind();
  EXPECT_EQ(param.overReleases(), 0);
}

TEST_F(ParameterControllerTest, BindingWhatIsNoParameterKeepsNothingAndReleasesIt) {
  // A plain value can be handed to bind but is no parameter, so the reference passed along with it
  // has to be released again by the controller.
  Sim::SimValue plain(7);
  controller.bind(CountedRef<IHostValue>::share(&plain), ParameterController::kModeRelative, 4);
  EXPECT_FALSE(controller.isBound());
  EXPECT_EQ(plain.extraReferences(), 0);
  EXPECT_EQ(plain.overReleases(), 0);
  // Mode and pickup state are set anyway.
  EXPECT_EQ(controller.getMode(), 1);
  EXPECT_EQ(controller.getPickupState(), 4);

  // Bound, then bound again to something that is no parameter: the parameter
  // stays, and so does its reference.
  bindParameter();
  // The refused bind is not without effect: the parameter remains, but the mode changes to
  // stepping, which is 0, as the check below shows.
  controller.bind(CountedRef<IHostValue>::share(&plain), ParameterController::kModeStepping, 3);
  EXPECT_EQ(controller.getParameter(), static_cast<IHostParameter*>(&param));
  EXPECT_EQ(param.extraReferences(), 1);
  EXPECT_EQ(plain.extraReferences(), 0);
  EXPECT_EQ(controller.getMode(), 0);

  // A null reference is treated like a value that is no parameter: the earlier binding survives
  // it.
  controller.bind(nullptr, ParameterController::kModeRelative, 4);
  EXPECT_TRUE(controller.isBound());
}

TEST_F(ParameterControllerTest, RebindingWithoutUnbindReleasesTheEarlierParameter) {
  SimParameter other(host, "other");
  bindParameter();
  controller.bind(CountedRef<IHostValue>::share(other.asValue()),
                  ParameterController::kModeRelative, 4);
  EXPECT_EQ(controller.getParameter(), static_cast<IHostParameter*>(&other));
  // The second bind has to drop the first reference itself, as no unbind came between them.
  EXPECT_EQ(param.extraReferences(), 0);
  EXPECT_EQ(other.extraReferences(), 1);
  controller.unbind();
  EXPECT_EQ(other.extraReferences(), 0);
  EXPECT_EQ(other.overReleases(), 0);
}

TEST_F(ParameterControllerTest, AControllerDestroyedWhileBoundGivesTheParameterBack) {
  {
    // The inner scope ends the controller's life without an unbind, so the count after it shows
    // what the destructor alone releases.
    ParameterController bound;
    bound.bind(CountedRef<IHostValue>::share(param.asValue()), ParameterController::kModeRelative,
               4);
    EXPECT_EQ(param.extraReferences(), 1);
  }
  EXPECT_EQ(param.extraReferences(), 0);
  EXPECT_EQ(param.overReleases(), 0);
}

TEST_F(ParameterControllerTest, InputIsQueuedOnlyWhileBound) {
  controller.addInput(1);
  EXPECT_FALSE(controller.hasInput());
  EXPECT_FALSE(process(4));

  bindParameter();
  // Two cases return false: no binding, and a binding with an empty queue. The value added above
  // while unbound was dropped and does not turn up after binding.
  EXPECT_FALSE(process(4));
  controller.addInput(1);
  EXPECT_TRUE(controller.hasInput());
  EXPECT_TRUE(process(4));
  EXPECT_FALSE(controller.hasInput());
}

TEST_F(ParameterControllerTest, NetIncrementCountsTheMovementSinceTheLastReversal) {
  struct Case {
    std::vector<int32> queued;
    int32 expected;
  };
  // The sum restarts whenever the sign changes. In 1, 2, -1, -1 the sum reaches 3, restarts at -1
  // and ends at -2. Values out of range, such as 200, add nothing but still set the direction: in
  // 200, -1, 2 the -1 is already a reversal and the 2 another, which leaves 2.
  const Case cases[] = {
      {{}, 0},
      {{1, 2, -1, -1}, -2},
      {{3, 200, 1}, 4},
      // The first value gives the direction even when it is skipped.
      {{200, 1, 2}, 3},
      {{200, -1, 2}, 2},
      {{-128, 5}, 5},
      {{127, -127}, -127},
      {{-3, -3, 4, -1}, -1},
      // Leading zeros have no direction; the first signed value gives it.
      {{0}, 0},
      {{0, -1, -1}, -2},
      {{0, 1, -2}, -2},
      {{1, 0, 1}, 2},
  };
  bindParameter();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.queued));
    // Empties the queue so that no values of the previous case join the sum; the controller stays
    // bound through the whole loop.
    controller.clearInput();
    for (int32 value : c.queued) controller.addInput(value);
    EXPECT_EQ(controller.netIncrement(), c.expected);
  }
}

TEST_F(ParameterControllerTest, FineStepSizeFollowsTheStepTypeAndTheBatchSize) {
  // Divisors of the range by batch size 1-3, 4-7, 8-11, 12-14, 15 and more; 0
  // is one plain unit.
  const float divisors[7][5] = {
      {1024, 512, 256, 128, 64}, {1024, 128, 128, 128, 128}, {512, 512, 256, 128, 64},
      {200, 128, 96, 75, 64},    {480, 128, 96, 75, 64},     {0, 1024, 256, 128, 96},
      {120, 128, 96, 75, 64},
  };
  struct Column {
    int32 first;
    int32 last;
  };
  const Column columns[] = {{1, 3}, {4, 7}, {8, 11}, {12, 14}, {15, 127}};
  const float range = 300.0f;
  // A range that starts below zero shows that the width, 300, is divided and not the maximum of
  // 200.
  param.setRange(-100.0, 200.0);
  bindParameter();
  for (uint16 type = 0; type < 7; ++type) {
    for (int column = 0; column < 5; ++column) {
      // Both ends of a group are tried, so a limit that is off by one falls into the wrong column.
      // Where neighbouring columns hold the same divisor, as in step type 1 from 4 upwards, such
      // an error would not show.
      for (int32 n : {columns[column].first, columns[column].last}) {
        for (int32 sign : {1, -1}) {
          SCOPED_TRACE(testing::Message() << "step type " << type << ", n " << n * sign);
          const float divisor = divisors[type][column];
          const float step = divisor == 0 ? 1.0f : range / divisor;
          // The step is rounded to float before the multiplication, which is done in double; the
          // expected value follows the same order.
          EXPECT_FLOAT_EQ(controller.fineStepSize(type, n * sign),
                          static_cast<float>(static_cast<double>(step) * n * sign));
        }
      }
    }
  }
}

TEST_F(ParameterControllerTest, FineStepSizeOfSmallRangesTwoValuesAndRefusals) {
  struct Case {
    const char* what;
    double minimum;
    double maximum;
    int32 stepCount;
    uint8 mode;
    uint16 stepType;
    int32 n;
    float expected;
  };
  // A range of exactly one always moves by a whole unit, so -20 still gives -1, and a smaller
  // range gives no step. A step count of 1 means two values: there 100 / 1024 is raised to a full
  // unit, while 2048 / 1024 = 2 is already large enough and stays. With three values nothing is
  // raised. Modes other than relative and step types from 7 up give 0.
  const Case cases[] = {
      {"range of one, up", 0, 1, 0, 1, 4, 1, 1.0f},
      {"range of one, down", 0, 1, 0, 1, 4, -20, -1.0f},
      {"range below one", 0, 0.5, 0, 1, 4, 3, 0.0f},
      {"empty range", 5, 5, 0, 1, 4, 3, 0.0f},
      {"two values, small step up", 0, 100, 1, 1, 1, 1, 1.0f},
      {"two values, small step down", 0, 100, 1, 1, 1, -1, -1.0f},
      {"two values, large step", 0, 2048, 1, 1, 1, 1, 2.0f},
      {"three values, small step", 0, 100, 2, 1, 1, 1, 100.0f / 1024},
      {"no increment", 0, 100, 0, 1, 4, 0, 0.0f},
      {"stepping mode", 0, 100, 0, 0, 4, 1, 0.0f},
      {"absolute mode", 0, 100, 0, 2, 4, 1, 0.0f},
      {"step type 7", 0, 100, 0, 1, 7, 1, 0.0f},
      {"step type 0xFFFF", 0, 100, 0, 1, 0xFFFF, 1, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    param.setRange(c.minimum, c.maximum);
    param.setStepCount(c.stepCount);
    bindParameter(c.mode, 4);
    EXPECT_FLOAT_EQ(controller.fineStepSize(c.stepType, c.n), c.expected);
    controller.unbind();
  }
  // The loop left the controller unbound, and without a parameter there is no range to divide, so
  // the step is 0.
  EXPECT_EQ(controller.fineStepSize(4, 1), 0.0f);
}

TEST_F(ParameterControllerTest, RelativeInputTakesTheFineStepWithClampAndDetent) {
  struct Case {
    const char* what;
    uint16 stepType;
    double minimum;
    double maximum;
    bool hasDefault;
    double defaultValue;
    double start;
    std::vector<int32> queued;
    float expected;
  };
  // The expected value is the start plus the fine step, then clamped or snapped. For Q the range
  // is 48 and one click 48 / 120 = 0.4, so 3.0 becomes 3.4 and 23.9 stops at 24. From -0.3 the
  // step leads to 0.1, which is within half a click (0.2) of the default 0 and snaps to it. The
  // detent looks at the value reached and leaves out its edges: 9.5 and 10.5 stay, 9.6 becomes 10.
  const Case cases[] = {
      {"Q, one click", 6, -24, 24, false, 0, 3.0, {1}, 3.4f},
      {"Q, onto the default", 6, -24, 24, true, 0, -0.3, {1}, 0.0f},
      {"Q, clamped at the top", 6, -24, 24, false, 0, 23.9, {1}, 24.0f},
      {"Q, clamped at the bottom", 6, -24, 24, false, 0, -23.9, {-1}, -24.0f},
      {"pan, 1", 3, 0, 100, false, 0, 0, {1}, 0.5f},
      {"pan, 5", 3, 0, 100, false, 0, 0, {2, 3}, 3.90625f},
      {"pan, 9", 3, 0, 100, false, 0, 0, {9}, 9.375f},
      {"pan, 13", 3, 0, 100, false, 0, 0, {13}, 13 * (100.0f / 75)},
      {"pan, 20", 3, 0, 100, false, 0, 0, {20}, 31.25f},
      {"gain, reversal", 4, 0, 480, false, 0, 100, {3, -1}, 99.0f},
      {"frequency, 3 plain units", 5, 20, 20000, false, 0, 1000, {1, 1, 1}, 1003.0f},
      // Range 1024 with step type 0: one click is 1, half a click 0.5.
      {"detent, at the lower edge", 0, 0, 1024, true, 10, 8.5, {1}, 9.5f},
      {"detent, inside", 0, 0, 1024, true, 10, 8.6, {1}, 10.0f},
      {"detent, at the upper edge", 0, 0, 1024, true, 10, 11.5, {-1}, 10.5f},
      {"no default, no detent", 0, 0, 1024, false, 10, 8.6, {1}, 9.6f},
      {"range of one", 4, 0, 1, false, 0, 0, {1}, 1.0f},
      {"range of one, clamped", 4, 0, 1, false, 0, 0.5, {1}, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    param.setRange(c.minimum, c.maximum);
    param.setDefault(c.hasDefault ? std::optional<double>(c.defaultValue) : std::nullopt);
    param.setCurrent(c.start);
    param.clearWrites();
    bindParameter();
    for (int32 value : c.queued) controller.addInput(value);
    EXPECT_TRUE(process(c.stepType));
    ASSERT_EQ(param.valueWrites().size(), 1u);
    EXPECT_FLOAT_EQ(param.valueWrites()[0], c.expected);
    EXPECT_EQ(param.notifyArguments()[0], 1);
    // The last value is what the parameter holds after the write, not the value that was asked
    // for.
    EXPECT_EQ(controller.getLastValue(), static_cast<float>(param.value()));
    EXPECT_TRUE(controller.isValueUnchanged());
    controller.unbind();
  }
}

TEST_F(ParameterControllerTest, RelativeInputChangesNothingWhereItDoesNotApply) {
  struct Case {
    const char* what;
    double maximum;
    uint8 pickup;
    uint16 stepType;
    std::vector<int32> queued;
    bool inputKept;
  };
  // Input is kept when the controller is not in a state to act on it: a pickup state other than 4
  // in relative mode, or an unknown step type. It is used up when it was evaluated and simply came
  // to no movement, as with a range below one or a net increment of zero.
  const Case cases[] = {
      {"undetermined pickup", 100, 0, 4, {1}, true},
      {"control below", 100, 1, 4, {1}, true},
      {"control above", 100, 2, 4, {1}, true},
      {"step type 7", 100, 4, 7, {1}, true},
      {"range below one", 0.5, 4, 4, {1}, false},
      {"net zero", 100, 4, 4, {0, 0}, false},
      {"only out of range values", 100, 4, 4, {300, -200}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    param.setRange(0, c.maximum);
    param.setCurrent(0.25);
    param.clearWrites();
    bindParameter(ParameterController::kModeRelative, c.pickup);
    for (int32 value : c.queued) controller.addInput(value);
    process(c.stepType);
    EXPECT_TRUE(param.valueWrites().empty());
    EXPECT_EQ(controller.hasInput(), c.inputKept);
    EXPECT_EQ(controller.getLastValue(), FLT_MAX);
    controller.unbind();
  }
}

TEST_F(ParameterControllerTest, AccelerationDivisorCountsIncrementsAgedOneTo80Ms) {
  bindParameter();
  // Increments of 1, 2, 3 and 4 recorded 81, 80, 1 and 0 ms before t = 1000.
  host.setTime(919);
  // These calls are made only to fill the history; each one records its increment with the current
  // host time. Their results do not matter here.
  controller.accelerationDivisor(root(), 1);
  host.setTime(920);
  controller.accelerationDivisor(root(), 2);
  host.setTime(999);
  controller.accelerationDivisor(root(), 3);
  host.setTime(1000);
  controller.accelerationDivisor(root(), 4);

  // Only the entries aged 80 and 1 ms count: 2 + 3 + 1 = 6.
  EXPECT_EQ(controller.accelerationDivisor(root(), -1), 128.0f);
  // The one of the same millisecond dropped out; the 80 and 1 ms ones stayed.
  EXPECT_EQ(controller.accelerationDivisor(root(), 0), 256.0f);

  // A clock that went back drops the entries that lie ahead of it: of those
  // from 920, 999 and 1000 only the one from 920 still counts, 2 + 1 = 3.
  host.setTime(990);
  EXPECT_EQ(controller.accelerationDivisor(root(), 1), 1024.0f);
}

TEST_F(ParameterControllerTest, AccelerationDivisorTable) {
  // The index is the sum of the increments in the window. A divisor of 0 for the sums 0 and 1
  // means no acceleration, and from 11 upwards the divisor stays at 32.
  const float expected[] = {0, 0, 2048, 1024, 512, 256, 128, 96, 64, 48, 40, 32, 32, 32};
  bindParameter();
  for (int32 speed = 0; speed < 14; ++speed) {
    for (int32 sign : {1, -1}) {
      SCOPED_TRACE(speed * sign);
      // Moves the clock well past the 80 ms window, so only the increment of the current call
      // counts.
      host.advance(1000);  // an empty window
      EXPECT_EQ(controller.accelerationDivisor(root(), speed * sign), expected[speed]);
    }
  }
  host.advance(1000);
  EXPECT_EQ(controller.accelerationDivisor(root(), 127), 32.0f);
}

TEST_F(ParameterControllerTest, WithoutAClockThereIsNoAccelerationAndTheHistoryStays) {
  bindParameter();
  controller.accelerationDivisor(root(), 3);
  host.withhold(IID_IIdleManager);
  // Without the clock the call returns 0 and records nothing. Had either 5 been kept, the last sum
  // in this test would be larger than 4 and the divisor smaller than 512.
  EXPECT_EQ(controller.accelerationDivisor(root(), 5), 0.0f);
  EXPECT_EQ(controller.accelerationDivisor(nullptr, 5), 0.0f);
  host.offer(IID_IIdleManager, static_cast<IIdleManager*>(&host.idleManager()));
  host.advance(10);
  // 3 from before and this 1.
  EXPECT_EQ(controller.accelerationDivisor(root(), 1), 512.0f);
}

TEST_F(ParameterControllerTest, AcceleratedTurnsMoveTheNormalisedValue) {
  param.setRange(0, 1000);
  param.setCurrent(500);
  bindParameter();

  // A single increment with an empty history takes the fine step.
  controller.addInput(1);
  process(5, true);
  ASSERT_EQ(param.valueWrites().size(), 1u);
  EXPECT_FLOAT_EQ(param.valueWrites()[0], 501.0f);
  const float afterFineStep = controller.getLastValue();

  // From here the window holds more than one increment, so the writes go to the normalised value:
  // 1/2048 for the second increment (sum 2), then 1/1024 for the third (sum 3).
  host.advance(10);
  controller.addInput(1);
  process(5, true);
  host.advance(10);
  controller.addInput(1);
  process(5, true);
  ASSERT_EQ(param.normalizedWrites().size(), 2u);

  // Three earlier increments and this batch of 2: five in the window, 2/256.
  host.advance(10);
  const double before = param.getNormalized();
  queue({1, 1});
  process(5, true);
  ASSERT_EQ(param.normalizedWrites().size(), 3u);
  EXPECT_FLOAT_EQ(param.normalizedWrites()[2], static_cast<float>(before) + 2.0f / 256);
  EXPECT_EQ(param.valueWrites().size(), 1u);
  // Accelerated writes do not read the value back, so the last value is still that of the fine
  // step.
  EXPECT_EQ(controller.getLastValue(), afterFineStep);
}

TEST_F(ParameterControllerTest, LowFrequencyNudgeMovesTheShownValueByATenth) {
  struct Case {
    const char* what;
    std::string text;
    uint16 stepType;
    std::vector<int32> queued;
    const char* nudged;  // null: the ordinary fine step
  };
  // The nudge needs step type 5, a batch of at most three, and a text with one decimal, a blank
  // and Hz; 100.0 qualifies and 150.0 no longer does. The size of the batch does not matter: two
  // increments still move by 0.1. The buffer cases differ by one blank: 248 blanks and the 8
  // characters of the text make 256, which still works, while 257 does not.
  const Case cases[] = {
      {"up, leading blanks", "  100.0 Hz", 5, {1, 1}, "100.1 Hz"},
      {"down", "  100.0 Hz", 5, {-1}, "99.9 Hz"},
      {"three increments", "20.0 Hz", 5, {3}, "20.1 Hz"},
      {"a text that fills the buffer", std::string(248, ' ') + "100.0 Hz", 5, {1}, "100.1 Hz"},
      {"four increments", "  100.0 Hz", 5, {1, 1, 1, 1}, nullptr},
      {"at 150 Hz", "150.0 Hz", 5, {1}, nullptr},
      {"kilohertz", "1.2 kHz", 5, {1}, nullptr},
      {"two decimals", "99.95 Hz", 5, {1}, nullptr},
      {"no blank before the unit", "100.0Hz", 5, {1}, nullptr},
      {"cut off by the buffer", std::string(249, ' ') + "100.0 Hz", 5, {1}, nullptr},
      {"too long to format", "-1e300 Hz", 5, {1}, nullptr},
      {"minus infinity", "-inf Hz", 5, {1}, nullptr},
      {"not a number", "nan Hz", 5, {1}, nullptr},
      {"blanks only", "     ", 5, {1}, nullptr},
      {"not a frequency knob", "100.0 Hz", 4, {1}, nullptr},
  };
  param.setRange(20, 20000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    param.setCurrent(100);
    // The text is set independently of the current value, so the nudged result can only come from
    // the text.
    param.setFixedText(c.text);
    param.clearWrites();
    bindParameter();
    for (int32 value : c.queued) controller.addInput(value);
    process(c.stepType);
    if (c.nudged != nullptr) {
      EXPECT_EQ(param.textWrites(), std::vector<std::string>{c.nudged});
      EXPECT_EQ(param.notifyArguments(), std::vector<int32>{1});
      EXPECT_TRUE(param.valueWrites().empty());
      // The text is written without a value being read back, so the last value keeps its unset
      // mark.
      EXPECT_EQ(controller.getLastValue(), FLT_MAX);
    } else {
      EXPECT_TRUE(param.textWrites().empty());
      EXPECT_EQ(param.valueWrites().size(), 1u);
    }
    controller.unbind();
  }
}

TEST_F(ParameterControllerTest, SteppingAdvancesOnePerQueuedValueAndWraps) {
  struct Case {
    int32 start;
    std::vector<int32> queued;
    int32 expected;
  };
  // Only the number of queued values counts, not their size or sign: -5 and 90 are two steps,
  // which lead from 3 over 0 to 1.
  const Case cases[] = {
      {3, {1, 1}, 1},
      {3, {-5, 90}, 1},
      {0, {1}, 1},
      {2, {1}, 3},
      {1, {1, 1, 1, 1}, 1},
      // A host value beyond the top wraps as well.
      {7, {1}, 0},
  };
  param.setRange(0, 10);
  // The integer range, not the plain range of 0 to 10 above, sets where the wrap takes place:
  // after 3 comes 0.
  param.setIntRange(0, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    param.setCurrent(c.start);
    param.clearWrites();
    bindParameter(ParameterController::kModeStepping, 3);
    for (int32 value : c.queued) controller.addInput(value);
    EXPECT_TRUE(process(0));
    EXPECT_EQ(param.intWrites(), std::vector<int32>{c.expected});
    EXPECT_EQ(param.notifyArguments(), std::vector<int32>{1});
    EXPECT_FALSE(controller.hasInput());
    controller.unbind();
  }

  // Not engaged: inert.
  param.clearWrites();
  // Stepping acts in pickup state 3, unlike relative mode, which needs 4.
  bindParameter(ParameterController::kModeStepping, 2);
  controller.addInput(1);
  process(0);
  EXPECT_TRUE(param.intWrites().empty());
}

TEST_F(ParameterControllerTest, TouchOpensOnceRenewsAndEndsAfterTheTimeout) {
  struct Case {
    const char* what;
    int32 sinceLastBatch;
    int32 timeout;
    bool ends;
  };
  // The time counts from the last batch at 6000 and not from the opening at 5000. In the first
  // case the clock reads 7999, which is 2999 ms after the opening but only 1999 after the last
  // batch, so the touch stays. Reaching the timeout exactly ends it, a clock that went back ends
  // it too, and a negative timeout switches the check off.
  const Case cases[] = {
      {"1999 ms", 1999, 2000, false},
      {"2000 ms", 2000, 2000, true},
      {"clock went back", -5, 2000, true},
      {"negative timeout", 5000, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    param.setCurrent(40);
    param.clearWrites();
    host.setTime(5000);
    bindParameter();
    controller.addInput(1);
    process(4, false, true);
    EXPECT_TRUE(controller.isTouched());
    host.setTime(6000);
    controller.addInput(1);
    process(4, false, true);
    // The host already shows the edit state: it is not opened twice.
    EXPECT_EQ(param.editingWrites(), std::vector<int32>{1});

    const float normalized = static_cast<float>(param.getNormalized());
    host.setTime(6000 + c.sinceLastBatch);
    // touchTimedOut only answers the question and endTouchIfIdle acts on it, so both give the same
    // result when called in this order. Once the touch has ended, asking again would no longer say
    // the same.
    EXPECT_EQ(controller.touchTimedOut(root(), c.timeout), c.ends);
    EXPECT_EQ(controller.endTouchIfIdle(root(), c.timeout), c.ends);
    if (c.ends) {
      EXPECT_EQ(param.editingWrites(), (std::vector<int32>{1, 0}));
      // The value is written back unchanged.
      EXPECT_EQ(param.normalizedWrites(), std::vector<float>{normalized});
      EXPECT_FALSE(controller.isTouched());
      EXPECT_FALSE(controller.endTouch());
    } else {
      EXPECT_EQ(param.editingWrites(), std::vector<int32>{1});
      EXPECT_TRUE(param.normalizedWrites().empty());
    }
    controller.unbind();
    // Unbinding does not close the edit state, so the cases that did not time out leave it open in
    // the host. Left that way, the next case would not record its opening write of 1.
    param.setHostEditing(false);
  }
}

TEST_F(ParameterControllerTest, EndTouchClosesOnlyATouchItOpened) {
  bindParameter();
  // The host's edit state without a touch of the controller.
  param.setHostEditing(true);
  EXPECT_FALSE(controller.endTouch());
  EXPECT_FALSE(controller.touchTimedOut(root(), 0));

  // The host closed the edit state itself.
  controller.beginTouch(root());
  param.setHostEditing(false);
  EXPECT_FALSE(controller.endTouch());
  EXPECT_TRUE(param.editingWrites().empty());

  // A touch begun when the host clock reads 0 closes as well.
  controller.unbind();
  bindParameter();
  host.setTime(0);
  controller.beginTouch(root());
  EXPECT_TRUE(controller.endTouch());
  EXPECT_EQ(param.editingWrites(), (std::vector<int32>{1, 0}));

  // Without a root nothing opens.
  param.clearWrites();
  controller.beginTouch(nullptr);
  EXPECT_TRUE(param.editingWrites().empty());
  EXPECT_FALSE(controller.touchTimedOut(nullptr, 0));
}

TEST_F(ParameterControllerTest, WithoutAClockTheTouchOpensButIsNotStamped) {
  bindParameter();
  host.withhold(IID_IIdleManager);
  controller.beginTouch(root());
  // isTouched follows the edit state that the host shows, while endTouch also needs the
  // controller's own time stamp. Without a clock there is no stamp, so the two disagree here and
  // the edit state stays open.
  EXPECT_TRUE(controller.isTouched());
  EXPECT_FALSE(controller.endTouch());
  EXPECT_EQ(param.editingWrites(), std::vector<int32>{1});
}

TEST_F(ParameterControllerTest, UnbindForgetsTheTouchWithoutClosingIt) {
  bindParameter();
  controller.beginTouch(root());
  controller.unbind();
  EXPECT_EQ(param.editingWrites(), std::vector<int32>{1});
  // The same parameter still shows the edit state, but the new binding knows of no touch, so
  // endTouch must leave it alone.
  bindParameter();
  EXPECT_FALSE(controller.endTouch());
}

// Records the last notification and how many arrived. The changed object is kept as a bare pointer
// without a reference, so it is fit for comparing identity only.
class RecordingDependent : public Sim::SimUnknown<IDependent> {
 public:
  RecordingDependent() { answer(IID_IDependent, static_cast<IDependent*>(this)); }
  void PLUGIN_API update(FUnknown* changed, int32 message) override {
    lastChanged = changed;
    lastMessage = message;
    ++updates;
  }
  FUnknown* lastChanged = nullptr;
  int32 lastMessage = 0;
  int updates = 0;
};

TEST_F(ParameterControllerTest, DependentsAreRegisteredThroughTheHostRegistry) {
  // The registry and the dependent are locals and are gone before the fixture's destructor unbinds
  // the controller. The test therefore has to end without a standing registration.
  Sim::SimDependencyRegistry registry(host);
  RecordingDependent dependent;
  EXPECT_FALSE(controller.addDependent(root(), &dependent));  // unbound

  bindParameter();
  EXPECT_FALSE(controller.addDependent(root(), &dependent));  // no registry
  host.offer(IID_IDependencyRegistry, static_cast<IDependencyRegistry*>(&registry));
  EXPECT_FALSE(controller.addDependent(nullptr, &dependent));
  EXPECT_TRUE(controller.addDependent(root(), &dependent));
  EXPECT_EQ(host.log().matching("registry."),
            std::vector<std::string>{"registry.addDependent(param)"});

  controller.writeValue(0.5f, false);
  EXPECT_EQ(dependent.updates, 1);
  // The cast goes through IHostParameter to name exactly which FUnknown is meant, since an object
  // with several interfaces can have more than one, each at its own address.
  EXPECT_EQ(dependent.lastChanged, static_cast<FUnknown*>(static_cast<IHostParameter*>(&param)));
  EXPECT_EQ(dependent.lastMessage, 1);

  EXPECT_TRUE(controller.removeDependent(root(), &dependent));
  EXPECT_FALSE(controller.removeDependent(root(), &dependent));
  controller.writeValue(0.25f, false);
  EXPECT_EQ(dependent.updates, 1);

  registry.setAddResult(kResultFalse);
  EXPECT_FALSE(controller.addDependent(root(), &dependent));
  EXPECT_EQ(registry.extraReferences(), 0);
  EXPECT_EQ(registry.overReleases(), 0);
}

TEST_F(ParameterControllerTest, ARefusedRemovalStaysInPlaceUntilTheHostRemovesIt) {
  Sim::SimDependencyRegistry registry(host);
  host.offer(IID_IDependencyRegistry, static_cast<IDependencyRegistry*>(&registry));
  RecordingDependent dependent;
  Sim::SimFaultPlan& plan = host.faults();
  const char* removal = "IDependencyRegistry.removeDependent";
  {
    // A controller of its own in an inner scope, so that its destructor runs before the checks
    // that follow the scope.
    ParameterController refused;
    refused.bind(CountedRef<IHostValue>::share(param.asValue()), ParameterController::kModeRelative,
                 4);
    ASSERT_TRUE(refused.addDependent(root(), &dependent));

    // Refused on unbind: the host still holds the registration, and the
    // controller the parameter it is on.
    plan.failFrom(removal);
    refused.unbind();
    EXPECT_EQ(param.dependents().size(), 1u);
    EXPECT_TRUE(refused.holdsRefusedRemovals());
    EXPECT_EQ(param.extraReferences(), 1);

    // Refused again before the next registration, which then stands beside
    // it; answered normally, the next one removes it first, so that each
    // change reaches the dependent once.
    refused.bind(CountedRef<IHostValue>::share(param.asValue()), ParameterController::kModeRelative,
                 4);
    ASSERT_TRUE(refused.addDependent(root(), &dependent));
    EXPECT_EQ(param.dependents().size(), 2u);
    plan.clearRules();
    ASSERT_TRUE(refused.addDependent(root(), &dependent));
    EXPECT_FALSE(refused.holdsRefusedRemovals());
    EXPECT_EQ(param.dependents().size(), 1u);
    refused.writeValue(0.5f, false);
    EXPECT_EQ(dependent.updates, 1);

    // Refused on the last unbind: the destructor removes it.
    plan.failFrom(removal, plan.operationCount(removal) + 1);
    refused.unbind();
    EXPECT_EQ(param.dependents().size(), 1u);
    plan.clearRules();
  }
  EXPECT_TRUE(param.dependents().empty());
  EXPECT_EQ(param.extraReferences(), 0);

  {
    // Refused to the end: the destructor gives the registration up, and the
    // references with it.
    ParameterController refused;
    refused.bind(CountedRef<IHostValue>::share(param.asValue()), ParameterController::kModeRelative,
                 4);
    ASSERT_TRUE(refused.addDependent(root(), &dependent));
    // This rule is not lifted inside the scope, so the removal fails on unbind and once more in
    // the destructor.
    plan.failFrom(removal, plan.operationCount(removal) + 1);
    refused.unbind();
  }
  plan.clearRules();
  EXPECT_EQ(param.dependents().size(), 1u);
  EXPECT_EQ(param.extraReferences(), 0);
  EXPECT_EQ(registry.extraReferences(), 0);
  EXPECT_EQ(registry.overReleases(), 0);
  // The given-up registration still points to the dependent, a local that is destroyed before the
  // parameter, so it is taken out by hand.
  param.detachDependent(&dependent);
}

TEST_F(ParameterControllerTest, ReadAndWriteValuesPlainAndNormalised) {
  float value = 7.0f;
  // A failed read leaves the target untouched, and writing to an unbound controller has no effect.
  EXPECT_FALSE(controller.readValue(&value, false));
  EXPECT_EQ(value, 7.0f);
  controller.writeValue(1.0f, false);
  EXPECT_FALSE(controller.isValueUnchanged());

  param.setRange(-50, 50);
  param.setCurrent(25);
  bindParameter();
  EXPECT_TRUE(controller.readValue(&value, false));
  EXPECT_EQ(value, 25.0f);
  EXPECT_TRUE(controller.readValue(&value, true));
  // The value is taken relative to the range: (25 + 50) / 100 = 0.75.
  EXPECT_EQ(value, 0.75f);
  EXPECT_FALSE(controller.readValue(nullptr, true));

  controller.writeValue(0.25f, true);
  controller.writeValue(10.0f, false);
  EXPECT_EQ(param.normalizedWrites(), std::vector<float>{0.25f});
  EXPECT_EQ(param.valueWrites(), std::vector<float>{10.0f});
  EXPECT_EQ(param.notifyArguments(), (std::vector<int32>{1, 1}));

  // lastValue is only what a fine step read back.
  EXPECT_FALSE(controller.isValueUnchanged());
  controller.addInput(1);
  process(4);
  EXPECT_TRUE(controller.isValueUnchanged());
  param.setCurrent(0);
  EXPECT_FALSE(controller.isValueUnchanged());
}

// The worker that drains the receiving queue queues knob input while the
// host thread processes it, binds and unbinds.
struct InputWorker {
  ParameterController* controller = nullptr;
  std::atomic<bool> stop{false};
  std::atomic<int> added{0};

  static std::uint32_t run(void* argument) {
    auto* self = static_cast<InputWorker*>(argument);
    while (!self->stop.load()) {
      // The host thread may unbind between this check and addInput, in which case the input is
      // dropped. The counter therefore tells how often input was offered, not how much was queued.
      if (self->controller->isBound()) {
        self->controller->addInput(1);
        ++self->added;
      }
      // The results are of no interest; the calls read the controller's state while the host
      // thread changes it.
      self->controller->hasInput();
      self->controller->getPickupState();
      self->controller->getMode();
    }
    return 0;
  }
};

TEST_F(ParameterControllerTest, InputFromAWorkerWhileTheHostProcessesBindsAndUnbinds) {
  param.setRange(0, 1000);
  // The thread works on this local by address, so it has to be stopped and waited for before the
  // test returns.
  InputWorker worker;
  worker.controller = &controller;
  Platform::Thread* thread = Platform::createSuspendedThread(&InputWorker::run, &worker, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(Platform::resumeThread(thread));

  for (int round = 0; round < 200; ++round) {
    bindParameter();
    param.setCurrent(500);
    for (int pass = 0; pass < 20; ++pass) {
      host.advance(5);
      // The remainders mix the paths: step types 4 and 5 alternate, every third pass accelerates
      // and every fourth one touches. No values are checked here because the amount of input
      // depends on timing; the reference counts are compared in the fixture's destructor.
      process(pass % 2 == 0 ? 4 : 5, pass % 3 == 0, pass % 4 == 0);
    }
    // The touch has to end before the unbind, which would forget it and leave the edit state open
    // in the host.
    controller.endTouch();
    controller.unbind();
  }
  // Make sure the worker got through to a bound controller at least once.
  bindParameter();
  // Waiting on a thread that does not end before stop is set serves as a pause of 10 ms, for about
  // 10 seconds at most. Nothing drains the queue any more, so input stays visible once it has
  // arrived.
  for (int wait = 0; wait < 1000 && !controller.hasInput(); ++wait) {
    Platform::waitForThread(thread, 10);
  }
  EXPECT_TRUE(controller.hasInput());
  worker.stop = true;
  EXPECT_EQ(Platform::waitForThread(thread, 10000), Platform::WaitResult::signalled);
  Platform::closeThread(thread);
  EXPECT_GT(worker.added.load(), 0);
}

}  // namespace
}  // namespace Corvalune
