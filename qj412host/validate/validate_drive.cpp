/*
 * Drives one host session against a loaded module, from loading it to listing what it left behind.
 * The constructor sets up the simulated host and what it offers; load comes next, then
 * startObjects, which creates the factory, the service, a short-lived detection object and the
 * remote object. Input goes through send, and host time moves on in pass, which taps, chords and
 * selections reach through settle. The host's fault plan numbers the calls, and phase notes where
 * each stage begins in that numbering. leftOnHost reads the reference counts and registrations
 * once the objects are gone.
 */
#include "qj412host/validate/validate_drive.h"

#include <cstring>

#include "platform/platform.h"
#include "simhost/core/sim_unexpected.h"

namespace Corvalune::Host {

namespace {

constexpr int32 kStartTime = 1000;
constexpr int32 kOneClickOn = 1;
constexpr int32 kOneClickBack = 65;
constexpr int32 kPressed = 127;
// How long the module's threads get after a step, and the bound on waiting
// for the effect of their work.
constexpr int kThreadPauseMs = 1;
// At the 10 ms of host time a settle advances, 200 passes make 2000 ms.
constexpr int kRecoveryPasses = 200;

}  // namespace

// The event is private to this function and nothing signals it, so the timeout ends the wait. It
// is made once and kept; when it cannot be made, the function returns without pausing.
void pauseMs(int milliseconds) {
  static Platform::Event* const pause = Platform::createEvent(nullptr);
  if (pause != nullptr) Platform::waitForEvent(pause, static_cast<std::uint32_t>(milliseconds));
}

bool threadsReturnTo(std::int64_t baseline, std::int64_t* now) {
  constexpr int kBoundMs = 10000;
  std::int64_t count = Platform::processThreadCount();
  // Adds up the pauses asked for, not time measured: at most 10000 / 5 = 2000 polls. A count
  // already at or below the baseline skips the loop.
  for (int waited = 0; count > baseline && waited < kBoundMs; waited += 5) {
    pauseMs(5);
    count = Platform::processThreadCount();
  }
  if (now != nullptr) *now = count;
  return baseline < 0 || count <= baseline;
}

Drive::Drive(Setup setup)
    : setup_(setup), unexpectedLock_(std::make_unique<Platform::CriticalSection>()) {
  host_.setTime(kStartTime);
  if (setup_.project) {
    project_ = std::make_unique<Sim::SimProject>(host_, 3, true);
    host_.offer(IID_IKeyCommands, static_cast<IKeyCommands*>(&keys_));
    host_.offer(IID_IHostSettings, static_cast<IHostSettings*>(&settings_));
  } else {
    // Nothing but the root: not even the clock.
    host_.withhold(IID_IIdleManager);
  }
  // Must follow the making of project_: newFramework builds a surface only when there is a
  // project.
  newFramework();
  // The ports consult the host's own plan, so their calls share one numbering with the host's.
  ports_.useFaultPlan(&host_.faults(), "ports");
  for (Sim::SimPort* port : {&portIn_, &portOut_}) port->useFaultPlan(&host_.faults(), "port");
  // Without a device the port list is still offered below, but with no ports in it.
  if (setup_.device) {
    ports_.add(&portIn_);
    ports_.add(&portOut_);
  }
  devices_.setCreatedDevice(createdDevice_.asObject());
  host_.offer(IID_IPortList, static_cast<IPortList*>(&ports_));
  host_.offer(IID_IRemoteDeviceList, static_cast<IRemoteDeviceList*>(&devices_));
  if (project_ && setup_.device) project_->setDevicePresent(true);
  // The hook sits on one shared instance and captures this, so the destructor has to take it off
  // again. The lock lets calls be noted from any thread while leftOnHost reads the list.
  Sim::UnexpectedCalls::instance().setHook([this](const std::string& call) {
    Platform::CriticalSectionLock hold(*unexpectedLock_);
    unexpected_.push_back(call);
  });
}

// Notes what is still outstanding on the outgoing framework before replacing it, because its
// counts go with it. Each note begins with "; ", which leftOnHost relies on when it cuts the first
// two characters.
void Drive::newFramework() {
  if (framework_) {
    if (framework_->heldReferences() != 0)
      frameworksLeft_ += "; holds an earlier remote framework " +
                         std::to_string(framework_->heldReferences()) + " times";
    if (framework_->overReleasesTotal() != 0)
      frameworksLeft_ += "; releases too many on an earlier remote framework";
  }
  // The surface was built on the old framework, so it goes before that framework is destroyed.
  surface_.reset();
  framework_ = std::make_unique<Sim::SimRemoteFramework>(host_);
  framework_->setControlRoomAnswer(true);
  if (project_) surface_ = std::make_unique<Sim::SimSurface>(*project_, *framework_, keys_);
}

Drive::~Drive() {
  // The module is ended while the simulated host's members still stand, as its objects may call
  // them on their way out.
  shutdown();
  Sim::UnexpectedCalls::instance().setHook(nullptr);
  // These members are declared after host_ and so are destroyed before it; withdrawing them keeps
  // the host from holding pointers to dead objects.
  for (const FUID* iid :
       {&IID_IKeyCommands, &IID_IHostSettings, &IID_IPortList, &IID_IRemoteDeviceList})
    host_.withhold(*iid);
}

// Stores the position the next numbered call will get: after 41 calls the phase starts at 42. A
// phase without numbered calls shares its position with the one that follows.
void Drive::phase(const std::string& name) {
  phases_.emplace_back(name, host_.faults().callCount() + 1);
}

bool Drive::start(const std::string& modulePath, std::string& error) {
  return load(modulePath, error) && startObjects(error);
}

bool Drive::load(const std::string& modulePath, std::string& error) {
  // Only the host thread's calls are numbered: the threads' order is the
  // scheduler's.
  host_.faults().countOnThread(Platform::currentThreadId());
  phase("load");
  if (!module_.load(modulePath, error)) return false;
  // Set before initDll runs, so that shutdown also unloads a module whose initialisation failed.
  loaded_ = true;
  return module_.initDll(error);
}

bool Drive::startObjects(std::string& error) {
  factory_ = module_.factory(static_cast<IHostEnvironment*>(&environment_), error);
  if (factory_ == nullptr) return false;
  FUnknown* context = project_ ? project_->context() : host_.context();

  phase("service initialise");
  service_ = createClass<IPluginBase>(factory_, "Service", IID_IPluginBase);
  if (service_ != nullptr) service_->initialize(context);
  pass();

  phase("detection");
  if (auto* detection = createClass<IPluginBase>(factory_, "Device Detection", IID_IPluginBase)) {
    if (detection->initialize(context) == kResultOk) {
      void* detector = nullptr;
      // The reference gained here is given back by run->release(), apart from the release of the
      // detection object itself.
      if (detection->queryInterface(IID_IDetector.bytes(), &detector) == kResultOk && detector) {
        auto* run = static_cast<IDetector*>(detector);
        DetectionCategories categories{nullptr, nullptr, nullptr};
        run->readCategories(&categories);
        run->detect();
        run->release();
      }
    }
    detection->terminate();
    detection->release();
  }
  // From here on the device list answers a find with 1, but only if detection assigned something
  // to the created device.
  if (!createdDevice_.assigned().empty()) devices_.setFindAnswer(1);

  phase("remote connect");
  // Declared controls show that an earlier remote object used this framework, as when startObjects
  // runs again after stopObjects. On a first start there are none, and the constructor's framework
  // serves.
  if (!framework_->declaredControls().empty()) newFramework();
  remote_ = createClass<IHWRemote>(factory_, "Remote Devices", IID_IHWRemote);
  if (remote_ != nullptr) {
    remote_->initialize(context);
    remote_->connectHost(framework_.get());
    // Attached before activate, so that the surface is already in place when the remote object
    // starts working.
    if (surface_) surface_->attach(remote_);
    remote_->activate();
  }
  pass(2);

  phase("project activation");
  if (project_) {
    for (IProjectNotification* notification : project_->projects.notifications())
      notification->projectActivated(Sim::SimProject::kProjectHandle);
  }
  pass(2);
  return true;
}

// Input reaches the remote object before the idle work, and feedback goes out after it, so one
// pass can carry a control's effect back to the surface. The clock moves last: pass(2) with the
// default step advances 2 * 10 = 20 ms.
void Drive::pass(int times, int stepMs) {
  for (int i = 0; i < times; ++i) {
    if (surface_) surface_->deliverReports();
    // Without a project the constructor withholds the clock, and no idle handlers are run.
    if (host_.offered(IID_IIdleManager.bytes()) != nullptr) host_.idleManager().runIdle();
    if (remote_ != nullptr) remote_->idleTick();
    if (surface_) surface_->sendFeedback();
    host_.advance(stepMs);
  }
}

// The pause comes first so that whatever the threads finish in it can be picked up by the pass.
void Drive::settle() {
  pauseMs(kThreadPauseMs);
  pass();
}

int32 Drive::rowOf(const std::string& control) const {
  return surface_ ? surface_->rowOf(control) : -1;
}

// A row the surface knows travels as a MIDI message, as from the real controller; another row is
// handed straight to the remote object. A negative row, which rowOf gives for an undeclared
// control, is dropped, so tap and chord then only let time pass.
void Drive::send(int32 row, int32 value) {
  if (remote_ == nullptr || row < 0) return;
  if (surface_ && surface_->row(row) != nullptr)
    surface_->receive(surface_->midiOf(row, value));
  else
    remote_->controlInput(row, value);
}

void Drive::tap(const std::string& control) {
  send(control, kPressed);
  settle();
  send(control, 0);
  settle();
}

// Both presses go out before the first settle, so the two controls are held together when the pass
// runs.
void Drive::chord(const std::string& first, const std::string& second) {
  send(first, kPressed);
  send(second, kPressed);
  settle();
  send(first, 0);
  send(second, 0);
  settle();
}

void Drive::selectChannel(int32 index) {
  if (!project_ || index < 0 || index >= project_->channelCount()) return;
  project_->select(index);
  settle();
}

void Drive::transport(bool playing) {
  if (!project_) return;
  Sim::SimParameter& start = *project_->transportParameter("start");
  start.setCurrent(playing ? 1.0 : 0.0);
  // Sent after the value is set, so a dependent that reads the parameter on being told finds the
  // new value.
  start.notifyChange();
  settle();
}

void Drive::automationWrite(bool on) {
  if (!project_) return;
  if (Sim::SimChannel* channel = project_->selectedChannel()) {
    Sim::SimParameter& write = *channel->strip("writeEnable");
    write.setCurrent(on ? 1.0 : 0.0);
    write.notifyChange();
  }
  settle();
}

void Drive::everyControl() {
  // The controller's 57 rows even when the module declared none.
  constexpr std::size_t kControllerRows = 57;
  std::size_t rows = framework_->declaredControls().size();
  if (rows == 0) rows = kControllerRows;
  for (std::size_t row = 0; row < rows; ++row) {
    // All four values of a row go out before one settle: 57 rows make 228 sends and 57 settles.
    // The final 0 leaves the control released.
    for (const int32 value : {kOneClickOn, kOneClickBack, kPressed, 0})
      send(static_cast<int32>(row), value);
    settle();
  }
  pass(2);
}

// Each step starts from the mode the step before left, so the order matters, and the extra passes
// let a change be taken in before the next input. Without a project there is no surface to find
// the names, and nothing is sent.
void Drive::knobModes() {
  chord("EQType", "AllBypass");
  pass(2);
  send("EQ1_Q", kOneClickOn);
  send("EQ1_Gain", kOneClickOn);
  settle();
  tap("AllBypass");
  pass(2);
  tap("EQType");
  pass(2);
  chord("EQType", "AllBypass");
  pass(2);
  tap("EQType");
  tap("EQType");
  pass(2);
}

bool Drive::recovers(std::string& why) {
  if (!project_ || remote_ == nullptr) {
    why = "no project or no remote object";
    return false;
  }
  // A channel other than the one selected now, so that the service must
  // follow.
  Sim::SimChannel* selected = project_->selectedChannel();
  // With channel 0 selected the target is 1; with another channel, or none, it is 0.
  const int32 target = selected == &project_->channel(0) ? 1 : 0;
  project_->select(target);
  Sim::SimParameter& pan = project_->channel(target).pan();
  const double before = pan.value();
  const int32 pan0 = rowOf("Pan");
  // Pass 0 sends no click, which gives the service a pass to follow the selection. Clicks on fall
  // at 1, 9, 17 and so on, clicks back at 5, 13, 21. The value is compared after every settle, so
  // a click back cannot hide an earlier move.
  for (int i = 0; i < kRecoveryPasses; ++i) {
    // A click each few passes, one way and then the other (a pan at its
    // end moves only back), until one reaches the channel's pan.
    if (i % 8 == 1) send(pan0, kOneClickOn);
    if (i % 8 == 5) send(pan0, kOneClickBack);
    settle();
    if (pan.value() != before) return true;
  }
  why = "after the host answered normally again the pan knob did not move the newly selected " +
        project_->channel(target).name() + "'s pan within " + std::to_string(kRecoveryPasses) +
        " idle passes";
  return false;
}

void Drive::shutdown() {
  stopObjects();
  // Unloading waits until the objects are released, since their code lives in the module. The flag
  // keeps a second call from unloading again.
  if (loaded_) {
    module_.unload();
    loaded_ = false;
  }
}

void Drive::stopObjects() {
  endObjects(remote_, service_, factory_, [this] {
    if (surface_) surface_->attach(nullptr);
  });
}

std::string Drive::leftOnHost(int refusedRemovals) {
  std::string left;
  auto add = [&left](const std::string& what) { left += (left.empty() ? "" : "; ") + what; };
  if (project_) {
    for (const std::string& held : project_->referencesHeld()) add("holds " + held);
    // Up to refusedRemovals registrations pass unreported; above that the full number is given.
    // With 2 refused and 3 registered, the text says 3.
    if (project_->registrationCount() > refusedRemovals) {
      std::string where;
      std::vector<Sim::SimNotifier*> notifiers = {&project_->mixer, &project_->mixerSelected};
      for (int32 i = 0; i < project_->channelCount(); ++i)
        notifiers.push_back(&project_->channel(i).selected());
      for (auto& entry : project_->parameters()) notifiers.push_back(entry.second);
      for (Sim::SimNotifier* notifier : notifiers)
        if (!notifier->dependents().empty())
          where += (where.empty() ? "" : ", ") + notifier->notifierName();
      add(std::to_string(project_->registrationCount()) + " dependents left registered (on " +
          where + ")");
    }
    if (project_->overReleases() != 0)
      add(std::to_string(project_->overReleases()) + " releases too many on the project");
    if (!project_->projects.notifications().empty()) add("a project notification left");
  }
  if (!host_.idleManager().handlers().empty()) add("an idle handler left");
  if (framework_->heldReferences() != 0)
    add("holds the remote framework " + std::to_string(framework_->heldReferences()) + " times");
  if (framework_->overReleasesTotal() != 0) add("releases too many on the remote framework");
  if (!frameworksLeft_.empty()) add(frameworksLeft_.substr(2));
  // A positive count is a reference still held, a negative one a release too many: -2 on the clock
  // reads "released too often: the clock 2 times".
  const std::pair<const char*, std::int32_t> extra[] = {
      {"key commands", keys_.extraReferences()},
      {"host settings", settings_.extraReferences()},
      {"host environment", environment_.extraReferences()},
      {"port list", ports_.extraReferences()},
      {"device list", devices_.extraReferences()},
      {"created device", createdDevice_.extraReferences()},
      {"ports", portIn_.extraReferences() + portOut_.extraReferences()},
      {"host root", host_.root().extraReferences()},
      {"clock", host_.idleManager().extraReferences()}};
  for (const auto& entry : extra)
    if (entry.second != 0)
      add(std::string(entry.second > 0 ? "holds the " : "released too often: the ") + entry.first +
          " " + std::to_string(entry.second > 0 ? entry.second : -entry.second) + " times");
  Platform::CriticalSectionLock hold(*unexpectedLock_);
  for (const std::string& call : unexpected_) add("unexpected call " + call);
  return left;
}

}  // namespace Corvalune::Host
