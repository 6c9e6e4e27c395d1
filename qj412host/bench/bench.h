#pragma once

// qj412-host bench: measures the module through its exports on the simulated
// workstation, next to a baseline hand-off measured in the same run, and
// prints each figure with its ratio to the baseline and its target.

#include <string>

namespace Corvalune::Host {

struct BenchOptions {
  std::string modulePath;
  bool json = false;
  // A few seconds in all, for the test command: smaller samples, and the
  // answer is a failure only when a figure is far past its target.
  bool quick = false;
};

// kPassed when every measurement ran, the module left nothing on the host
// and, in the short mode, every figure is within its generous bound;
// kFailed otherwise; kBadInput when the module cannot be run
// (qj412host/hosting/exit_codes.h).
int runBench(const BenchOptions& options);

}  // namespace Corvalune::Host
