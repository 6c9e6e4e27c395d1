/*
 * Answers the host environment interface with a fixed value and reports calls to the reserved
 * slots to the host as unexpected.
 */
#pragma once

// The host environment that a host offers through the factory's context.

#include "host/object_model.h"
#include "simhost/core/sim_host.h"

namespace Corvalune::Sim {

class SimHostEnvironment : public SimUnknown<IHostEnvironment> {
 public:
  explicit SimHostEnvironment(SimHost& host) : host_(host) {
    answer(IID_FUnknown, static_cast<IHostEnvironment*>(this));
    answer(IID_IHostEnvironment, static_cast<IHostEnvironment*>(this));
    useFaultPlan(&host.faults(), "environment");
  }

  void PLUGIN_API reserved3() override { host_.unexpected("environment.reserved3"); }
  void PLUGIN_API reserved4() override { host_.unexpected("environment.reserved4"); }
  void PLUGIN_API reserved5() override { host_.unexpected("environment.reserved5"); }
  void PLUGIN_API reserved6() override { host_.unexpected("environment.reserved6"); }
  int32 PLUGIN_API environmentValue() override {
    // Logged before the fault check, so a call that is made to fail still shows in the log. The
    // failure answers 0, which differs from the regular 42.
    host_.record("environment.environmentValue");
    if (fails("IHostEnvironment.environmentValue")) return 0;
    return 42;
  }

 private:
  SimHost& host_;
};

}  // namespace Corvalune::Sim
