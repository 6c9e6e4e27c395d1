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
  // InitDll, then the factory from GetPluginFactory (null when it gives
  // none).
  bool initDll() { return initDll_ != nullptr && initDll_(); }
  IPluginFactory* factory() { return getFactory_ != nullptr ? getFactory_() : nullptr; }
  // The same two steps as a host takes them, each failure told in `error`:
  // InitDll, and the factory, which gets `environment` as its host context
  // when it takes one (null when there is no factory).
  bool initDll(std::string& error);
  IPluginFactory* factory(FUnknown* environment, std::string& error);
  // Both, as a host starts the module.
  IPluginFactory* start(FUnknown* environment, std::string& error) {
    return initDll(error) ? factory(environment, error) : nullptr;
  }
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

// TRANSITIONAL: goes once every rig ends its objects through the workstation.
template <class RemoteGone>
void endObjects(IHWRemote*& remote, IPluginBase*& service, IPluginFactory*& factory,
                RemoteGone remoteGone) {
  if (remote != nullptr) {
    remote->disconnectHost();
    remote->terminate();
    remote->release();
    remote = nullptr;
    remoteGone();
  }
  if (service != nullptr) {
    service->terminate();
    service->release();
    service = nullptr;
  }
  if (factory != nullptr) {
    factory->release();
    factory = nullptr;
  }
}
inline void endObjects(IHWRemote*& remote, IPluginBase*& service, IPluginFactory*& factory) {
  endObjects(remote, service, factory, [] {});
}

// The module's classes by category, as the simulated workstation finds
// them.
using Sim::createClass;
using Sim::findClass;
using Sim::recordText;

}  // namespace Corvalune::Host
