#pragma once

// The module as the workstation reaches it: a loaded library and its three
// exported functions, nothing else.

#include <cstring>
#include <string>

#include "host/module_interfaces.h"
#include "host/plugin_factory_interfaces.h"
#include "platform/platform.h"
#include "simhost/workstation/sim_factory_classes.h"

namespace Corvalune::Host {

class ModuleLink {
 public:
  ModuleLink() = default;
  ~ModuleLink() { unload(); }
  ModuleLink(const ModuleLink&) = delete;
  ModuleLink& operator=(const ModuleLink&) = delete;

  // Loads the library and finds InitDll, ExitDll and GetPluginFactory; on
  // failure answers false with one line in `error` and holds nothing.
  bool load(const std::string& path, std::string& error);
  // InitDll (with the failure told in `error`), then the factory from
  // GetPluginFactory (null when it gives none). The simulated workstation
  // gives the factory its host context as it starts the module's objects.
  bool initDll() { return initDll_ != nullptr && initDll_(); }
  bool initDll(std::string& error);
  IPluginFactory* factory() { return getFactory_ != nullptr ? getFactory_() : nullptr; }
  // ExitDll and unloading; nothing when not loaded.
  void unload();

 private:
  using BoolEntry = bool (*)();
  using FactoryEntry = IPluginFactory*(PLUGIN_API*)();

  Platform::Module* module_ = nullptr;
  BoolEntry initDll_ = nullptr;
  BoolEntry exitDll_ = nullptr;
  FactoryEntry getFactory_ = nullptr;
};

// The module's classes by category, as the simulated workstation finds
// them.
using Sim::createClass;
using Sim::findClass;
using Sim::recordText;

}  // namespace Corvalune::Host
