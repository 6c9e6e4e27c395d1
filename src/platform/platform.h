#pragma once

// The module's one view of the operating system: the Windows kernel services
// and the COM library that the module uses, behind a neutral interface. The
// Win32 backend makes the real kernel calls; the POSIX backend copies their
// semantics (recursive critical sections, auto-reset events that release one
// waiter and reset, millisecond timeouts). No other code includes <windows.h>
// or the POSIX thread headers.

#include <cstddef>
#include <cstdint>

namespace Corvalune::Platform {

inline constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

enum class WaitResult { signalled, timedOut, failed };

// ---------------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------------

struct Thread;  // opaque; owned by the caller until closeThread
using ThreadEntry = std::uint32_t (*)(void* argument);

// Windows thread priorities.
enum ThreadPriority : std::int32_t {
  kPriorityIdle = -15,
  kPriorityLowest = -2,
  kPriorityBelowNormal = -1,
  kPriorityNormal = 0,
  kPriorityAboveNormal = 1,
  kPriorityHighest = 2,
  kPriorityTimeCritical = 15,
};

// Windows process priority classes.
enum class ProcessPriorityClass { idle, belowNormal, normal, aboveNormal, high, realtime };

// Creates a thread that does not run until resumeThread. Writes the thread's
// identifier when `threadId` is not null. Null on failure.
Thread* createSuspendedThread(ThreadEntry entry, void* argument, std::uint32_t* threadId);
bool resumeThread(Thread* thread);
// False for a value the system does not accept: in every class but realtime
// that is anything other than the ThreadPriority values. The POSIX backend
// records the value without changing the OS scheduling.
bool setThreadPriority(Thread* thread, std::int32_t priority);
// The thread's current priority; false on failure.
bool threadPriority(Thread* thread, std::int32_t* priority);
ProcessPriorityClass currentProcessPriorityClass();
// Changes the current process's priority class (tests use it to check the
// priority mapping). The POSIX backend records the class only.
bool setProcessPriorityClass(ProcessPriorityClass priorityClass);
// Waits up to `milliseconds` for the thread to end.
WaitResult waitForThread(Thread* thread, std::uint32_t milliseconds);
// Ends the thread forcibly with the exit code. After it returns the thread
// runs no more code of the caller's objects. On POSIX the end is a thread
// cancellation, which takes effect in the waits of this header (and the C
// library's cancellation points); a thread spinning or blocked in
// CriticalSection::enter is not ended, and the call waits for it. Unwinding
// runs the destructors of the thread's stack objects, so thread bodies must
// not be noexcept nor swallow the unwinding with catch (...).
bool terminateThread(Thread* thread, std::uint32_t exitCode);
// The exit code of an ended thread; false while it runs.
bool threadExitCode(Thread* thread, std::uint32_t* exitCode);
// Releases the handle; the thread itself is not affected.
void closeThread(Thread* thread);
std::uint32_t currentThreadId();
// Gives the rest of the calling thread's turn to another thread that is
// ready to run, on this processor first; returns at once when none is.
void yieldProcessor();

// The thread identifier that stands for the calling thread in
// announceThreadName.
inline constexpr std::uint32_t kCallingThread = 0xFFFFFFFFu;

// Announces a thread's name to an attached debugger (the Windows convention:
// exception 0x406D1388, dismissed when no debugger takes it). Never ends the
// process. When `threadId` is the calling thread's (or kCallingThread) the
// name is also kept for currentThreadName, and on POSIX given to the OS
// (which keeps its first 15 characters).
void announceThreadName(const char* name, std::uint32_t threadId);
// The name last announced for the calling thread (up to 127 characters), for
// tests. False, with an empty buffer when `size` allows, when there is none or
// it does not fit.
bool currentThreadName(char* buffer, std::size_t size);

// ---------------------------------------------------------------------------
// Events and semaphores
// ---------------------------------------------------------------------------

struct Event;
// An auto-reset event, initially not signalled. A name makes it a named kernel
// event (the same name in one process opens the same event). Null on failure.
Event* createEvent(const char* name);
bool setEvent(Event* event);
bool resetEvent(Event* event);
WaitResult waitForEvent(Event* event, std::uint32_t milliseconds);
void closeEvent(Event* event);
// The name the event was created with; empty for an unnamed one.
const char* eventName(Event* event);

struct Semaphore;
Semaphore* createSemaphore(std::int32_t initialCount, std::int32_t maximumCount);
bool releaseSemaphore(Semaphore* semaphore, std::int32_t count);
WaitResult waitForSemaphore(Semaphore* semaphore, std::uint32_t milliseconds);
void closeSemaphore(Semaphore* semaphore);

// ---------------------------------------------------------------------------
// Critical sections: recursive, owned by one thread at a time.
// ---------------------------------------------------------------------------

class CriticalSection {
 public:
  CriticalSection();
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void enter();
  bool tryEnter();
  void leave();

 private:
  // Large enough for a CRITICAL_SECTION or a pthread mutex on every target.
  alignas(16) unsigned char storage_[64];
};

class CriticalSectionLock {
 public:
  explicit CriticalSectionLock(CriticalSection& section) : section_(section) { section_.enter(); }
  ~CriticalSectionLock() { section_.leave(); }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

 private:
  CriticalSection& section_;
};

// ---------------------------------------------------------------------------
// Condition locks: a lock with a condition to wait on, for hand-offs between
// the threads of one process (Windows: an SRW lock and a condition variable;
// POSIX: a mutex and a condition variable). No other process can see or wake
// one, and waking it is no kernel round trip unless a thread sleeps on it.
// Not recursive: the holder must not enter it again.
// ---------------------------------------------------------------------------

class ConditionLock {
 public:
  ConditionLock();
  ~ConditionLock();
  ConditionLock(const ConditionLock&) = delete;
  ConditionLock& operator=(const ConditionLock&) = delete;

  void enter();
  void leave();

  // [holder] Releases the lock, sleeps until woken or until the milliseconds
  // have passed (kInfinite: no limit), and holds the lock again when it
  // returns: signalled after a wake-up, timedOut, or failed. A wait may also
  // end without a wake-up, so callers test a condition of their own, read
  // under the lock, in a loop. On POSIX a cancellation point (terminateThread)
  // that holds the lock again before the thread unwinds.
  WaitResult wait(std::uint32_t milliseconds);
  // Wake one sleeper, or every sleeper; nothing when none sleeps. They may be
  // called with or without the lock held.
  void wakeOne();
  void wakeAll();

 private:
  // Large enough for a mutex and a condition variable on every target.
  alignas(16) unsigned char storage_[128];
};

// Holds a condition lock for a scope; a thread unwound by cancellation inside
// wait releases it on the way out.
class ConditionLockHold {
 public:
  explicit ConditionLockHold(ConditionLock& lock) : lock_(lock) { lock_.enter(); }
  ~ConditionLockHold() { lock_.leave(); }
  ConditionLockHold(const ConditionLockHold&) = delete;
  ConditionLockHold& operator=(const ConditionLockHold&) = delete;

  WaitResult wait(std::uint32_t milliseconds) { return lock_.wait(milliseconds); }

 private:
  ConditionLock& lock_;
};

// ---------------------------------------------------------------------------
// Interlocked arithmetic
// ---------------------------------------------------------------------------

// Adds `amount` atomically and answers the value before the addition.
std::int32_t interlockedExchangeAdd(volatile std::int32_t* target, std::int32_t amount);

// ---------------------------------------------------------------------------
// Text conversion (Windows code pages; 0 is the system's ANSI code page, on
// POSIX Windows-1252; 65001 is UTF-8)
// ---------------------------------------------------------------------------

inline constexpr std::uint32_t kCodePageAnsi = 0;
inline constexpr std::uint32_t kCodePageUtf8 = 65001;

// The code page that kCodePageAnsi stands for (1252 on POSIX).
std::uint32_t ansiCodePage();

// Both convert `sourceLength` units (-1: up to and including the terminator).
// With a destination size of 0 they answer the units needed; otherwise the
// units written, or 0 on failure (an unknown code page, invalid input, a
// character the target code page cannot represent, too small a destination).
// Nothing is replaced by a default or best-fit character.
int multiByteToWide(std::uint32_t codePage, const char* source, int sourceLength,
                    char16_t* destination, int destinationSize);
int wideToMultiByte(std::uint32_t codePage, const char16_t* source, int sourceLength,
                    char* destination, int destinationSize);

// ---------------------------------------------------------------------------
// COM, per thread
// ---------------------------------------------------------------------------

// Initialises COM for the calling thread (single-threaded apartment).
bool comInitialize();
void comUninitialize();
// How many comInitialize calls on the calling thread are not yet matched by
// comUninitialize, as far as the backend can tell (tests use it).
int comInitializationDepth();

// ---------------------------------------------------------------------------
// Processes (tests run a second copy of themselves beside the first)
// ---------------------------------------------------------------------------

std::uint32_t currentProcessId();
// The full path of the running program's executable; false, with an empty
// buffer when `size` allows, when it cannot be read or does not fit.
bool currentExecutablePath(char* buffer, std::size_t size);

struct Process;  // opaque; owned by the caller until closeProcess
// Starts the program at `path` with `arguments` (a null-terminated list that
// does not include the program itself; null for none). The new process shares
// the caller's environment and console. Null on failure, also for an argument
// that holds a double quote.
Process* startProcess(const char* path, const char* const* arguments);
// Waits up to `milliseconds` for the process to end.
WaitResult waitForProcess(Process* process, std::uint32_t milliseconds);
// The exit code of an ended process; false while it runs.
bool processExitCode(Process* process, std::uint32_t* exitCode);
// Ends the process forcibly and waits until it has ended.
bool terminateProcess(Process* process, std::uint32_t exitCode);
// Releases the handle; a process that still runs goes on by itself.
void closeProcess(Process* process);

// How many of this process's threads are running or ready to run, the
// caller's own included: a host that waits for a module's worker threads to
// finish their work looks for 1. Read from Linux's /proc (under Wine too,
// through its Unix paths: a Wine process is a Linux process); on Windows
// from the system's list of threads and their states. -1 where the system
// does not tell.
int runnableThreadCount();
// Leaves the calling thread out of runnableThreadCount from now on: a thread
// of the host's own that runs beside the session (a server's network
// thread), which a settling must not wait for. It is named "-" and `name`
// (cut to the system's 15 characters). On Windows outside Wine the count
// cannot tell threads apart and still counts it.
void leaveThreadOutOfRunnableCount(const char* name);

// What the running process has used so far, for measurements: the processor
// time of all its threads (user and system) in microseconds, and the size of
// its resident memory (the working set on Windows) in bytes. Both answer false
// when the system does not tell.
bool processCpuMicroseconds(std::uint64_t* microseconds);
bool residentBytes(std::uint64_t* bytes);
// What the process holds now, for checks that a component leaves nothing
// running or open: its threads (every thread, the caller's too) and its open
// kernel handles (POSIX: open file descriptors; under Wine, which keeps no
// handle count, the process's entries in the system's handle list). -1 when
// the system cannot tell.
std::int64_t processThreadCount();
std::int64_t processHandleCount();
// The thread-local storage slots still free in the process (Windows TLS
// slots, POSIX thread keys): found by taking every free slot and giving them
// all back, so only while no other thread may take one.
std::int64_t freeThreadSlots();
// One thread-local storage slot taken (-1 when none is free) and given back.
std::int64_t takeThreadSlot();
void giveBackThreadSlot(std::int64_t slot);
// The bytes of the process's heap in blocks handed out and not yet freed
// (with a sanitizer, its own count, which leaves its quarantine out): a
// measure of leaks far finer than resident memory. False when the system
// does not tell.
bool heapBytesInUse(std::uint64_t* bytes);

// ---------------------------------------------------------------------------
// Loading a module (tests load the built library through its exports)
// ---------------------------------------------------------------------------

struct Module;
Module* loadModule(const char* path);
void* findSymbol(Module* module, const char* name);
void unloadModule(Module* module);

}  // namespace Corvalune::Platform
