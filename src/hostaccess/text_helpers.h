#pragma once

// Free functions on narrow texts and host values shared across the module.
// None keeps state or takes a lock; a null text is accepted everywhere.

#include <string>

#include "com/types.h"

namespace Corvalune {

class IHostParameter;

// The device's name as the host's ports and device list carry it.
inline constexpr const char* kDeviceName = "Corvalune QJ412";

// The parameter's display text, read within its 256 bytes even when the host
// fills them all; empty for a null parameter.
std::string readDisplayText(IHostParameter* parameter);
// Both: false when either is null, else byte-for-byte equality.
bool textEquals(const char* a, const char* b);
bool stringEquals(const char* a, const char* b);
// Lower-cased byte by byte with the C library's tolower; null gives "".
std::string toLowerText(const char* text);
// Case-insensitive substring test; false when either is null; an empty part
// occurs in every text.
bool containsText(const char* text, const char* part);
// Whether the text contains the device's name, ignoring case.
bool containsDeviceName(const char* text);
// strtol in base 10 on a copy; 0 for null or a text without digits.
int32 parseDecimal(const char* text);
// Copies of the text through the foundation String; "" for null.
std::string copyText(const char* text);
std::string copyTextNarrow(const char* text);

}  // namespace Corvalune
