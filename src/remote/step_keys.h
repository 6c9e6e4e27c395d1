#pragma once

// StepKeys: "NextCH" and "PrevCH" (controls 24 and 25). A key steps the track
// selection once, after 100 ms held or at an earlier release, repeats after
// 500 ms held and then every 50 ms until released. Pressed together they fold
// the project's tracks: a chord released within 500 ms toggles the folding of
// the selected track, a chord held for 500 ms folds all tracks. The keys never
// reach the host themselves; each step is a press and a release of the key
// for the host's binding.
//
// A member of the remote object; every operation runs on the host thread.

#include "com/types.h"
#include "remote/remote_actions.h"
#include "remote/remote_clock.h"
#include "remote/simultaneous_press.h"

namespace Corvalune {

class StepKeys {
 public:
  // A lone key steps once held this long (or at an earlier release).
  static constexpr int32 kSingleWindow = 100;
  // Both keys held this long fold all tracks.
  static constexpr int32 kChordWindow = 500;
  // A held key repeats this long after it went down, then at every interval.
  static constexpr int32 kFirstRepeat = 500;
  static constexpr int32 kRepeatInterval = 50;

  static constexpr const char* kCommandCategory = "Project";
  static constexpr const char* kToggleFolding = "Folding: Toggle Selected Track";
  static constexpr const char* kFoldTracks = "Folding: Fold Tracks";

  explicit StepKeys(RemoteClock clock = RemoteClock());

  // A press (value not 0) or release of "NextCH" or "PrevCH".
  void onKey(int32 control, int32 value, RemoteActions& actions);
  // Whether a step key is down: the tick is then due on every idle tick.
  bool active() const { return heldSince_ != 0; }
  // The chord windows and the repeat.
  void tick(RemoteActions& actions);

  int32 heldKey() const { return heldStepKey_; }

 private:
  enum RepeatState : int32 { kNoRepeat = 0, kAwaitingRepeat = 1, kRepeating = 2 };

  void click(int32 control, RemoteActions& actions) const;

  RemoteClock clock_;
  // The key pressed last and still down, or -1.
  int32 heldStepKey_ = -1;
  // When it went down, later when it last repeated; 0 while no key is down.
  int32 heldSince_ = 0;
  int32 repeatState_ = kNoRepeat;
  SimultaneousPress press_;
};

}  // namespace Corvalune
