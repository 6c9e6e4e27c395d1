#include "hostaccess/host_time.h"

#include "host/object_model.h"
#include "hostaccess/host_request.h"

namespace Corvalune {

bool readHostTime(IHostRoot* root, int32* time) {
  auto idle = requestRef<IIdleManager>(root, IID_IIdleManager);
  if (!idle) return false;
  const int32 now = idle->getTime();
  idle.release();
  if (time != nullptr) *time = now;
  return true;
}

bool hasElapsed(IHostRoot* root, int32* last, int32 threshold, bool restart) {
  if (last == nullptr) return false;
  int32 now = 0;
  if (root != nullptr && !readHostTime(root, &now)) return false;
  // The difference in the clock's own 32-bit arithmetic: a clock that wraps
  // forward still gives the small positive step it took.
  const int32 difference =
      static_cast<int32>(static_cast<uint32>(now) - static_cast<uint32>(*last));
  if (difference >= 0 && difference < threshold) return false;
  // Reached, or negative: the clock went back, and waiting for it to catch up
  // could take arbitrarily long.
  if (restart) *last = now;
  return true;
}

}  // namespace Corvalune
