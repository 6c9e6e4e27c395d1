#include "service/mixer_monitor.h"

#include "host/module_interfaces.h"
#include "host/object_model.h"
#include "hostaccess/host_request.h"
#include "hostaccess/host_root.h"

namespace Corvalune {

namespace {

constexpr const char* kMixerName = "Mixer";
constexpr const char* kSelectedMember = "selected";

}  // namespace

MixerMonitor::MixerMonitor() = default;

MixerMonitor::~MixerMonitor() {
  detach();
  // The last chance for the removals the host refused, those of the detach
  // above included; what it refuses once more is given up.
  refused_.retry();
  registry_.release();
  root_.release();
}

bool MixerMonitor::attach(IDependent* dependent) {
  IHostRoot* root = hostRoot.load();
  if (dependent == nullptr || root == nullptr) return false;

  // The service detaches before it attaches again; a monitor that is still
  // attached is detached here as well, so that its counted values and
  // registrations are not lost with the old fields.
  detach();

  // Registrations on another root's objects were removed above; the next one
  // is made with the new root's registry.
  if (root != root_.get()) registry_.release();
  root_ = CountedRef<IHostRoot>::share(root);
  dependent_ = dependent;

  auto directory = requestRef<IObjectDirectory>(root_.get(), IID_IObjectDirectory);
  if (!directory) return false;
  IHostObject* mixer = directory->findObject(kMixerName, 0);
  mixer_.store(mixer);
  if (mixer == nullptr) return false;
  mixerSelected_ = CountedRef<IHostValue>::adopt(mixer->getMember(kSelectedMember));
  return static_cast<bool>(mixerSelected_);
}

bool MixerMonitor::followChannel() {
  dropChannel();
  IHostObject* mixer = mixer_.load();
  if (mixer != nullptr && mixerSelected_) channel_ = mixer->getChild(mixerSelected_->getInt());
  if (channel_ != nullptr)
    channelSelected_ = CountedRef<IHostValue>::adopt(channel_->getMember(kSelectedMember));
  return channel_ != nullptr && channelSelected_;
}

void MixerMonitor::dropChannel() {
  removeDependency(channelSelected_.get());
  channelSelected_.release();
  channel_ = nullptr;
}

void MixerMonitor::detach() {
  dropChannel();
  removeDependency(mixerSelected_.get());
  mixerSelected_.release();
  removeDependency(mixer_.load());
  mixer_.store(nullptr);
}

bool MixerMonitor::addDependency(FUnknown* object) {
  if (dependent_ == nullptr || object == nullptr) return false;
  if (!registry_) registry_ = requestRef<IDependencyRegistry>(root_.get(), IID_IDependencyRegistry);
  if (!registry_) return false;
  return registry_->addDependent(object, dependent_) == kResultOk;
}

bool MixerMonitor::removeDependency(FUnknown* object) {
  if (dependent_ == nullptr || object == nullptr) return false;
  // A refused removal stays recorded, with a reference to the object, so
  // that it can be tried again after the monitor has let go of the object.
  if (registry_) return refused_.remove(registry_.get(), object, dependent_);
  // No registration was made through this monitor: the removal is passed to
  // the host, whose answer does not matter.
  return removeDependentVia(root_.get(), object, dependent_);
}

void MixerMonitor::retryRefusedRemovals() { refused_.retry(); }

}  // namespace Corvalune
