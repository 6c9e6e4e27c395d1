#pragma once

// The scenarios that the bench plays, compiled in from scenarios/ at
// configure time (bench_scenarios.cpp.in): the eleven the figure of play's
// time was first taken with.

namespace Corvalune::Host {

struct BenchScenario {
  const char* name;
  const char* text;
};

extern const BenchScenario kBenchScenarios[];
extern const int kBenchScenarioCount;

}  // namespace Corvalune::Host
