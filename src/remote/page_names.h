#pragma once

// The names of the pages and modes that the remote object declares and that
// the host reports back when it activates one.

namespace Corvalune {

inline constexpr const char* kStudioPage = "Studio Control";
inline constexpr const char* kMonitorPage = "Monitor Control";
inline constexpr const char* kUserPage = "User Assignable";

inline constexpr const char* kDefaultMode = "Default";
inline constexpr const char* kJogMode = "Jog Mode";
inline constexpr const char* kNexusKnobMode = "Nexus Knob Mode";
inline constexpr const char* kRestlessMode = "Restless";

}  // namespace Corvalune
