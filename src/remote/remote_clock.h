#pragma once

// The clock of the remote object's timers: the host's millisecond clock,
// reached through a host-root holder (the module-wide `hostRoot` unless a test
// gives its own). The root is read at each use, not copied once, so a root
// that the service releases at its termination is never used afterwards, and
// a root that is published after the remote object was created still gives it
// a clock.

#include <atomic>

#include "com/types.h"
#include "hostaccess/host_root.h"
#include "hostaccess/host_time.h"

namespace Corvalune {

class RemoteClock {
 public:
  explicit RemoteClock(const std::atomic<IHostRoot*>& root = hostRoot) : root_(&root) {}

  // The host root now, or null while there is no host.
  IHostRoot* root() const { return root_->load(); }
  // The time now; 0 without a root. False when the root has no clock, and
  // `time` is then untouched.
  bool now(int32* time) const {
    IHostRoot* r = root();
    if (r == nullptr) {
      *time = 0;
      return true;
    }
    return readHostTime(r, time);
  }
  // Whether `threshold` ms have passed since *last (a negative difference
  // counts as passed); with `restart`, a passed test moves *last to now.
  bool elapsed(int32* last, int32 threshold, bool restart) const {
    return hasElapsed(root(), last, threshold, restart);
  }

 private:
  const std::atomic<IHostRoot*>* root_;
};

}  // namespace Corvalune
