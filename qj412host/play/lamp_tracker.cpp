/*
 * Tells a lamp's state from the values sent to its row. sent() records each change of value with
 * its host time, and the queries count the recent ones, so a repeated value never counts.
 */
#include "qj412host/play/lamp_tracker.h"

#include "simhost/surface/sim_device_vocabulary.h"

namespace Corvalune::Host {

void LampTracker::sent(int32 row, int32 value, int32 now) {
  Row& lamp = rows_[row];
  if (lamp.value != value) lamp.changes.emplace_back(now, value);
  lamp.value = value;
  if (row == Sim::kFaderRow) fader_ = value;
}

int32 LampTracker::value(int32 row) const {
  const auto found = rows_.find(row);
  return found == rows_.end() ? 0 : found->second.value;
}

int LampTracker::recentChanges(int32 row, int32 now) const {
  const auto found = rows_.find(row);
  if (found == rows_.end()) return 0;
  // Changes that a mode switch makes at one moment are no blinking.
  int changes = 0;
  int32 lastCounted = 0;
  for (const auto& change : found->second.changes) {
    if (change.first < now - kBlinkWindowMs) continue;
    // Changes at 0, 0 and 310 ms count as two: the second is within 300 ms of the first.
    if (changes > 0 && change.first - lastCounted < kBlinkGapMs) continue;
    ++changes;
    lastCounted = change.first;
  }
  return changes;
}

std::string LampTracker::state(int32 row, int32 now) const {
  return blinking(row, now) ? "blinking" : value(row) > 0 ? "on" : "off";
}

}  // namespace Corvalune::Host
