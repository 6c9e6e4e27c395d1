/*
 * Simulates the services around the host's object model: product texts, the context given to a
 * service, the project manager and the application state. Each interface call is logged first and
 * then answered from stored state, with a planned fault taking the place of the answer where the
 * method checks for one. The context differs from the other objects in that it resolves interfaces
 * through its own offers list, whose entries are other objects. These are held as plain pointers
 * and must outlive the context's use of them.
 */
#include "simhost/objects/sim_host_services.h"

namespace Corvalune::Sim {

// --- SimProductInfo -----------------------------------------------------------------

SimProductInfo::SimProductInfo(SimHost& host, const char* name, const char* version,
                               const char* build)
    : host_(host), name_(textOf(name)), version_(textOf(version)), build_(textOf(build)) {
  useFaultPlan(&host.faults(), "product");
  answer(IID_FUnknown, static_cast<IHostProductInfo*>(this));
  answer(IID_IHostProductInfo, static_cast<IHostProductInfo*>(this));
}

const char* PLUGIN_API SimProductInfo::getProductName() {
  host_.record("product.getProductName()");
  if (failsText("IHostProductInfo.getProductName")) return host_.faults().failedText();
  // An absent text gives null and an empty one gives "". The pointer leads into the stored text,
  // so it must not be used after setName() replaces that text.
  return answerOf(name_);
}

const char* PLUGIN_API SimProductInfo::getVersionString() {
  host_.record("product.getVersionString()");
  if (failsText("IHostProductInfo.getVersionString")) return host_.faults().failedText();
  return answerOf(version_);
}

const char* PLUGIN_API SimProductInfo::getBuildString() {
  host_.record("product.getBuildString()");
  if (failsText("IHostProductInfo.getBuildString")) return host_.faults().failedText();
  return answerOf(build_);
}

// --- SimContext ---------------------------------------------------------------------

SimContext::SimContext(SimHost& host, SimProductInfo* productInfo) : host_(host) {
  useFaultPlan(&host.faults(), "context");
  offer(IID_IHostRoot, host.rootInterface());
  // Without product info no entry is made, and a query for it ends in kNoInterface.
  if (productInfo != nullptr) offer(IID_IHostProductInfo, productInfo);
}

void SimContext::offer(const FUID& iid, FUnknown* object) {
  // Replaces an existing entry in place, which keeps one entry per interface. The query stops at
  // the first usable match, so an appended second entry would stay hidden behind the old one.
  for (auto& entry : offers_) {
    if (entry.first == iid) {
      entry.second = object;
      return;
    }
  }
  offers_.emplace_back(iid, object);
}

tresult PLUGIN_API SimContext::queryInterface(const TUID iid, void** obj) {
  host_.record("context.queryInterface(" + identifierName(iid) + ")");
  // Checked before the fault plan, because the failure path below writes through obj.
  if (obj == nullptr) return kInvalidArgument;
  if (fails("FUnknown.queryInterface")) {
    *obj = nullptr;
    return kNoInterface;
  }
  // Answered by the context itself before the offers are searched, so an object offered under
  // IID_FUnknown is never handed out.
  if (IID_FUnknown.matches(iid)) {
    addRef();
    *obj = static_cast<FUnknown*>(this);
    return kResultOk;
  }
  for (const auto& entry : offers_) {
    if (entry.first.matches(iid) && entry.second != nullptr) {
      // The reference is added on the object handed out, not on the context, and the caller has to
      // release it there.
      entry.second->addRef();
      *obj = entry.second;
      return kResultOk;
    }
  }
  *obj = nullptr;
  return kNoInterface;
}

// --- SimProjectManager ----------------------------------------------------------------

SimProjectManager::SimProjectManager(SimHost& host) : host_(host) {
  useFaultPlan(&host.faults(), "projects");
  answer(IID_FUnknown, static_cast<IProjectManager*>(this));
  answer(IID_IProjectManager, static_cast<IProjectManager*>(this));
}

void SimProjectManager::unexpected(const char* slot) {
  host_.unexpected(std::string("projects.") + slot);
}

int32 PLUGIN_API SimProjectManager::activeProject() {
  host_.record("projects.activeProject");
  // A planned failure looks the same as having no active project, since both answer 0.
  if (fails("IProjectManager.activeProject")) return 0;
  return activeProject_;
}

void PLUGIN_API SimProjectManager::addProjectNotification(IProjectNotification* notification) {
  host_.record("projects.addProjectNotification");
  // Kept as a plain pointer without adding a reference. Registering the same notification twice
  // makes two entries.
  notifications_.push_back(notification);
}

void PLUGIN_API SimProjectManager::removeProjectNotification(IProjectNotification* notification) {
  host_.record("projects.removeProjectNotification");
  for (auto it = notifications_.begin(); it != notifications_.end(); ++it) {
    // Removes the first match only, so a notification added twice stays registered once. One that
    // is not registered changes nothing, and the caller gets no sign of it.
    if (*it == notification) {
      notifications_.erase(it);
      return;
    }
  }
}

// --- SimAppState ------------------------------------------------------------------------

SimAppState::SimAppState(SimHost& host) : host_(host) {
  useFaultPlan(&host.faults(), "appState");
  answer(IID_FUnknown, static_cast<IHostAppState*>(this));
  answer(IID_IHostAppState, static_cast<IHostAppState*>(this));
}

void SimAppState::unexpected(const char* slot) {
  host_.unexpected(std::string("appState.") + slot);
}

bool PLUGIN_API SimAppState::terminationAllowed() {
  host_.record("appState.terminationAllowed");
  // A planned failure refuses termination, whatever setTerminationAllowed() stored.
  if (fails("IHostAppState.terminationAllowed")) return false;
  return allowed_;
}

}  // namespace Corvalune::Sim
