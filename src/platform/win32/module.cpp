// Loading a DLL and finding its exported functions.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>

#include "platform/platform.h"

namespace Corvalune::Platform {

Module* loadModule(const char* path) {
  if (path == nullptr) return nullptr;
  return reinterpret_cast<Module*>(LoadLibraryA(path));
}

void* findSymbol(Module* module, const char* name) {
  if (module == nullptr || name == nullptr) return nullptr;
  const FARPROC procedure = GetProcAddress(reinterpret_cast<HMODULE>(module), name);
  // The callers cast the address back to the function type they expect.
  void* address = nullptr;
  static_assert(sizeof address == sizeof procedure);
  std::memcpy(&address, &procedure, sizeof address);
  return address;
}

void unloadModule(Module* module) {
  if (module != nullptr) FreeLibrary(reinterpret_cast<HMODULE>(module));
}

}  // namespace Corvalune::Platform
