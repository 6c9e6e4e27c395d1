#include "service/parameter_controller2.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "hostaccess/host_root.h"
#include "platform/platform.h"
#include "simhost/core/sim_host.h"
#include "simhost/objects/sim_dependencies.h"
#include "simhost/objects/sim_parameter.h"
#include "tests/support/published_host_root.h"

namespace Corvalune {
namespace {

using Sim::NotifyMode;
using Sim::SimParameter;
using Test::PublishedHostRoot;

// The quick-control step type, and one fine step of it on a parameter with
// five values (range 4): 4/1024.
constexpr uint16 kQuickControl = 1;
constexpr double kStep = 4.0 / 1024;

// Forwards the host's change notifications to the controller, as the service
// does for the quick-control knobs.
class Forwarder : public Sim::SimUnknown<IDependent> {
 public:
  explicit Forwarder(ParameterController2& controller) : controller_(controller) {
    answer(IID_IDependent, static_cast<IDependent*>(this));
  }
  void PLUGIN_API update(FUnknown* changed, int32 message) override {
    ++updates;
    if (Platform::currentThreadId() != threadId) ++updatesOnOtherThreads;
    if (message == 1) controller_.parameterChanged(kQuickControl);
  }
  int updates = 0;
  int updatesOnOtherThreads = 0;
  std::uint32_t threadId = Platform::currentThreadId();

 private:
  ParameterController2& controller_;
};

class ParameterController2Test : public testing::Test {
 protected:
  ParameterController2Test() {
    host.setTime(10000);
    host.offer(IID_IDependencyRegistry, static_cast<IDependencyRegistry*>(&registry));
    param.setRange(0, 4);
    param.setStepCount(4);
    param.setCurrent(1.0);
    param.setNotifyMode(NotifyMode::deferred);
    // The five values are shown as whole numbers: small steps stay invisible.
    param.setFormatter([](double value) {
      char text[32];
      std::snprintf(text, sizeof text, "%.0f", value);
      return std::string(text);
    });
  }

  ~ParameterController2Test() override {
    if (controller.isBound()) controller.removeDependent(root(), &forwarder);
    controller.unbind();
    EXPECT_EQ(param.extraReferences(), 0);
    EXPECT_EQ(param.overReleases(), 0);
    EXPECT_EQ(registry.extraReferences(), 0);
    EXPECT_EQ(forwarder.updatesOnOtherThreads, 0);
  }

  void bindParameter() {
    controller.bind(CountedRef<IHostValue>::share(param.asValue()),
                    ParameterController::kModeRelative, 4);
    ASSERT_TRUE(controller.addDependent(root(), &forwarder));
  }

  void unbindParameter() {
    controller.removeDependent(root(), &forwarder);
    controller.unbind();
  }

  IHostRoot* root() { return hostRoot.load(); }

  void click(int32 increment, uint16 stepType = kQuickControl) {
    controller.addInput(increment);
    controller.processInput(root(), false, stepType, false);
  }

  // A text that changes once the value has reached `from`.
  void showChangeFrom(double from) {
    param.setFormatter([from](double value) { return std::string(value >= from ? "B" : "A"); });
  }

  double valueAfter(int steps) { return 1.0 + steps * kStep; }

  Sim::SimHost host;
  PublishedHostRoot published{host};
  Sim::SimDependencyRegistry registry{host};
  SimParameter param{host, "qc"};
  ParameterController2 controller;
  Forwarder forwarder{controller};
};

TEST_F(ParameterController2Test, AnInvisibleClickIsRetriedWith2To16Steps) {
  bindParameter();
  click(1);
  EXPECT_FLOAT_EQ(param.value(), valueAfter(1));
  EXPECT_EQ(controller.getRetryFactor(), 1);
  // The retry entry keeps the controller busy.
  EXPECT_TRUE(controller.hasInput());

  for (int factor : {2, 4, 8, 16}) {
    SCOPED_TRACE(factor);
    param.clearWrites();
    ASSERT_TRUE(param.deliverPending());
    EXPECT_EQ(controller.getRetryFactor(), factor);
    EXPECT_TRUE(controller.hasInput());
    // From the value before the click, that many fine steps.
    ASSERT_EQ(param.valueWrites().size(), static_cast<std::size_t>(factor) + 1);
    EXPECT_FLOAT_EQ(param.valueWrites().front(), 1.0f);
    EXPECT_FLOAT_EQ(param.value(), valueAfter(factor));
  }

  // The text is still the same after 16 steps: the click is given up.
  param.clearWrites();
  ASSERT_TRUE(param.deliverPending());
  EXPECT_EQ(controller.getRetryFactor(), 0);
  EXPECT_FALSE(controller.hasInput());
  EXPECT_TRUE(param.valueWrites().empty());
  EXPECT_FLOAT_EQ(param.value(), valueAfter(16));
  EXPECT_FALSE(param.deliverPending());
}

TEST_F(ParameterController2Test, TheRetryStopsOnceTheTextChanges) {
  showChangeFrom(valueAfter(8));
  bindParameter();
  click(1);
  ASSERT_TRUE(param.deliverPending());
  ASSERT_TRUE(param.deliverPending());
  ASSERT_TRUE(param.deliverPending());
  EXPECT_EQ(controller.getRetryFactor(), 8);
  EXPECT_EQ(param.displayText(), "B");

  param.clearWrites();
  ASSERT_TRUE(param.deliverPending());
  EXPECT_EQ(controller.getRetryFactor(), 0);
  EXPECT_FALSE(controller.hasInput());
  EXPECT_TRUE(param.valueWrites().empty());
  EXPECT_FLOAT_EQ(param.value(), valueAfter(8));
}

// A host that notifies from inside setValue re-enters the controller on the
// same thread while its write is still under way. Each notification is taken
// up once that write is complete, so the retry goes exactly as with a host
// that notifies later.
TEST_F(ParameterController2Test, NotificationsFromInsideSetValueGiveTheSameRetry) {
  struct Case {
    const char* what;
    double textChangesAt;  // 0: never
    double finalValue;
  };
  const Case cases[] = {
      {"text never changes", 0, valueAfter(16)},
      {"text changes after 8 steps", valueAfter(8), valueAfter(8)},
      {"text changes after the click", valueAfter(1), valueAfter(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::vector<float>> writes;
    for (NotifyMode mode : {NotifyMode::deferred, NotifyMode::immediately}) {
      param.setCurrent(1.0);
      if (c.textChangesAt > 0) showChangeFrom(c.textChangesAt);
      param.setNotifyMode(mode);
      param.clearWrites();
      forwarder.updates = 0;
      bindParameter();
      click(1);
      for (int i = 0; i < 10 && param.deliverPending(); ++i) {
      }
      EXPECT_FALSE(param.hasPending());
      EXPECT_GT(forwarder.updates, 0);
      EXPECT_EQ(controller.getRetryFactor(), 0);
      EXPECT_FALSE(controller.hasInput());
      EXPECT_FLOAT_EQ(param.value(), c.finalValue);
      writes.push_back(param.valueWrites());
      unbindParameter();
    }
    EXPECT_EQ(writes[0], writes[1]);
  }
}

TEST_F(ParameterController2Test, TheRetryEndsAtTheEndOfTheRange) {
  // The value before the click is the top already.
  param.setCurrent(4.0);
  bindParameter();
  click(1);
  EXPECT_EQ(param.valueWrites(), std::vector<float>{4.0f});
  EXPECT_EQ(controller.getRetryFactor(), 0);
  EXPECT_FALSE(controller.hasInput());

  // The click reached the top: the notification finds the normalised value
  // at 1 and ends the retry.
  unbindParameter();
  param.setCurrent(4.0 - kStep / 2);
  bindParameter();
  click(1);
  EXPECT_EQ(controller.getRetryFactor(), 1);
  param.clearWrites();
  ASSERT_TRUE(param.deliverPending());
  EXPECT_EQ(controller.getRetryFactor(), 0);
  EXPECT_FALSE(controller.hasInput());
  EXPECT_TRUE(param.valueWrites().empty());

  // Downwards from the bottom.
  unbindParameter();
  param.setCurrent(0.0);
  bindParameter();
  click(-1);
  EXPECT_EQ(controller.getRetryFactor(), 0);
  EXPECT_FALSE(controller.hasInput());
}

TEST_F(ParameterController2Test, TheRetryEndsOnTheDefault) {
  // The click itself lands on the default.
  param.setDefault(valueAfter(1));
  bindParameter();
  click(1);
  EXPECT_FLOAT_EQ(param.value(), valueAfter(1));
  EXPECT_EQ(controller.getRetryFactor(), 0);
  EXPECT_FALSE(controller.hasInput());

  // The third step of the 4-step attempt lands on it; the fourth is not taken.
  unbindParameter();
  param.setCurrent(1.0);
  param.setDefault(valueAfter(3));
  bindParameter();
  click(1);
  ASSERT_TRUE(param.deliverPending());
  EXPECT_EQ(controller.getRetryFactor(), 2);
  param.clearWrites();
  ASSERT_TRUE(param.deliverPending());
  EXPECT_EQ(param.valueWrites().size(), 4u);  // the reset and three steps
  EXPECT_FLOAT_EQ(param.value(), valueAfter(3));
  EXPECT_EQ(controller.getRetryFactor(), 0);
  EXPECT_FALSE(controller.hasInput());
}

TEST_F(ParameterController2Test, ANewBatchDuringARetryEndsIt) {
  struct Case {
    const char* what;
    std::vector<int32> clicks;  // queued behind the retry entry
    int steps;                  // fine steps the batch takes
  };
  const Case cases[] = {
      {"only the retry entry", {}, 0},
      {"a click in the same direction", {1}, 2},
      {"a click in the other direction", {-1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    param.setCurrent(1.0);
    bindParameter();
    click(1);
    ASSERT_TRUE(param.deliverPending());
    ASSERT_EQ(controller.getRetryFactor(), 2);
    const double before = param.value();
    param.clearWrites();

    for (int32 value : c.clicks) controller.addInput(value);
    EXPECT_TRUE(controller.processInput(root(), false, kQuickControl, false));
    EXPECT_EQ(controller.getRetryFactor(), 0);
    EXPECT_FALSE(controller.hasInput());
    EXPECT_EQ(param.valueWrites().size(), c.steps > 0 ? 1u : 0u);
    EXPECT_FLOAT_EQ(param.value(), before + c.steps * kStep);
    unbindParameter();
  }
}

// A further click that arrives before the host's notification is queued
// behind the retry entry; the notification nets them together.
TEST_F(ParameterController2Test, ANotificationNetsTheRetryEntryWithFurtherClicks) {
  struct Case {
    const char* what;
    int32 further;
    int factor;               // after the notification
    std::vector<int> values;  // written, in fine steps from the value before the click
  };
  const Case cases[] = {
      // Net +2: an ordinary batch from where the value is, and no more retry.
      {"same direction", 1, 0, {3}},
      // Net -1: the retry goes on with that click, from the value before the
      // first one.
      {"other direction", -1, 2, {0, -1, -2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    param.setCurrent(1.0);
    bindParameter();
    click(1);
    ASSERT_EQ(controller.getRetryFactor(), 1);
    controller.addInput(c.further);
    param.clearWrites();

    ASSERT_TRUE(param.deliverPending());
    EXPECT_EQ(controller.getRetryFactor(), c.factor);
    EXPECT_EQ(controller.hasInput(), c.factor > 0);
    ASSERT_EQ(param.valueWrites().size(), c.values.size());
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      EXPECT_FLOAT_EQ(param.valueWrites()[i], static_cast<float>(valueAfter(c.values[i])))
          << "write " << i;
    }
    unbindParameter();
  }
}

TEST_F(ParameterController2Test, AnIdlePassBeforeTheNotificationEndsTheWatch) {
  struct Case {
    const char* what;
    std::vector<int32> further;  // queued before the pass
    int steps;                   // the value afterwards, in fine steps
  };
  const Case cases[] = {
      // The entry alone is no input: the value stays where the click left it.
      {"nothing further", {}, 1},
      // Only the new click is applied, not the entry with it.
      {"a further click", {1}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    param.setCurrent(1.0);
    bindParameter();
    click(1);
    ASSERT_EQ(controller.getRetryFactor(), 1);
    for (int32 value : c.further) controller.addInput(value);
    controller.processInput(root(), false, kQuickControl, false);
    EXPECT_FLOAT_EQ(param.value(), valueAfter(c.steps));
    // A further single click starts a watch of its own, as the first did.
    EXPECT_EQ(controller.getRetryFactor(), c.further.empty() ? 0 : 1);
    EXPECT_EQ(controller.hasInput(), !c.further.empty());
    param.deliverPending();
    unbindParameter();
  }

  // Every later click behaves as the first: it is watched and retried.
  param.setCurrent(1.0);
  bindParameter();
  click(1);
  controller.processInput(root(), false, kQuickControl, false);
  ASSERT_EQ(controller.getRetryFactor(), 0);
  param.deliverPending();
  click(1);
  EXPECT_EQ(controller.getRetryFactor(), 1);
  ASSERT_TRUE(param.deliverPending());
  EXPECT_EQ(controller.getRetryFactor(), 2);
}

TEST_F(ParameterController2Test, OnlySingleClicksOnManyValuedQuickControlsAreWatched) {
  struct Case {
    const char* what;
    uint16 stepType;
    int32 stepCount;
    std::vector<int32> queued;
  };
  const Case cases[] = {
      {"sends", 2, 4, {1}},
      {"pan", 3, 4, {1}},
      {"EQ gain", 4, 4, {1}},
      {"EQ frequency", 5, 4, {1}},
      {"EQ Q", 6, 4, {1}},
      {"continuous", kQuickControl, 0, {1}},
      {"two values", kQuickControl, 1, {1}},
      {"a batch of two", kQuickControl, 4, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    param.setCurrent(1.0);
    param.setStepCount(c.stepCount);
    bindParameter();
    for (int32 value : c.queued) controller.addInput(value);
    controller.processInput(root(), false, c.stepType, false);
    EXPECT_EQ(controller.getRetryFactor(), 0);
    EXPECT_FALSE(controller.hasInput());
    EXPECT_NE(param.value(), 1.0);
    unbindParameter();
  }
}

TEST_F(ParameterController2Test, ANonQualifyingBatchClearsARetry) {
  bindParameter();
  click(1);
  ASSERT_TRUE(param.deliverPending());
  ASSERT_EQ(controller.getRetryFactor(), 2);
  // A batch of +2 behind the entry: an ordinary fine step of 3.
  controller.addInput(2);
  controller.processInput(root(), false, kQuickControl, false);
  EXPECT_EQ(controller.getRetryFactor(), 0);
  EXPECT_FLOAT_EQ(param.value(), valueAfter(2 + 3));
}

TEST_F(ParameterController2Test, UnbindAndEndTouchEndTheRetry) {
  bindParameter();
  click(1);
  ASSERT_TRUE(param.deliverPending());
  ASSERT_EQ(controller.getRetryFactor(), 2);
  unbindParameter();
  EXPECT_EQ(controller.getRetryFactor(), 0);
  EXPECT_FALSE(controller.hasInput());
  EXPECT_FALSE(controller.isDisplayUnchanged());

  // endTouch that closes a touch.
  param.setCurrent(1.0);
  bindParameter();
  controller.addInput(1);
  controller.processInput(root(), true, kQuickControl, false);
  ASSERT_EQ(controller.getRetryFactor(), 1);
  EXPECT_TRUE(controller.endTouch());
  EXPECT_EQ(controller.getRetryFactor(), 0);
  // The retry entry went with it: the next pass finds no click to apply.
  EXPECT_FALSE(controller.hasInput());
  param.clearWrites();
  controller.processInput(root(), false, kQuickControl, false);
  EXPECT_TRUE(param.valueWrites().empty());
  EXPECT_FLOAT_EQ(param.value(), valueAfter(1));
  // One that closes nothing leaves a retry alone.
  param.setCurrent(1.0);
  param.deliverPending();
  controller.clearInput();
  controller.addInput(1);
  controller.processInput(root(), false, kQuickControl, false);
  ASSERT_EQ(controller.getRetryFactor(), 1);
  EXPECT_FALSE(controller.endTouch());
  EXPECT_EQ(controller.getRetryFactor(), 1);
}

TEST_F(ParameterController2Test, AnEmptyDisplayTextEndsTheRetryAtTheFirstNotification) {
  param.setFixedText("");
  bindParameter();
  click(1);
  EXPECT_EQ(controller.getRetryFactor(), 1);
  EXPECT_FALSE(controller.isDisplayUnchanged());
  ASSERT_TRUE(param.deliverPending());
  EXPECT_EQ(controller.getRetryFactor(), 0);
  EXPECT_FALSE(controller.hasInput());
  EXPECT_FLOAT_EQ(param.value(), valueAfter(1));
}

TEST_F(ParameterController2Test, AFullDisplayBufferIsComparedWithinIts256Bytes) {
  // Texts of 300 bytes that differ only after the 256th are the same text.
  param.setFormatter(
      [](double value) { return std::string(256, 'x') + (value > 1.0 ? "after" : "before"); });
  bindParameter();
  click(1);
  EXPECT_TRUE(controller.isDisplayUnchanged());
  ASSERT_TRUE(param.deliverPending());
  EXPECT_EQ(controller.getRetryFactor(), 2);
}

TEST_F(ParameterController2Test, RelativeInputNeedsAHostRoot) {
  bindParameter();
  controller.addInput(1);
  controller.processRelativeInput(kQuickControl, nullptr, false);
  EXPECT_TRUE(param.valueWrites().empty());
  EXPECT_TRUE(controller.hasInput());
}

TEST_F(ParameterController2Test, AcceleratedTurnsStayOutsideTheRetry) {
  param.setRange(0, 1000);
  param.setCurrent(500);
  bindParameter();
  // A single increment in an empty window: the fine step, and a watch.
  controller.addInput(1);
  controller.processInput(root(), false, kQuickControl, true);
  ASSERT_EQ(controller.getRetryFactor(), 1);
  host.advance(10);
  const double before = param.getNormalized();
  controller.addInput(1);
  controller.processInput(root(), false, kQuickControl, true);
  // Two in the window: the normalised step of the new increment alone (the
  // watched click's entry would make it 2/1024), and no watch on it.
  ASSERT_EQ(param.normalizedWrites().size(), 1u);
  EXPECT_FLOAT_EQ(param.normalizedWrites()[0], static_cast<float>(before + 1.0 / 2048));
  EXPECT_EQ(controller.getRetryFactor(), 0);
  EXPECT_FALSE(controller.hasInput());
}

TEST_F(ParameterController2Test, IsAtDefaultComparesAtWritePrecision) {
  EXPECT_FALSE(controller.isAtDefault());
  bindParameter();
  param.setDefault(10.3 / 4);
  EXPECT_FALSE(controller.isAtDefault());
  param.setCurrent(static_cast<float>(10.3 / 4));
  EXPECT_TRUE(controller.isAtDefault());
  param.setDefault(std::nullopt);
  EXPECT_FALSE(controller.isAtDefault());
}

// The host delivers change notifications on a thread of its own while the
// idle calls process clicks, bind and unbind: the retry state is shared
// under the controller's lock.
struct NotificationWorker {
  ParameterController2* controller = nullptr;
  std::atomic<bool> stop{false};
  std::atomic<int> calls{0};

  static std::uint32_t run(void* argument) {
    auto* self = static_cast<NotificationWorker*>(argument);
    while (!self->stop.load()) {
      self->controller->parameterChanged(kQuickControl);
      self->controller->hasInput();
      self->controller->getRetryFactor();
      ++self->calls;
    }
    return 0;
  }
};

TEST_F(ParameterController2Test, NotificationsFromAnotherThreadWhileTheHostProcessesClicks) {
  NotificationWorker worker;
  worker.controller = &controller;
  Platform::Thread* thread =
      Platform::createSuspendedThread(&NotificationWorker::run, &worker, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(Platform::resumeThread(thread));

  // The worker stands in for the host's notifications: no dependent is
  // registered, and the simulated parameter is only touched under the
  // controller's lock (or while the controller is unbound).
  for (int round = 0; round < 100; ++round) {
    param.setCurrent(1.0);
    controller.bind(CountedRef<IHostValue>::share(param.asValue()),
                    ParameterController::kModeRelative, 4);
    for (int pass = 0; pass < 20; ++pass) click(pass % 5 == 4 ? -1 : 1);
    controller.unbind();
  }
  for (int wait = 0; wait < 1000 && worker.calls.load() == 0; ++wait) {
    Platform::waitForThread(thread, 10);
  }
  worker.stop = true;
  EXPECT_EQ(Platform::waitForThread(thread, 10000), Platform::WaitResult::signalled);
  Platform::closeThread(thread);
  EXPECT_GT(worker.calls.load(), 0);
  EXPECT_EQ(controller.getRetryFactor(), 0);
  EXPECT_FALSE(controller.hasInput());
}

}  // namespace
}  // namespace Corvalune
