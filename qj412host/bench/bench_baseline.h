#pragma once

// The benchmark's baseline: the least a hand-off from the host thread to a
// worker can cost on this machine. A producer appends a value to a list
// under a process-local condition lock and wakes the consumer only when it
// sleeps; the consumer takes the whole list under the lock and handles it
// with the lock released (it keeps the last value and counts them). That is
// the arrangement of the module's queues with nothing else around it, woken
// the same way from a real sleep.
//
// postBuffer hands the value over in a heap buffer of a device message's
// size, allocated on the calling thread and freed by the consumer: what a
// hand-off that allocates each message costs, to read the module's figures
// against.

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace Corvalune::Host {

class BareHandoff {
 public:
  BareHandoff();
  ~BareHandoff();
  BareHandoff(const BareHandoff&) = delete;
  BareHandoff& operator=(const BareHandoff&) = delete;

  // False when the worker could not be started.
  bool started() const { return thread_ != nullptr; }
  // [host thread] Hands a value over.
  void post(std::int32_t value);
  // [host thread] Hands a value over in a buffer allocated for it.
  void postBuffer(std::int32_t value);
  // Values handled so far, and the last of them.
  std::uint64_t handled() const { return handled_.load(std::memory_order_acquire); }
  std::int32_t last() const { return last_.load(std::memory_order_relaxed); }
  // Whether the consumer sleeps on the lock now. Read without the lock and
  // from the consumer's own cache line, so that asking leaves the lines a
  // hand-off touches as cold as a call into the module finds its own.
  bool consumerAsleep() const { return asleep_.load(std::memory_order_acquire); }

 private:
  static std::uint32_t entry(void* self);
  void run();
  // [consumer] Handles what was taken.
  void handle(std::vector<std::int32_t>& values, std::vector<unsigned char*>& buffers);

  Platform::ConditionLock lock_;
  // Guarded by the lock.
  std::vector<std::int32_t> pending_;
  std::vector<unsigned char*> pendingBuffers_;
  bool consumerSleeps_ = false;
  bool stop_ = false;

  // The consumer's, on a cache line apart from what the producer writes, as
  // in the module's queues.
  alignas(64) std::atomic<std::uint64_t> handled_{0};
  std::atomic<std::int32_t> last_{0};
  std::atomic<bool> asleep_{false};
  Platform::Thread* thread_ = nullptr;
};

}  // namespace Corvalune::Host
