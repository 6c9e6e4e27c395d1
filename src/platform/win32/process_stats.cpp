// What the process holds, from the Windows kernel: its threads from a
// Toolhelp snapshot, its handles from GetProcessHandleCount or, where that
// tells nothing (Wine), from the system's list of open handles, its free
// thread-local storage slots by taking them, its heap by walking the
// process's heaps.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which they need.
#include <tlhelp32.h>

#include <vector>

#include "platform/platform.h"

namespace Corvalune::Platform {

namespace {

// The system's list of open handles (NtQuerySystemInformation's class 64,
// SystemExtendedHandleInformation), as ntdll fills it.
struct HandleEntry {
  PVOID object;
  ULONG_PTR processId;
  ULONG_PTR handle;
  ULONG grantedAccess;
  USHORT creatorBackTraceIndex;
  USHORT objectTypeIndex;
  ULONG attributes;
  ULONG reserved;
};
struct HandleList {
  ULONG_PTR count;
  ULONG_PTR reserved;
  HandleEntry entries[1];
};
constexpr ULONG kExtendedHandleInformation = 64;
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
using QuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);

// The handles of this process in the system's list; -1 when it cannot be
// read.
std::int64_t handlesInSystemList() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  if (ntdll == nullptr) return -1;
  const auto query = reinterpret_cast<QuerySystemInformation>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQuerySystemInformation")));
  if (query == nullptr) return -1;
  std::vector<unsigned char> buffer(1 << 16);
  LONG status = kInfoLengthMismatch;
  for (int attempt = 0; attempt < 8 && status == kInfoLengthMismatch; ++attempt) {
    ULONG needed = 0;
    status = query(kExtendedHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()),
                   &needed);
    if (status == kInfoLengthMismatch)
      buffer.resize(needed > buffer.size() ? needed + (1 << 14) : buffer.size() * 2);
  }
  if (status < 0) return -1;
  const auto* list = reinterpret_cast<const HandleList*>(buffer.data());
  const ULONG_PTR self = GetCurrentProcessId();
  std::int64_t count = 0;
  for (ULONG_PTR i = 0; i < list->count; ++i) {
    if (list->entries[i].processId == self) ++count;
  }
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
  // nothing, and keeps the list of handles instead.
  if (GetProcessHandleCount(GetCurrentProcess(), &count) != 0 && count != 0)
    return static_cast<std::int64_t>(count);
  return handlesInSystemList();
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
