#pragma once

// FThread: the base class of the module's worker threads. A derived class
// supplies the body by overriding `run`; FThread creates the system thread at
// one of six priority levels, names it for debuggers, brackets the body with
// COM initialisation and offers the bounded wait and the forced end that the
// owners use to stop it.
//
// The owner (one thread) calls start, setPriority, waitForEnd, kill and the
// destructor; `run` runs on the new thread. The owner stops a thread in this
// order: make the body leave its loop (the derived class's own flag and
// wake-up), waitForEnd, kill, delete. Deleting the object does not stop the
// thread, so an FThread whose body may still run must never be deleted.

#include <optional>

#include "base/fstring.h"
#include "com/types.h"

namespace Corvalune {

namespace Platform {
struct Thread;
}

class FThread {
 public:
  // Every worker of the module runs at this level.
  static constexpr int32 kDefaultPriorityLevel = 2;
  static constexpr int32 kLowestLevel = 0;
  static constexpr int32 kHighestLevel = 5;
  static constexpr uint32 kEndTimeoutMs = 30000;

  FThread();
  FThread(const FThread&) = delete;
  FThread& operator=(const FThread&) = delete;

  // Frees the name and releases the handle if the owner has not; does not
  // stop the thread.
  virtual ~FThread();
  // Stores the level; applies it when the thread exists. False when the
  // thread exists and the level is outside 0..5 or the system refuses it.
  virtual bool setPriority(int32 level);
  // Reserved; does nothing.
  virtual void placeholder();
  // The thread's body; its result is the thread's exit code.
  virtual uint32 run();

  // The Windows thread priority for a level (0..5), from the table of a
  // process of the normal priority class or from the table of any other
  // class, whose levels 1 to 4 sit one step lower. None outside 0..5.
  static std::optional<int32> priorityFor(int32 level, bool normalProcessClass);

  // Creates the thread suspended, applies the stored level and resumes it. A
  // failed creation is not reported: the object then has no thread, which
  // waitForEnd and kill accept. Does nothing while the object has a thread.
  void start();
  // Waits up to 30000 ms for the thread to end. True when it ended in time
  // or there is no thread; false when the wait timed out or failed.
  bool waitForEnd();
  // Ends the thread forcibly with exit code 0 if it still runs, and releases
  // the handle; nothing when there is no thread.
  void kill();

  int32 priorityLevel() const { return priorityLevel_; }
  // Set by start, never cleared.
  bool wasStarted() const { return running_ != 0; }
  bool hasThread() const { return thread_ != nullptr; }
  uint32 threadId() const { return threadId_; }
  // The exit code of the ended thread; false while it runs or when there is
  // no thread.
  bool exitCode(uint32* code) const;

 protected:
  // The system runs this on the new thread with the object as the argument.
  static uint32 threadEntry(void* argument);

  String& name() { return name_; }
  Platform::Thread* handle() const { return thread_; }

 private:
  int32 priorityLevel_ = kDefaultPriorityLevel;
  uint8 running_ = 0;
  String name_;
  Platform::Thread* thread_ = nullptr;
  uint32 threadId_ = 0;
};

}  // namespace Corvalune
