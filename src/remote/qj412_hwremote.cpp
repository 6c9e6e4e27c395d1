#include "remote/qj412_hwremote.h"

#include "device/device_protocol.h"
#include "device/message_queue.h"
#include "host/object_model.h"
#include "hostaccess/host_request.h"
#include "hostaccess/host_root.h"

namespace Corvalune {

QJ412_HWRemote::QJ412_HWRemote() = default;

QJ412_HWRemote::~QJ412_HWRemote() {
  // The host normally disconnects first; when it did not, the threads still
  // refer to this object and must end before it goes.
  stopThreads();
  transportPosition.release();
}

void PLUGIN_API QJ412_HWRemote::relayC(int32 value) {
  if (value != 0) HWRemoteBase::relayC(value);
}

void QJ412_HWRemote::passToHost(int32 control, int32 value) {
  if (host != nullptr) host->dispatchInput(control, value);
}

void QJ412_HWRemote::sendToDevice(int32 control, int32 value) {
  if (host != nullptr) host->sendControlValue(controlTable, control, value);
}

void QJ412_HWRemote::runKeyCommand(const char* category, const char* name) {
  if (auto commands = requestRef<IKeyCommands>(hostRoot.load(), IID_IKeyCommands))
    commands->runCommand(category, name);
}

void QJ412_HWRemote::postToService(uint8* message) {
  // The queue frees what it cannot take.
  if (message != nullptr) receivingQueue.post(message);
}

void QJ412_HWRemote::Actions::postKnobMode(int32 mode) { postToService(newKnobMode(mode)); }

}  // namespace Corvalune
