#pragma once

// The module's classes as the workstation finds them: by their category in
// the factory's class table ("Service", "Remote Devices", "Device
// Detection").

#include <cstring>
#include <string>

#include "host/plugin_factory_interfaces.h"

namespace Corvalune::Sim {

inline constexpr const char* kServiceCategory = "Service";
inline constexpr const char* kRemoteCategory = "Remote Devices";
inline constexpr const char* kDetectionCategory = "Device Detection";

// The text of one of a factory record's fixed-size fields, which need not
// end in a terminator.
inline std::string recordText(const char* text, std::size_t size) {
  return std::string(text, strnlen(text, size));
}

// The factory's first class of `category`.
bool findClass(IPluginFactory* factory, const char* category, ClassInfo& info);

// An object of that class through `iid`, as the workstation creates it; null
// when the factory has no such class or does not create one.
template <class Interface>
Interface* createClass(IPluginFactory* factory, const char* category, const FUID& iid) {
  ClassInfo info{};
  void* object = nullptr;
  if (factory == nullptr || !findClass(factory, category, info) ||
      factory->createObject(info.classId, iid.bytes(), &object) != kResultOk)
    return nullptr;
  return static_cast<Interface*>(object);
}

}  // namespace Corvalune::Sim
