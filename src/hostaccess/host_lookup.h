#pragma once

// Finding host objects by a backslash-separated path of names, and resolving
// the service's binding tags into the values of one channel. Objects found by
// path are borrowed (no reference is added); resolved values are counted.

#include <string>
#include <vector>

#include "com/types.h"

namespace Corvalune {

class IHostRoot;
class IHostObject;
class IHostValue;

using ObjectList = std::vector<IHostObject*>;

// One row of a bind operation: a tag and the counted value it resolved to,
// or null.
struct BindingRecord {
  int32 tag = 0;
  IHostValue* value = nullptr;
};

inline constexpr int kBindingRecordCount = 13;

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
// Resolves each of the kBindingRecordCount records from its tag. A record of a
// bindable tag gets the counted value found, or null (an earlier value is
// overwritten, not released); other tags leave the record as it is. False
// only when the channel or the records are missing.
bool resolveBindings(IHostObject* channel, BindingRecord* records);

}  // namespace Corvalune
