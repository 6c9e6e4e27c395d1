#pragma once

// qj412-host play: the scenarios (or the built-in demo), each in a session
// of its own with the module loaded afresh, told as a transcript.

#include <string>
#include <vector>

namespace Corvalune::Host {

struct PlayOptions {
  std::string modulePath;
  // Also every call of the module to the host.
  bool trace = false;
  // Scenario files; none plays the demo.
  std::vector<std::string> files;
};

// Reads every scenario before anything runs. kPassed, kFailed when a step
// failed or the module kept something of the host, kBadInput for a
// scenario with a mistake or a module that cannot be run.
int runPlay(const PlayOptions& options);

}  // namespace Corvalune::Host
