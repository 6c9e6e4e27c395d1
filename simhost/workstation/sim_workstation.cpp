/*
 * Builds a simulated host from its parts and drives a module's objects through start, main-loop
 * passes and end. The constructor offers the parts through the host; start() then takes the
 * factory and runs the service, the detection, the remote object and the project's activation in
 * turn, keeping the objects' answers in started_. pass() moves notifications, page reports, idle
 * work and feedback between project, surface and remote object. end() lets go of the remote
 * object, the service and the factory, after which leftOnHost() lists what the module kept.
 * reset() readies the same parts for another session.
 */
#include "simhost/workstation/sim_workstation.h"

#include <utility>

#include "platform/platform.h"

namespace Corvalune::Sim {

// Walks the table in order and stops at the first match, so a second class of the same category is
// never reached. `info` is written only on success; an empty table gives false.
bool findClass(IPluginFactory* factory, const char* category, ClassInfo& info) {
  const int32 count = factory->classCount();
  for (int32 i = 0; i < count; ++i) {
    ClassInfo candidate{};
    // A record that cannot be read is passed over rather than ending the search, as a later one
    // may still match.
    if (factory->readClassInfo(i, &candidate) != kResultOk) continue;
    // The bound is the whole field, so a category that fills it without a terminator is not read
    // past its end. The match is still exact: "Service 2" differs from "Service" at the eighth
    // character, a space against the terminator.
    if (std::strncmp(candidate.category, category, sizeof candidate.category) == 0) {
      info = candidate;
      return true;
    }
  }
  return false;
}

// The reports of unexpected calls, from any thread, and the hook that was
// set before the workstation's.
struct SimWorkstation::Unexpected {
  // Guards both lists, since reports come from any thread; `previous` is called outside it.
  Platform::CriticalSection lock;
  std::vector<std::string> fresh;  // since the last takeUnexpected
  std::vector<std::string> all;
  UnexpectedCalls::Hook previous;
};

// The clock stands still over these two passes, as no step is given. A listener that overrides
// this gets no passes unless it runs them itself; `workstation` is set by start() before the first
// part.
void SimWorkstation::StartListener::phaseDone(const char*) {
  if (workstation != nullptr) workstation->passes(2);
}

namespace {

// Two passes after each part of the start, when the caller has nothing to
// add.
class DefaultListener final : public SimWorkstation::StartListener {};

}  // namespace

SimWorkstation::SimWorkstation(Setup setup)
    : setup_(setup), unexpected_(std::make_unique<Unexpected>()) {
  host_.setTime(setup_.startTime);
  // The project comes before newFramework(), which builds the surface on it. Whether the clock is
  // offered here also decides if pass() runs the idle handlers.
  if (setup_.project) {
    project_ = std::make_unique<SimProject>(host_, setup_.audioChannels, setup_.midiChannel);
    host_.offer(IID_IKeyCommands, static_cast<IKeyCommands*>(&keys_));
    host_.offer(IID_IHostSettings, static_cast<IHostSettings*>(&settings_));
  } else {
    // Nothing but the root: not even the clock.
    host_.withhold(IID_IIdleManager);
  }
  newFramework();
  ports_.useFaultPlan(&host_.faults(), "ports");
  for (SimPort* port : {&portIn_, &portOut_}) port->useFaultPlan(&host_.faults(), "port");
  if (setup_.controllerPorts) {
    ports_.add(&portIn_);
    ports_.add(&portOut_);
  }
  for (const Setup::Port& port : setup_.systemPorts) {
    // Held by pointer so that a port's address stays the same while the vector grows: the port
    // list keeps that address and portOf() compares it.
    systemPorts_.push_back(std::make_unique<SimPort>(port.name.c_str(), port.input));
    systemPorts_.back()->useFaultPlan(&host_.faults(), "port");
    ports_.add(systemPorts_.back().get());
  }
  devices_.setCreatedDevice(createdDevice_.asObject());
  host_.offer(IID_IPortList, static_cast<IPortList*>(&ports_));
  host_.offer(IID_IRemoteDeviceList, static_cast<IRemoteDeviceList*>(&devices_));
  if (setup_.controllerKnown) {
    devices_.setFindAnswer(1);
    if (project_) project_->setDevicePresent(true);
  }
  // The setup goes on before the project is recorded, so the kept answers include its precisions
  // and step counts, and resetAnswers() does not undo them.
  if (project_) {
    applyProjectSetup();
    keepInitialProject();
  }
  // The hook captures the record itself, which stays alive until the destructor has put the
  // earlier hook back.
  Unexpected* unexpected = unexpected_.get();
  unexpected->previous =
      UnexpectedCalls::instance().setHook([unexpected](const std::string& description) {
        {
          Platform::CriticalSectionLock hold(unexpected->lock);
          unexpected->fresh.push_back(description);
          unexpected->all.push_back(description);
        }
        // Outside the lock, so that a slow earlier hook does not keep other threads from
        // reporting.
        if (unexpected->previous) unexpected->previous(description);
      });
}

SimWorkstation::~SimWorkstation() {
  // The module's objects go first, while the parts they use still exist and the hook still
  // collects what they do wrong on the way out.
  end();
  // The surface lets go of the key commands, which go before it.
  surface_.reset();
  // Must come before unexpected_ is destroyed, because the workstation's hook writes through a
  // pointer to it.
  UnexpectedCalls::instance().setHook(std::move(unexpected_->previous));
  for (const FUID* iid :
       {&IID_IKeyCommands, &IID_IHostSettings, &IID_IPortList, &IID_IRemoteDeviceList})
    host_.withhold(*iid);
}

FUnknown* SimWorkstation::context() { return project_ ? project_->context() : host_.context(); }

// Replaces the framework and, with a project and Setup::surface, the surface on it. What the
// module still holds on the old one is written down first, since the counts vanish with it: 2
// references left become "holds an earlier remote framework 2 times", which leftOnParts() reports
// later.
void SimWorkstation::newFramework() {
  if (framework_) {
    if (framework_->heldReferences() != 0)
      frameworksLeft_.push_back("holds an earlier remote framework " +
                                std::to_string(framework_->heldReferences()) + " times");
    if (framework_->overReleasesTotal() != 0)
      frameworksLeft_.push_back("releases too many on an earlier remote framework");
  }
  // The surface was built on the old framework and has to go before it.
  surface_.reset();
  framework_ = std::make_unique<SimRemoteFramework>(host_);
  framework_->setControlRoomAnswer(setup_.controlRoom);
  framework_->setReportsModeAgain(setup_.reportsModeAgain);
  if (project_ && setup_.surface)
    surface_ = std::make_unique<SimSurface>(*project_, *framework_, keys_);
}

// --- the host's start ------------------------------------------------------------------

bool SimWorkstation::start(IPluginFactory* factory, std::string& error, StartListener* listener) {
  DefaultListener fallback;
  StartListener& told = listener != nullptr ? *listener : fallback;
  told.workstation = this;
  // A refused factory returns before any phase is told and before starting_ is set.
  if (!useFactory(factory, error)) return false;
  starting_ = &told;
  // Clears starting_ on every way out, failures included. Otherwise a later newRemote() would tell
  // remoteConnected() to a listener that may be gone, such as the local fallback.
  struct Done {
    StartListener*& starting;
    ~Done() { starting = nullptr; }
  } done{starting_};
  const std::pair<const char*, bool (SimWorkstation::*)(std::string&)> parts[] = {
      {"service initialise", &SimWorkstation::startService},
      {"detection", &SimWorkstation::runDetection},
      {"remote connect", &SimWorkstation::connectRemote}};
  for (const auto& part : parts) {
    told.phaseBegins(part.first);
    // A failed part gets no phaseDone, and the parts after it do not run. What earlier parts made
    // stays in service_ and factory_ until end().
    if (!(this->*part.second)(error)) return false;
    told.phaseDone(part.first);
  }
  told.phaseBegins("project activation");
  activateProject();
  told.phaseDone("project activation");
  return true;
}

bool SimWorkstation::useFactory(IPluginFactory* factory, std::string& error) {
  if (factory == nullptr) {
    error = "the module's GetPluginFactory gave no factory";
    return false;
  }
  // Kept before the classes are checked, so that end() releases the factory even when this fails
  // for a missing class.
  factory_ = factory;
  void* object = nullptr;
  // The host's environment is optional: a factory without this interface is accepted as it is. The
  // release below gives back the reference that queryInterface added.
  if (factory_->queryInterface(IID_IPluginFactory3.bytes(), &object) == kResultOk && object) {
    auto* factory3 = static_cast<IPluginFactory3*>(object);
    factory3->attachHostContext(static_cast<IHostEnvironment*>(&environment_));
    factory3->release();
  }
  ClassInfo info{};
  // All three are looked up before anything is created, so a module lacking one fails with no
  // object made.
  for (const char* category : {kServiceCategory, kRemoteCategory, kDetectionCategory})
    if (!findClass(factory_, category, info)) {
      error = "the module's factory lacks the service, remote-device or detection class";
      return false;
    }
  return true;
}

bool SimWorkstation::startService(std::string& error) {
  // The service first: it publishes the host root that the others need.
  service_ = createClass<IPluginBase>(factory_, kServiceCategory, IID_IPluginBase);
  if (service_ == nullptr) {
    error = "the factory did not create the service";
    return false;
  }
  // A refused initialise is recorded, not treated as a failure; the service stays and end() still
  // terminates it.
  started_.serviceAnswer = service_->initialize(context());
  return true;
}

// The detection object lives only within this call. It is terminated and released even when its
// initialise was refused, in which case `detected` stays kResultFalse.
bool SimWorkstation::runDetection(std::string& error) {
  auto* detection = createClass<IPluginBase>(factory_, kDetectionCategory, IID_IPluginBase);
  if (detection == nullptr) {
    error = "the factory did not create the detection";
    return false;
  }
  // What an earlier start's detection answered goes.
  started_.detected = kResultFalse;
  started_.categories = DetectionCategories{nullptr, nullptr, nullptr};
  started_.detectionWanted = detection->initialize(context()) == kResultOk;
  void* object = nullptr;
  if (started_.detectionWanted &&
      detection->queryInterface(IID_IDetector.bytes(), &object) == kResultOk && object) {
    auto* detector = static_cast<IDetector*>(object);
    detector->readCategories(&started_.categories);
    started_.detected = detector->detect();
    detector->release();
  }
  detection->terminate();
  detection->release();
  // A device with ports assigned is one the host knows from now on.
  if (!createdDevice_.assigned().empty()) {
    // The same two settings as Setup::controllerKnown makes in the constructor, so the remote
    // object starts as it would with a controller known beforehand.
    devices_.setFindAnswer(1);
    if (project_) project_->setDevicePresent(true);
  }
  return true;
}

bool SimWorkstation::connectRemote(std::string& error) {
  // Declared controls mean that an earlier remote object used this framework. On a first start
  // there are none, and the one from the constructor serves.
  if (!framework_->declaredControls().empty()) newFramework();
  remote_ = newRemote(*framework_, &started_.connected);
  if (remote_ == nullptr) {
    error = "the factory did not create the remote object";
    return false;
  }
  // Attached after newRemote() has activated the object, and to the new surface if newFramework()
  // has just replaced it.
  if (surface_) surface_->attach(remote_);
  return true;
}

void SimWorkstation::activateProject() {
  if (project_) project_->activate();
}

// The caller owns the object and ends it with endRemote(). It is activated and returned even when
// the connection was declined; `connected` tells the two cases apart. The listener hears of it
// only during start().
IHWRemote* SimWorkstation::newRemote(SimRemoteFramework& framework, bool* connected) {
  auto* remote = createClass<IHWRemote>(factory_, kRemoteCategory, IID_IHWRemote);
  if (remote == nullptr) return nullptr;
  remote->initialize(context());
  const bool joined = remote->connectHost(&framework);
  if (connected != nullptr) *connected = joined;
  if (starting_ != nullptr) starting_->remoteConnected();
  remote->activate();
  return remote;
}

// Nulls the caller's pointer, so a second call does nothing and leaves `ended` untouched. The
// release's answer is the count still held elsewhere: 0 when this was the last reference.
void SimWorkstation::endRemote(IHWRemote*& remote, Ended* ended) {
  if (remote == nullptr) return;
  remote->disconnectHost();
  const tresult terminated = remote->terminate();
  const uint32 references = remote->release();
  remote = nullptr;
  if (ended != nullptr) {
    ended->remoteTerminate = terminated;
    ended->remoteReferences = references;
  }
}

// --- the main loop and the controller ------------------------------------------------

bool SimWorkstation::pass() {
  // The order carries a change through in one pass: notifications and page reports come first, the
  // module then works on them in its idle handlers and tick, and the feedback goes last to send
  // the result.
  if (setup_.notifiesFromWorker && project_) notifyFromWorker();
  const bool reported = surface_ && surface_->deliverReports();
  if (host_.offered(IID_IIdleManager.bytes()) != nullptr) host_.idleManager().runIdle();
  if (remote_ != nullptr) remote_->idleTick();
  if (surface_) surface_->sendFeedback();
  return reported;
}

// passes(3, 10) runs at the current time, then 10 ms and 20 ms later, and leaves the clock 30 ms
// on.
void SimWorkstation::passes(int times, int32 stepMs) {
  for (int i = 0; i < times; ++i) {
    pass();
    if (stepMs != 0) host_.advance(stepMs);
  }
}

int32 SimWorkstation::rowOf(const std::string& control) const {
  // By the declared rows, with or without the surface.
  const auto& rows = framework_->declaredControls();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i] != nullptr && rows[i]->name != nullptr && control == rows[i]->name)
      return static_cast<int32>(i);
  return -1;
}

void SimWorkstation::send(int32 row, int32 value) {
  if (remote_ == nullptr || row < 0) return;
  // A declared row takes the long way, encoded to MIDI and decoded again by the surface, so that
  // the bindings apply. Without a surface the value goes straight to the remote object.
  if (surface_ && surface_->row(row) != nullptr)
    surface_->receive(surface_->midiOf(row, value));
  else
    remote_->controlInput(row, value);
}

void SimWorkstation::applyProjectSetup() {
  // An empty text leaves the project's own in place.
  if (!setup_.productName.empty()) project_->product.setName(setup_.productName.c_str());
  if (!setup_.productVersion.empty()) project_->product.setVersion(setup_.productVersion.c_str());
  if (!setup_.productBuild.empty()) project_->product.setBuild(setup_.productBuild.c_str());
  // Matched by exact path: an entry that names no parameter has no effect, and of two for the same
  // path the later one stands.
  for (auto& entry : project_->parameters()) {
    for (const auto& precision : setup_.precisions)
      if (precision.first == entry.first) entry.second->setPrecision(precision.second);
    for (const auto& steps : setup_.stepCounts)
      if (steps.first == entry.first) entry.second->setStepCount(steps.second);
  }
  // Deferred notifications wait in the project until pass() has them delivered by
  // notifyFromWorker().
  if (setup_.notifiesFromWorker) project_->setNotifyMode(NotifyMode::deferred);
}

namespace {

std::uint32_t deliverNotifications(void* project) {
  static_cast<SimProject*>(project)->deliverPending();
  return 0;
}

}  // namespace

void SimWorkstation::notifyFromWorker() {
  // Spares a thread on the passes where nothing has changed.
  if (!project_->hasPending()) return;
  Platform::Thread* thread =
      Platform::createSuspendedThread(deliverNotifications, project_.get(), nullptr);
  // Without a thread the notifications stay pending, and the next pass tries again.
  if (thread == nullptr) return;
  Platform::resumeThread(thread);
  // The pass goes on once the host's thread has told every dependent.
  constexpr std::uint32_t kNotifyBoundMs = 20000;
  Platform::waitForThread(thread, kNotifyBoundMs);
  Platform::closeThread(thread);
}

// --- many sessions on one workstation ---------------------------------------------------

void SimWorkstation::keepInitialProject() {
  // Runs after each build of the project, since the recorded pointers belong to it and an earlier
  // project's would dangle.
  initialChannels_.clear();
  for (int32 i = 0; i < project_->channelCount(); ++i)
    initialChannels_.push_back(&project_->channel(i));
  initialValues_.clear();
  initialAnswers_.clear();
  for (auto& entry : project_->parameters()) {
    initialValues_.emplace_back(entry.second, entry.second->value());
    initialAnswers_.emplace_back(entry.second, entry.second->answers());
  }
}

// False asks reset() to build the project anew. That may come after some channels were already
// changed here, which does not matter as the whole project is then replaced.
bool SimWorkstation::restoreProject() {
  SimProject& project = *project_;
  if (!project.isOpen() || project.channelCount() != static_cast<int32>(initialChannels_.size()))
    return false;
  for (int32 i = 0; i < project.channelCount(); ++i) {
    SimChannel& channel = project.channel(i);
    // Compared by address as well as count: one channel removed and another added would leave the
    // count the same.
    if (&channel != initialChannels_[static_cast<std::size_t>(i)]) return false;
    // Nobody told: no module object is left to hear it.
    channel.selected().setInt(i == 0 ? 1 : 0);
    channel.setFolded(false);
  }
  project.mixerSelected.setInt(0);
  project.projects.setActiveProject(SimProject::kProjectHandle);
  // The answers go back before the values, so that each value is set under the ranges it was
  // recorded with.
  if (answersToRestore_)
    for (auto& [parameter, answers] : initialAnswers_) parameter->restoreAnswers(answers);
  for (auto& [parameter, value] : initialValues_) {
    parameter->setCurrent(value);
    parameter->setHostEditing(false);
    parameter->clearWrites();
  }
  return true;
}

void SimWorkstation::reset(bool newProject) {
  end();
  // The surface refers to the project, which may be replaced below; newFramework() makes the next
  // one.
  surface_.reset();
  host_.setTime(setup_.startTime);
  host_.faults().reset();
  host_.clearRequestFailures();
  host_.log().clear();
  // With `newProject` the restore is not even tried.
  if (project_ && (newProject || !restoreProject())) {
    // Emptied first so that the old project is gone before the new one is built on the same host;
    // a plain assignment would have both alive at once.
    project_.reset();
    project_ = std::make_unique<SimProject>(host_, setup_.audioChannels, setup_.midiChannel);
    applyProjectSetup();
    keepInitialProject();
  }
  if (project_) project_->setDevicePresent(setup_.controllerKnown);
  // Refilled in the constructor's order, which drops whatever a session added or removed.
  ports_.clear();
  if (setup_.controllerPorts) {
    ports_.add(&portIn_);
    ports_.add(&portOut_);
  }
  for (const auto& port : systemPorts_) ports_.add(port.get());
  devices_.setFindAnswer(setup_.controllerKnown ? 1 : 0);
  devices_.setCreatedDevice(createdDevice_.asObject());
  createdDevice_.clearAssigned();
  keys_.clear();
  settings_.clear();
  newFramework();
  // After newFramework(), which may just have noted what the last session left on its framework.
  frameworksLeft_.clear();
  started_ = Started();
  Platform::CriticalSectionLock hold(unexpected_->lock);
  unexpected_->fresh.clear();
  unexpected_->all.clear();
}

void SimWorkstation::resetAnswers() {
  // The answers go back in restoreProject, once the module's objects have
  // ended and the project is known to be the one made.
  answersToRestore_ = true;
  reset();
  // Lowered again so that a plain reset() leaves the parameters' answers alone.
  answersToRestore_ = false;
}

// --- the host's end ----------------------------------------------------------------------

SimWorkstation::Ended SimWorkstation::end(
    const std::function<void(IPluginBase* service)>& serviceTerminated) {
  // The defaults stand for whatever was not there to end, so a second call returns kResultOk and 0
  // references.
  Ended ended;
  if (remote_ != nullptr) {
    endRemote(remote_, &ended);
    // Nothing of the host points at the remote object any more.
    if (surface_) surface_->attach(nullptr);
  }
  if (service_ != nullptr) {
    ended.serviceTerminate = service_->terminate();
    if (serviceTerminated) serviceTerminated(service_);
    // The answer is what others still hold on the service: above 0, the object outlives this
    // release.
    ended.serviceReferences = releaseService();
  }
  if (factory_ != nullptr) {
    factory_->release();
    factory_ = nullptr;
  }
  return ended;
}

uint32 SimWorkstation::releaseService() {
  if (service_ == nullptr) return 0;
  // service_ is null before the release runs, so code called from within it no longer finds the
  // service.
  return std::exchange(service_, nullptr)->release();
}

void SimWorkstation::leftOnProject(std::vector<std::string>& left) {
  for (const std::string& held : project_->referencesHeld()) left.push_back("holds " + held);
  // Every kind of registration: dependents on any object, value or
  // parameter of the project (the control room's and the Quick Controls'
  // too), project notifications; the idle handlers and what the remote
  // framework holds are the parts' (leftOnParts).
  const int registrations = project_->registrationCount();
  // The count and the names come from different places: the count is the project's, while the
  // names cover objects it still has. With 3 left and no name found, the entry blames a removed
  // channel's objects.
  if (registrations > 0) {
    std::string where;
    std::vector<SimNotifier*> notifiers = {&project_->mixer, &project_->mixerSelected,
                                           &project_->transport, &project_->deviceObject};
    for (int32 i = 0; i < project_->channelCount(); ++i)
      notifiers.push_back(&project_->channel(i).selected());
    for (auto& entry : project_->parameters()) notifiers.push_back(entry.second);
    for (SimNotifier* notifier : notifiers)
      if (!notifier->dependents().empty())
        where += (where.empty() ? "" : ", ") + notifier->notifierName();
    left.push_back(std::to_string(registrations) + " dependents left registered (on " +
                   (where.empty() ? "a removed channel's objects" : where) + ")");
  }
  if (project_->overReleases() != 0)
    left.push_back(std::to_string(project_->overReleases()) + " releases too many on the project");
  if (!project_->projects.notifications().empty()) left.push_back("a project notification left");
}

// Goes by address, so null or a port from elsewhere gives null.
const SimPort* SimWorkstation::portOf(const HostPort* port) const {
  if (port == &portIn_) return &portIn_;
  if (port == &portOut_) return &portOut_;
  for (const auto& system : systemPorts_)
    if (port == system.get()) return system.get();
  return nullptr;
}

std::int32_t SimWorkstation::systemPortReferences() const {
  std::int32_t references = 0;
  for (const auto& port : systemPorts_) references += port->extraReferences();
  return references;
}

// The names are literals that stay valid for the caller, worded to complete the sentences of
// leftOnParts().
std::vector<std::pair<const char*, std::int32_t>> SimWorkstation::partReferences() {
  return {
      {"key commands", keys_.extraReferences()},
      {"host settings", settings_.extraReferences()},
      {"host environment", environment_.extraReferences()},
      {"port list", ports_.extraReferences()},
      {"device list", devices_.extraReferences()},
      {"created device", createdDevice_.extraReferences()},
      {"ports", portIn_.extraReferences() + portOut_.extraReferences() + systemPortReferences()},
      {"host root", host_.root().extraReferences()},
      {"clock", host_.idleManager().extraReferences()}};
}

void SimWorkstation::leftOnParts(std::vector<std::string>& left) {
  if (!host_.idleManager().handlers().empty()) left.push_back("an idle handler left");
  if (framework_->heldReferences() != 0)
    left.push_back("holds the remote framework " + std::to_string(framework_->heldReferences()) +
                   " times");
  if (framework_->overReleasesTotal() != 0)
    left.push_back("releases too many on the remote framework");
  left.insert(left.end(), frameworksLeft_.begin(), frameworksLeft_.end());
  // The sign picks the wording: 2 on the port list reads "holds the port list 2 times", -1 on the
  // clock "released too often: the clock 1 times". A balanced part gives no entry.
  for (const auto& entry : partReferences())
    if (entry.second != 0)
      left.push_back(std::string(entry.second > 0 ? "holds the " : "released too often: the ") +
                     entry.first + " " +
                     std::to_string(entry.second > 0 ? entry.second : -entry.second) + " times");
}

std::vector<std::string> SimWorkstation::leftOnHost() {
  std::vector<std::string> left;
  if (project_) leftOnProject(left);
  leftOnParts(left);
  Platform::CriticalSectionLock hold(unexpected_->lock);
  // Reads `all` rather than `fresh`, so calls already fetched with takeUnexpected() still count as
  // left.
  for (const std::string& call : unexpected_->all) left.push_back("unexpected call " + call);
  return left;
}

std::string SimWorkstation::leftOnHostText() {
  std::string text;
  for (const std::string& entry : leftOnHost()) text += (text.empty() ? "" : "; ") + entry;
  return text;
}

std::vector<std::string> SimWorkstation::takeUnexpected() {
  Platform::CriticalSectionLock hold(unexpected_->lock);
  // Empties only `fresh`; `all` keeps the calls for sawUnexpected() and leftOnHost() until
  // reset().
  return std::exchange(unexpected_->fresh, {});
}

bool SimWorkstation::sawUnexpected() const {
  Platform::CriticalSectionLock hold(unexpected_->lock);
  return !unexpected_->all.empty();
}

}  // namespace Corvalune::Sim
