#include "base/wide_constant_cache.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <new>

namespace Corvalune {

const char kEmptyText[] = "";

namespace {

// Map from the address of a narrow constant text to its heap copy in 16-bit
// characters. Lookups compare addresses, not contents.
class WideConstantCache {
 public:
  ~WideConstantCache() {
    for (auto& entry : copies_) std::free(entry.second);
  }

  const char16* lookup(const char* text) {
    auto found = copies_.find(text);
    if (found != copies_.end()) return found->second;
    const std::size_t length = std::strlen(text);
    auto* copy = static_cast<char16*>(std::malloc((length + 1) * sizeof(char16)));
    if (copy == nullptr) return nullptr;
    for (std::size_t i = 0; i < length; ++i)
      copy[i] = static_cast<char16>(static_cast<unsigned char>(text[i]));
    copy[length] = 0;
    try {
      copies_.emplace(text, copy);
    } catch (const std::bad_alloc&) {
      std::free(copy);
      return nullptr;
    }
    return copy;
  }

 private:
  std::map<const char*, char16*> copies_;
};

// Created on first use; torn down at unload after everything that static
// initialisation built later, so the empty wide text stays valid until then.
WideConstantCache& cache() {
  static WideConstantCache instance;
  return instance;
}

// Fetched once at load.
const char16* const moduleEmptyWideText = wideConstant(kEmptyText);

}  // namespace

const char16* wideConstant(const char* text) {
  if (text == nullptr) return nullptr;
  return cache().lookup(text);
}

// Static objects of other files may ask before this file's initialisation has
// run; they get the same cached copy.
const char16* emptyWideText() {
  return moduleEmptyWideText != nullptr ? moduleEmptyWideText : wideConstant(kEmptyText);
}

}  // namespace Corvalune
