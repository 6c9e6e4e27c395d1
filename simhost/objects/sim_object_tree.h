#pragma once

// The host's project tree: objects with a name, a label, values by member name
// and by tag, and children in order; and the root's directory of top-level
// objects (offer it with host.offer(IID_IObjectDirectory, &directory)).
//
// Every answer can be made null: a null name or label, a member or parameter
// that is missing or mapped to null, a null child, a child count that claims
// more children than there are. Member and parameter answers are counted (the
// value gets a reference that the module must release or hand over);
// children and directory objects are borrowed and get none.
//
// Every call is recorded in the host's log as "<log name>.<operation>(<args>)",
// e.g. "Mixer.getMember(selected)", "EQ.getParameterByTag(4128)",
// "directory.objectAt(0)". The log name is the object's name unless set.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/object_model.h"
#include "simhost/core/sim_host.h"
#include "simhost/core/sim_object.h"
#include "simhost/objects/sim_dependencies.h"

namespace Corvalune::Sim {

class SimObject : public SimUnknown<IHostObject>, public SimNotifier {
 public:
  SimObject(SimHost& host, const char* name, const char* label = "");

  // --- IHostObject ----------------------------------------------------------
  const char* PLUGIN_API getName() override;
  const char* PLUGIN_API getLabel() override;
  void PLUGIN_API reserved5() override { unexpected("reserved5"); }
  void PLUGIN_API reserved6() override { unexpected("reserved6"); }
  void PLUGIN_API reserved7() override { unexpected("reserved7"); }
  IHostValue* PLUGIN_API getMember(const char* name) override;
  IHostValue* PLUGIN_API getParameterByTag(int32 tag) override;
  int32 PLUGIN_API countChildren() override;
  IHostObject* PLUGIN_API getChild(int32 index) override;

  // --- SimNotifier ----------------------------------------------------------------
  FUnknown* notifierObject() override { return static_cast<IHostObject*>(this); }
  std::string notifierName() const override { return logName_; }

  // --- what the test sets -----------------------------------------------------
  // Null makes the operation answer null.
  void setName(const char* name);
  void setLabel(const char* label);
  void setLogName(std::string logName) {
    logName_ = std::move(logName);
    useFaultPlan(faultPlan(), logName_);
  }
  const std::string& logName() const { return logName_; }
  // The name as getName answers it, without recording a call.
  const char* nameText() const { return hasName_ ? name_.c_str() : nullptr; }

  // The value that getMember / getParameterByTag answers (null answers null).
  // The test owns the value; the tree only lends it out with a reference.
  void setMember(const std::string& name, IHostValue* value) { members_[name] = value; }
  void setParameter(int32 tag, IHostValue* value) { parameters_[tag] = value; }

  // Appends a child; null is a child slot that answers null.
  void addChild(IHostObject* child) { children_.push_back(child); }
  void clearChildren() { children_.clear(); }
  // Makes countChildren answer `count` whatever the children are (indexes
  // without a child answer null); a negative count restores the true count.
  void setChildCount(int32 count) { childCount_ = count; }

 private:
  void record(const std::string& call);
  void unexpected(const char* slot);

  SimHost& host_;
  std::string logName_;
  std::string name_;
  std::string label_;
  bool hasName_ = true;
  bool hasLabel_ = true;
  std::map<std::string, IHostValue*> members_;
  std::map<int32, IHostValue*> parameters_;
  std::vector<IHostObject*> children_;
  int32 childCount_ = -1;
};

class SimObjectDirectory : public SimUnknown<IObjectDirectory> {
 public:
  explicit SimObjectDirectory(SimHost& host);

  // --- IObjectDirectory -------------------------------------------------------
  int32 PLUGIN_API countObjects() override;
  IHostObject* PLUGIN_API objectAt(int32 index) override;
  void PLUGIN_API reserved5() override { unexpected("reserved5"); }
  // The first object with that name; null when there is none.
  IHostObject* PLUGIN_API findObject(const char* name, int32 reserved) override;

  // --- what the test sets -----------------------------------------------------
  // Appends a top-level object; null is a slot that answers null.
  void add(SimObject* object) { objects_.push_back(object); }
  void clear() { objects_.clear(); }
  // As SimObject::setChildCount.
  void setObjectCount(int32 count) { objectCount_ = count; }

 private:
  void unexpected(const char* slot);

  SimHost& host_;
  std::vector<SimObject*> objects_;
  int32 objectCount_ = -1;
};

}  // namespace Corvalune::Sim
