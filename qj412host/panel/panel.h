#pragma once

// The virtual panel: the session of `play` on the built-in project, its
// clock running in real time, driven from a page in a browser. The page
// sends steps of the scenario format and sees the controller and the host's
// channel strip as the module drives them.

#include <string>

#include "qj412host/midi/hardware_link.h"

namespace Corvalune::Host {

// The port the panel listens on when none is given.
constexpr int kDefaultPanelPort = 8412;

// Loads the module, runs the session and serves the page on 127.0.0.1:port
// (0 takes a free port) until Ctrl-C or termination (SIGINT, SIGTERM), then
// shuts the module down in the host's order. `quiet` prints nothing once
// listening: neither the address, the transcript nor the refusals (the
// bench's panel). With `midi` enabled the workstation's MIDI side is the
// system's ports, as for `play --midi`: the controller plays the module
// beside the page, and the page mirrors it. The exit status of `play`: 0, 1
// when the module kept something of the host, 2 when it cannot be loaded or
// run or a named port is not there.
int runPanel(const std::string& modulePath, int port, bool quiet = false,
             const MidiOptions& midi = {});

}  // namespace Corvalune::Host
