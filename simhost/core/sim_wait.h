#pragma once

// Waiting for a worker thread's effect: the condition is polled with short
// platform waits, up to a generous bound of real time, never a fixed sleep.

#include <chrono>
#include <cstdint>

#include "platform/platform.h"

namespace Corvalune::Sim {

inline constexpr int kWorkerBoundMs = 10000;

// True as soon as `condition()` holds, looked at every `pollMs`; false when
// it still fails after `timeoutMs`.
template <class Condition>
bool waitUntil(Condition condition, int timeoutMs = kWorkerBoundMs, std::uint32_t pollMs = 2) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  Platform::Event* pause = Platform::createEvent(nullptr);
  bool held = condition();
  while (!held && std::chrono::steady_clock::now() < deadline) {
    if (pause != nullptr) Platform::waitForEvent(pause, pollMs);
    held = condition();
  }
  if (pause != nullptr) Platform::closeEvent(pause);
  return held;
}

// Milliseconds of real time since `start`.
inline std::int64_t elapsedMs(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

}  // namespace Corvalune::Sim
