// What the process holds, from /proc/self: threads are the entries of
// task/, handles the entries of fd/; thread-local storage keys by taking
// every free one; the heap from the allocator's own figures.

#include <dirent.h>
#include <malloc.h>
#include <pthread.h>

#include <cstddef>
#include <vector>

#include "platform/platform.h"

// A sanitizer's runtime, when one is linked, keeps the heap itself and
// tells what is allocated now (its quarantine of freed blocks not counted).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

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

std::int64_t freeThreadSlots() {
  // The C library's table of keys is fixed (PTHREAD_KEYS_MAX, 1024 with
  // glibc); a key that a loaded library creates and never deletes stays
  // taken after the library is gone. Taking every free key and deleting
  // them all again counts what is left.
  std::vector<pthread_key_t> taken;
  taken.reserve(1100);
  pthread_key_t key;
  while (taken.size() < 4096 && pthread_key_create(&key, nullptr) == 0) taken.push_back(key);
  for (const pthread_key_t each : taken) pthread_key_delete(each);
  return static_cast<std::int64_t>(taken.size());
}

std::int64_t takeThreadSlot() {
  pthread_key_t key;
  if (pthread_key_create(&key, nullptr) != 0) return -1;
  return static_cast<std::int64_t>(key);
}

void giveBackThreadSlot(std::int64_t slot) {
  if (slot >= 0) pthread_key_delete(static_cast<pthread_key_t>(slot));
}

bool heapBytesInUse(std::uint64_t* bytes) {
  if (bytes == nullptr) return false;
  if (&__sanitizer_get_current_allocated_bytes != nullptr) {
    *bytes = __sanitizer_get_current_allocated_bytes();
    return true;
  }
  // Blocks handed out from the arenas and the ones mapped on their own.
  const struct mallinfo2 info = mallinfo2();
  *bytes = static_cast<std::uint64_t>(info.uordblks) + static_cast<std::uint64_t>(info.hblkhd);
  return true;
}

}  // namespace Corvalune::Platform
