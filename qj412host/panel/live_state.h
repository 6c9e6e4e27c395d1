#pragma once

// What the panel's page shows of the session, as one JSON document.

#include <string>

#include "qj412host/play/session.h"

namespace Corvalune::Host {

// The lamps (value and on, off or blinking), the motor fader, the page and
// modes, the channels, the selected channel's strip, automation write and
// the transport, the knob mode of the EQ knobs and the controls that have
// nothing assigned, at the host's time now.
std::string liveState(Session& session);

}  // namespace Corvalune::Host
