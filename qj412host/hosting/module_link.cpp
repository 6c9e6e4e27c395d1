/*
 * Loads a plug-in library, resolves its three exports and releases them again. After load() either
 * all three pointers are set or none is; the caller runs initDll() as a separate step before using
 * the factory.
 */
#include "qj412host/hosting/module_link.h"

#include <cstring>
#include <fstream>

namespace Corvalune::Host {

bool ModuleLink::load(const std::string& path, std::string& error) {
  unload();
  // Opening the file first tells a missing path apart from a file the loader rejects.
  if (!std::ifstream(path, std::ios::binary)) {
    error = path + ": no such module (the file does not exist or cannot be read)";
    return false;
  }
  module_ = Platform::loadModule(path.c_str());
  if (module_ == nullptr) {
    error = path + ": not a loadable module for this host";
    return false;
  }
  initDll_ = reinterpret_cast<BoolEntry>(Platform::findSymbol(module_, "InitDll"));
  exitDll_ = reinterpret_cast<BoolEntry>(Platform::findSymbol(module_, "ExitDll"));
  getFactory_ = reinterpret_cast<FactoryEntry>(Platform::findSymbol(module_, "GetPluginFactory"));
  std::string missing;
  if (initDll_ == nullptr) missing += " InitDll";
  if (exitDll_ == nullptr) missing += " ExitDll";
  if (getFactory_ == nullptr) missing += " GetPluginFactory";
  if (!missing.empty()) {
    error = path + ": not a plug-in module, it lacks the export(s)" + missing;
    // Unloaded directly, because unload() would call ExitDll on a module whose InitDll has not
    // run.
    Platform::unloadModule(module_);
    module_ = nullptr;
    initDll_ = exitDll_ = nullptr;
    getFactory_ = nullptr;
    return false;
  }
  return true;
}

void ModuleLink::unload() {
  if (module_ == nullptr) return;
  // ExitDll is code inside the library, so it has to run before the library goes.
  if (exitDll_ != nullptr) exitDll_();
  Platform::unloadModule(module_);
  module_ = nullptr;
  initDll_ = exitDll_ = nullptr;
  getFactory_ = nullptr;
}

bool ModuleLink::initDll(std::string& error) {
  if (initDll()) return true;
  error = "the module's InitDll failed";
  return false;
}

}  // namespace Corvalune::Host
