#pragma once

// The simulated host's record of every call the module makes, in order, with
// the calling thread and the simulated clock's time. Safe to append from any
// thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace Corvalune::Sim {

struct SimCall {
  std::string text;  // "object.operation(arguments)"
  std::uint32_t threadId = 0;
  std::int32_t time = 0;
};

class SimCallLog {
 public:
  void record(std::string text, std::int32_t time);
  std::vector<SimCall> calls() const;
  // The texts only, in order.
  std::vector<std::string> texts() const;
  // The texts that start with `prefix`, in order.
  std::vector<std::string> matching(const std::string& prefix) const;
  int count(const std::string& prefix) const;
  std::size_t size() const;
  // The calls from position `first` on, in order.
  std::vector<SimCall> callsFrom(std::size_t first) const;
  void clear();

 private:
  mutable Platform::CriticalSection lock_;
  std::vector<SimCall> calls_;
};

}  // namespace Corvalune::Sim
