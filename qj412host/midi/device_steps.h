#pragma once

// A message from the real controller as the scenario step that sends the
// same: "press Mute", "turn Pan +3", "fader 8192", "fader touch"; a row
// whose value no such step sends as "send row N value V". A live session
// runs the step, so its transcript is the one that `play` of the recorded
// steps gives.

#include <cstdint>
#include <string>
#include <vector>

#include "simhost/surface/sim_surface.h"

namespace Corvalune::Host {

// The step's line, or empty when the message is none of the rows the
// module declared.
std::string deviceStep(const Sim::SimSurface& surface, const std::vector<std::uint8_t>& message);

}  // namespace Corvalune::Host
