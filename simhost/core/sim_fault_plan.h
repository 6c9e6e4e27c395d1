#pragma once

// The fault plan: which of the module's calls on the simulated host answer
// their failure form instead of the normal answer. Every host operation that
// answers something consults its host's plan before it answers; an operation
// that answers nothing (a setter, a registration) has no failure form and is
// not counted.
//
// The plan counts the calls it is consulted on, in order from 1, and keeps
// each call's operation ("IHostObject.getMember") and target ("Mixer"), so a
// sweep can learn from a fault-free run how many calls a session makes and
// then fail each one in its own run:
//
//   plan.failCall(k);                          // the k-th counted call only
//   plan.failOccurrence("IHostObject.getName", "Channel1", 2);  // its 2nd there
//   plan.failFrom("IHostRoot.requestInterface", 3);  // its 3rd call and on
//   plan.failTarget("IHostRoot.requestInterface", "IDependencyRegistry");
//
// A numbered call is best named by its operation, its target and its
// occurrence among the numbered calls of that operation on that target: the
// module's threads may move the host thread's calls of other operations
// from run to run, but not the order of one operation's calls on one object.
//
// The failure forms: a null object (and kNoInterface from queryInterface),
// kSimFailure from an operation that answers a result, false, 0 (also for
// plain values), and for texts the form set with setTextForm: null, empty,
// over-long, or unterminated. A returned text always ends somewhere, so its
// unterminated form is the over-long one; a display buffer's unterminated
// form fills every byte of the buffer and leaves no terminator, its
// over-long form does the same and claims a length beyond the buffer.
//
// The plan is safe to consult from any thread. Calls from threads other than
// the one set with countOnThread are not numbered (so that the positions of
// a session stay the same from run to run) and fail only by the rules for
// their operation; the per-operation counts include every thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "com/types.h"
#include "platform/platform.h"

namespace Corvalune::Sim {

// The result an operation that answers a tresult gives when it fails.
inline constexpr tresult kSimFailure = static_cast<tresult>(0x80004005u);

struct SimFaultCall {
  std::string operation;  // "IHostObject.getMember"
  std::string target;     // "Mixer", or empty
};

class SimFaultPlan {
 public:
  enum class TextForm { null, empty, overLong, unterminated };
  // The length of an over-long text.
  static constexpr std::size_t kOverLongLength = 4096;

  // The `position`-th numbered call (from 1) answers its failure form.
  void failCall(std::int64_t position);
  // The `nth` numbered call (from 1) of `operation` on `target` answers its
  // failure form.
  void failOccurrence(const std::string& operation, const std::string& target, int nth);
  // Every call of `operation` from its `from`-th on (from 1) answers its
  // failure form.
  void failFrom(const std::string& operation, int from = 1);
  // Every call of `operation` on `target`, on any thread, answers its
  // failure form from now on: the host withholds what it stands for.
  void failTarget(const std::string& operation, const std::string& target);
  // How failing texts and display buffers answer; null by default (a
  // display buffer cannot answer null: it answers empty then).
  void setTextForm(TextForm form) { textForm_.store(form); }
  // Numbers only the calls made on `threadId` (0: every thread's).
  void countOnThread(std::uint32_t threadId) { countedThread_.store(threadId); }
  // While off, calls are neither counted nor failed, and cost nothing: a
  // measurement of the module switches the plan off with the host's log.
  void setCounting(bool on) { counting_.store(on); }
  // Whether calls are counted (and may fail): a caller that must build the
  // call's target name first asks this before building it.
  bool counting() const { return counting_.load(std::memory_order_relaxed); }
  // Drops every rule and every count: the host answers normally again and
  // numbering starts over.
  void reset();
  // Drops the rules only: the host answers normally again; counting goes on.
  void clearRules();

  // --- for the simulated host's operations ------------------------------------
  // Counts a call of `operation` on `target` and answers whether it fails.
  // An operation that answers a text or fills a display buffer says so
  // (`text`), so that a sweep knows which operations take the text forms.
  bool fails(const char* operation, const std::string& target = std::string(), bool text = false);
  // The text a failing text operation answers (valid while the plan lives).
  const char* failedText() const;
  // Fills a display buffer of `*size` bytes as a failing getDisplayText.
  void failDisplayBuffer(char* buffer, int32* size) const;

  // --- what a sweep reads ---------------------------------------------------------
  // Numbered calls so far.
  std::int64_t callCount() const;
  // The numbered calls, in order (position k is element k - 1).
  std::vector<SimFaultCall> calls() const;
  // The calls of `operation` so far, on every thread.
  int operationCount(const std::string& operation) const;
  // Every operation consulted so far, by name, with its count.
  std::map<std::string, int> operationCounts() const;
  // Whether `operation` has been consulted as one that answers a text.
  bool answersText(const std::string& operation) const;
  // How many calls answered their failure form.
  int faultsAnswered() const;
  // The numbered calls made before the first failure form was answered
  // (the first failure's position when it was numbered, minus one); -1 when
  // none was.
  std::int64_t callsBeforeFirstFault() const;

 private:
  mutable Platform::CriticalSection lock_;
  std::atomic<TextForm> textForm_{TextForm::null};
  std::atomic<std::uint32_t> countedThread_{0};
  std::atomic<bool> counting_{true};
  std::vector<std::int64_t> failedPositions_;
  std::map<std::string, int> failFrom_;
  struct Occurrence {
    std::string operation;
    std::string target;
    int nth = 0;
  };
  std::vector<Occurrence> failedOccurrences_;
  std::set<std::pair<std::string, std::string>> failedTargets_;
  std::map<std::pair<std::string, std::string>, int> numberedCounts_;
  std::int64_t callsBeforeFirstFault_ = -1;
  std::vector<SimFaultCall> calls_;
  std::map<std::string, int> operationCounts_;
  std::set<std::string> textOperations_;
  int faultsAnswered_ = 0;
  std::string overLong_ = std::string(kOverLongLength, 'X');
};

}  // namespace Corvalune::Sim
