// What the process holds, from the Windows kernel: its threads from a
// Toolhelp snapshot, its handles from GetProcessHandleCount or, where that
// tells nothing (Wine), by asking after each handle value, its free
// thread-local storage slots by taking them, its heap by walking the
// process's heaps.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which they need.
#include <tlhelp32.h>

#include "platform/platform.h"

namespace Corvalune::Platform {

namespace {

// The handles of this process, found by asking after each handle value in
// turn: handles are multiples of 4, handed out lowest free value first, so
// the open ones sit at the low values with holes where some were closed, and
// the search ends after a long run of values that hold none. Wine answers
// GetProcessHandleCount with 0, and its system-wide list of handles
// (NtQuerySystemInformation's class 64) is no way round that: Wine 8's
// wineserver crashes building that list while other processes start and
// end, and every process of its session then waits for ever. -1 when no
// handle is found.
std::int64_t handlesByProbing() {
  constexpr ULONG_PTR kStep = 4;
  // Longer than any hole this process leaves: that would take more than
  // this many handles open at once, closed, below one still open.
  constexpr ULONG_PTR kEmptyRun = 1024 * kStep;
  const DWORD lastError = GetLastError();
  std::int64_t count = 0;
  ULONG_PTR lastFound = 0;
  for (ULONG_PTR value = kStep; value - lastFound <= kEmptyRun; value += kStep) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) != 0) {
      ++count;
      lastFound = value;
    }
  }
  SetLastError(lastError);
  return count > 0 ? count : -1;
}

}  // namespace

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
  if (GetProcessHandleCount(GetCurrentProcess(), &count) != 0 && count != 0)
    return static_cast<std::int64_t>(count);
  return handlesByProbing();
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

std::int64_t takeThreadSlot() {
  const DWORD slot = TlsAlloc();
  return slot == TLS_OUT_OF_INDEXES ? -1 : static_cast<std::int64_t>(slot);
}

void giveBackThreadSlot(std::int64_t slot) {
  if (slot >= 0) TlsFree(static_cast<DWORD>(slot));
}

bool heapBytesInUse(std::uint64_t* bytes) {
  if (bytes == nullptr) return false;
  HANDLE heaps[64];
  const DWORD count = GetProcessHeaps(64, heaps);
  if (count == 0 || count > 64) return false;
  std::uint64_t busy = 0;
  for (DWORD i = 0; i < count; ++i) {
    if (!HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heaps[i], &entry)) {
      if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) busy += entry.cbData;
    }
    HeapUnlock(heaps[i]);
  }
  *bytes = busy;
  return true;
}

}  // namespace Corvalune::Platform
