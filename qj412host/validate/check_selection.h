#pragma once

// Which checks a run of validate takes: those of the level and below that
// the --only options name.

#include <string>
#include <vector>

#include "qj412host/validate/validate.h"

namespace Corvalune::Host {

// Whether `name` matches one --only NAME: it is NAME, or, when no check of
// `checks` is called NAME, it starts with "NAME." (so "scenario" selects
// every scenario.*, while "fault_sweep" is that check alone).
bool matchesOnly(const std::string& name, const std::string& only,
                 const std::vector<Check>& checks);

// The checks of `level` or below, in running order, that any of `only`
// matches (all of them without --only). Empty, with `error`, when a NAME of
// `only` matches none of them or nothing is left.
std::vector<const Check*> selectChecks(const std::vector<Check>& checks, int level,
                                       const std::vector<std::string>& only, std::string& error);

}  // namespace Corvalune::Host
