// What the knob controllers are bound to in each knob assignment mode, the
// Quick Control registrations that come and go with modes 1 and 2, and how
// the feedback pass applies each knob's input.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/service/service_fixture.h"

namespace Corvalune {
namespace {

class ServiceBindingTest : public Test::ServiceFixture {
 protected:
  Sim::SimChannel& selected() { return project.channel(0); }

  // What each of the 13 controllers should be bound to in `mode`.
  std::vector<IHostParameter*> expectedBindings(int32 mode) {
    Sim::SimChannel& ch = selected();
    if (mode == 0) {
      std::vector<IHostParameter*> eq = {asParameter(ch.pan())};
      for (int32 tag : {4135, 4136, 4137, 4138, 4131, 4132, 4133, 4134, 4127, 4128, 4129, 4130})
        eq.push_back(asParameter(ch.eq(tag)));
      return eq;
    }
    if (mode == 1 || mode == 2) {
      std::vector<IHostParameter*> quick = {asParameter(ch.pan())};
      for (int32 n = 1; n <= 8; ++n) quick.push_back(asParameter(ch.quickControl(n)));
      const int32 firstSend = mode == 1 ? 1 : 5;
      for (int32 n = firstSend; n < firstSend + 4; ++n) quick.push_back(asParameter(ch.send(n)));
      return quick;
    }
    return std::vector<IHostParameter*>(kKnobControllerCount, nullptr);
  }

  std::vector<IHostParameter*> bindings() {
    std::vector<IHostParameter*> bound;
    for (int32 i = 0; i < kKnobControllerCount; ++i) bound.push_back(parameterOf(i));
    return bound;
  }

  std::vector<std::string> expectedRegistrations(bool quickControls) {
    std::vector<std::string> names = {"Mixer", "Mixer.selected", "Channel1.selected"};
    if (quickControls)
      for (int32 n = 1; n <= 8; ++n) {
        std::string name = "Channel1.qc";
        name += std::to_string(n);
        names.push_back(name);
      }
    return names;
  }
};

TEST_F(ServiceBindingTest, EachKnobModeBindsItsColumnOfTheTable) {
  attachAndBind();
  struct Case {
    int32 mode;
    bool quickControlsWatched;
  };
  // Every change from one mode to another, back to 0 last.
  const Case cases[] = {{0, false}, {1, true}, {2, true},  {1, true},
                        {0, false}, {2, true}, {3, false}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    setKnobMode(c.mode);
    EXPECT_EQ(service().knobMode(), c.mode);
    EXPECT_EQ(bindings(), expectedBindings(c.mode));
    EXPECT_EQ(project.registeredOn(dependent()), expectedRegistrations(c.quickControlsWatched));
    for (int32 i = 0; i < kKnobControllerCount; ++i) {
      SCOPED_TRACE(i);
      ParameterController2& controller = service().controller(i);
      if (!controller.isBound()) continue;
      EXPECT_EQ(controller.getMode(), ParameterController::kModeRelative);
      EXPECT_EQ(controller.getPickupState(), ParameterController::kPickupEngagedFromBinding);
    }
  }
}

TEST_F(ServiceBindingTest, LeavingTheQuickControlsRemovesTheirRegistrationsBeforeRebinding) {
  attachAndBind();
  setKnobMode(1);
  host.log().clear();
  setKnobMode(0);
  const std::vector<std::string> log = host.log().texts();
  std::vector<std::size_t> removals;
  std::size_t firstEqLookup = log.size();
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i].rfind("registry.removeDependent(Channel1.qc", 0) == 0) removals.push_back(i);
    if (log[i].rfind("Channel1.EQ.getParameterByTag", 0) == 0 && firstEqLookup == log.size())
      firstEqLookup = i;
  }
  ASSERT_EQ(removals.size(), 8u);
  EXPECT_LT(removals.back(), firstEqLookup);
  EXPECT_FALSE(service().dependentsRegistered());
  // The Quick Controls were given back.
  for (int32 n = 1; n <= 8; ++n) EXPECT_EQ(selected().quickControl(n).extraReferences(), 0);
}

TEST_F(ServiceBindingTest, TheFeedbackPassUsesEachKnobsStepAndAcceleration) {
  attachAndBind();
  struct Case {
    const char* what;
    int32 mode;
    int32 knob;
    std::function<Sim::SimParameter&()> parameter;
    double start;
    double afterTwoClicks;  // 10 ms apart
  };
  Sim::SimChannel& ch = selected();
  const double sendStep = 66.0 / 512.0;
  const double quickStep = 127.0 / 1024.0;
  const Case cases[] = {
      {"pan", 0, 0, [&]() -> Sim::SimParameter& { return ch.pan(); }, 0.0, 2 * 2.0 / 200.0},
      {"Q", 0, 1, [&]() -> Sim::SimParameter& { return ch.eq(4135); }, 1.0, 1.0 + 2 * 11.5 / 120.0},
      // One hertz for a lone click, then accelerated: 1/2048 of the range.
      {"frequency", 0, 5, [&]() -> Sim::SimParameter& { return ch.eq(4131); }, 1000.0,
       1001.0 + 19980.0 / 2048.0},
      {"gain", 0, 9, [&]() -> Sim::SimParameter& { return ch.eq(4127); }, 0.5, 0.7},
      {"Quick Control 1", 1, 1, [&]() -> Sim::SimParameter& { return ch.quickControl(1); }, 0.0,
       2 * quickStep},
      {"Quick Control 5, not accelerated", 1, 5,
       [&]() -> Sim::SimParameter& { return ch.quickControl(5); }, 0.0, 2 * quickStep},
      {"send 1", 1, 9, [&]() -> Sim::SimParameter& { return ch.send(1); }, -10.0,
       -10.0 + 2 * sendStep},
      {"send 8", 2, 12, [&]() -> Sim::SimParameter& { return ch.send(8); }, -10.0,
       -10.0 + 2 * sendStep},
      {"pan in mode 2", 2, 0, [&]() -> Sim::SimParameter& { return ch.pan(); }, 0.5,
       0.5 + 2 * 2.0 / 200.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (service().knobMode() != c.mode) setKnobMode(c.mode);
    Sim::SimParameter& parameter = c.parameter();
    ASSERT_EQ(parameterOf(c.knob), asParameter(parameter));
    parameter.setCurrent(c.start);
    parameter.clearWrites();
    for (int click = 0; click < 2; ++click) {
      post(newKnobSteps(c.knob, 1));
      idle();
      host.advance(10);
    }
    EXPECT_NEAR(parameter.value(), c.afterTwoClicks, 1e-3);
    // Automation writing is off: no touch.
    EXPECT_TRUE(parameter.editingWrites().empty());
  }
}

TEST_F(ServiceBindingTest, QuickControlChangesReachTheirKnob) {
  attachAndBind();
  setKnobMode(1);
  // A Quick Control with five values whose text does not show one fine step;
  // the host tells its change after the write.
  Sim::SimParameter& quick = selected().quickControl(1);
  quick.setRange(0.0, 4.0);
  quick.setStepCount(4);
  quick.setFixedText("Low");
  quick.setNotifyMode(Sim::NotifyMode::deferred);

  post(newKnobSteps(1, 1));
  idle();
  EXPECT_EQ(service().controller(1).getRetryFactor(), 1);
  EXPECT_NEAR(quick.value(), 4.0 / 1024.0, 1e-6);

  // The notification makes the knob try the click again with two steps.
  EXPECT_TRUE(quick.deliverPending());
  EXPECT_EQ(service().controller(1).getRetryFactor(), 2);
  EXPECT_NEAR(quick.value(), 2 * 4.0 / 1024.0, 1e-6);

  // Back in mode 0 the Quick Control is neither bound nor watched.
  setKnobMode(0);
  EXPECT_TRUE(quick.dependents().empty());
  EXPECT_EQ(quick.extraReferences(), 0);
}

}  // namespace
}  // namespace Corvalune
