#pragma once

// Waiting for a worker thread's effect: the condition is polled with short
// platform waits, up to a generous bound of real time, never a fixed sleep.

#include <chrono>
#include <cstdint>

#include "platform/platform.h"

namespace Corvalune::Sim {

inline constexpr int kWorkerBoundMs = 10000;

// True as soon as `condition()` holds, looked at every `pollMs`; false when
// it still fails after `timeoutMs`. With `spinMicroseconds`, it is first
// looked at without a pause for that long: work that the thread finishes
// within microseconds then costs no pause (for callers that wait thousands
// of times, such as a session's steps), while longer work is still waited
// for in pauses that leave the processor to the thread. A `pollMs` of 0
// pauses not at all but gives the processor up between looks
// (Platform::yieldProcessor), for a caller whose threads share one
// processor with it (the fuzz targets'): they run at once, and it looks
// again when they have had their turn.
template <class Condition>
bool waitUntil(Condition condition, int timeoutMs = kWorkerBoundMs, std::uint32_t pollMs = 2,
               int spinMicroseconds = 0) {
  const auto start = std::chrono::steady_clock::now();
  const auto spinUntil = start + std::chrono::microseconds(spinMicroseconds);
  bool held = condition();
  while (!held && std::chrono::steady_clock::now() < spinUntil) held = condition();
  if (held) return true;
  const auto deadline = start + std::chrono::milliseconds(timeoutMs);
  if (pollMs == 0) {
    while (!held && std::chrono::steady_clock::now() < deadline) {
      Platform::yieldProcessor();
      held = condition();
    }
    return held;
  }
  Platform::Event* pause = Platform::createEvent(nullptr);
  while (!held && std::chrono::steady_clock::now() < deadline) {
    if (pause != nullptr) Platform::waitForEvent(pause, pollMs);
    held = condition();
  }
  if (pause != nullptr) Platform::closeEvent(pause);
  return held;
}

// Real time let pass, for a loop paced in real time (the bench's idle
// loop, which must leave the module's threads whole milliseconds): the
// calling thread waits on a platform event that nothing sets until
// `deadline`. A test waits for a condition with waitUntil instead.
inline void pauseUntil(std::chrono::steady_clock::time_point deadline) {
  Platform::Event* event = Platform::createEvent(nullptr);
  for (;;) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) break;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    if (event != nullptr) Platform::waitForEvent(event, static_cast<std::uint32_t>(ms));
  }
  if (event != nullptr) Platform::closeEvent(event);
}
inline void pause(int ms) {
  pauseUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
}

// Milliseconds of real time since `start`.
inline std::int64_t elapsedMs(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

}  // namespace Corvalune::Sim
