#pragma once

// Finding host objects by a backslash-separated path of names. Objects found
// by path are borrowed (no reference is added).

#include <string>
#include <vector>

#include "com/types.h"

namespace Corvalune {

class IHostRoot;
class IHostObject;

using ObjectList = std::vector<IHostObject*>;

// Takes the path's first component (one leading backslash skipped; "*BLANK*"
// stands for the empty name) and removes it and its backslash from the path.
// False for an empty path or an empty component.
bool splitFirstComponent(std::string& component, std::string& path);
// Fills `list` with the candidates for the path's first component: children
// of `start`, or the root directory's objects when `start` is null.
void matchComponent(IHostRoot* root, IHostObject* start, std::string& path, ObjectList& list);
// Appends every object at the path, depth first in child order.
void collectMatches(IHostRoot* root, IHostObject* start, const char* path, ObjectList* list);
// The single object at the path; null for none and for an ambiguous path.
IHostObject* findOne(const char* path, IHostObject* start, IHostRoot* root);

}  // namespace Corvalune
