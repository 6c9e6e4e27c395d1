// What the process holds, from the Windows kernel: its threads from a
// Toolhelp snapshot, its handles from GetProcessHandleCount, its free
// thread-local storage slots by taking them.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include "platform/platform.h"

namespace Corvalune::Platform {

std::int64_t processThreadCount() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  const DWORD self = GetCurrentProcessId();
  std::int64_t count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == self) ++count;
    entry.dwSize = sizeof entry;
  }
  CloseHandle(snapshot);
  return count;
}

std::int64_t processHandleCount() {
  DWORD count = 0;
  // A process always holds some handles; Wine answers 0, which tells
  // nothing.
  if (GetProcessHandleCount(GetCurrentProcess(), &count) == 0 || count == 0) return -1;
  return static_cast<std::int64_t>(count);
}

std::int64_t freeThreadSlots() {
  // At most 1088 slots (64, and 1024 more on demand).
  DWORD taken[1100];
  std::int64_t count = 0;
  while (count < static_cast<std::int64_t>(sizeof taken / sizeof taken[0])) {
    const DWORD slot = TlsAlloc();
    if (slot == TLS_OUT_OF_INDEXES) break;
    taken[count++] = slot;
  }
  for (std::int64_t i = 0; i < count; ++i) TlsFree(taken[i]);
  return count;
}

}  // namespace Corvalune::Platform
