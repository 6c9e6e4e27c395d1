#pragma once

// Helpers for the platform tests: owned handles, a worker thread running a
// lambda, and names that no other test process uses at the same time (named
// events are shared by every process of a Windows session).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/platform.h"

namespace Corvalune::Platform::Testing {

// The bound for waits that must succeed; reaching it means the test failed.
inline constexpr std::uint32_t kGenerousWait = 10000;

struct EventCloser {
  void operator()(Event* event) const { closeEvent(event); }
};
struct SemaphoreCloser {
  void operator()(Semaphore* semaphore) const { closeSemaphore(semaphore); }
};
using OwnedEvent = std::unique_ptr<Event, EventCloser>;
using OwnedSemaphore = std::unique_ptr<Semaphore, SemaphoreCloser>;

inline std::string uniqueName(const char* purpose) {
  return std::string("qj412-platform-test-") + std::to_string(currentThreadId()) + "-" + purpose;
}

// Runs `body` on a platform thread; its result is the thread's exit code.
// Assertions stay on the test's thread, since the Windows build of the test
// framework is not thread-safe. The destructor waits for the body (ending it
// by force after the generous bound) before the body's captures go away.
class WorkerThread {
 public:
  explicit WorkerThread(std::function<std::uint32_t()> body, bool resume = true)
      : body_(std::move(body)) {
    thread_ = createSuspendedThread(&WorkerThread::entry, this, &id_);
    if (resume) resumeThread(thread_);
  }
  ~WorkerThread() {
    if (thread_ == nullptr) return;
    resumeThread(thread_);
    if (waitForThread(thread_, kGenerousWait) != WaitResult::signalled) terminateThread(thread_, 0);
    closeThread(thread_);
  }
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  Thread* handle() const { return thread_; }
  std::uint32_t id() const { return id_; }
  bool resume() { return resumeThread(thread_); }
  // Waits, with the generous bound, for the body to return.
  bool finish() { return waitForThread(thread_, kGenerousWait) == WaitResult::signalled; }
  // The exit code, or `fallback` while the thread runs.
  std::uint32_t exitCode(std::uint32_t fallback = 0xDEADu) const {
    std::uint32_t code = fallback;
    return threadExitCode(thread_, &code) ? code : fallback;
  }

 private:
  static std::uint32_t entry(void* self) { return static_cast<WorkerThread*>(self)->body_(); }

  std::function<std::uint32_t()> body_;
  Thread* thread_ = nullptr;
  std::uint32_t id_ = 0;
};

}  // namespace Corvalune::Platform::Testing
