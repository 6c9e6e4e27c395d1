/*
 * Sets up a simulated host around the loaded module, brings the service and then the remote object
 * to life, and takes them down again. The constructor only prepares the host and what it offers;
 * `start` creates the module's objects and returns true once a knob click has changed a parameter
 * of the project. `shutdown` ends those objects, checks what the module still holds on the host,
 * then unloads it; the destructor calls it too.
 */
#include "qj412host/bench/bench_rig.h"

#include <cstring>

#include "platform/platform.h"

namespace Corvalune::Host {

namespace {

// Idle passes, with a real pause between them so that the module's threads
// run, until `done` holds or the bound has passed.
template <class Done>
bool passUntil(BenchRig& rig, Done done) {
  // The lock is local, so no other thread can signal it: the wait serves purely as a pause.
  Platform::ConditionLock pause;
  Platform::ConditionLockHold hold(pause);
  for (int pass = 0; pass < 2000; ++pass) {
    rig.idlePass();
    if (done()) return true;
    hold.wait(5);
  }
  return false;
}

}  // namespace

BenchRig::BenchRig(ModuleLink& module, int channels)
    : module_(module), project_(host_, channels, false) {
  host_.setRecording(false);
  host_.setTime(1000);
  host_.followRealTime();
  framework_.setControlRoomAnswer(true);
  devices_.setFindAnswer(1);
  host_.offer(IID_IKeyCommands, static_cast<IKeyCommands*>(&keys_));
  host_.offer(IID_IHostSettings, static_cast<IHostSettings*>(&settings_));
  host_.offer(IID_IPortList, static_cast<IPortList*>(&ports_));
  host_.offer(IID_IRemoteDeviceList, static_cast<IRemoteDeviceList*>(&devices_));
}

BenchRig::~BenchRig() { shutdown(); }

// With no channel selected this falls back to channel 0, so the project needs at least one
// channel.
Sim::SimParameter& BenchRig::pan() {
  Sim::SimChannel* channel = project_.selectedChannel();
  return channel != nullptr ? channel->pan() : project_.channel(0).pan();
}

// The row is the index in the declared list, so null or unnamed entries are skipped but still
// counted.
int32 BenchRig::rowOf(const char* control) const {
  const auto& rows = framework_.declaredControls();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i] != nullptr && rows[i]->name != nullptr && std::strcmp(control, rows[i]->name) == 0)
      return static_cast<int32>(i);
  return -1;
}

bool BenchRig::start(std::string& error) {
  factory_ = module_.start(static_cast<IHostEnvironment*>(&environment_), error);
  if (factory_ == nullptr) return false;
  // Set before the objects are created, so that `shutdown` also cleans up after a failure further
  // down.
  started_ = true;
  service_ = createClass<IPluginBase>(factory_, "Service", IID_IPluginBase);
  if (service_ == nullptr) {
    error = "the factory did not create the service";
    return false;
  }
  if (service_->initialize(project_.context()) != kResultOk) {
    error = "the service did not initialise";
    return false;
  }
  // The controller is known to the host: its device object exists.
  project_.setDevicePresent(true);
  remote_ = createClass<IHWRemote>(factory_, "Remote Devices", IID_IHWRemote);
  if (remote_ == nullptr) {
    error = "the factory did not create the remote object";
    return false;
  }
  remote_->initialize(project_.context());
  if (!remote_->connectHost(&framework_)) {
    error = "the remote object did not connect";
    return false;
  }
  remote_->activate();
  for (IProjectNotification* notification : project_.projects.notifications())
    notification->projectActivated(Sim::SimProject::kProjectHandle);
  if (rowOf("Pan") < 0 || rowOf("Mute") < 0) {
    error = "the remote object declared no \"Pan\" or \"Mute\" control";
    return false;
  }
  // Bound once a click on the pan knob reaches the pan.
  const int32 panRow = rowOf("Pan");
  Sim::SimParameter& pan = this->pan();
  bool up = true;
  // Each try clicks, pauses and runs a second idle pass before comparing write counts. The value
  // alternates, 1 then 65, so repeated tries do not all send the same click.
  if (!passUntil(*this, [&] {
        const std::uint64_t writes = pan.writeCount();
        controlInput(panRow, up ? 1 : 65);
        up = !up;
        Platform::ConditionLock pause;
        Platform::ConditionLockHold hold(pause);
        hold.wait(5);
        idlePass();
        return pan.writeCount() != writes;
      })) {
    error = "the service never applied a knob click to the selected channel";
    return false;
  }
  return true;
}

bool BenchRig::shutdown() {
  if (!started_) return true;
  // Cleared first, so a second call, such as the destructor's, returns true whatever the first one
  // found.
  started_ = false;
  endObjects(remote_, service_, factory_);
  // Counted after the objects have ended, since a running module may still hold references and
  // registrations, and before the module is unloaded.
  const bool clean = project_.referencesHeld().empty() && framework_.heldReferences() == 0 &&
                     project_.registrationCount() == 0 && project_.overReleases() == 0 &&
                     framework_.overReleasesTotal() == 0;
  module_.unload();
  return clean;
}

}  // namespace Corvalune::Host
