// Processes on the Windows kernel: the process identifier, the executable's
// path, and child processes started with CreateProcess.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// K32GetProcessMemoryInfo lives in kernel32, so no other library is imported.
#define PSAPI_VERSION 2
#include <psapi.h>

#include <cstring>
#include <new>
#include <string>

#include "platform/platform.h"

namespace Corvalune::Platform {

struct Process {
  HANDLE handle = nullptr;
};

namespace {

// Appends one argument to a command line, quoted by the rules the C runtime
// parses it with: backslashes are literal unless they come before the
// closing quote, where each is doubled.
void appendQuoted(std::string& commandLine, const char* argument) {
  if (!commandLine.empty()) commandLine += ' ';
  commandLine += '"';
  std::size_t backslashes = 0;
  for (const char* p = argument; *p != '\0'; ++p) {
    backslashes = *p == '\\' ? backslashes + 1 : 0;
    commandLine += *p;
  }
  commandLine.append(backslashes, '\\');
  commandLine += '"';
}

}  // namespace

std::uint32_t currentProcessId() { return GetCurrentProcessId(); }

bool currentExecutablePath(char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return false;
  const DWORD capacity = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
  const DWORD length = GetModuleFileNameA(nullptr, buffer, capacity);
  // A path that does not fit comes back cut to the buffer's size.
  if (length == 0 || length >= capacity) {
    buffer[0] = '\0';
    return false;
  }
  return true;
}

Process* startProcess(const char* path, const char* const* arguments) {
  if (path == nullptr) return nullptr;
  std::string commandLine;
  appendQuoted(commandLine, path);
  for (std::size_t i = 0; arguments != nullptr && arguments[i] != nullptr; ++i) {
    if (std::strchr(arguments[i], '"') != nullptr) return nullptr;
    appendQuoted(commandLine, arguments[i]);
  }
  Process* process = new (std::nothrow) Process;
  if (process == nullptr) return nullptr;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION information{};
  if (CreateProcessA(path, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                     &startup, &information) == 0) {
    delete process;
    return nullptr;
  }
  CloseHandle(information.hThread);
  process->handle = information.hProcess;
  return process;
}

WaitResult waitForProcess(Process* process, std::uint32_t milliseconds) {
  if (process == nullptr) return WaitResult::failed;
  switch (WaitForSingleObject(process->handle, milliseconds)) {
    case WAIT_OBJECT_0:
      return WaitResult::signalled;
    case WAIT_TIMEOUT:
      return WaitResult::timedOut;
    default:
      return WaitResult::failed;
  }
}

bool processExitCode(Process* process, std::uint32_t* exitCode) {
  if (process == nullptr || exitCode == nullptr) return false;
  // Tested by the wait, since a process may end with STILL_ACTIVE as its code.
  if (WaitForSingleObject(process->handle, 0) != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  if (GetExitCodeProcess(process->handle, &code) == 0) return false;
  *exitCode = code;
  return true;
}

bool terminateProcess(Process* process, std::uint32_t exitCode) {
  if (process == nullptr) return false;
  if (WaitForSingleObject(process->handle, 0) == WAIT_OBJECT_0) return true;
  if (TerminateProcess(process->handle, exitCode) == 0) return false;
  return WaitForSingleObject(process->handle, INFINITE) == WAIT_OBJECT_0;
}

void closeProcess(Process* process) {
  if (process == nullptr) return;
  CloseHandle(process->handle);
  delete process;
}

// Windows keeps no such count for a process, and under Wine the Linux view
// is out of reach: a path under /proc is opened by the wineserver, so
// /proc/self is the server's.
int runnableThreadCount() { return -1; }

bool processCpuMicroseconds(std::uint64_t* microseconds) {
  if (microseconds == nullptr) return false;
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return false;
  auto ticks = [](const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  // In units of 100 ns.
  *microseconds = (ticks(kernel) + ticks(user)) / 10u;
  return true;
}

bool residentBytes(std::uint64_t* bytes) {
  if (bytes == nullptr) return false;
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return false;
  *bytes = counters.WorkingSetSize;
  return true;
}

}  // namespace Corvalune::Platform
