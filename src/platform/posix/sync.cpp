// Events, semaphores, critical sections, condition locks and interlocked
// arithmetic on pthreads, with the Windows semantics: auto-reset events that
// release one waiter and reset, named events shared within the process,
// counting semaphores with a maximum, recursive critical sections.

#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>

#include "platform/platform.h"
#include "platform/posix/monitor.h"

namespace Corvalune::Platform {

// Builds waitable events and semaphores from a Monitor plus a small state, and two lock classes
// directly on pthread objects placed in their own storage. A set or release changes the state
// under the monitor's mutex and wakes waiters; a wait re-tests that state under the same mutex and
// consumes it before unlocking. Named events also live in a process-wide list under its own lock,
// where opening a name again returns the same object with one more handle. An object must outlive
// its waiters.
struct Event {
  Posix::Monitor monitor;
  bool signalled = false;  // guarded by the monitor
  char* name = nullptr;    // null for an unnamed event
  int handles = 1;         // open handles of a named event, guarded by the registry lock
  // Link in the list that starts at namedEvents, guarded by the registry lock; stays null for an
  // unnamed event.
  Event* nextNamed = nullptr;

  ~Event() { delete[] name; }
};

struct Semaphore {
  Posix::Monitor monitor;
  std::int32_t count = 0;  // guarded by the monitor
  std::int32_t maximum = 0;
};

namespace {

// The named events of the process. Constant-initialised, so that objects
// built and destroyed during static initialisation and shutdown can use it.
pthread_mutex_t namedEventsLock = PTHREAD_MUTEX_INITIALIZER;
Event* namedEvents = nullptr;

class RegistryLock {
 public:
  RegistryLock() { Posix::check(pthread_mutex_lock(&namedEventsLock)); }
  ~RegistryLock() { Posix::check(pthread_mutex_unlock(&namedEventsLock)); }
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;
};

// A waiter that leaves without taking a pending wake-up, as a cancelled one
// does, passes it on to another waiter.
template <typename Pending>
class PassOnWakeUp {
 public:
  PassOnWakeUp(Posix::Monitor& monitor, Pending pending) : monitor_(monitor), pending_(pending) {}
  // Runs on normal returns too. After an event wait succeeds the flag is already reset, so nothing
  // is woken; after a semaphore wait that leaves the count above 0, the next waiter is woken to
  // take its share.
  ~PassOnWakeUp() {
    if (pending_()) monitor_.wakeOne();
  }
  PassOnWakeUp(const PassOnWakeUp&) = delete;
  PassOnWakeUp& operator=(const PassOnWakeUp&) = delete;

 private:
  Posix::Monitor& monitor_;
  Pending pending_;
};

// The mutex was built in raw bytes by placement new, so std::launder is needed to get a valid
// pointer to it. Only usable between the constructor and the destructor.
pthread_mutex_t* mutexIn(unsigned char* storage) {
  return std::launder(reinterpret_cast<pthread_mutex_t*>(storage));
}

}  // namespace

// The lock covers both the search and the insertion, so two threads creating the same name cannot
// end up with two events. A repeated name returns the existing event with its signalled state
// untouched, and needs its own closeEvent.
Event* createEvent(const char* name) {
  if (name == nullptr || name[0] == '\0') return new (std::nothrow) Event;

  RegistryLock hold;
  for (Event* event = namedEvents; event != nullptr; event = event->nextNamed) {
    if (std::strcmp(event->name, name) == 0) {
      ++event->handles;
      return event;
    }
  }
  Event* event = new (std::nothrow) Event;
  if (event == nullptr) return nullptr;
  const std::size_t length = std::strlen(name);
  event->name = new (std::nothrow) char[length + 1];
  // The event is not in the list yet, so deleting it is the whole clean-up.
  if (event->name == nullptr) {
    delete event;
    return nullptr;
  }
  std::memcpy(event->name, name, length + 1);
  event->nextNamed = namedEvents;
  namedEvents = event;
  return event;
}

// The flag stays set until a wait consumes it or resetEvent clears it, so a set with nobody
// waiting is not lost. Sets do not add up: two before the first wait let only one wait through.
bool setEvent(Event* event) {
  if (event == nullptr) return false;
  Posix::MonitorLock hold(event->monitor);
  event->signalled = true;
  event->monitor.wakeOne();
  return true;
}

bool resetEvent(Event* event) {
  if (event == nullptr) return false;
  Posix::MonitorLock hold(event->monitor);
  event->signalled = false;
  return true;
}

WaitResult waitForEvent(Event* event, std::uint32_t milliseconds) {
  if (event == nullptr) return WaitResult::failed;
  Posix::MonitorLock hold(event->monitor);
  // Declared after the lock, so it is destroyed first and still reads the flag and signals with
  // the mutex held.
  PassOnWakeUp passOn(event->monitor, [event] { return event->signalled; });
  const WaitResult result = hold.waitUntil(milliseconds, [event] { return event->signalled; });
  // Still under the mutex that the test was made with, so two waiters cannot both consume one set.
  if (result == WaitResult::signalled) event->signalled = false;
  return result;
}

void closeEvent(Event* event) {
  if (event == nullptr) return;
  if (event->name != nullptr) {
    RegistryLock hold;
    // With two handles open, the first close leaves 1 and returns; the second reaches 0 and goes
    // on to unlink and delete. Unlinking under the same lock keeps createEvent from finding an
    // event about to be freed.
    if (--event->handles > 0) return;
    for (Event** link = &namedEvents; *link != nullptr; link = &(*link)->nextNamed) {
      if (*link == event) {
        *link = event->nextNamed;
        break;
      }
    }
  }
  delete event;
}

// The pointer is to the event's own copy of the name, valid until its last handle is closed.
const char* eventName(Event* event) {
  return event != nullptr && event->name != nullptr ? event->name : "";
}

// These checks establish 0 <= count <= maximum, which releaseSemaphore relies on.
Semaphore* createSemaphore(std::int32_t initialCount, std::int32_t maximumCount) {
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) return nullptr;
  Semaphore* semaphore = new (std::nothrow) Semaphore;
  if (semaphore == nullptr) return nullptr;
  semaphore->count = initialCount;
  semaphore->maximum = maximumCount;
  return semaphore;
}

// The room left is found by subtraction because count + semaphore->count could overflow. With
// maximum 5 and count 3, releasing 3 is refused since 3 > 2, while releasing 2 brings the count to
// 5.
bool releaseSemaphore(Semaphore* semaphore, std::int32_t count) {
  if (semaphore == nullptr || count <= 0) return false;
  Posix::MonitorLock hold(semaphore->monitor);
  // A release past the maximum changes nothing, as on Windows.
  if (count > semaphore->maximum - semaphore->count) return false;
  semaphore->count += count;
  // Several units can satisfy several waiters, so all are woken; those that find the count back at
  // 0 go on waiting.
  if (count == 1) {
    semaphore->monitor.wakeOne();
  } else {
    semaphore->monitor.wakeAll();
  }
  return true;
}

WaitResult waitForSemaphore(Semaphore* semaphore, std::uint32_t milliseconds) {
  if (semaphore == nullptr) return WaitResult::failed;
  Posix::MonitorLock hold(semaphore->monitor);
  PassOnWakeUp passOn(semaphore->monitor, [semaphore] { return semaphore->count > 0; });
  const WaitResult result =
      hold.waitUntil(milliseconds, [semaphore] { return semaphore->count > 0; });
  if (result == WaitResult::signalled) --semaphore->count;
  return result;
}

void closeSemaphore(Semaphore* semaphore) { delete semaphore; }

static_assert(sizeof(pthread_mutex_t) <= sizeof(CriticalSection) &&
                  alignof(pthread_mutex_t) <= alignof(CriticalSection),
              "a pthread mutex must fit a CriticalSection's storage");

CriticalSection::CriticalSection() {
  pthread_mutexattr_t attributes;
  Posix::check(pthread_mutexattr_init(&attributes));
  // Windows critical sections may be entered again by their owner.
  Posix::check(pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE));
  Posix::check(pthread_mutex_init(new (storage_) pthread_mutex_t, &attributes));
  Posix::check(pthread_mutexattr_destroy(&attributes));
}

CriticalSection::~CriticalSection() { Posix::check(pthread_mutex_destroy(mutexIn(storage_))); }

void CriticalSection::enter() { Posix::check(pthread_mutex_lock(mutexIn(storage_))); }

// Also succeeds when the caller already owns the section, and then needs a matching leave() like
// any other entry.
bool CriticalSection::tryEnter() { return pthread_mutex_trylock(mutexIn(storage_)) == 0; }

void CriticalSection::leave() { Posix::check(pthread_mutex_unlock(mutexIn(storage_))); }

namespace {

struct ConditionParts {
  pthread_mutex_t mutex;
  pthread_cond_t condition;
};

ConditionParts* partsIn(unsigned char* storage) {
  return std::launder(reinterpret_cast<ConditionParts*>(storage));
}

}  // namespace

static_assert(sizeof(ConditionParts) <= sizeof(ConditionLock) &&
                  alignof(ConditionParts) <= alignof(ConditionLock),
              "a mutex and a condition variable must fit a ConditionLock's storage");

ConditionLock::ConditionLock() {
  ConditionParts* parts = new (storage_) ConditionParts;
  // A default mutex, not a recursive one: the owner must not enter again before leaving.
  Posix::check(pthread_mutex_init(&parts->mutex, nullptr));
  pthread_condattr_t attributes;
  Posix::check(pthread_condattr_init(&attributes));
  // Timed waits measure the interval, not the wall clock, as Windows does.
  Posix::check(pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC));
  Posix::check(pthread_cond_init(&parts->condition, &attributes));
  Posix::check(pthread_condattr_destroy(&attributes));
}

ConditionLock::~ConditionLock() {
  ConditionParts* parts = partsIn(storage_);
  Posix::check(pthread_cond_destroy(&parts->condition));
  Posix::check(pthread_mutex_destroy(&parts->mutex));
}

void ConditionLock::enter() { Posix::check(pthread_mutex_lock(&partsIn(storage_)->mutex)); }

void ConditionLock::leave() { Posix::check(pthread_mutex_unlock(&partsIn(storage_)->mutex)); }

// The caller must have entered the lock, and holds it again after a wake-up or time-out. No
// condition is tested here and pthreads allows spurious wake-ups, so signalled only means "look
// again": callers need to re-check their own state in a loop. A repeated call starts a full new
// interval.
WaitResult ConditionLock::wait(std::uint32_t milliseconds) {
  ConditionParts* parts = partsIn(storage_);
  if (milliseconds == kInfinite) {
    return pthread_cond_wait(&parts->condition, &parts->mutex) == 0 ? WaitResult::signalled
                                                                    : WaitResult::failed;
  }
  timespec deadline{};
  Posix::check(clock_gettime(CLOCK_MONOTONIC, &deadline));
  deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  // pthread_cond_timedwait rejects nanoseconds of a full second or more. From 10 s 400000000 ns, a
  // wait of 2750 ms gives 12 s 1150000000 ns, carried to 13 s 150000000 ns. Both parts are below
  // one second, so one carry is enough.
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  switch (pthread_cond_timedwait(&parts->condition, &parts->mutex, &deadline)) {
    case 0:
      return WaitResult::signalled;
    case ETIMEDOUT:
      return WaitResult::timedOut;
    default:
      return WaitResult::failed;
  }
}

// Unlike setEvent, this leaves no trace when nobody is waiting, so the state a waiter checks
// should be changed under the lock first.
void ConditionLock::wakeOne() { Posix::check(pthread_cond_signal(&partsIn(storage_)->condition)); }

void ConditionLock::wakeAll() {
  Posix::check(pthread_cond_broadcast(&partsIn(storage_)->condition));
}

// Returns the value from before the addition: with 5 in the target and an amount of -2, it answers
// 5 and leaves 3.
std::int32_t interlockedExchangeAdd(volatile std::int32_t* target, std::int32_t amount) {
  return __atomic_fetch_add(target, amount, __ATOMIC_SEQ_CST);
}

}  // namespace Corvalune::Platform
