#pragma once

// The checks' way to run the module: loaded through its exports and started
// on a simulated workstation in the host's order, then ended and unloaded.

#include <string>

#include "qj412host/hosting/module_link.h"
#include "simhost/workstation/sim_workstation.h"

namespace Corvalune::Host {

// Loads the module at `path` (with InitDll); false with `error` when it
// cannot be loaded.
bool loadThroughExports(ModuleLink& module, const std::string& path, std::string& error);
// Loads the module, then the workstation's start over its factory; false
// with `error` when the module cannot be run.
bool startThroughExports(ModuleLink& module, Sim::SimWorkstation& workstation,
                         const std::string& path, std::string& error);
// The workstation's end of the module's objects, then the module unloaded.
void endThroughExports(ModuleLink& module, Sim::SimWorkstation& workstation);

}  // namespace Corvalune::Host
