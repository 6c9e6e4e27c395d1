/*
 * Answers calls on a host object tree, and on the directory of its top-level objects, from what
 * the setters put there. A call that reads the tree is first recorded, then checked against the
 * fault plan, and only then looked up, so a call that is made to fail still shows in the log.
 * Lookups hand out the stored pointers themselves. The tree neither creates nor deletes what they
 * point to, so children and values have to outlive their place in it.
 */
#include "simhost/objects/sim_object_tree.h"

#include <cstring>

#include "simhost/core/sim_call_log.h"

namespace Corvalune::Sim {

// --- SimObject ----------------------------------------------------------------

SimObject::SimObject(SimHost& host, const char* name, const char* label)
    : host_(host), logName_(argumentText(name)) {
  // The fault plan gets the log name too, so setLogName has to call this again with the new one.
  useFaultPlan(&host.faults(), logName_);
  answer(IID_FUnknown, static_cast<IHostObject*>(this));
  answer(IID_IHostObject, static_cast<IHostObject*>(this));
  setName(name);
  setLabel(label);
}

// Keeps null apart from an empty name: null makes getName answer null, while "" answers a pointer
// to an empty text. The log name stays as it is, and a pointer that getName gave out earlier may
// no longer be valid.
void SimObject::setName(const char* name) {
  hasName_ = name != nullptr;
  name_ = hasName_ ? name : "";
}

void SimObject::setLabel(const char* label) {
  hasLabel_ = label != nullptr;
  label_ = hasLabel_ ? label : "";
}

void SimObject::record(const std::string& call) {
  if (host_.recording()) host_.record(logName_ + "." + call);
}

void SimObject::unexpected(const char* slot) { host_.unexpected(logName_ + "." + slot); }

const char* PLUGIN_API SimObject::getName() {
  if (host_.recording()) record("getName()");
  if (failsText("IHostObject.getName")) return host_.faults().failedText();
  return hasName_ ? name_.c_str() : nullptr;
}

const char* PLUGIN_API SimObject::getLabel() {
  if (host_.recording()) record("getLabel()");
  if (failsText("IHostObject.getLabel")) return host_.faults().failedText();
  return hasLabel_ ? label_.c_str() : nullptr;
}

IHostValue* PLUGIN_API SimObject::getMember(const char* name) {
  if (host_.recording()) record("getMember(" + argumentText(name) + ")");
  if (fails("IHostObject.getMember")) return nullptr;
  // The map's keys are std::string, which cannot be built from null, so this check must come
  // before the lookup.
  if (name == nullptr) return nullptr;
  const auto found = members_.find(name);
  if (found == members_.end() || found->second == nullptr) return nullptr;
  found->second->addRef();
  return found->second;
}

IHostValue* PLUGIN_API SimObject::getParameterByTag(int32 tag) {
  if (host_.recording()) record("getParameterByTag(" + std::to_string(tag) + ")");
  if (fails("IHostObject.getParameterByTag")) return nullptr;
  const auto found = parameters_.find(tag);
  if (found == parameters_.end() || found->second == nullptr) return nullptr;
  found->second->addRef();
  return found->second;
}

int32 PLUGIN_API SimObject::countChildren() {
  if (host_.recording()) record("countChildren()");
  if (fails("IHostObject.countChildren")) return 0;
  // Zero counts as a set count. With two children and a count of 5, getChild(2) to getChild(4)
  // answer null; with a count of 0, getChild(0) still answers the first child.
  return childCount_ >= 0 ? childCount_ : static_cast<int32>(children_.size());
}

IHostObject* PLUGIN_API SimObject::getChild(int32 index) {
  if (host_.recording()) record("getChild(" + std::to_string(index) + ")");
  if (fails("IHostObject.getChild")) return nullptr;
  // The sign is tested first because a negative index would turn into a huge one in the cast.
  if (index < 0 || static_cast<std::size_t>(index) >= children_.size()) return nullptr;
  return children_[static_cast<std::size_t>(index)];
}

// --- SimObjectDirectory ---------------------------------------------------------

SimObjectDirectory::SimObjectDirectory(SimHost& host) : host_(host) {
  useFaultPlan(&host.faults(), "directory");
  answer(IID_FUnknown, static_cast<IObjectDirectory*>(this));
  answer(IID_IObjectDirectory, static_cast<IObjectDirectory*>(this));
}

void SimObjectDirectory::unexpected(const char* slot) {
  host_.unexpected(std::string("directory.") + slot);
}

int32 PLUGIN_API SimObjectDirectory::countObjects() {
  if (host_.recording()) host_.record("directory.countObjects()");
  if (fails("IObjectDirectory.countObjects")) return 0;
  return objectCount_ >= 0 ? objectCount_ : static_cast<int32>(objects_.size());
}

IHostObject* PLUGIN_API SimObjectDirectory::objectAt(int32 index) {
  if (host_.recording()) host_.record("directory.objectAt(" + std::to_string(index) + ")");
  if (fails("IObjectDirectory.objectAt")) return nullptr;
  if (index < 0 || static_cast<std::size_t>(index) >= objects_.size()) return nullptr;
  return objects_[static_cast<std::size_t>(index)];
}

IHostObject* PLUGIN_API SimObjectDirectory::findObject(const char* name, int32 /*reserved*/) {
  if (host_.recording()) host_.record("directory.findObject(" + argumentText(name) + ")");
  if (fails("IObjectDirectory.findObject")) return nullptr;
  if (name == nullptr) return nullptr;
  for (SimObject* object : objects_) {
    if (object == nullptr) continue;
    // nameText instead of getName keeps the search out of the log and away from a fault planned
    // for getName. Objects with a null name are passed over, and the comparison is case-sensitive.
    const char* objectName = object->nameText();
    if (objectName != nullptr && std::strcmp(objectName, name) == 0) return object;
  }
  return nullptr;
}

}  // namespace Corvalune::Sim
