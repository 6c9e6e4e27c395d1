#pragma once

// One recorder, for the whole process, of the calls that the module should
// not make on the simulated host: a placeholder position of any host table,
// or a release below the owner's reference. Every simulated object reports
// here, whichever SimHost it belongs to (objects that belong to a host also
// write the call into that host's log, marked "UNEXPECTED").
//
// Each report that no allowance matches is kept and handed to the hook. The
// recorder itself only keeps and hands on: what a report means is for the
// program that drives the host to say. The test executables' hook fails the
// running test; a command-line host prints the call.
//
// A test that makes such a call on purpose (to show that a forwarder reaches
// a placeholder position, say) allows it for a scope:
//
//   Sim::AllowUnexpected allow("remote.reserved");
//   remote.hostReserved4(1);   // reported, matched, not handed to the hook
//   EXPECT_EQ(allow.count(), 1);

#include <functional>
#include <string>
#include <vector>

namespace Corvalune::Sim {

class UnexpectedCalls {
 public:
  // Told of every report that no allowance matches, on the calling thread,
  // outside the recorder's lock.
  using Hook = std::function<void(const std::string& description)>;

  // The recorder of this process.
  static UnexpectedCalls& instance();

  // "page[Studio Control].reserved5", "release() below the owner's reference".
  void report(const std::string& description);

  // Replaces the hook (an empty one only keeps the reports); answers the
  // previous hook.
  Hook setHook(Hook hook);

  // The reports that no allowance matched, in order, since the last clear.
  std::vector<std::string> calls() const;
  void clear();

 private:
  UnexpectedCalls() = default;
};

// Allows, while it lives, every unexpected call whose description starts with
// `prefix`, and counts them. Allowances nest; the innermost matching one
// counts the call.
class AllowUnexpected {
 public:
  explicit AllowUnexpected(std::string prefix);
  ~AllowUnexpected();
  AllowUnexpected(const AllowUnexpected&) = delete;
  AllowUnexpected& operator=(const AllowUnexpected&) = delete;

  // The calls this allowance matched so far.
  int count() const;

 private:
  friend class UnexpectedCalls;
  int count_ = 0;  // guarded by the recorder's lock
};

// Shorthand for UnexpectedCalls::instance().report(description).
void reportUnexpected(const std::string& description);

}  // namespace Corvalune::Sim
