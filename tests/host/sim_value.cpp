/*
 * Registers one IHostValue pointer for both interfaces, so either query reaches the same object.
 */
#include "host/sim_value.h"

namespace Corvalune::Sim {

SimValue::SimValue(int32 value) : value_(value) {
  answer(IID_FUnknown, static_cast<IHostValue*>(this));
  answer(IID_IHostValue, static_cast<IHostValue*>(this));
}

}  // namespace Corvalune::Sim
