// Threads on the Windows kernel: creation suspended, priorities, bounded waits,
// forced ends, the debugger's thread-naming convention and per-thread COM.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After <windows.h>, which it needs.
#include <objbase.h>

#include <cstring>
#include <new>

#include "platform/platform.h"

namespace Corvalune::Platform {

namespace {

constexpr std::size_t kNameCapacity = 128;

// Each thread's announced name and COM initialisations. They live in a
// thread-local storage slot that this code takes when it is loaded and gives
// back when it is unloaded: the compiler's thread_local would take a slot at
// its first use and never give it back, so that a process which loads and
// unloads the module about a thousand times runs out of slots and ends at
// the next use. A thread's state is made at its first use and freed when a
// thread started here ends.
struct ThreadState {
  char announcedName[kNameCapacity] = {};
  int comDepth = 0;
};

class ThreadStateSlot {
 public:
  ThreadStateSlot() : index_(TlsAlloc()) {}
  ~ThreadStateSlot() {
    release();
    if (index_ != TLS_OUT_OF_INDEXES) TlsFree(index_);
  }
  ThreadStateSlot(const ThreadStateSlot&) = delete;
  ThreadStateSlot& operator=(const ThreadStateSlot&) = delete;

  // The calling thread's state; null when it has none yet (or, with `make`,
  // when none can be made).
  ThreadState* state(bool make) {
    if (index_ == TLS_OUT_OF_INDEXES) return nullptr;
    auto* state = static_cast<ThreadState*>(TlsGetValue(index_));
    if (state == nullptr && make) {
      state = new (std::nothrow) ThreadState;
      if (state != nullptr && !TlsSetValue(index_, state)) {
        delete state;
        state = nullptr;
      }
    }
    return state;
  }
  // Frees the calling thread's state.
  void release() {
    if (index_ == TLS_OUT_OF_INDEXES) return;
    delete static_cast<ThreadState*>(TlsGetValue(index_));
    TlsSetValue(index_, nullptr);
  }

 private:
  const DWORD index_;
};

ThreadStateSlot threadStates;

// What the new thread runs; the thread frees it, because the handle may be
// closed while the thread still starts. A thread ended before it was ever
// resumed skips the entry and ends with the code given.
struct StartRecord {
  ThreadEntry entry;
  void* argument;
  bool skipEntry = false;
  DWORD skipExitCode = 0;
};

DWORD WINAPI runThread(LPVOID parameter) {
  StartRecord* record = static_cast<StartRecord*>(parameter);
  const StartRecord start = *record;
  delete record;
  const DWORD code = start.skipEntry ? start.skipExitCode : start.entry(start.argument);
  threadStates.release();
  return code;
}

}  // namespace

struct Thread {
  HANDLE handle = nullptr;
  // The start record while the thread has never been resumed (it has not run
  // at all then); null afterwards, when the thread owns it.
  StartRecord* unstarted = nullptr;
};

namespace {

constexpr DWORD kSetThreadNameException = 0x406D1388;

// With no debugger attached the naming exception reaches the vectored
// handlers first; this one dismisses it and lets every other exception pass.
LONG CALLBACK dismissThreadName(EXCEPTION_POINTERS* exception) {
  return exception->ExceptionRecord->ExceptionCode == kSetThreadNameException
             ? EXCEPTION_CONTINUE_EXECUTION
             : EXCEPTION_CONTINUE_SEARCH;
}

struct PriorityClassName {
  ProcessPriorityClass priorityClass;
  DWORD windowsClass;
};

constexpr PriorityClassName kPriorityClasses[] = {
    {ProcessPriorityClass::idle, IDLE_PRIORITY_CLASS},
    {ProcessPriorityClass::belowNormal, BELOW_NORMAL_PRIORITY_CLASS},
    {ProcessPriorityClass::normal, NORMAL_PRIORITY_CLASS},
    {ProcessPriorityClass::aboveNormal, ABOVE_NORMAL_PRIORITY_CLASS},
    {ProcessPriorityClass::high, HIGH_PRIORITY_CLASS},
    {ProcessPriorityClass::realtime, REALTIME_PRIORITY_CLASS},
};

}  // namespace

Thread* createSuspendedThread(ThreadEntry entry, void* argument, std::uint32_t* threadId) {
  if (entry == nullptr) return nullptr;
  Thread* thread = new (std::nothrow) Thread;
  StartRecord* record = new (std::nothrow) StartRecord{entry, argument};
  DWORD id = 0;
  if (thread != nullptr && record != nullptr)
    thread->handle = CreateThread(nullptr, 0, &runThread, record, CREATE_SUSPENDED, &id);
  if (thread == nullptr || thread->handle == nullptr) {
    delete record;
    delete thread;
    return nullptr;
  }
  thread->unstarted = record;
  if (threadId != nullptr) *threadId = id;
  return thread;
}

bool resumeThread(Thread* thread) {
  if (thread == nullptr) return false;
  thread->unstarted = nullptr;
  return ResumeThread(thread->handle) != static_cast<DWORD>(-1);
}

bool setThreadPriority(Thread* thread, std::int32_t priority) {
  return thread != nullptr && SetThreadPriority(thread->handle, priority) != 0;
}

bool threadPriority(Thread* thread, std::int32_t* priority) {
  if (thread == nullptr || priority == nullptr) return false;
  const int value = GetThreadPriority(thread->handle);
  if (value == THREAD_PRIORITY_ERROR_RETURN) return false;
  *priority = value;
  return true;
}

ProcessPriorityClass currentProcessPriorityClass() {
  const DWORD windowsClass = GetPriorityClass(GetCurrentProcess());
  for (const PriorityClassName& entry : kPriorityClasses)
    if (entry.windowsClass == windowsClass) return entry.priorityClass;
  return ProcessPriorityClass::normal;
}

bool setProcessPriorityClass(ProcessPriorityClass priorityClass) {
  for (const PriorityClassName& entry : kPriorityClasses)
    if (entry.priorityClass == priorityClass)
      return SetPriorityClass(GetCurrentProcess(), entry.windowsClass) != 0;
  return false;
}

WaitResult waitForThread(Thread* thread, std::uint32_t milliseconds) {
  if (thread == nullptr) return WaitResult::failed;
  switch (WaitForSingleObject(thread->handle, milliseconds)) {
    case WAIT_OBJECT_0:
      return WaitResult::signalled;
    case WAIT_TIMEOUT:
      return WaitResult::timedOut;
    default:
      return WaitResult::failed;
  }
}

bool terminateThread(Thread* thread, std::uint32_t exitCode) {
  if (thread == nullptr) return false;
  if (thread->unstarted != nullptr) {
    // A thread that has never run is ended by letting it start and skip the
    // entry: that runs none of the caller's code, frees the start record, and
    // avoids terminating a thread inside its start-up, which some
    // implementations of the kernel (Wine 8) do not survive.
    thread->unstarted->skipExitCode = exitCode;
    thread->unstarted->skipEntry = true;
    thread->unstarted = nullptr;
    if (ResumeThread(thread->handle) == static_cast<DWORD>(-1)) return false;
    return WaitForSingleObject(thread->handle, INFINITE) == WAIT_OBJECT_0;
  }
  if (WaitForSingleObject(thread->handle, 0) == WAIT_OBJECT_0) return true;
  if (TerminateThread(thread->handle, exitCode) == 0) return false;
  // TerminateThread only starts the end; wait until the thread has stopped.
  return WaitForSingleObject(thread->handle, INFINITE) == WAIT_OBJECT_0;
}

bool threadExitCode(Thread* thread, std::uint32_t* exitCode) {
  if (thread == nullptr || exitCode == nullptr) return false;
  // Tested by the wait, since a thread may end with STILL_ACTIVE as its code.
  if (WaitForSingleObject(thread->handle, 0) != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  if (GetExitCodeThread(thread->handle, &code) == 0) return false;
  *exitCode = code;
  return true;
}

void closeThread(Thread* thread) {
  if (thread == nullptr) return;
  CloseHandle(thread->handle);
  delete thread;
}

std::uint32_t currentThreadId() { return GetCurrentThreadId(); }

void yieldProcessor() { SwitchToThread(); }

void announceThreadName(const char* name, std::uint32_t threadId) {
  if (name == nullptr) return;
  if (threadId == kCallingThread || threadId == GetCurrentThreadId()) {
    if (ThreadState* state = threadStates.state(true)) {
      std::strncpy(state->announcedName, name, kNameCapacity - 1);
      state->announcedName[kNameCapacity - 1] = '\0';
    }
  }
  const ULONG_PTR information[4] = {0x1000, reinterpret_cast<ULONG_PTR>(name),
                                    static_cast<ULONG_PTR>(threadId), 0};
  // The handler is added for the raise only, so that none is left pointing
  // into this module after it is unloaded. An attached debugger sees the
  // exception before any vectored handler.
  PVOID handler = AddVectoredExceptionHandler(0, &dismissThreadName);
  if (handler == nullptr) return;
  RaiseException(kSetThreadNameException, 0, 4, information);
  RemoveVectoredExceptionHandler(handler);
}

bool currentThreadName(char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return false;
  const ThreadState* state = threadStates.state(false);
  const std::size_t length = state != nullptr ? std::strlen(state->announcedName) : 0;
  if (length == 0 || length >= size) {
    buffer[0] = '\0';
    return false;
  }
  std::memcpy(buffer, state->announcedName, length + 1);
  return true;
}

bool comInitialize() {
  ThreadState* state = threadStates.state(true);
  if (state == nullptr) return false;
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return false;
  ++state->comDepth;
  return true;
}

void comUninitialize() {
  // Only initialisations made here are undone.
  ThreadState* state = threadStates.state(false);
  if (state == nullptr || state->comDepth == 0) return;
  --state->comDepth;
  CoUninitialize();
}

int comInitializationDepth() {
  const ThreadState* state = threadStates.state(false);
  return state != nullptr ? state->comDepth : 0;
}

}  // namespace Corvalune::Platform
