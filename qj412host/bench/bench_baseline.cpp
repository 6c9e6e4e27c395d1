#include "qj412host/bench/bench_baseline.h"

namespace Corvalune::Host {

BareHandoff::BareHandoff() {
  pending_.reserve(1024);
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
}

void BareHandoff::post(std::int32_t value) {
  bool wake = false;
  {
    Platform::ConditionLockHold hold(lock_);
    pending_.push_back(value);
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
  batch.reserve(1024);
  for (;;) {
    {
      Platform::ConditionLockHold hold(lock_);
      while (pending_.empty() && !stop_) {
        consumerSleeps_ = true;
        hold.wait(Platform::kInfinite);
        consumerSleeps_ = false;
      }
      if (stop_) return;
      batch.swap(pending_);
    }
    for (std::int32_t value : batch) last_.store(value, std::memory_order_relaxed);
    handled_.fetch_add(batch.size(), std::memory_order_release);
    batch.clear();
  }
}

}  // namespace Corvalune::Host
