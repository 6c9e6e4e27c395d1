#pragma once

// The simulated host that every test uses. It is the module's view of a host:
// a root object (also the service's context) that hands out the host's
// managers by identifier, a millisecond clock that tests set and advance by
// hand, and one call log that records what the module calls, in order (the
// latest calls, up to the log's bound: sim_call_log.h).
//
// Components for the other host areas (object tree, parameters, remote-device
// framework, ports, ...) live in their own files, record into the same log and
// are offered through `offer`. Every answer can be made null: `offer` an
// interface as null, or `withhold` it.
//
// The host is strict: a call on a placeholder position of any table goes to
// the process's one recorder of unexpected calls (sim_unexpected.h) as well
// as into the log.
//
// Every operation of the host's objects that answers something consults the
// host's fault plan (sim_fault_plan.h) first and answers its failure form
// when the plan says so.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "host/object_model.h"
#include "simhost/core/sim_call_log.h"
#include "simhost/core/sim_fault_plan.h"
#include "simhost/core/sim_object.h"
#include "simhost/core/sim_unexpected.h"

namespace Corvalune::Sim {

// A readable name for an identifier the module uses ("IHostRoot"), or its
// GUID text when it is none of them.
std::string identifierName(const void* iid);

class SimHost;

// The host's clock behind IIdleManager::getTime, and the idle handler
// registrations.
class SimIdleManager : public SimUnknown<IIdleManager> {
 public:
  explicit SimIdleManager(SimHost& host);

  void PLUGIN_API reserved3() override { unexpected("reserved3"); }
  void PLUGIN_API addIdleHandler(IIdleHandler* handler) override;
  void PLUGIN_API removeIdleHandler(IIdleHandler* handler) override;
  void PLUGIN_API reserved6() override { unexpected("reserved6"); }
  void PLUGIN_API reserved7() override { unexpected("reserved7"); }
  void PLUGIN_API reserved8() override { unexpected("reserved8"); }
  void PLUGIN_API reserved9() override { unexpected("reserved9"); }
  void PLUGIN_API reserved10() override { unexpected("reserved10"); }
  void PLUGIN_API reserved11() override { unexpected("reserved11"); }
  void PLUGIN_API reserved12() override { unexpected("reserved12"); }
  void PLUGIN_API reserved13() override { unexpected("reserved13"); }
  int32 PLUGIN_API getTime() override;

  // The handlers registered now, in registration order.
  std::vector<IIdleHandler*> handlers() const { return handlers_; }
  // Calls onIdle on every registered handler, as the host's main loop does.
  void runIdle();

 private:
  void unexpected(const char* slot);

  SimHost& host_;
  std::vector<IIdleHandler*> handlers_;
};

class SimRoot : public SimUnknown<IHostRoot> {
 public:
  explicit SimRoot(SimHost& host);
  void PLUGIN_API requestInterface(const TUID iid, void** obj) override;

 private:
  SimHost& host_;
};

class SimHost {
 public:
  SimHost();
  ~SimHost();
  SimHost(const SimHost&) = delete;
  SimHost& operator=(const SimHost&) = delete;

  // --- the call log ---------------------------------------------------------
  SimCallLog& log() { return log_; }
  void record(std::string text) {
    if (recording()) log_.record(std::move(text), now());
  }
  // Recording is on from the start; the log keeps the latest calls, up to
  // its bound (log().keep: none while nobody reads them, a session's
  // trace a ring, a reader of a whole long session every call), while its
  // positions keep counting. A program that makes millions of calls
  // to measure them (the bundled host's benchmark) turns it off: then the
  // log, the parameters' lists of writes and the remote framework's lists of
  // sent values keep nothing, the fault plan neither counts nor fails, and
  // the call sites skip formatting their texts, so the host costs the same
  // for every call and its memory stays flat. Unexpected calls are still reported, and the
  // system-exclusive messages are still kept (the keep-alive's timing is measured from them).
  bool recording() const { return recording_.load(std::memory_order_relaxed); }
  void setRecording(bool on) {
    recording_.store(on);
    faults_.setCounting(on);
  }
  // A call that the module should not make ("idle.reserved3"): logged as
  // "<call> UNEXPECTED" and reported to the recorder of unexpected calls.
  void unexpected(const std::string& call);

  // --- the fault plan ---------------------------------------------------------
  SimFaultPlan& faults() { return faults_; }

  // --- the clock ------------------------------------------------------------
  // Set and advanced by hand; or, after followRealTime, the real time in
  // milliseconds since that call, added to the time it showed then (setTime
  // and advance go back to the hand-driven clock).
  int32 now() const;
  void setTime(int32 milliseconds);
  void advance(int32 milliseconds);
  void followRealTime();

  // --- the root and what it offers -------------------------------------------
  // The root object; as the service's context it also answers IHostRoot.
  SimRoot& root() { return root_; }
  IHostRoot* rootInterface() { return &root_; }
  FUnknown* context() { return static_cast<IHostRoot*>(&root_); }
  // What requestInterface hands out for `iid` (a counted reference is added);
  // null makes the host answer null.
  void offer(const FUID& iid, FUnknown* object);
  void withhold(const FUID& iid) { offer(iid, nullptr); }
  FUnknown* offered(const void* iid) const;
  // The next requestInterface for `iid` answers null once, as a host that
  // fails one call does; the `skip` requests for it before that one answer
  // as usual. Each call arms one more failure.
  void failNextRequest(const FUID& iid, int skip = 0);
  // Failures armed that no request has met yet; and disarming them.
  int pendingRequestFailures() const;
  void clearRequestFailures();
  // For the root: whether this request for `iid` is one to fail (counts it).
  bool takeRequestFailure(const void* iid);
  // The clock's manager, offered from the start.
  SimIdleManager& idleManager() { return idleManager_; }

 private:
  SimCallLog log_;
  SimFaultPlan faults_;
  std::atomic<bool> recording_{true};
  std::atomic<int32> clock_{0};
  // Real-time origin (steady clock, nanoseconds); 0 while driven by hand.
  std::atomic<std::int64_t> realOrigin_{0};
  SimRoot root_;
  SimIdleManager idleManager_;
  mutable Platform::CriticalSection offersLock_;
  std::vector<std::pair<FUID, FUnknown*>> offers_;
  // Armed failures in arming order: the identifier and the requests still
  // to let through before it.
  std::vector<std::pair<FUID, int>> failures_;
};

}  // namespace Corvalune::Sim
