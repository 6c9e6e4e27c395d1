#pragma once

// The host's services around the object model: the product info and the
// service's context, the project manager and the application state. Offer
// the managers with host.offer(IID_..., &manager); hand the context to the
// service's initialize.
//
// Calls are recorded in the host's log: "product.getProductName()",
// "context.queryInterface(IHostRoot)", "projects.addProjectNotification",
// "appState.terminationAllowed", ...

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/module_interfaces.h"
#include "host/object_model.h"
#include "simhost/core/sim_host.h"
#include "simhost/core/sim_object.h"

namespace Corvalune::Sim {

// The texts the host reports about itself; each can be null.
class SimProductInfo : public SimUnknown<IHostProductInfo> {
 public:
  SimProductInfo(SimHost& host, const char* name, const char* version, const char* build);

  const char* PLUGIN_API getProductName() override;
  const char* PLUGIN_API getVersionString() override;
  const char* PLUGIN_API getBuildString() override;

  // Null makes the operation answer null.
  void setName(const char* name) { name_ = textOf(name); }
  void setVersion(const char* version) { version_ = textOf(version); }
  void setBuild(const char* build) { build_ = textOf(build); }

 private:
  static std::optional<std::string> textOf(const char* text) {
    return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
  }
  static const char* answerOf(const std::optional<std::string>& text) {
    return text ? text->c_str() : nullptr;
  }

  SimHost& host_;
  std::optional<std::string> name_;
  std::optional<std::string> version_;
  std::optional<std::string> build_;
};

// The context the host hands to the service's initialize: a separate object
// that answers IHostRoot with the host's root and IHostProductInfo with the
// product info. Each answer is a counted reference on the object handed
// out, as a host's context gives.
class SimContext : public SimUnknown<FUnknown> {
 public:
  // Answers IHostRoot with the host's root and, when given, IHostProductInfo.
  SimContext(SimHost& host, SimProductInfo* productInfo);

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;

  // What the context answers for `iid`; null makes it answer no interface.
  void offer(const FUID& iid, FUnknown* object);

 private:
  SimHost& host_;
  std::vector<std::pair<FUID, FUnknown*>> offers_;
};

class SimProjectManager : public SimUnknown<IProjectManager> {
 public:
  explicit SimProjectManager(SimHost& host);

  void PLUGIN_API reserved3() override { unexpected("reserved3"); }
  void PLUGIN_API reserved4() override { unexpected("reserved4"); }
  int32 PLUGIN_API activeProject() override;
  void PLUGIN_API addProjectNotification(IProjectNotification* notification) override;
  void PLUGIN_API removeProjectNotification(IProjectNotification* notification) override;

  // 0: no project.
  void setActiveProject(int32 project) { activeProject_ = project; }
  // The notifications registered now, in registration order.
  const std::vector<IProjectNotification*>& notifications() const { return notifications_; }

 private:
  void unexpected(const char* slot);

  SimHost& host_;
  int32 activeProject_ = 0;
  std::vector<IProjectNotification*> notifications_;
};

class SimAppState : public SimUnknown<IHostAppState> {
 public:
  explicit SimAppState(SimHost& host);

  void PLUGIN_API reserved3() override { unexpected("reserved3"); }
  void PLUGIN_API reserved4() override { unexpected("reserved4"); }
  void PLUGIN_API reserved5() override { unexpected("reserved5"); }
  void PLUGIN_API reserved6() override { unexpected("reserved6"); }
  void PLUGIN_API reserved7() override { unexpected("reserved7"); }
  void PLUGIN_API reserved8() override { unexpected("reserved8"); }
  void PLUGIN_API reserved9() override { unexpected("reserved9"); }
  void PLUGIN_API reserved10() override { unexpected("reserved10"); }
  void PLUGIN_API reserved11() override { unexpected("reserved11"); }
  void PLUGIN_API reserved12() override { unexpected("reserved12"); }
  void PLUGIN_API reserved13() override { unexpected("reserved13"); }
  void PLUGIN_API reserved14() override { unexpected("reserved14"); }
  bool PLUGIN_API terminationAllowed() override;

  void setTerminationAllowed(bool allowed) { allowed_ = allowed; }

 private:
  void unexpected(const char* slot);

  SimHost& host_;
  bool allowed_ = true;
};

}  // namespace Corvalune::Sim
