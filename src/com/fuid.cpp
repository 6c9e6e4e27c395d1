/*
 * Compares 16-byte identifiers and converts them to and from the braced GUID text. toString and
 * fromString mirror each other: bytes 0 to 7 form three little-endian numbers, bytes 8 to 15 are
 * taken in order, so text written by one is parsed back to the same bytes by the other.
 */
#include "com/fuid.h"

#include <cstdio>
#include <cstring>

namespace Corvalune {

bool sameIdentifier(const void* a, const void* b) {
  if (a == nullptr || b == nullptr) return false;
  return std::memcmp(a, b, 16) == 0;
}

bool FUID::matches(const void* other) const { return sameIdentifier(data, other); }

void FUID::toString(char* text) const {
  if (text == nullptr) return;
  // Byte 0 is the lowest: bytes 78 56 34 12 print as 12345678.
  const uint32 l1 = static_cast<uint32>(data[0]) | (static_cast<uint32>(data[1]) << 8) |
                    (static_cast<uint32>(data[2]) << 16) | (static_cast<uint32>(data[3]) << 24);
  const unsigned w1 = static_cast<unsigned>(data[4]) | (static_cast<unsigned>(data[5]) << 8);
  const unsigned w2 = static_cast<unsigned>(data[6]) | (static_cast<unsigned>(data[7]) << 8);
  std::snprintf(text, kTextSize, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned long>(l1), w1, w2, data[8], data[9], data[10], data[11],
                data[12], data[13], data[14], data[15]);
}

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads `count` hex digits at `text`; false on any other character.
bool readHex(const char* text, int count, uint32* value) {
  uint32 result = 0;
  for (int i = 0; i < count; ++i) {
    const int digit = hexDigit(text[i]);
    if (digit < 0) return false;
    result = (result << 4) | static_cast<uint32>(digit);
  }
  *value = result;
  return true;
}

}  // namespace

bool FUID::fromString(const char* text) {
  // The exact length comes first because everything below reads at fixed offsets up to 37.
  if (text == nullptr || std::strlen(text) != kTextSize - 1) return false;
  if (text[0] != '{' || text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-' ||
      text[37] != '}')
    return false;
  // Everything is parsed into locals, so a bad digit in the last group still leaves this
  // identifier unchanged.
  uint32 l1 = 0, w1 = 0, w2 = 0;
  if (!readHex(text + 1, 8, &l1) || !readHex(text + 10, 4, &w1) || !readHex(text + 15, 4, &w2))
    return false;
  uint8 tail[8];
  // Two digits per byte; the jump from 22 to 25 steps over the hyphen at 24.
  static constexpr int kTailOffsets[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    uint32 byte = 0;
    if (!readHex(text + kTailOffsets[i], 2, &byte)) return false;
    tail[i] = static_cast<uint8>(byte);
  }
  *this = FUID(l1, static_cast<uint16>(w1), static_cast<uint16>(w2), tail[0], tail[1], tail[2],
               tail[3], tail[4], tail[5], tail[6], tail[7]);
  return true;
}

}  // namespace Corvalune
