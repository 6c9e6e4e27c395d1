#pragma once

// The virtual panel: the session of `play` on the built-in project, its
// clock running in real time, driven from a page in a browser. The page
// sends steps of the scenario format and sees the controller and the host's
// channel strip as the module drives them.

#include <string>

namespace Corvalune::Host {

// The port the panel listens on when none is given.
constexpr int kDefaultPanelPort = 8412;

// Loads the module, runs the session and serves the page on 127.0.0.1:port
// (0 takes a free port) until Ctrl-C, then shuts the module down in the
// host's order. The exit status of `play`: 0, 1 when the module kept
// something of the host, 2 when it cannot be loaded or run.
int runPanel(const std::string& modulePath, int port);

}  // namespace Corvalune::Host
