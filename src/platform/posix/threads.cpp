// Threads on pthreads with the Windows thread semantics the module relies on:
// creation suspended until resumed, waitable ends with exit codes, forced ends
// that leave nothing of the caller running, stored priorities, per-thread COM
// counting and thread names.

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <new>

#include "platform/platform.h"
#include "platform/posix/monitor.h"

namespace Corvalune::Platform {

struct Thread {
  Thread(ThreadEntry threadEntry, void* threadArgument)
      : entry(threadEntry), argument(threadArgument) {
    Posix::check(pthread_mutex_init(&joinMutex, nullptr));
  }
  ~Thread() { Posix::check(pthread_mutex_destroy(&joinMutex)); }

  const ThreadEntry entry;
  void* const argument;
  pthread_t handle{};

  // One reference for the handle, one for the running thread; the last one
  // out frees the object, since closeThread does not wait for the thread.
  std::atomic<int> references{2};

  // Guarded by the monitor.
  Posix::Monitor monitor;
  std::uint32_t id = 0;
  bool idKnown = false;
  bool resumed = false;
  bool ended = false;
  std::uint32_t exitCode = 0;
  std::uint32_t terminationCode = 0;
  std::int32_t priority = kPriorityNormal;

  // Serialises the one pthread_join or pthread_detach.
  pthread_mutex_t joinMutex;
  bool reaped = false;
};

namespace {

// The recorded process priority class; the OS scheduling is not changed.
std::atomic<ProcessPriorityClass> processPriorityClass{ProcessPriorityClass::normal};

constexpr std::size_t kNameCapacity = 128;
thread_local char announcedName[kNameCapacity] = {};
thread_local int comDepth = 0;

void releaseThread(Thread* thread) {
  if (thread->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete thread;
}

// Publishes the end of the thread when the entry returns and also when the
// thread is cancelled, since cancellation unwinds the thread's stack.
class ThreadEnd {
 public:
  explicit ThreadEnd(Thread* thread) : thread_(thread) {}
  ~ThreadEnd() {
    {
      Posix::MonitorLock hold(thread_->monitor);
      thread_->exitCode = returned_ ? result_ : thread_->terminationCode;
      thread_->ended = true;
      thread_->monitor.wakeAll();
    }
    releaseThread(thread_);
  }
  ThreadEnd(const ThreadEnd&) = delete;
  ThreadEnd& operator=(const ThreadEnd&) = delete;

  void returned(std::uint32_t result) {
    result_ = result;
    returned_ = true;
  }

 private:
  Thread* const thread_;
  std::uint32_t result_ = 0;
  bool returned_ = false;
};

void* runThread(void* argument) {
  Thread* const thread = static_cast<Thread*>(argument);
  ThreadEnd end(thread);
  {
    Posix::MonitorLock hold(thread->monitor);
    thread->id = currentThreadId();
    thread->idKnown = true;
    thread->monitor.wakeAll();
    hold.waitUntil(kInfinite, [thread] { return thread->resumed; });
  }
  end.returned(thread->entry(thread->argument));
  return nullptr;
}

// Joins a thread that has ended, or detaches one that still runs, once.
void reapThread(Thread* thread, bool join) {
  Posix::check(pthread_mutex_lock(&thread->joinMutex));
  if (!thread->reaped) {
    Posix::check(join ? pthread_join(thread->handle, nullptr) : pthread_detach(thread->handle));
    thread->reaped = true;
  }
  Posix::check(pthread_mutex_unlock(&thread->joinMutex));
}

bool isValidPriority(std::int32_t priority) {
  if (priority == kPriorityIdle || priority == kPriorityTimeCritical) return true;
  if (processPriorityClass.load() == ProcessPriorityClass::realtime)
    return priority >= -7 && priority <= 6;
  return priority >= kPriorityLowest && priority <= kPriorityHighest;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// terminateThread ends a thread by cancellation, which unwinds its stack by
// the C library's forced unwinding. GCC 12's AddressSanitizer runtime
// mistakes that unwinding for a stack overflow of its own bookkeeping when
// the unwound frames keep their locals on the thread's stack; with the locals
// on its separate stack of frames (the use-after-return mode) it does not.
// Options given in ASAN_OPTIONS still take precedence.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "detect_stack_use_after_return=1";
}
#endif

Thread* createSuspendedThread(ThreadEntry entry, void* argument, std::uint32_t* threadId) {
  if (entry == nullptr) return nullptr;
  Thread* thread = new (std::nothrow) Thread(entry, argument);
  if (thread == nullptr) return nullptr;
  if (pthread_create(&thread->handle, nullptr, &runThread, thread) != 0) {
    delete thread;
    return nullptr;
  }
  // The identifier is the kernel's, which only the new thread can read.
  std::uint32_t id = 0;
  {
    Posix::MonitorLock hold(thread->monitor);
    hold.waitUntil(kInfinite, [thread] { return thread->idKnown; });
    id = thread->id;
  }
  if (threadId != nullptr) *threadId = id;
  return thread;
}

bool resumeThread(Thread* thread) {
  if (thread == nullptr) return false;
  Posix::MonitorLock hold(thread->monitor);
  thread->resumed = true;
  thread->monitor.wakeAll();
  return true;
}

bool setThreadPriority(Thread* thread, std::int32_t priority) {
  if (thread == nullptr || !isValidPriority(priority)) return false;
  Posix::MonitorLock hold(thread->monitor);
  thread->priority = priority;
  return true;
}

bool threadPriority(Thread* thread, std::int32_t* priority) {
  if (thread == nullptr || priority == nullptr) return false;
  Posix::MonitorLock hold(thread->monitor);
  *priority = thread->priority;
  return true;
}

ProcessPriorityClass currentProcessPriorityClass() { return processPriorityClass.load(); }

bool setProcessPriorityClass(ProcessPriorityClass priorityClass) {
  processPriorityClass.store(priorityClass);
  return true;
}

WaitResult waitForThread(Thread* thread, std::uint32_t milliseconds) {
  if (thread == nullptr) return WaitResult::failed;
  Posix::MonitorLock hold(thread->monitor);
  return hold.waitUntil(milliseconds, [thread] { return thread->ended; });
}

bool terminateThread(Thread* thread, std::uint32_t exitCode) {
  if (thread == nullptr) return false;
  bool ended = false;
  {
    Posix::MonitorLock hold(thread->monitor);
    ended = thread->ended;
    if (!ended) thread->terminationCode = exitCode;
  }
  if (ended) {
    reapThread(thread, true);
    return true;
  }
  if (pthread_equal(thread->handle, pthread_self())) pthread_exit(nullptr);
  // Cancellation acts at the thread's next cancellation point (every wait of
  // this backend is one); the join makes sure it has happened.
  pthread_cancel(thread->handle);
  reapThread(thread, true);
  return true;
}

bool threadExitCode(Thread* thread, std::uint32_t* exitCode) {
  if (thread == nullptr || exitCode == nullptr) return false;
  Posix::MonitorLock hold(thread->monitor);
  if (!thread->ended) return false;
  *exitCode = thread->exitCode;
  return true;
}

void closeThread(Thread* thread) {
  if (thread == nullptr) return;
  bool ended = false;
  {
    Posix::MonitorLock hold(thread->monitor);
    ended = thread->ended;
  }
  // An ended thread is joined, so that none of it still runs when the module
  // is unloaded; a running one goes on by itself.
  reapThread(thread, ended);
  releaseThread(thread);
}

std::uint32_t currentThreadId() {
  thread_local std::uint32_t id = static_cast<std::uint32_t>(gettid());
  return id;
}

void yieldProcessor() { sched_yield(); }

void announceThreadName(const char* name, std::uint32_t threadId) {
  if (name == nullptr) return;
  if (threadId != kCallingThread && threadId != currentThreadId()) return;
  std::strncpy(announcedName, name, kNameCapacity - 1);
  announcedName[kNameCapacity - 1] = '\0';
  char osName[16];
  std::strncpy(osName, name, sizeof osName - 1);
  osName[sizeof osName - 1] = '\0';
  pthread_setname_np(pthread_self(), osName);
}

bool currentThreadName(char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return false;
  const std::size_t length = std::strlen(announcedName);
  if (length == 0 || length >= size) {
    buffer[0] = '\0';
    return false;
  }
  std::memcpy(buffer, announcedName, length + 1);
  return true;
}

// The POSIX build has no COM; the depth is counted so that tests can check
// that every initialisation is matched.
bool comInitialize() {
  ++comDepth;
  return true;
}

void comUninitialize() {
  if (comDepth > 0) --comDepth;
}

int comInitializationDepth() { return comDepth; }

}  // namespace Corvalune::Platform
