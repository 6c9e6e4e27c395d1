// Processes on the Windows kernel: the process identifier, the executable's
// path, and child processes started with CreateProcess.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// K32GetProcessMemoryInfo lives in kernel32, so no other library is imported.
#define PSAPI_VERSION 2
#include <psapi.h>
#include <winternl.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <utility>
#include <vector>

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

namespace {

// --- Windows: the threads' states in the system's list of processes -----------

using QuerySystemInformation = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
constexpr ULONG kSystemProcessInformation = 5;
constexpr LONG kLengthMismatch = static_cast<LONG>(0xC0000004);

// The system's record of one thread, after its process's record.
struct SystemThread {
  LARGE_INTEGER kernelTime, userTime, createTime;
  ULONG waitTime;
  void* startAddress;
  struct {
    HANDLE process, thread;
  } client;
  LONG priority, basePriority;
  ULONG contextSwitches, state, waitReason;
};

// Ready, running, standby, transition (ready, its stack paged out),
// deferred ready.
bool stateRuns(ULONG state) {
  return state == 1 || state == 2 || state == 3 || state == 6 || state == 7;
}

int windowsRunnable(QuerySystemInformation query) {
  std::vector<unsigned char> buffer(256 * 1024);
  ULONG needed = 0;
  LONG status = 0;
  while ((status = query(kSystemProcessInformation, buffer.data(),
                         static_cast<ULONG>(buffer.size()), &needed)) == kLengthMismatch)
    buffer.resize(needed > buffer.size() ? needed + 64 * 1024 : buffer.size() * 2);
  if (status < 0) return -1;
  const DWORD self = GetCurrentProcessId();
  for (std::size_t at = 0;;) {
    const auto* process = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(&buffer[at]);
    if (static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(process->UniqueProcessId)) == self) {
      const auto* threads = reinterpret_cast<const SystemThread*>(process + 1);
      int runnable = 0;
      for (ULONG i = 0; i < process->NumberOfThreads; ++i)
        if (stateRuns(threads[i].state)) ++runnable;
      return runnable;
    }
    if (process->NextEntryOffset == 0) return -1;
    at += process->NextEntryOffset;
  }
}

// --- Wine: the Linux threads' states in /proc ----------------------------------

// A path is opened by the wineserver, so /proc/self there is the server's;
// but a file's attributes are looked up by the process itself, and
// /proc/self/task/<P> is there for no P but this process's own Linux
// identifier (its first thread's): the one entry of /proc that has it.
long linuxProcessId() {
  WIN32_FIND_DATAW entry;
  const HANDLE list = FindFirstFileW(L"\\\\?\\unix\\proc\\*", &entry);
  if (list == INVALID_HANDLE_VALUE) return -1;
  long found = -1;
  do {
    wchar_t* end = nullptr;
    const long id = std::wcstol(entry.cFileName, &end, 10);
    if (id <= 0 || *end != L'\0') continue;
    wchar_t path[64];
    std::swprintf(path, 64, L"\\\\?\\unix\\proc\\self\\task\\%ld", id);
    if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) found = id;
  } while (found < 0 && FindNextFileW(list, &entry));
  FindClose(list);
  return found;
}

// A stat file's text, read at offset 0 so that the file is made anew each
// time; false when it cannot be read (the thread has ended).
bool readStat(HANDLE stat, char (&text)[512]) {
  DWORD length = 0;
  OVERLAPPED at{};
  if (!ReadFile(stat, text, sizeof text - 1, &length, &at) || length == 0) return false;
  text[length] = '\0';
  return true;
}

// The fields after the name, which may hold any character: they follow the
// last ')'. Null when there is none.
const char* afterName(const char* text) {
  const char* close = std::strrchr(text, ')');
  return close != nullptr && close[1] == ' ' ? close + 2 : nullptr;
}

// The stat files of the process and of each of its threads, kept open:
// opening one is a round trip to the wineserver, reading it is not. The
// threads are listed again when their number changes or one has ended.
class LinuxThreads {
 public:
  explicit LinuxThreads(long pid) : pid_(pid) {
    InitializeCriticalSection(&lock_);
    process_ = open(L"");
  }

  int runnable() {
    EnterCriticalSection(&lock_);
    int runnable = count();
    if (runnable < 0 && relist()) runnable = count();
    LeaveCriticalSection(&lock_);
    return runnable < 0 ? -1 : runnable;
  }

 private:
  // The runnable threads; -1 when the list is out of date.
  int count() {
    if (threads_.empty() || listedCount() != static_cast<long>(threads_.size())) return -1;
    int runnable = 0;
    char text[512];
    for (const auto& thread : threads_) {
      const char* fields = readStat(thread.second, text) ? afterName(text) : nullptr;
      if (fields == nullptr) return -1;
      // A thread named with a leading '-' is left out of the count.
      const char* open = std::strchr(text, '(');
      if (fields[0] == 'R' && !(open != nullptr && open[1] == '-')) ++runnable;
    }
    return runnable;
  }

  // The number of threads the process's stat tells (its 20th field), or -1.
  long listedCount() {
    char text[512];
    const char* fields =
        process_ != INVALID_HANDLE_VALUE && readStat(process_, text) ? afterName(text) : nullptr;
    long count = -1;
    if (fields == nullptr ||
        std::sscanf(fields,
                    "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %ld",
                    &count) != 1)
      return -1;
    return count;
  }

  bool relist() {
    for (const auto& thread : threads_) CloseHandle(thread.second);
    threads_.clear();
    wchar_t pattern[64];
    std::swprintf(pattern, 64, L"\\\\?\\unix\\proc\\%ld\\task\\*", pid_);
    WIN32_FIND_DATAW entry;
    const HANDLE list = FindFirstFileW(pattern, &entry);
    if (list == INVALID_HANDLE_VALUE) return false;
    do {
      wchar_t* end = nullptr;
      const long tid = std::wcstol(entry.cFileName, &end, 10);
      if (tid <= 0 || *end != L'\0') continue;
      wchar_t task[32];
      std::swprintf(task, 32, L"\\task\\%ld", tid);
      const HANDLE stat = open(task);
      if (stat != INVALID_HANDLE_VALUE) threads_.emplace_back(tid, stat);
    } while (FindNextFileW(list, &entry));
    FindClose(list);
    return !threads_.empty();
  }

  // The stat file of /proc/<pid><under>.
  HANDLE open(const wchar_t* under) const {
    wchar_t path[96];
    std::swprintf(path, 96, L"\\\\?\\unix\\proc\\%ld%ls\\stat", pid_, under);
    return CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
  }

  const long pid_;
  CRITICAL_SECTION lock_;
  HANDLE process_ = INVALID_HANDLE_VALUE;
  std::vector<std::pair<long, HANDLE>> threads_;
};

}  // namespace

// Wine fills the system's list of threads without their states, so there
// they are read from Linux, which runs the process's threads.
// Wine gives a thread's description to Linux as its name, which the count
// reads there.
void leaveThreadOutOfRunnableCount(const char* name) {
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  SetDescription set = nullptr;
  for (const wchar_t* library : {L"kernel32.dll", L"kernelbase.dll"}) {
    const HMODULE module = GetModuleHandleW(library);
    if (set == nullptr && module != nullptr)
      set = reinterpret_cast<SetDescription>(
          reinterpret_cast<void*>(GetProcAddress(module, "SetThreadDescription")));
  }
  if (set == nullptr) return;
  wchar_t marked[16] = L"-";
  for (std::size_t i = 0; name != nullptr && name[i] != '\0' && i + 2 < 16; ++i)
    marked[i + 1] = static_cast<wchar_t>(static_cast<unsigned char>(name[i]));
  set(GetCurrentThread(), marked);
}

int runnableThreadCount() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  static const bool underWine =
      ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  if (underWine) {
    // Made once and kept for the process's life, handles and all.
    static LinuxThreads* const threads = [] {
      const long pid = linuxProcessId();
      return pid > 0 ? new LinuxThreads(pid) : nullptr;
    }();
    return threads != nullptr ? threads->runnable() : -1;
  }
  static const auto query =
      ntdll == nullptr ? nullptr
                       : reinterpret_cast<QuerySystemInformation>(reinterpret_cast<void (*)()>(
                             GetProcAddress(ntdll, "NtQuerySystemInformation")));
  return query != nullptr ? windowsRunnable(query) : -1;
}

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
