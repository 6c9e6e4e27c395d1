// A library with the module's exports whose GetPluginFactory misbehaves as
// QJ412_MISBEHAVE says: "crash" ends the process, "hang" never returns.
// validate's own tests use it to show that its watchdog names the check.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#define QJ412_EXPORT extern "C" __declspec(dllexport)
#else
#define QJ412_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {
volatile unsigned long spins = 0;
}

// The host calls GetPluginFactory as a function that answers the factory;
// declared with that type, so that a build which checks the types of calls
// through function pointers sees the call it expects.
namespace Corvalune {
class IPluginFactory;
}

QJ412_EXPORT bool InitDll() { return true; }
QJ412_EXPORT bool ExitDll() { return true; }

QJ412_EXPORT Corvalune::IPluginFactory* GetPluginFactory() {
  const char* how = std::getenv("QJ412_MISBEHAVE");
  if (how != nullptr && std::strcmp(how, "crash") == 0) {
    std::fputs("misbehaving plugin: aborting\n", stderr);
    std::abort();
  }
  for (;;) spins = spins + 1;
}
