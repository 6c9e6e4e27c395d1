/*
 * Loads a module, initialises it and starts it on a simulated workstation, stopping at the first
 * step that fails, and takes it down in reverse.
 */
#include "qj412host/validate/through_exports.h"

namespace Corvalune::Host {

bool loadThroughExports(ModuleLink& module, const std::string& path, std::string& error) {
  return module.load(path, error) && module.initDll(error);
}

bool startThroughExports(ModuleLink& module, Sim::SimWorkstation& workstation,
                         const std::string& path, std::string& error) {
  return loadThroughExports(module, path, error) && workstation.start(module.factory(), error);
}

void endThroughExports(ModuleLink& module, Sim::SimWorkstation& workstation) {
  // The workstation was started over the module's factory, so it ends while the module is still
  // loaded.
  workstation.end();
  module.unload();
}

}  // namespace Corvalune::Host
