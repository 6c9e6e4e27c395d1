/*
 * Answers the module's requests for host services and keeps the time and idle registrations behind
 * them. A request reaches SimRoot, which logs it, asks the fault plan, then the armed failures,
 * and finally looks the identifier up among the offers that SimHost keeps. Offers and armed
 * failures share one lock, and the clock is made of atomics, so both can be used from several
 * threads. The list of idle handlers has no lock. The root and the idle manager refer back to
 * their SimHost and must not outlive it.
 */
#include "simhost/core/sim_host.h"

#include <chrono>

#include "host/device_setup.h"
#include "host/module_interfaces.h"
#include "host/plugin_factory_interfaces.h"
#include "host/remote_framework.h"

namespace Corvalune::Sim {

namespace {

struct NamedIdentifier {
  const FUID* iid;
  const char* name;
};

// These names also go to the fault plan as the subject of a root request, so changing one changes
// what a plan has to name. An identifier that is not listed is still served and appears as its
// GUID text.
const NamedIdentifier kIdentifierNames[] = {
    {&IID_FUnknown, "FUnknown"},
    {&IID_IPluginBase, "IPluginBase"},
    {&IID_IPluginFactory, "IPluginFactory"},
    {&IID_IPluginFactory2, "IPluginFactory2"},
    {&IID_IPluginFactory3, "IPluginFactory3"},
    {&IID_IHWRemote, "IHWRemote"},
    {&IID_IDetector, "IDetector"},
    {&IID_IIdleHandler, "IIdleHandler"},
    {&IID_IProjectNotification, "IProjectNotification"},
    {&IID_IDependent, "IDependent"},
    {&IID_IControlRoomPage, "IControlRoomPage"},
    {&IID_IRemoteDeviceList, "IRemoteDeviceList"},
    {&IID_IPortList, "IPortList"},
    {&IID_IRemoteDevicePorts, "IRemoteDevicePorts"},
    {&IID_IHostRoot, "IHostRoot"},
    {&IID_IHostProductInfo, "IHostProductInfo"},
    {&IID_IHostEnvironment, "IHostEnvironment"},
    {&IID_IProjectManager, "IProjectManager"},
    {&IID_IIdleManager, "IIdleManager"},
    {&IID_IHostAppState, "IHostAppState"},
    {&IID_IObjectDirectory, "IObjectDirectory"},
    {&IID_IDependencyRegistry, "IDependencyRegistry"},
    {&IID_IHostObject, "IHostObject"},
    {&IID_IHostValue, "IHostValue"},
    {&IID_IHostParameter, "IHostParameter"},
    {&IID_IHostSettings, "IHostSettings"},
    {&IID_IKeyCommands, "IKeyCommands"},
    {&CLSID_QJ412_HKI, "QJ412_HKI"},
    {&CLSID_QJ412_HWRemote, "QJ412_HWRemote"},
    {&CLSID_QJ412_Detect, "QJ412_Detect"},
};

}  // namespace

std::string identifierName(const void* iid) {
  if (iid == nullptr) return "null";
  for (const NamedIdentifier& entry : kIdentifierNames)
    if (entry.iid->matches(iid)) return entry.name;
  // The identifier arrives as 16 raw bytes, and toString needs an FUID, so the bytes are copied
  // into one.
  FUID unknown;
  for (int i = 0; i < 16; ++i) unknown.data[i] = static_cast<const uint8*>(iid)[i];
  char text[FUID::kTextSize];
  unknown.toString(text);
  return text;
}

// --- SimIdleManager -----------------------------------------------------------

SimIdleManager::SimIdleManager(SimHost& host) : host_(host) {
  useFaultPlan(&host.faults(), "idle");
  // The cast comes before the conversion to void*, because queryInterface hands the stored address
  // out unchanged.
  answer(IID_FUnknown, static_cast<IIdleManager*>(this));
  answer(IID_IIdleManager, static_cast<IIdleManager*>(this));
}

void PLUGIN_API SimIdleManager::addIdleHandler(IIdleHandler* handler) {
  host_.record("idle.addIdleHandler");
  // The pointer is stored without adding a reference, and registering a handler twice makes onIdle
  // run twice per pass.
  handlers_.push_back(handler);
}

void PLUGIN_API SimIdleManager::removeIdleHandler(IIdleHandler* handler) {
  host_.record("idle.removeIdleHandler");
  for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
    if (*it == handler) {
      // Removes one registration only, so a handler added twice stays registered once. The return
      // is needed because erase invalidates the iterator.
      handlers_.erase(it);
      return;
    }
  }
}

int32 PLUGIN_API SimIdleManager::getTime() {
  if (fails("IIdleManager.getTime")) return 0;
  return host_.now();
}

void SimIdleManager::unexpected(const char* slot) { host_.unexpected(std::string("idle.") + slot); }

void SimIdleManager::runIdle() {
  // Walks a copy, so that onIdle may add or remove handlers without invalidating the loop. A
  // handler added during the pass gets its first call in the next one.
  const std::vector<IIdleHandler*> now = handlers_;
  for (IIdleHandler* handler : now) handler->onIdle();
}

// --- SimRoot --------------------------------------------------------------------

SimRoot::SimRoot(SimHost& host) : host_(host) {
  useFaultPlan(&host.faults(), "root");
  answer(IID_FUnknown, static_cast<IHostRoot*>(this));
  answer(IID_IHostRoot, static_cast<IHostRoot*>(this));
}

void PLUGIN_API SimRoot::requestInterface(const TUID iid, void** obj) {
  // The clock is read from worker threads as well; it is not logged, so that
  // logs stay readable and deterministic.
  if (!IID_IIdleManager.matches(iid) && host_.recording())
    host_.record("root.requestInterface(" + identifierName(iid) + ")");
  if (obj == nullptr) return;
  // Checking counting() first avoids building the name when the plan is idle. A request failed
  // here returns before takeRequestFailure, so it uses up no armed failure.
  if (host_.faults().counting() &&
      host_.faults().fails("IHostRoot.requestInterface", identifierName(iid))) {
    *obj = nullptr;
    return;
  }
  FUnknown* object = host_.takeRequestFailure(iid) ? nullptr : host_.offered(iid);
  // The reference added here belongs to the caller; the offer itself holds none.
  if (object != nullptr) object->addRef();
  *obj = object;
}

// --- SimHost --------------------------------------------------------------------

SimHost::SimHost() : root_(*this), idleManager_(*this) {
  // Done here and not in the idle manager's constructor, because offers_ is declared after
  // idleManager_ and does not exist yet while that constructor runs.
  offer(IID_IIdleManager, static_cast<IIdleManager*>(&idleManager_));
}

SimHost::~SimHost() = default;

namespace {

std::int64_t steadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// With a base of 500 and 7,900,000 ns since the origin, this gives 507: part milliseconds are
// dropped.
int32 SimHost::now() const {
  const std::int64_t origin = realOrigin_.load();
  if (origin == 0) return clock_.load();
  return clock_.load() + static_cast<int32>((steadyNanoseconds() - origin) / 1000000);
}

void SimHost::setTime(int32 milliseconds) {
  realOrigin_.store(0);
  clock_.store(milliseconds);
}

void SimHost::advance(int32 milliseconds) {
  if (realOrigin_.load() == 0) {
    clock_.fetch_add(milliseconds);
    return;
  }
  // The shown time is read before the origin is cleared, or the real time elapsed so far would be
  // lost. With a base of 100 and 40 ms elapsed, advance(10) leaves the clock at 150.
  const int32 shown = now();
  realOrigin_.store(0);
  clock_.store(shown + milliseconds);
}

void SimHost::followRealTime() {
  // If real time is already being followed, this folds the elapsed part into the base, so the
  // clock goes on from the value it showed.
  const int32 shown = now();
  clock_.store(shown);
  // Never 0, which means "by hand".
  const std::int64_t origin = steadyNanoseconds();
  realOrigin_.store(origin == 0 ? 1 : origin);
}

void SimHost::unexpected(const std::string& call) {
  record(call + " UNEXPECTED");
  reportUnexpected(call);
}

// Keeps one entry per identifier, so a later offer replaces the earlier one. The object is not
// referenced and must stay alive while it is offered.
void SimHost::offer(const FUID& iid, FUnknown* object) {
  Platform::CriticalSectionLock hold(offersLock_);
  for (auto& entry : offers_) {
    if (entry.first == iid) {
      entry.second = object;
      return;
    }
  }
  offers_.emplace_back(iid, object);
}

FUnknown* SimHost::offered(const void* iid) const {
  Platform::CriticalSectionLock hold(offersLock_);
  for (const auto& entry : offers_)
    if (entry.first.matches(iid)) return entry.second;
  return nullptr;
}

void SimHost::failNextRequest(const FUID& iid, int skip) {
  Platform::CriticalSectionLock hold(offersLock_);
  failures_.emplace_back(iid, skip < 0 ? 0 : skip);
}

int SimHost::pendingRequestFailures() const {
  Platform::CriticalSectionLock hold(offersLock_);
  return static_cast<int>(failures_.size());
}

void SimHost::clearRequestFailures() {
  Platform::CriticalSectionLock hold(offersLock_);
  failures_.clear();
}

// With one failure armed with a skip of 2, the first two requests lower it to 1 and then 0 and are
// answered; the third removes it and fails.
bool SimHost::takeRequestFailure(const void* iid) {
  Platform::CriticalSectionLock hold(offersLock_);
  // Only the first failure armed for this identifier counts this request.
  for (auto it = failures_.begin(); it != failures_.end(); ++it) {
    if (!it->first.matches(iid)) continue;
    if (it->second > 0) {
      --it->second;
      return false;
    }
    failures_.erase(it);
    return true;
  }
  return false;
}

}  // namespace Corvalune::Sim
