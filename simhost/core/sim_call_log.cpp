/*
 * Keeps a bounded queue of recorded calls beside a running position. record appends at the back
 * and drops from the front, while first_ counts what was dropped, so first_ plus the queue's
 * length is the next position. The lock guards all of it except size_, an atomic copy that readers
 * load without waiting.
 */
#include "simhost/core/sim_call_log.h"

#include <utility>

namespace Corvalune::Sim {

void SimCallLog::record(std::string text, std::int32_t time) {
  Platform::CriticalSectionLock hold(lock_);
  SimCall call{std::move(text), Platform::currentThreadId(), time};
  if (watcher_) watcher_(call);
  if (kept_ > 0) {
    // With a bound of 2 and positions 5 and 6 kept, a new call drops 5: first_ becomes 6 and the
    // size goes from 7 to 8.
    if (calls_.size() >= kept_) {
      calls_.pop_front();
      ++first_;
    }
    calls_.push_back(std::move(call));
  } else {
    ++first_;
  }
  size_.store(first_ + calls_.size(), std::memory_order_release);
}

void SimCallLog::keep(std::size_t calls) {
  Platform::CriticalSectionLock hold(lock_);
  kept_ = calls;
  // Each drop shortens the queue by one and raises first_ by one, so their sum, and with it size_,
  // stays right.
  while (calls_.size() > kept_) {
    calls_.pop_front();
    ++first_;
  }
  // A deque keeps the blocks it had; a log that keeps much less gives them
  // back.
  calls_.shrink_to_fit();
}

std::size_t SimCallLog::kept() const {
  Platform::CriticalSectionLock hold(lock_);
  return kept_;
}

void SimCallLog::watch(std::function<void(const SimCall&)> watcher) {
  Platform::CriticalSectionLock hold(lock_);
  watcher_ = std::move(watcher);
}

std::vector<SimCall> SimCallLog::calls() const {
  Platform::CriticalSectionLock hold(lock_);
  return std::vector<SimCall>(calls_.begin(), calls_.end());
}

std::vector<std::string> SimCallLog::texts() const { return matching(""); }

std::vector<std::string> SimCallLog::matching(const std::string& prefix) const {
  Platform::CriticalSectionLock hold(lock_);
  std::vector<std::string> result;
  for (const SimCall& call : calls_)
    if (call.text.compare(0, prefix.size(), prefix) == 0) result.push_back(call.text);
  return result;
}

int SimCallLog::count(const std::string& prefix) const {
  return static_cast<int>(matching(prefix).size());
}

std::size_t SimCallLog::firstKept() const {
  Platform::CriticalSectionLock hold(lock_);
  return first_;
}

std::vector<SimCall> SimCallLog::callsFrom(std::size_t first, std::size_t* from) const {
  Platform::CriticalSectionLock hold(lock_);
  // With positions 6 and 7 kept, asking from 3 starts at 6, asking from 7 gives one call, and
  // asking from 8 gives none.
  const std::size_t start = first < first_ ? first_ : first;
  if (from != nullptr) *from = start;
  const std::size_t end = first_ + calls_.size();
  if (start >= end) return {};
  return std::vector<SimCall>(calls_.begin() + static_cast<std::ptrdiff_t>(start - first_),
                              calls_.end());
}

void SimCallLog::clear() {
  Platform::CriticalSectionLock hold(lock_);
  calls_.clear();
  first_ = 0;
  size_.store(0, std::memory_order_release);
}

}  // namespace Corvalune::Sim
