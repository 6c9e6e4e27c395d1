#include "remote/qj412_hwremote.h"

#include "host/object_model.h"

namespace Corvalune {

QJ412_HWRemote::QJ412_HWRemote() = default;

QJ412_HWRemote::~QJ412_HWRemote() {
  // The host normally disconnects first; when it did not, the threads still
  // refer to this object and must end before it goes.
  stopThreads();
  if (transportPosition != nullptr) {
    transportPosition->release();
    transportPosition = nullptr;
  }
}

}  // namespace Corvalune
