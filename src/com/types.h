#pragma once

// Basic types and result codes shared by every interface that crosses the
// boundary between the module and the host.

#include <cstdint>

// One calling convention for every interface operation: __stdcall on 32-bit
// Windows, the platform default elsewhere. A slot declared with another
// convention corrupts the stack only at run time, so every slot uses this.
#if defined(_WIN32) && !defined(_WIN64)
#define PLUGIN_API __stdcall
#else
#define PLUGIN_API
#endif

namespace Corvalune {

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;

using tresult = int32;
using char16 = char16_t;

// The 16 bytes of an identifier, as passed across interfaces.
using TUID = uint8[16];

inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
inline constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);

// Four-character codes as the host reads them: the first character in the
// most significant byte.
constexpr int32 fourCC(char a, char b, char c, char d) {
  return static_cast<int32>((static_cast<uint32>(static_cast<uint8>(a)) << 24) |
                            (static_cast<uint32>(static_cast<uint8>(b)) << 16) |
                            (static_cast<uint32>(static_cast<uint8>(c)) << 8) |
                            static_cast<uint32>(static_cast<uint8>(d)));
}

}  // namespace Corvalune
