#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/platform.h"
#include "qj412host/console/console.h"

namespace Corvalune::Host {

namespace {

std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// --- the console's control events ---------------------------------------------------
// kernel32's SetConsoleCtrlHandler, found at run time: only the platform
// layer includes the system's headers. The handler runs on a thread of its
// own that the system starts for each event.

using ControlHandler = int(__stdcall*)(unsigned long event);
using SetControlHandler = int(__stdcall*)(ControlHandler handler, int add);

constexpr unsigned long kCtrlC = 0;
constexpr unsigned long kCtrlBreak = 1;
// The console is closed, the user logs off, the system shuts down: Windows
// ends the process as soon as the handler returns, and at the latest after
// about five seconds.
constexpr int kCloseWaitMs = 4500;

std::mutex endMutex;
std::condition_variable endChanged;
bool ended = false;

int __stdcall onControlEvent(unsigned long event) {
  // The second request goes on to the system's handler, which ends the
  // process.
  if (requested.exchange(true)) return 0;
  if (event == kCtrlC || event == kCtrlBreak) return 1;
  std::unique_lock<std::mutex> lock(endMutex);
  endChanged.wait_for(lock, std::chrono::milliseconds(kCloseWaitMs), [] { return ended; });
  return 1;
}

void catchControlEvents() {
  Platform::Module* kernel = Platform::loadModule("kernel32.dll");
  auto set =
      reinterpret_cast<SetControlHandler>(Platform::findSymbol(kernel, "SetConsoleCtrlHandler"));
  if (set != nullptr) set(onControlEvent, 1);
}

// --- SIGTERM under Wine ------------------------------------------------------------------
// Wine turns the process's SIGINT into the console's Ctrl-C but installs no
// handler for SIGTERM, so that the system ends the process at once, without
// the module's shutdown. A program under Wine on Linux is a Linux process,
// and its code may make the kernel's system calls itself: the handler of
// SIGTERM is installed with rt_sigaction and only sets the flag that the
// session polls (nothing else is safe there, on whichever thread of Wine's
// the signal lands).

#if defined(__i386__)

constexpr long kLinuxRtSigreturn = 173;
constexpr long kLinuxRtSigaction = 174;
constexpr long kLinuxGetpid = 20;
constexpr long kLinuxKill = 37;
constexpr long kLinuxSigterm = 15;
constexpr std::uint32_t kLinuxSaSiginfo = 0x4;
constexpr std::uint32_t kLinuxSaRestorer = 0x04000000;
constexpr std::uint32_t kLinuxSaRestart = 0x10000000;

// The kernel's struct sigaction of the i386 system calls.
struct LinuxSigaction {
  void (*handler)(int, void*, void*);
  std::uint32_t flags;
  void (*restorer)();
  std::uint32_t mask[2];
};

long linuxCall(long number, long a, long b, long c, long d) {
  long result;
  __asm__ volatile("int $0x80"
                   : "=a"(result)
                   : "a"(number), "b"(a), "c"(b), "d"(c), "S"(d)
                   : "memory");
  return result;
}

// Where the handler returns to: the kernel's rt_sigreturn.
extern "C" void qj412LinuxRestorer();
__asm__(
    ".text\n"
    "_qj412LinuxRestorer:\n"
    "  movl $173, %eax\n"
    "  int $0x80\n");
static_assert(kLinuxRtSigreturn == 173);

void installLinuxSigterm(void (*handler)(int, void*, void*), std::uint32_t flags);

extern "C" __attribute__((force_align_arg_pointer, cdecl)) void onLinuxSigterm(int, void*, void*) {
  if (!requested.exchange(true)) return;
  // The second request: the default action after all.
  installLinuxSigterm(nullptr, 0);
  linuxCall(kLinuxKill, linuxCall(kLinuxGetpid, 0, 0, 0, 0), kLinuxSigterm, 0, 0);
}

void installLinuxSigterm(void (*handler)(int, void*, void*), std::uint32_t flags) {
  LinuxSigaction action{};
  action.handler = handler;
  action.flags = flags;
  action.restorer = handler != nullptr ? qj412LinuxRestorer : nullptr;
  linuxCall(kLinuxRtSigaction, kLinuxSigterm, reinterpret_cast<long>(&action), 0,
            sizeof action.mask);
}

// Wine's ntdll tells the system it runs on.
bool underWineOnLinux() {
  using HostVersion = void(__cdecl*)(const char** system, const char** release);
  Platform::Module* ntdll = Platform::loadModule("ntdll.dll");
  auto hostVersion =
      reinterpret_cast<HostVersion>(Platform::findSymbol(ntdll, "wine_get_host_version"));
  if (hostVersion == nullptr) return false;
  const char* system = nullptr;
  const char* release = nullptr;
  hostVersion(&system, &release);
  return system != nullptr && std::strcmp(system, "Linux") == 0;
}

void catchWineSigterm() {
  if (underWineOnLinux())
    installLinuxSigterm(onLinuxSigterm, kLinuxSaSiginfo | kLinuxSaRestorer | kLinuxSaRestart);
}

#else

void catchWineSigterm() {}

#endif

}  // namespace

void prepareConsole() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

void catchStopRequests() {
  catchControlEvents();
  catchWineSigterm();
}

bool stopRequested() { return requested.load(); }

void sessionEnded() {
  {
    std::lock_guard<std::mutex> lock(endMutex);
    ended = true;
  }
  endChanged.notify_all();
}

}  // namespace Corvalune::Host
