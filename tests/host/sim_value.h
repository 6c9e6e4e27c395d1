#pragma once

// The smallest host value: an integer behind IHostValue::getInt. Tests hand it
// to SimObject as a member or parameter when only the value's identity and
// reference count matter.

#include "host/object_model.h"
#include "host/sim_object.h"

namespace Corvalune::Sim {

class SimValue : public SimUnknown<IHostValue> {
 public:
  explicit SimValue(int32 value = 0);

  void PLUGIN_API reserved3() override {}
  void PLUGIN_API reserved4() override {}
  int32 PLUGIN_API getInt() override { return value_; }
  void PLUGIN_API reserved6() override {}

  // The value without a call through the interface.
  int32 number() const { return value_; }
  void setInt(int32 value) { value_ = value; }

 private:
  int32 value_;
};

}  // namespace Corvalune::Sim
