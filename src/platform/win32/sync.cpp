// Events, semaphores, critical sections, condition locks and interlocked
// arithmetic on the Windows kernel.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>
#include <new>

#include "platform/platform.h"

namespace Corvalune::Platform {

// The destructor takes either member as null, so createEvent can delete an event at whatever step
// it fails.
struct Event {
  HANDLE handle = nullptr;
  char* name = nullptr;  // null for an unnamed event

  ~Event() {
    if (handle != nullptr) CloseHandle(handle);
    delete[] name;
  }
};

// Has no destructor: the handle must be closed before the struct is deleted, as closeSemaphore
// does.
struct Semaphore {
  HANDLE handle = nullptr;
};

namespace {

// A time of 0 tests without blocking, and INFINITE (0xFFFFFFFF) waits without limit. Besides
// WAIT_FAILED, the default case also takes WAIT_ABANDONED.
WaitResult waitForObject(HANDLE handle, std::uint32_t milliseconds) {
  switch (WaitForSingleObject(handle, milliseconds)) {
    case WAIT_OBJECT_0:
      return WaitResult::signalled;
    case WAIT_TIMEOUT:
      return WaitResult::timedOut;
    default:
      return WaitResult::failed;
  }
}

// The section is built in raw bytes by placement new; std::launder makes the cast pointer refer to
// that object and not to the bytes.
CRITICAL_SECTION* sectionIn(unsigned char* storage) {
  return std::launder(reinterpret_cast<CRITICAL_SECTION*>(storage));
}

}  // namespace

Event* createEvent(const char* name) {
  Event* event = new (std::nothrow) Event;
  if (event == nullptr) return nullptr;
  // An empty name counts as none: the event stays unnamed and eventName answers "".
  if (name != nullptr && name[0] != '\0') {
    const std::size_t length = std::strlen(name);
    event->name = new (std::nothrow) char[length + 1];
    if (event->name == nullptr) {
      delete event;
      return nullptr;
    }
    std::memcpy(event->name, name, length + 1);
  }
  // Auto-reset, not signalled. An existing event of that name is opened as
  // it is, signalled or not.
  event->handle = CreateEventA(nullptr, FALSE, FALSE, event->name);
  // This also happens when the name already belongs to another kind of kernel object, such as a
  // mutex.
  if (event->handle == nullptr) {
    delete event;
    return nullptr;
  }
  return event;
}

// On an auto-reset event one set lets a single waiter through, and setting it again before a wait
// adds nothing.
bool setEvent(Event* event) { return event != nullptr && SetEvent(event->handle) != 0; }

bool resetEvent(Event* event) { return event != nullptr && ResetEvent(event->handle) != 0; }

WaitResult waitForEvent(Event* event, std::uint32_t milliseconds) {
  return event != nullptr ? waitForObject(event->handle, milliseconds) : WaitResult::failed;
}

void closeEvent(Event* event) { delete event; }

// The pointer belongs to the event and dangles after closeEvent.
const char* eventName(Event* event) {
  return event != nullptr && event->name != nullptr ? event->name : "";
}

// The kernel refuses a maximum below 1 or an initial count outside 0 to the maximum, which gives
// null here.
Semaphore* createSemaphore(std::int32_t initialCount, std::int32_t maximumCount) {
  Semaphore* semaphore = new (std::nothrow) Semaphore;
  if (semaphore == nullptr) return nullptr;
  semaphore->handle = CreateSemaphoreA(nullptr, initialCount, maximumCount, nullptr);
  if (semaphore->handle == nullptr) {
    delete semaphore;
    return nullptr;
  }
  return semaphore;
}

// A release that would pass the maximum fails and leaves the count alone: at 3 of 4, releasing 2
// answers false and the count stays 3.
bool releaseSemaphore(Semaphore* semaphore, std::int32_t count) {
  // A count below 1 is refused here, since not every implementation of the
  // kernel call refuses it.
  return semaphore != nullptr && count > 0 &&
         ReleaseSemaphore(semaphore->handle, count, nullptr) != 0;
}

// A signalled result has taken one from the count.
WaitResult waitForSemaphore(Semaphore* semaphore, std::uint32_t milliseconds) {
  return semaphore != nullptr ? waitForObject(semaphore->handle, milliseconds) : WaitResult::failed;
}

void closeSemaphore(Semaphore* semaphore) {
  if (semaphore == nullptr) return;
  CloseHandle(semaphore->handle);
  delete semaphore;
}

static_assert(sizeof(CRITICAL_SECTION) <= sizeof(CriticalSection) &&
                  alignof(CRITICAL_SECTION) <= alignof(CriticalSection),
              "a CRITICAL_SECTION must fit a CriticalSection's storage");

CriticalSection::CriticalSection() { InitializeCriticalSection(new (storage_) CRITICAL_SECTION); }

// No thread may hold or wait for the section at this point.
CriticalSection::~CriticalSection() { DeleteCriticalSection(sectionIn(storage_)); }

// The owning thread may enter again without blocking, and must then leave once for each enter.
void CriticalSection::enter() { EnterCriticalSection(sectionIn(storage_)); }

// Also true when the calling thread already owns the section; each true needs its own leave.
bool CriticalSection::tryEnter() { return TryEnterCriticalSection(sectionIn(storage_)) != 0; }

void CriticalSection::leave() { LeaveCriticalSection(sectionIn(storage_)); }

namespace {

struct ConditionParts {
  SRWLOCK lock;
  CONDITION_VARIABLE condition;
};

ConditionParts* partsIn(unsigned char* storage) {
  return std::launder(reinterpret_cast<ConditionParts*>(storage));
}

}  // namespace

static_assert(sizeof(ConditionParts) <= sizeof(ConditionLock) &&
                  alignof(ConditionParts) <= alignof(ConditionLock),
              "an SRW lock and a condition variable must fit a ConditionLock's storage");

ConditionLock::ConditionLock() {
  ConditionParts* parts = new (storage_) ConditionParts;
  InitializeSRWLock(&parts->lock);
  InitializeConditionVariable(&parts->condition);
}

// Neither part holds a resource.
ConditionLock::~ConditionLock() = default;

// Unlike a CriticalSection, an SRW lock is not recursive: a thread that enters twice blocks
// itself.
void ConditionLock::enter() { AcquireSRWLockExclusive(&partsIn(storage_)->lock); }

void ConditionLock::leave() { ReleaseSRWLockExclusive(&partsIn(storage_)->lock); }

// The caller must hold the lock through enter. The sleep releases it and takes it again before
// returning, on a timeout too. Wake-ups can be spurious, so callers must test their condition
// again in a loop. The final 0 says the lock is held exclusively.
WaitResult ConditionLock::wait(std::uint32_t milliseconds) {
  ConditionParts* parts = partsIn(storage_);
  if (SleepConditionVariableSRW(&parts->condition, &parts->lock, milliseconds, 0) != 0)
    return WaitResult::signalled;
  // The error code must be read before another API call can replace it.
  return GetLastError() == ERROR_TIMEOUT ? WaitResult::timedOut : WaitResult::failed;
}

// A wake with no thread waiting is not remembered, so the state waited for must be changed under
// the lock.
void ConditionLock::wakeOne() { WakeConditionVariable(&partsIn(storage_)->condition); }

void ConditionLock::wakeAll() { WakeAllConditionVariable(&partsIn(storage_)->condition); }

static_assert(sizeof(LONG) == sizeof(std::int32_t), "LONG is 32-bit on Windows");

// Returns the value from before the addition: adding 3 to 5 returns 5 and leaves 8.
std::int32_t interlockedExchangeAdd(volatile std::int32_t* target, std::int32_t amount) {
  return InterlockedExchangeAdd(reinterpret_cast<volatile LONG*>(target), amount);
}

}  // namespace Corvalune::Platform
