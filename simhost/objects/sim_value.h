#pragma once

// The smallest host value: an integer behind IHostValue::getInt. Tests hand it
// to SimObject as a member or parameter when only the value's identity and
// reference count matter, or as a value whose changes the host announces
// (a mixer's "selected" index). A value belongs to no host: it consults the
// fault plan given with useFaultPlan (SimProject gives its values the
// host's).

#include <atomic>
#include <string>

#include "host/object_model.h"
#include "simhost/core/sim_object.h"
#include "simhost/objects/sim_dependencies.h"

namespace Corvalune::Sim {

class SimValue : public SimUnknown<IHostValue>, public SimNotifier {
 public:
  // `name` is how the registry's log calls the value.
  explicit SimValue(int32 value = 0, std::string name = "value");

  void PLUGIN_API reserved3() override { unexpected("reserved3"); }
  void PLUGIN_API reserved4() override { unexpected("reserved4"); }
  int32 PLUGIN_API getInt() override {
    if (fails("IHostValue.getInt")) return 0;
    return value_.load();
  }
  void PLUGIN_API reserved6() override { unexpected("reserved6"); }

  // The value without a call through the interface.
  int32 number() const { return value_.load(); }
  // Sets the value; nobody is told.
  void setInt(int32 value) { value_.store(value); }
  // Sets the value and tells the dependents, as the host does when it
  // changes the value itself.
  void change(int32 value) {
    value_.store(value);
    changed();
  }

  // --- SimNotifier ----------------------------------------------------------------
  FUnknown* notifierObject() override { return static_cast<IHostValue*>(this); }
  std::string notifierName() const override { return name_; }

 private:
  void unexpected(const char* slot);

  std::atomic<int32> value_;
  std::string name_;
};

}  // namespace Corvalune::Sim
