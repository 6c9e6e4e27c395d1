/*
 * Resolves a backslash-separated path of names to host objects, one component per tree level.
 * findOne calls collectMatches, which lets matchComponent strip the first component and gather the
 * objects bearing that name, then recurses into each of them with the rest of the path. Objects
 * with the same name are all followed, so one path can yield several matches.
 */
#include "hostaccess/host_lookup.h"

#include "host/object_model.h"
#include "hostaccess/host_request.h"
#include "hostaccess/text_helpers.h"

namespace Corvalune {

namespace {

// The component that stands for an object with the empty name.
constexpr const char* kBlankComponent = "*BLANK*";

}  // namespace

// With "\A\B" the leading backslash is dropped, the component becomes "A" and the path "B"; the
// next call yields "B" and leaves the path empty.
bool splitFirstComponent(std::string& component, std::string& path) {
  if (path.empty()) return false;
  std::size_t separator = path.find('\\');
  if (separator == 0) {
    path.erase(0, 1);
    separator = path.find('\\');
  }
  component = separator == std::string::npos ? path : path.substr(0, separator);
  if (component.empty()) return false;
  if (component == kBlankComponent) component.clear();
  path.erase(0, separator == std::string::npos ? path.size() : separator + 1);
  return true;
}

void matchComponent(IHostRoot* root, IHostObject* start, std::string& path, ObjectList& list) {
  list.clear();
  if (root == nullptr && start == nullptr) return;
  std::string component;
  if (!splitFirstComponent(component, path)) return;

  if (start != nullptr) {
    // The host may change the children while it is asked; the count is read
    // again before each step.
    for (int32 i = 0; i < start->countChildren(); ++i) {
      IHostObject* child = start->getChild(i);
      // An object whose name is null matches nothing, not even the empty name that "*BLANK*"
      // stands for.
      if (child != nullptr && textEquals(child->getName(), component.c_str()))
        list.push_back(child);
    }
    return;
  }

  auto directory = requestRef<IObjectDirectory>(root, IID_IObjectDirectory);
  if (!directory) return;
  for (int32 i = 0; i < directory->countObjects(); ++i) {
    IHostObject* object = directory->objectAt(i);
    if (object != nullptr && textEquals(object->getName(), component.c_str()))
      list.push_back(object);
  }
}

void collectMatches(IHostRoot* root, IHostObject* start, const char* path, ObjectList* list) {
  if (path == nullptr || list == nullptr || (root == nullptr && start == nullptr)) return;
  std::string remaining = path;
  ObjectList candidates;
  matchComponent(root, start, remaining, candidates);
  // No path left means these candidates are the end points; "A\" ends here just as "A" does.
  if (remaining.empty()) {
    list->insert(list->end(), candidates.begin(), candidates.end());
    return;
  }
  // The candidate is the start from here on, so no root is needed.
  for (IHostObject* candidate : candidates)
    collectMatches(nullptr, candidate, remaining.c_str(), list);
}

IHostObject* findOne(const char* path, IHostObject* start, IHostRoot* root) {
  ObjectList matches;
  collectMatches(root, start, path, &matches);
  return matches.size() == 1 ? matches.front() : nullptr;
}

}  // namespace Corvalune
