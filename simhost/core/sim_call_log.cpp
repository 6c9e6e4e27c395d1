#include "simhost/core/sim_call_log.h"

#include <utility>

namespace Corvalune::Sim {

void SimCallLog::record(std::string text, std::int32_t time) {
  Platform::CriticalSectionLock hold(lock_);
  calls_.push_back(SimCall{std::move(text), Platform::currentThreadId(), time});
}

std::vector<SimCall> SimCallLog::calls() const {
  Platform::CriticalSectionLock hold(lock_);
  return calls_;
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

std::size_t SimCallLog::size() const {
  Platform::CriticalSectionLock hold(lock_);
  return calls_.size();
}

std::vector<SimCall> SimCallLog::callsFrom(std::size_t first) const {
  Platform::CriticalSectionLock hold(lock_);
  if (first >= calls_.size()) return {};
  return std::vector<SimCall>(calls_.begin() + static_cast<std::ptrdiff_t>(first), calls_.end());
}

void SimCallLog::clear() {
  Platform::CriticalSectionLock hold(lock_);
  calls_.clear();
}

}  // namespace Corvalune::Sim
