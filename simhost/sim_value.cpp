/*
 * Sets up a named integer whose two interface identifiers both answer with the same IHostValue
 * pointer.
 */
#include "simhost/sim_value.h"

#include <utility>

namespace Corvalune::Sim {

SimValue::SimValue(int32 value, std::string name) : value_(value), name_(std::move(name)) {
  answer(IID_FUnknown, static_cast<IHostValue*>(this));
  answer(IID_IHostValue, static_cast<IHostValue*>(this));
}

}  // namespace Corvalune::Sim
