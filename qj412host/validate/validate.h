#pragma once

// qj412-host validate: tries the module at rising strictness. Every check
// runs in a child process of its own (this program again, told the check's
// name) under a watchdog, so that a crash or a hang of the module fails that
// check only and names it. The parent prints one line per check and, when
// asked, writes JUnit XML.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Corvalune::Host {

// The command line's options; the command line refuses values out of range
// (a level outside 1 to 10, counts and times below 1, negative seconds).
struct ValidateOptions {
  std::string modulePath;
  int level = 5;
  std::uint32_t seed = 1;
  std::string junitFile;
  std::vector<std::string> only;
  bool list = false;
  // Checks run at the same time.
  int jobs = 1;
  // A check that reports no progress for this long hangs.
  int watchdogSeconds = 120;
  // The fault sweep fails every `stride`-th host call position (1: all).
  int stride = 1;
  // A sweep runs one run alone: the position sweep the run of that call
  // position, the other sweeps their run of that number (0: all).
  std::int64_t position = 0;
  // Level 10: cycles in one process, load/unload cycles, seconds of random
  // sessions.
  int cycles = 1000;
  int loads = 100;
  int seconds = 60;
  // Child mode (hidden): the check to run and the file to report to.
  std::string child;
  std::string report;
  // A sweep's child started again after one of its runs crashed or hung
  // skips the runs up to that one.
  std::int64_t resumeAfter = 0;
};

// What a check sees while it runs in its child process.
class CheckRun {
 public:
  CheckRun(const ValidateOptions& options, std::string reportFile);

  const ValidateOptions& options() const { return options_; }
  // Tells the watchdog that the check is alive, and what it is doing (the
  // parent names it when the check crashes or hangs there).
  void progress(const std::string& doing);
  // The same for run `run` (from 1) of a sweep of `runs`: the parent shows
  // how far the sweep is, and starts it again after that run when it
  // crashes or hangs there.
  void progress(const std::string& doing, std::int64_t run, std::int64_t runs);
  // Records a failure; the first reason is the one reported. Answers false,
  // so that a check can `return run.fail(...)`.
  bool fail(const std::string& reason);
  bool failed() const { return !reason_.empty(); }
  // Ends the check: writes the result.
  void finish(bool passed);
  // The first line of the check's own output that holds `text`, or empty.
  std::string outputLine(const std::string& text) const;

 private:
  void write(bool done, bool passed);

  const ValidateOptions& options_;
  std::string reportFile_;
  std::string doing_;
  std::string reason_;
  std::uint64_t beats_ = 0;
  std::int64_t run_ = 0;
  std::int64_t runs_ = 0;
};

struct Check {
  std::string name;
  int level;
  std::string what;
  std::function<bool(CheckRun&)> run;
  // A sweep of runs, each on its own: a run that crashes or hangs fails, and
  // the check goes on with the next one in a new child process.
  bool sweep = false;
};

// The scenarios of scenarios/, by name (compiled in).
const std::vector<std::pair<std::string, std::string>>& bundledScenarios();

// Every check, in running order.
std::vector<Check> allChecks();

// The checks of each level (validate_*.cpp).
void addInterfaceChecks(std::vector<Check>& checks);
void addSessionChecks(std::vector<Check>& checks);
void addFaultChecks(std::vector<Check>& checks);
void addStressChecks(std::vector<Check>& checks);

// The parent: runs the checks of the level in child processes; 0 when every
// one passed, 1 otherwise, 2 for bad input.
int runValidate(const ValidateOptions& options, const std::string& program);
// The child: runs the one check named in options.child.
int runValidateChild(const ValidateOptions& options);

}  // namespace Corvalune::Host
