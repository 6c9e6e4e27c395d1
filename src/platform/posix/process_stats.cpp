// What the process holds, from /proc/self: threads are the entries of
// task/, handles the entries of fd/.

#include <dirent.h>

#include "platform/platform.h"

namespace Corvalune::Platform {

namespace {

// The entries of a folder other than "." and "..".
std::int64_t countEntries(const char* folder) {
  DIR* directory = opendir(folder);
  if (directory == nullptr) return -1;
  std::int64_t count = 0;
  while (const dirent* entry = readdir(directory)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(directory);
  return count;
}

}  // namespace

std::int64_t processThreadCount() { return countEntries("/proc/self/task"); }

std::int64_t processHandleCount() {
  // The folder being read is open itself while it is counted.
  const std::int64_t count = countEntries("/proc/self/fd");
  return count > 0 ? count - 1 : count;
}

// Thread-local variables of a loaded library live in the library's own TLS
// block, which unloading gives back; keys are not counted.
std::int64_t freeThreadSlots() { return -1; }

}  // namespace Corvalune::Platform
