/*
 * Runs one consumer thread that drains two lists, plain values and heap buffers, filled by post
 * and postBuffer. Both lists, the sleep flag and the stop flag change only under the lock, while
 * results go out through atomics. Destruction stops the thread and waits for it before freeing
 * leftovers.
 */
#include "qj412host/bench/bench_baseline.h"

#include <cstddef>

namespace Corvalune::Host {

namespace {

// The size of the module's knob-step message; the value's byte within it.
constexpr std::size_t kBufferSize = 9;
constexpr std::size_t kValueByte = 6;

}  // namespace

BareHandoff::BareHandoff() {
  pending_.reserve(1024);
  pendingBuffers_.reserve(1024);
  thread_ = Platform::createSuspendedThread(&BareHandoff::entry, this, nullptr);
  if (thread_ == nullptr) return;
  // The level the module's workers run at.
  Platform::setThreadPriority(thread_, Platform::kPriorityHighest);
  Platform::resumeThread(thread_);
}

BareHandoff::~BareHandoff() {
  if (thread_ == nullptr) return;
  bool wake = false;
  {
    Platform::ConditionLockHold hold(lock_);
    stop_ = true;
    wake = consumerSleeps_;
    consumerSleeps_ = false;
  }
  if (wake) lock_.wakeOne();
  Platform::waitForThread(thread_, Platform::kInfinite);
  Platform::closeThread(thread_);
  // What the consumer did not take before it ended.
  for (unsigned char* buffer : pendingBuffers_) delete[] buffer;
}

void BareHandoff::post(std::int32_t value) {
  bool wake = false;
  {
    Platform::ConditionLockHold hold(lock_);
    pending_.push_back(value);
    // Whoever posts first takes the flag down, so three quick posts to a sleeping consumer cause
    // one wake-up, not three.
    wake = consumerSleeps_;
    consumerSleeps_ = false;
  }
  if (wake) lock_.wakeOne();
}

void BareHandoff::postBuffer(std::int32_t value) {
  auto* buffer = new unsigned char[kBufferSize]();
  // Only the low seven bits survive: posting 200 makes last() report 72.
  buffer[kValueByte] = static_cast<unsigned char>(value & 0x7F);
  bool wake = false;
  {
    Platform::ConditionLockHold hold(lock_);
    pendingBuffers_.push_back(buffer);
    wake = consumerSleeps_;
    consumerSleeps_ = false;
  }
  if (wake) lock_.wakeOne();
}

std::uint32_t BareHandoff::entry(void* self) {
  static_cast<BareHandoff*>(self)->run();
  return 0;
}

void BareHandoff::run() {
  std::vector<std::int32_t> batch;
  std::vector<unsigned char*> buffers;
  batch.reserve(1024);
  buffers.reserve(1024);
  for (;;) {
    {
      Platform::ConditionLockHold hold(lock_);
      while (pending_.empty() && pendingBuffers_.empty() && !stop_) {
        consumerSleeps_ = true;
        asleep_.store(true, std::memory_order_release);
        hold.wait(Platform::kInfinite);
        asleep_.store(false, std::memory_order_relaxed);
        consumerSleeps_ = false;
      }
      // Tested before the swaps, so buffers still queued at a stop stay in pendingBuffers_, where
      // the destructor frees them.
      if (stop_) break;
      // The swap returns an emptied vector with its capacity, which relies on handle clearing
      // both; otherwise old entries would be handled again.
      batch.swap(pending_);
      buffers.swap(pendingBuffers_);
    }
    handle(batch, buffers);
  }
}

void BareHandoff::handle(std::vector<std::int32_t>& values, std::vector<unsigned char*>& buffers) {
  for (std::int32_t value : values) last_.store(value, std::memory_order_relaxed);
  for (unsigned char* buffer : buffers) {
    last_.store(buffer[kValueByte], std::memory_order_relaxed);
    delete[] buffer;
  }
  // Added after the stores to last_, with release order, so a reader that sees the new count also
  // sees the value.
  handled_.fetch_add(values.size() + buffers.size(), std::memory_order_release);
  values.clear();
  buffers.clear();
}

}  // namespace Corvalune::Host
