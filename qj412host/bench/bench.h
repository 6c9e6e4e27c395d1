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

// 0 when every measurement ran (and, in the short mode, every figure is
// within its generous bound); 1 otherwise; 2 when the module cannot be run.
int runBench(const BenchOptions& options);

}  // namespace Corvalune::Host
