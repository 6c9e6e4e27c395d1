#include "hostaccess/text_helpers.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/fstring.h"
#include "host/object_model.h"

namespace Corvalune {

namespace {

// The room the host gets for a display text.
constexpr int32 kDisplayTextSize = 256;

}  // namespace

std::string readDisplayText(IHostParameter* parameter) {
  if (parameter == nullptr) return std::string();
  char buffer[kDisplayTextSize] = {};
  // The host may write back a size; the text is taken up to its terminator
  // instead, and a host that fills every byte gets its 256 bytes and no more.
  int32 size = kDisplayTextSize;
  parameter->getDisplayText(buffer, &size);
  const void* end = std::memchr(buffer, 0, sizeof buffer);
  const std::size_t length = end != nullptr
                                 ? static_cast<std::size_t>(static_cast<const char*>(end) - buffer)
                                 : sizeof buffer;
  return std::string(buffer, length);
}

bool textEquals(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return false;
  for (;; ++a, ++b) {
    if (*a != *b) return false;
    if (*a == '\0') return true;
  }
}

bool stringEquals(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return false;
  return std::string(a) == std::string(b);
}

std::string toLowerText(const char* text) {
  std::string result = text != nullptr ? std::string(text) : std::string();
  // Only the letters A to Z change, whatever locale the host process has set:
  // port and product names are compared as the C locale's tolower would.
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return result;
}

bool containsText(const char* text, const char* part) {
  if (text == nullptr || part == nullptr) return false;
  return toLowerText(text).find(toLowerText(part)) != std::string::npos;
}

bool containsDeviceName(const char* text) { return containsText(text, kDeviceName); }

int32 parseDecimal(const char* text) {
  if (text == nullptr) return 0;
  const std::string copy = copyText(text);
  // strtol saturates at the limits of long; where long is wider than 32 bits
  // the result saturates at the 32-bit limits in the same way.
  const int64 value = std::strtol(copy.c_str(), nullptr, 10);
  return static_cast<int32>(std::clamp<int64>(value, std::numeric_limits<int32>::min(),
                                              std::numeric_limits<int32>::max()));
}

std::string copyText(const char* text) {
  if (text == nullptr) return std::string();
  String string;
  string.assign(text);
  if (string.isWide() && !string.toNarrow(0)) return std::string();
  if (string.isWide()) return std::string();
  return std::string(string.narrowText());
}

std::string copyTextNarrow(const char* text) {
  if (text == nullptr) return std::string();
  String string;
  string.assign(text);
  return std::string(string.narrowText());
}

}  // namespace Corvalune
