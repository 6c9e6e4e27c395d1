#pragma once

// What the module shows on the controller: each row's last value with the
// host time of its changes, from which a lamp is on, off or blinking, and
// the motor fader's last position.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "com/types.h"

namespace Corvalune::Host {

class LampTracker {
 public:
  // The module sent `value` to `row` at host time `now`.
  void sent(int32 row, int32 value, int32 now);
  // The row's last value, 0 before any.
  int32 value(int32 row) const;
  // How many times the row changed lately, the changes of one moment
  // counted once.
  int recentChanges(int32 row, int32 now) const;
  bool blinking(int32 row, int32 now) const { return recentChanges(row, now) >= kBlinkChanges; }
  // "on", "off" or "blinking".
  std::string state(int32 row, int32 now) const;
  // The motor fader's last position, -1 before any.
  int32 fader() const { return fader_; }

 private:
  // A lamp that changed three times or more within the window, the changes
  // apart, blinks.
  static constexpr int kBlinkChanges = 3;
  static constexpr int32 kBlinkWindowMs = 1600;
  static constexpr int32 kBlinkGapMs = 300;

  struct Row {
    int32 value = 0;
    std::vector<std::pair<int32, int32>> changes;  // host time, value
  };
  std::map<int32, Row> rows_;
  int32 fader_ = -1;
};

}  // namespace Corvalune::Host
