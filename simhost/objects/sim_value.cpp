#include "simhost/objects/sim_value.h"

#include <utility>

#include "simhost/core/sim_unexpected.h"

namespace Corvalune::Sim {

SimValue::SimValue(int32 value, std::string name) : value_(value), name_(std::move(name)) {
  answer(IID_FUnknown, static_cast<IHostValue*>(this));
  answer(IID_IHostValue, static_cast<IHostValue*>(this));
}

// A value belongs to no host: its unexpected calls go to the recorder only.
void SimValue::unexpected(const char* slot) { reportUnexpected(name_ + "." + slot); }

}  // namespace Corvalune::Sim
