#pragma once

// Reference counting shared by every simulated host object. The test owns each
// simulated object (it lives on the stack or in the SimHost), so the count
// starts at 1 for that owner and never destroys the object; a release below
// the owner's reference is counted and reported as an unexpected call, and a
// count above 1 at the end of a test shows a leaked reference. queryInterface
// consults the object's fault plan (sim_fault_plan.h), when it has one.

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "com/fuid.h"
#include "simhost/core/sim_fault_plan.h"
#include "simhost/core/sim_unexpected.h"

namespace Corvalune::Sim {

class SimRefCount {
 public:
  std::uint32_t addRef() { return static_cast<std::uint32_t>(++count_); }
  std::uint32_t release() {
    const std::int32_t after = --count_;
    if (after < 1) {
      ++overReleases_;
      count_ = 1;
      reportUnexpected("release() below the owner's reference");
      return 1;
    }
    return static_cast<std::uint32_t>(after);
  }
  // References held besides the owner's.
  std::int32_t extraReferences() const { return count_ - 1; }
  std::int32_t overReleases() const { return overReleases_; }

 private:
  std::atomic<std::int32_t> count_{1};
  std::atomic<std::int32_t> overReleases_{0};
};

// Implements FUnknown for a simulated object that answers the interfaces in
// `Bases`. The derived class lists what it answers with `answer(iid, ptr)` in
// its constructor; an interface can be withheld later so that the query gives
// null, as a host that lacks it would.
template <class... Bases>
class SimUnknown : public Bases... {
 public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (obj == nullptr) return kInvalidArgument;
    if (fails("FUnknown.queryInterface")) {
      *obj = nullptr;
      return kNoInterface;
    }
    for (const auto& entry : answers_) {
      if (entry.first.matches(iid) && entry.second != nullptr) {
        refs_.addRef();
        *obj = entry.second;
        return kResultOk;
      }
    }
    *obj = nullptr;
    return kNoInterface;
  }
  std::uint32_t PLUGIN_API addRef() override { return refs_.addRef(); }
  std::uint32_t PLUGIN_API release() override { return refs_.release(); }

  std::int32_t extraReferences() const { return refs_.extraReferences(); }
  std::int32_t overReleases() const { return refs_.overReleases(); }

  // Makes queryInterface answer null for `iid` (or answer again with `ptr`).
  // `ptr` must be an interface of this same object: the reference that the
  // query adds is counted here.
  void setAnswer(const FUID& iid, void* ptr) {
    for (auto& entry : answers_) {
      if (entry.first == iid) {
        entry.second = ptr;
        return;
      }
    }
    answers_.emplace_back(iid, ptr);
  }
  void withhold(const FUID& iid) { setAnswer(iid, nullptr); }

  // The fault plan that this object's operations consult, and the object's
  // name in it; objects of a host use the host's plan from the start.
  void useFaultPlan(SimFaultPlan* plan, std::string name) {
    faultPlan_ = plan;
    faultName_ = std::move(name);
  }
  SimFaultPlan* faultPlan() const { return faultPlan_; }

 protected:
  // Most simulated objects answer two to four interfaces: one allocation.
  SimUnknown() { answers_.reserve(4); }
  // Virtual, so that a simulated object is destroyed whole through whichever
  // simulated class owns it; the slot comes after the interfaces' own.
  virtual ~SimUnknown() = default;
  void answer(const FUID& iid, void* ptr) { answers_.emplace_back(iid, ptr); }
  // Counts a call of `operation` in the plan; true when it is to fail.
  bool fails(const char* operation) {
    return faultPlan_ != nullptr && faultPlan_->fails(operation, faultName_);
  }
  // The same for an operation that answers a text or fills a display buffer.
  bool failsText(const char* operation) {
    return faultPlan_ != nullptr && faultPlan_->fails(operation, faultName_, true);
  }

 private:
  SimFaultPlan* faultPlan_ = nullptr;
  std::string faultName_;
  SimRefCount refs_;
  std::vector<std::pair<FUID, void*>> answers_;
};

}  // namespace Corvalune::Sim
