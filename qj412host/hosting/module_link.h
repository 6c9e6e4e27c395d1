#pragma once

// The module as the workstation reaches it: a loaded library and its three
// exported functions, nothing else.

#include <cstring>
#include <string>

#include "host/module_interfaces.h"
#include "host/plugin_factory_interfaces.h"
#include "platform/platform.h"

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

// The host's end of the module's objects, in the host's order: the remote
// object disconnected, terminated and released, and then `remoteGone()` for
// whatever of the host still points at it; the service terminated and
// released; the factory released. Null objects are skipped; every pointer
// is null afterwards.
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

// The text of one of a factory record's fixed-size fields, which need not
// end in a terminator.
inline std::string recordText(const char* text, std::size_t size) {
  return std::string(text, strnlen(text, size));
}

// The factory's first class of `category` ("Service", "Remote Devices",
// "Device Detection"), as the workstation finds the classes it creates.
bool findClass(IPluginFactory* factory, const char* category, ClassInfo& info);

// An object of that class through `iid`, as the workstation creates it; null
// when the factory has no such class or does not create one.
template <class Interface>
Interface* createClass(IPluginFactory* factory, const char* category, const FUID& iid) {
  ClassInfo info{};
  void* object = nullptr;
  if (!findClass(factory, category, info) ||
      factory->createObject(info.classId, iid.bytes(), &object) != kResultOk)
    return nullptr;
  return static_cast<Interface*>(object);
}

}  // namespace Corvalune::Host
