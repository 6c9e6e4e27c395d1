#pragma once

// The live panel's figures: `qj412-host panel` as a child process, and a
// page of the bench's own connected to it.

#include "qj412host/bench/bench_run.h"

namespace Corvalune::Host {

// A step's round trip (p50, p99), the panel's resident memory over 10
// minutes of real time with a step a second (seconds in the short mode),
// and how soon the page's steps run again after a flood of 10 000.
void measurePanel(BenchRun& run);

}  // namespace Corvalune::Host
