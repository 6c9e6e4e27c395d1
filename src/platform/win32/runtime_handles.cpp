// The DLL's own share of the C and C++ runtime that it links statically:
// what the runtime takes at load and would leave behind at every unload
// (built into the loadable module only, never into an executable).
//
// The runtime's mutexes (the unwinder's list of registered frames, the
// emulated thread-local variables, the standard library's locks) are each
// an unnamed semaphore that it creates on first use and, for the ones held
// in static variables without a destructor, never closes; and the standard
// library keeps an emergency arena for exceptions that it never frees. In a
// process that loads and unloads the module these pile up, a few handles
// and about 20 KB per load. The module binds the runtime's imports of
// CreateSemaphoreW and CloseHandle to the two functions here, which note
// every semaphore the runtime creates and forget it when it is closed; what
// is still open once the runtime has torn itself down is closed then,
// together with the arena.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>

namespace __gnu_cxx {
// The standard library's release of its emergency arena for exceptions.
void __freeres();
}  // namespace __gnu_cxx

namespace {

using CreateSemaphoreWFunction = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LONG, LONG, LPCWSTR);
using CloseHandleFunction = BOOL(WINAPI*)(HANDLE);

// The runtime holds a handful; one that does not fit is simply not noted.
constexpr int kCapacity = 32;
HANDLE volatile noted[kCapacity] = {};
LONG volatile cleanupRegistered = 0;

// kernel32's own function of that name. No function-local statics here: their
// guard takes one of the runtime's mutexes, whose semaphore comes back here.
template <typename Function>
Function kernelFunction(const char* name) {
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  return kernel != nullptr
             ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(kernel, name)))
             : nullptr;
}

BOOL WINAPI forgettingCloseHandle(HANDLE handle);

// Runs once the runtime has run its own exit functions, the unwinder's
// deregistration of the module's frames among them: the exit functions run
// last-registered first, and this one is registered at the runtime's first
// semaphore, before any of those that use them.
void closeWhatIsLeft() {
  for (HANDLE volatile& slot : noted) {
    HANDLE handle = InterlockedExchangePointer(const_cast<HANDLE*>(&slot), nullptr);
    if (handle != nullptr) forgettingCloseHandle(handle);
  }
  __gnu_cxx::__freeres();
}

HANDLE WINAPI notingCreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initial, LONG maximum,
                                     LPCWSTR name) {
  const auto create = kernelFunction<CreateSemaphoreWFunction>("CreateSemaphoreW");
  if (create == nullptr) return nullptr;
  const HANDLE handle = create(attributes, initial, maximum, name);
  if (handle == nullptr || name != nullptr) return handle;
  if (InterlockedExchange(&cleanupRegistered, 1) == 0) std::atexit(closeWhatIsLeft);
  for (HANDLE volatile& slot : noted) {
    if (InterlockedCompareExchangePointer(const_cast<HANDLE*>(&slot), handle, nullptr) == nullptr)
      break;
  }
  return handle;
}

BOOL WINAPI forgettingCloseHandle(HANDLE handle) {
  const auto close = kernelFunction<CloseHandleFunction>("CloseHandle");
  // Forgotten first, so that a handle of the same value opened meanwhile
  // is never taken for it.
  for (HANDLE volatile& slot : noted) {
    if (slot == handle &&
        InterlockedCompareExchangePointer(const_cast<HANDLE*>(&slot), nullptr, handle) == handle)
      break;
  }
  return close != nullptr ? close(handle) : FALSE;
}

}  // namespace

// The import slots that every call of the two functions in the module goes
// through, bound here instead of to kernel32's.
extern "C" {
extern void* const runtimeCreateSemaphoreW __asm__("__imp__CreateSemaphoreW@16");
extern void* const runtimeCloseHandle __asm__("__imp__CloseHandle@4");
void* const runtimeCreateSemaphoreW = reinterpret_cast<void*>(notingCreateSemaphoreW);
void* const runtimeCloseHandle = reinterpret_cast<void*>(forgettingCloseHandle);
}
