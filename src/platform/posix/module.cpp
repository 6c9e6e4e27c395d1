// Loading a shared library and finding its exported functions.

#include <dlfcn.h>

#include "platform/platform.h"

namespace Corvalune::Platform {

Module* loadModule(const char* path) {
  if (path == nullptr) return nullptr;
  return static_cast<Module*>(dlopen(path, RTLD_NOW | RTLD_LOCAL));
}

void* findSymbol(Module* module, const char* name) {
  if (module == nullptr || name == nullptr) return nullptr;
  return dlsym(module, name);
}

void unloadModule(Module* module) {
  if (module != nullptr) dlclose(module);
}

}  // namespace Corvalune::Platform
