#pragma once

// The simulated host's record of the calls the module makes, in order, with
// the calling thread and the simulated clock's time. Safe to append from any
// thread.
//
// Every call has a position: 0 for the first call since the log was made or
// last cleared, one more for each call after it. Positions keep counting
// whatever the log keeps, so a reader that remembers "I have read up to
// position N" stays right for as long as the log lives.
//
// The log keeps only the latest calls, up to a bound (kDefaultKept unless
// told): a ring, so that a host that runs for hours keeps its memory flat.
// What a reader may rely on:
// - size() is the position after the last call recorded; it only grows
//   (until clear), and it can be read without waiting for the recorders;
// - the calls kept are the positions [firstKept(), size()), in order;
// - callsFrom(N) answers the kept calls from N on: all of them from N when
//   the reader comes back before `kept` more calls were made, else from
//   firstKept() (and it says where it started);
// - calls(), texts(), matching() and count() speak of the kept calls only.
// keep(0) keeps nothing (the positions and the watcher go on);
// keep(kEveryCall) keeps every call, for a reader that needs all of a long
// session.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace Corvalune::Sim {

// A text argument as a recorded call shows it: the text, or "null".
inline std::string argumentText(const char* text) { return text != nullptr ? text : "null"; }

struct SimCall {
  std::string text;  // "object.operation(arguments)"
  std::uint32_t threadId = 0;
  std::int32_t time = 0;
};

class SimCallLog {
 public:
  static constexpr std::size_t kEveryCall = static_cast<std::size_t>(-1);
  // Far more than a test or one settled step of a session makes.
  static constexpr std::size_t kDefaultKept = std::size_t{1} << 16;

  void record(std::string text, std::int32_t time);
  // Keeps at most the latest `calls` from now on (dropping older ones at
  // once when there are more).
  void keep(std::size_t calls);
  std::size_t kept() const;
  // Hears every call as it is recorded, kept or not, on the recording
  // thread and under the log's lock: it must be quick and must not call the
  // log. Null hears nothing.
  void watch(std::function<void(const SimCall&)> watcher);

  // The kept calls, in order.
  std::vector<SimCall> calls() const;
  // The texts only, in order.
  std::vector<std::string> texts() const;
  // The texts that start with `prefix`, in order.
  std::vector<std::string> matching(const std::string& prefix) const;
  int count(const std::string& prefix) const;
  // The position after the last call.
  std::size_t size() const { return size_.load(std::memory_order_acquire); }
  // The position of the oldest call kept (size() when none is).
  std::size_t firstKept() const;
  // The kept calls from position `first` on, in order; `from`, when given,
  // is told the position of the first one answered.
  std::vector<SimCall> callsFrom(std::size_t first, std::size_t* from = nullptr) const;
  // Drops every call; positions start again at 0.
  void clear();

 private:
  mutable Platform::CriticalSection lock_;
  std::deque<SimCall> calls_;
  // The position of calls_.front().
  std::size_t first_ = 0;
  std::atomic<std::size_t> size_{0};
  std::size_t kept_ = kDefaultKept;
  std::function<void(const SimCall&)> watcher_;
};

}  // namespace Corvalune::Sim
