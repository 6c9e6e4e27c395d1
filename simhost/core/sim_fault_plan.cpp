/*
 * Decides for each consulted call whether it fails, by matching it against four kinds of rule.
 * fails does the counting and the matching in one step under the lock, so concurrent calls cannot
 * share a count. Rules by position and by occurrence look only at numbered calls, while those by
 * operation and by target apply on every thread. The text form is kept apart in an atomic and read
 * when a failing text or buffer is produced.
 */
#include "simhost/core/sim_fault_plan.h"

#include <algorithm>
#include <cstring>

namespace Corvalune::Sim {

void SimFaultPlan::failCall(std::int64_t position) {
  Platform::CriticalSectionLock hold(lock_);
  failedPositions_.push_back(position);
}

// A second rule for the same operation replaces the first, and a start below 1 counts as 1.
void SimFaultPlan::failFrom(const std::string& operation, int from) {
  Platform::CriticalSectionLock hold(lock_);
  failFrom_[operation] = from < 1 ? 1 : from;
}

void SimFaultPlan::failOccurrence(const std::string& operation, const std::string& target,
                                  int nth) {
  Platform::CriticalSectionLock hold(lock_);
  failedOccurrences_.push_back(Occurrence{operation, target, nth});
}

void SimFaultPlan::failTarget(const std::string& operation, const std::string& target) {
  Platform::CriticalSectionLock hold(lock_);
  failedTargets_.insert({operation, target});
}

// The text form, the counted thread and the counting switch are settings, not counts, and keep
// their values.
void SimFaultPlan::reset() {
  Platform::CriticalSectionLock hold(lock_);
  failedPositions_.clear();
  failFrom_.clear();
  failedOccurrences_.clear();
  failedTargets_.clear();
  numberedCounts_.clear();
  callsBeforeFirstFault_ = -1;
  calls_.clear();
  operationCounts_.clear();
  textOperations_.clear();
  faultsAnswered_ = 0;
}

// Because the counts go on, a rule added later is measured against them: after 10 calls of an
// operation, failFrom with 3 fails its very next call.
void SimFaultPlan::clearRules() {
  Platform::CriticalSectionLock hold(lock_);
  failedPositions_.clear();
  failFrom_.clear();
  failedOccurrences_.clear();
  failedTargets_.clear();
}

bool SimFaultPlan::fails(const char* operation, const std::string& target, bool text) {
  if (!counting_.load(std::memory_order_relaxed)) return false;
  const std::uint32_t counted = countedThread_.load();
  const bool numbered = counted == 0 || counted == Platform::currentThreadId();
  Platform::CriticalSectionLock hold(lock_);
  const int nth = ++operationCounts_[operation];
  if (text) textOperations_.insert(operation);
  bool fail = false;
  if (numbered) {
    calls_.push_back(SimFaultCall{operation, target});
    // Taken after the append, so the first numbered call has position 1.
    const auto position = static_cast<std::int64_t>(calls_.size());
    fail = std::find(failedPositions_.begin(), failedPositions_.end(), position) !=
           failedPositions_.end();
    // Counted apart from nth, which includes every thread and target. If another thread makes an
    // operation's first call and the counted thread its second, nth is 2 but the occurrence is 1.
    const int occurrence = ++numberedCounts_[{operation, target}];
    for (const Occurrence& rule : failedOccurrences_)
      if (rule.nth == occurrence && rule.operation == operation && rule.target == target)
        fail = true;
  }
  const auto rule = failFrom_.find(operation);
  if (rule != failFrom_.end() && nth >= rule->second) fail = true;
  if (!failedTargets_.empty() && failedTargets_.count({operation, target}) != 0) fail = true;
  if (fail) {
    ++faultsAnswered_;
    // A numbered failing call is already in calls_ and is taken off again: failing at position 5
    // gives 4. A failure on an unnumbered thread after 5 numbered calls gives 5.
    if (callsBeforeFirstFault_ < 0)
      callsBeforeFirstFault_ = static_cast<std::int64_t>(calls_.size()) - (numbered ? 1 : 0);
  }
  return fail;
}

const char* SimFaultPlan::failedText() const {
  switch (textForm_.load()) {
    case TextForm::null:
      return nullptr;
    case TextForm::empty:
      return "";
    case TextForm::overLong:
    case TextForm::unterminated:
      return overLong_.c_str();
  }
  return nullptr;
}

void SimFaultPlan::failDisplayBuffer(char* buffer, int32* size) const {
  // Without a buffer or any room in it nothing is written, not even a terminator.
  if (buffer == nullptr || size == nullptr || *size <= 0) return;
  const auto room = static_cast<std::size_t>(*size);
  switch (textForm_.load()) {
    case TextForm::null:
    case TextForm::empty:
      buffer[0] = '\0';
      *size = 0;
      return;
    case TextForm::unterminated:
      std::memset(buffer, 'X', room);
      return;
    case TextForm::overLong:
      std::memset(buffer, 'X', room);
      *size = *size > 0x3FFFFFFF ? *size : *size * 4;
      return;
  }
}

std::int64_t SimFaultPlan::callCount() const {
  Platform::CriticalSectionLock hold(lock_);
  return static_cast<std::int64_t>(calls_.size());
}

std::vector<SimFaultCall> SimFaultPlan::calls() const {
  Platform::CriticalSectionLock hold(lock_);
  return calls_;
}

int SimFaultPlan::operationCount(const std::string& operation) const {
  Platform::CriticalSectionLock hold(lock_);
  const auto found = operationCounts_.find(operation);
  return found != operationCounts_.end() ? found->second : 0;
}

std::map<std::string, int> SimFaultPlan::operationCounts() const {
  Platform::CriticalSectionLock hold(lock_);
  return operationCounts_;
}

bool SimFaultPlan::answersText(const std::string& operation) const {
  Platform::CriticalSectionLock hold(lock_);
  return textOperations_.count(operation) != 0;
}

int SimFaultPlan::faultsAnswered() const {
  Platform::CriticalSectionLock hold(lock_);
  return faultsAnswered_;
}

std::int64_t SimFaultPlan::callsBeforeFirstFault() const {
  Platform::CriticalSectionLock hold(lock_);
  return callsBeforeFirstFault_;
}

}  // namespace Corvalune::Sim
