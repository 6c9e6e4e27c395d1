// The library's exported functions. Everything else in the module is hidden.

#include "module/plugin_factory.h"

#if defined(_WIN32)
#define QJ412_EXPORT
#else
#define QJ412_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// Both only report success; ExitDll is the same routine under a second name.
QJ412_EXPORT bool InitDll() { return true; }
#if !defined(_WIN32)
QJ412_EXPORT bool ExitDll() __attribute__((alias("InitDll")));
#endif

QJ412_EXPORT Corvalune::IPluginFactory* PLUGIN_API GetPluginFactory() {
  return Corvalune::getPluginFactory();
}

}  // extern "C"
