#pragma once

// A mutex and condition variable pair with the millisecond waits of the
// Windows wait functions, shared by the POSIX backend's threads, events and
// semaphores. Internal to the backend.

#include <pthread.h>

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <ctime>

#include "platform/platform.h"

namespace Corvalune::Platform::Posix {

// A call that cannot fail on a valid object stops loudly in debug builds.
inline void check(int result) {
  assert(result == 0);
  static_cast<void>(result);
}

class Monitor {
 public:
  Monitor() {
    check(pthread_mutex_init(&mutex_, nullptr));
    pthread_condattr_t attributes;
    check(pthread_condattr_init(&attributes));
    // Timed waits measure the interval, not the wall clock, as Windows does.
    check(pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC));
    check(pthread_cond_init(&condition_, &attributes));
    check(pthread_condattr_destroy(&attributes));
  }
  ~Monitor() {
    check(pthread_cond_destroy(&condition_));
    check(pthread_mutex_destroy(&mutex_));
  }
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  void wakeOne() { check(pthread_cond_signal(&condition_)); }
  void wakeAll() { check(pthread_cond_broadcast(&condition_)); }

 private:
  friend class MonitorLock;
  pthread_mutex_t mutex_;
  pthread_cond_t condition_;
};

// Holds a monitor's mutex for a scope. A thread cancelled inside one of the
// waits below gets the mutex back from the C library and then unwinds through
// this object, which releases it, so a cancelled waiter leaves the monitor
// usable.
class MonitorLock {
 public:
  explicit MonitorLock(Monitor& monitor) : monitor_(monitor) {
    check(pthread_mutex_lock(&monitor_.mutex_));
  }
  ~MonitorLock() { check(pthread_mutex_unlock(&monitor_.mutex_)); }
  MonitorLock(const MonitorLock&) = delete;
  MonitorLock& operator=(const MonitorLock&) = delete;

  // Waits, with the mutex released meanwhile, until `ready()` holds or the
  // milliseconds have passed (kInfinite: no limit). Evaluates `ready` with the
  // mutex held. A cancellation point unless `milliseconds` is 0.
  template <typename Ready>
  WaitResult waitUntil(std::uint32_t milliseconds, Ready ready) {
    if (ready()) return WaitResult::signalled;
    if (milliseconds == 0) return WaitResult::timedOut;
    if (milliseconds == kInfinite) {
      while (!ready()) check(pthread_cond_wait(&monitor_.condition_, &monitor_.mutex_));
      return WaitResult::signalled;
    }
    timespec deadline{};
    check(clock_gettime(CLOCK_MONOTONIC, &deadline));
    deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
    while (!ready()) {
      const int result = pthread_cond_timedwait(&monitor_.condition_, &monitor_.mutex_, &deadline);
      if (result == ETIMEDOUT) return ready() ? WaitResult::signalled : WaitResult::timedOut;
      if (result != 0) return WaitResult::failed;
    }
    return WaitResult::signalled;
  }

 private:
  Monitor& monitor_;
};

}  // namespace Corvalune::Platform::Posix
