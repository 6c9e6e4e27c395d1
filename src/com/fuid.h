#pragma once

// FUID: a 16-byte identifier of an interface or a class, compared byte by byte
// and written in the Windows GUID text form
// {AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}: the first three groups are
// little-endian numbers, the last two are bytes in order.

#include "com/types.h"

namespace Corvalune {

class FUID {
 public:
  constexpr FUID() = default;
  constexpr FUID(uint32 l1, uint16 w1, uint16 w2, uint8 b0, uint8 b1, uint8 b2, uint8 b3, uint8 b4,
                 uint8 b5, uint8 b6, uint8 b7)
      : data{static_cast<uint8>(l1),
             static_cast<uint8>(l1 >> 8),
             static_cast<uint8>(l1 >> 16),
             static_cast<uint8>(l1 >> 24),
             static_cast<uint8>(w1),
             static_cast<uint8>(w1 >> 8),
             static_cast<uint8>(w2),
             static_cast<uint8>(w2 >> 8),
             b0,
             b1,
             b2,
             b3,
             b4,
             b5,
             b6,
             b7} {}
  constexpr virtual ~FUID() = default;
  constexpr FUID(const FUID&) = default;
  constexpr FUID& operator=(const FUID&) = default;

  // The 16 bytes, as interface operations take them.
  const uint8* bytes() const { return data; }

  // Byte-by-byte comparison with 16 bytes that the caller provides; a null
  // pointer never matches.
  bool matches(const void* other) const;
  bool operator==(const FUID& other) const { return matches(other.data); }

  // Text form: 38 characters and a terminator. `toString` writes into a
  // buffer of at least 39 bytes.
  static constexpr int kTextSize = 39;
  void toString(char* text) const;
  // Parses the text form; false (and this identifier unchanged) when the text
  // is null or not exactly in the GUID form.
  bool fromString(const char* text);

  uint8 data[16]{};
};

// Compares two 16-byte identifiers; false when either pointer is null.
bool sameIdentifier(const void* a, const void* b);

}  // namespace Corvalune
