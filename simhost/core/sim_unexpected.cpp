/*
 * Keeps unmatched reports, the hook and the active allowances for the whole process in one locked
 * state. A report is tried against the allowances from newest to oldest; a match only raises that
 * allowance's count, and otherwise the text is stored and passed to the hook. AllowUnexpected
 * registers itself by address when constructed and leaves the list when destroyed.
 */
#include "simhost/core/sim_unexpected.h"

#include <utility>

#include "platform/platform.h"

namespace Corvalune::Sim {

namespace {

struct Allowance {
  AllowUnexpected* owner;
  std::string prefix;
};

// What the recorder holds; made on first use, so that objects made before
// main (or destroyed after it) can still report.
struct RecorderState {
  Platform::CriticalSection lock;
  UnexpectedCalls::Hook hook;
  std::vector<std::string> calls;
  std::vector<Allowance> allowances;  // innermost last
};

RecorderState& state() {
  static RecorderState* recorder = new RecorderState;  // never destroyed: see above
  return *recorder;
}

}  // namespace

UnexpectedCalls& UnexpectedCalls::instance() {
  static UnexpectedCalls recorder;
  return recorder;
}

void UnexpectedCalls::report(const std::string& description) {
  RecorderState& recorder = state();
  Hook hook;
  {
    Platform::CriticalSectionLock hold(recorder.lock);
    for (auto it = recorder.allowances.rbegin(); it != recorder.allowances.rend(); ++it) {
      // A plain prefix test: "remote.reserved" matches "remote.reserved4", and an empty prefix
      // matches every report.
      if (description.compare(0, it->prefix.size(), it->prefix) == 0) {
        ++it->owner->count_;
        return;
      }
    }
    recorder.calls.push_back(description);
    // Copied under the lock and called after it is released, so the hook can itself use the
    // recorder.
    hook = recorder.hook;
  }
  if (hook) hook(description);
}

UnexpectedCalls::Hook UnexpectedCalls::setHook(Hook hook) {
  RecorderState& recorder = state();
  Platform::CriticalSectionLock hold(recorder.lock);
  // After the swap, the parameter holds the previous hook, which is returned.
  std::swap(recorder.hook, hook);
  return hook;
}

std::vector<std::string> UnexpectedCalls::calls() const {
  RecorderState& recorder = state();
  Platform::CriticalSectionLock hold(recorder.lock);
  return recorder.calls;
}

void UnexpectedCalls::clear() {
  RecorderState& recorder = state();
  Platform::CriticalSectionLock hold(recorder.lock);
  recorder.calls.clear();
}

AllowUnexpected::AllowUnexpected(std::string prefix) {
  RecorderState& recorder = state();
  Platform::CriticalSectionLock hold(recorder.lock);
  recorder.allowances.push_back(Allowance{this, std::move(prefix)});
}

AllowUnexpected::~AllowUnexpected() {
  RecorderState& recorder = state();
  Platform::CriticalSectionLock hold(recorder.lock);
  for (auto it = recorder.allowances.begin(); it != recorder.allowances.end(); ++it) {
    // Searched by owner instead of popping the last entry, so allowances may end in any order.
    if (it->owner == this) {
      recorder.allowances.erase(it);
      return;
    }
  }
}

int AllowUnexpected::count() const {
  RecorderState& recorder = state();
  Platform::CriticalSectionLock hold(recorder.lock);
  return count_;
}

void reportUnexpected(const std::string& description) {
  UnexpectedCalls::instance().report(description);
}

}  // namespace Corvalune::Sim
