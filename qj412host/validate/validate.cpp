/*
 * Runs the chosen checks, each in a child process of this same program, and gathers their
 * outcomes. runValidate selects the checks, makes a report folder and hands over to runChildren,
 * which polls one ChildRun for each check under way. A ChildRun starts the process, reads its
 * report and decides whether the check passed, failed, crashed or hung. In the child,
 * runValidateChild runs a single check, whose CheckRun rewrites the report at each progress call.
 * The child answers through the report file, the log beside it and its exit status.
 */
#include "qj412host/validate/validate.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

#include "platform/platform.h"
#include "qj412host/hosting/exit_codes.h"
#include "qj412host/validate/check_selection.h"
#include "qj412host/validate/child_report.h"
#include "qj412host/validate/junit.h"
#include "qj412host/validate/progress_line.h"
#include "simhost/core/sim_wait.h"
#include "simhost/sweep/sim_session_steps.h"

namespace Corvalune::Host {

namespace {

// How often the parent looks at its children.
constexpr std::uint32_t kPollMs = 50;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Reads the first `most` bytes at most, 1 MiB unless told otherwise. A file that cannot be opened
// gives an empty text, which parseReport takes as a report with nothing done.
std::string readFile(const std::string& path, std::size_t most = 1 << 20) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  if (!in) return text;
  text.resize(most);
  in.read(text.data(), static_cast<std::streamsize>(most));
  // A file shorter than `most` makes the read fail at its end, but gcount still tells how many
  // bytes arrived.
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

// What one check came to. The check is pointed to, not copied, so the list of checks must outlive
// its outcomes.
struct Outcome {
  const Check* check = nullptr;
  bool passed = false;
  double seconds = 0.0;
  std::string reason;
  std::string log;
};

// One check as the parent sees it, over as many child processes as its sweep needs. It owns the
// handle of the current process; process_ is null when none could be started and again once the
// outcome is settled. The check and the options are held by reference and must outlive it. Copying
// is off, because two owners would close the same process.
class ChildRun {
 public:
  ChildRun(const Check& check, const ValidateOptions& options, const std::string& program,
           const std::string& folder)
      : check_(check), options_(options), program_(program) {
    // The name becomes part of a file name, so separators are replaced: "a/b" gives the report
    // "a_b.report" and the log "a_b.report.log".
    std::string file = check.name;
    for (char& c : file)
      if (c == '/' || c == '\\' || c == ':') c = '_';
    report_ = (std::filesystem::path(folder) / (file + ".report")).string();
    begun_ = Clock::now();
    start(0);
  }
  // A process still held here belongs to a check without a settled outcome; it is ended so that it
  // does not outlive the parent's interest in it.
  ~ChildRun() {
    if (process_ != nullptr) {
      Platform::terminateProcess(process_, 1);
      Platform::closeProcess(process_);
    }
  }
  ChildRun(const ChildRun&) = delete;
  ChildRun& operator=(const ChildRun&) = delete;

  // True once the check has an outcome.
  bool poll(Outcome& outcome);
  // "fault_sweep 37/140 12 s", for the progress line.
  std::string status() const;

 private:
  void start(std::int64_t resumeAfter);
  bool goOnAfter(const ChildReport& report, const std::string& reason);
  void finishOutcome(Outcome& outcome);

  const Check& check_;
  const ValidateOptions& options_;
  std::string program_;
  std::string report_;
  Platform::Process* process_ = nullptr;
  Clock::time_point begun_;
  // When the current child started or its beat count was last seen to change; the watchdog
  // measures from here.
  Clock::time_point lastBeat_;
  std::uint64_t beats_ = 0;
  // The report as the latest poll read it, kept for status.
  ChildReport last_;
  // The sweep's runs that crashed or hung, and the logs of the children
  // that ended with them.
  std::vector<std::string> lost_;
  std::string earlierLogs_;
};

// Starts a child for this check, with the options handed on as command-line text. A resumeAfter
// above 0 makes it pass over a sweep's runs up to that one. A process that cannot be started
// leaves process_ null.
void ChildRun::start(std::int64_t resumeAfter) {
  std::vector<std::string> arguments = {"validate",
                                        "--child",
                                        check_.name,
                                        "--report",
                                        report_,
                                        "--module",
                                        options_.modulePath,
                                        "--level",
                                        std::to_string(options_.level),
                                        "--seed",
                                        std::to_string(options_.seed),
                                        "--stride",
                                        std::to_string(options_.stride),
                                        "--cycles",
                                        std::to_string(options_.cycles),
                                        "--loads",
                                        std::to_string(options_.loads),
                                        "--seconds",
                                        std::to_string(options_.seconds)};
  if (options_.position > 0)
    arguments.insert(arguments.end(), {"--position", std::to_string(options_.position)});
  if (resumeAfter > 0) arguments.insert(arguments.end(), {"--resume", std::to_string(resumeAfter)});
  // These pointers lead into the strings of `arguments`, so they are taken only when that list is
  // complete; a string added later could move the others. The null at the end marks the end of the
  // list.
  std::vector<const char*> list;
  for (const std::string& argument : arguments) list.push_back(argument.c_str());
  list.push_back(nullptr);
  // A new child counts its beats from the beginning and gets the full watchdog time.
  lastBeat_ = Clock::now();
  beats_ = 0;
  // No report of the child before is read as this one's.
  std::error_code error;
  std::filesystem::remove(report_, error);
  process_ = Platform::startProcess(program_.c_str(), list.data());
}

// A sweep's run that crashed or hung fails alone: the check goes on after it
// in a new child. False when the check is no sweep, or no run is left.
bool ChildRun::goOnAfter(const ChildReport& report, const std::string& reason) {
  // A child that ended before it reported a run leaves run at 0: there is no place to go on from,
  // so the check itself fails.
  if (!check_.sweep || report.runs <= 0 || report.run < 1) return false;
  lost_.push_back("run " + std::to_string(report.run) + " of " + std::to_string(report.runs) + " " +
                  reason);
  // The log is saved before the next child starts, because that child empties the same file.
  earlierLogs_ += readFile(report_ + ".log") + "FAILED run " + std::to_string(report.run) + ": " +
                  reason + "\n";
  // With the last run lost nothing is left to resume; the process stays held for finishOutcome to
  // close.
  if (report.run >= report.runs) return false;
  Platform::closeProcess(process_);
  process_ = nullptr;
  // When run 37 of 140 crashes, the new child is told to resume after 37 and so goes on with run
  // 38.
  start(report.run);
  return process_ != nullptr;
}

// Looks at the child once, without waiting, and answers whether the outcome is settled. A child
// still running is left alone until the watchdog's time is up; one that ended is judged by its
// report and its exit status together. When goOnAfter answers true a new child has taken over, so
// the check stays open.
bool ChildRun::poll(Outcome& outcome) {
  outcome.check = &check_;
  if (process_ == nullptr) {
    outcome.reason = "the check's process could not be started";
    return true;
  }
  std::uint32_t code = 0;
  // The end of the process is tested before the report is read. In the other order the child could
  // write its result and exit between the two steps, and a finished check would be taken for a
  // crashed one.
  const bool ended = Platform::waitForProcess(process_, 0) == Platform::WaitResult::signalled &&
                     Platform::processExitCode(process_, &code);
  const ChildReport report = parseReport(readFile(report_, 1 << 16));
  last_ = report;
  const std::string doing = report.doing.empty() ? "starting" : report.doing;
  if (!ended) {
    // Any change of the count is a sign of life. A report caught while it is being rewritten can
    // read as 0 beats, and that counts as a change too.
    if (report.beats != beats_) {
      beats_ = report.beats;
      lastBeat_ = Clock::now();
    }
    if (secondsSince(lastBeat_) < options_.watchdogSeconds) return false;
    Platform::terminateProcess(process_, 1);
    const std::string hung =
        "hung: no progress for " + std::to_string(options_.watchdogSeconds) + " s while " + doing;
    if (goOnAfter(report, hung)) return false;
    // When runs were lost, finishOutcome builds the reason from lost_, so none is given here.
    outcome.reason = lost_.empty() ? hung : "";
    finishOutcome(outcome);
    return true;
  }
  outcome.log = readFile(report_ + ".log");
  const std::string sanitizer = sanitizerLine(outcome.log);
  // A pass needs the report and exit status 0 to agree, since a process can still fail after its
  // result was written, for example when a sanitizer reports at exit.
  if (report.done && report.passed && code == 0) {
    outcome.passed = true;
  } else if (report.done && !report.passed) {
    outcome.reason = report.reason;
  } else if (report.done) {
    outcome.reason = "passed but ended with exit status " + std::to_string(code) +
                     (sanitizer.empty() ? "" : ": " + sanitizer);
  } else {
    // The process ended without writing a result, so the last reported activity is what tells
    // where.
    const std::string crashed = "crashed (exit status " + std::to_string(code) + ") while " +
                                doing + (sanitizer.empty() ? "" : ": " + sanitizer);
    if (goOnAfter(report, crashed)) return false;
    outcome.reason = lost_.empty() ? crashed : "";
    outcome.log.clear();
  }
  finishOutcome(outcome);
  return true;
}

// Completes the outcome and closes the process, so that the destructor finds nothing to end. The
// time counts from the first child, through all restarts. A single lost run fails the check, even
// when the last child passed.
void ChildRun::finishOutcome(Outcome& outcome) {
  outcome.seconds = secondsSince(begun_);
  // After a hang the log has not been read yet.
  if (outcome.log.empty()) outcome.log = readFile(report_ + ".log");
  if (!lost_.empty()) {
    // Every run that crashed or hung, then what the last child said.
    outcome.passed = false;
    std::string reason =
        std::to_string(lost_.size()) + " run(s) crashed or hung, first " + lost_.front();
    // With runs 3 and 9 of 20 lost, the text begins "2 run(s) crashed or hung, first run 3 of 20";
    // a failure the last child reported itself follows after the semicolon.
    if (!outcome.reason.empty()) reason += "; " + outcome.reason;
    outcome.reason = reason;
    outcome.log = earlierLogs_ + outcome.log;
  }
  Platform::closeProcess(process_);
  process_ = nullptr;
}

// Shows the run numbers of the latest poll, so it is called after poll; the seconds include
// earlier children of the same check.
std::string ChildRun::status() const {
  std::string text = check_.name;
  if (last_.runs > 0) text += " " + std::to_string(last_.run) + "/" + std::to_string(last_.runs);
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, " %.0f s", secondsSince(begun_));
  return text + seconds;
}

// A failed check's line is followed by the last lines of its output, where a
// crash leaves the runtime's or the module's last words.
void printOutcome(const Outcome& outcome) {
  std::printf("%s  %-36s %8.2f s%s%s\n", outcome.passed ? "PASS" : "FAIL",
              outcome.check->name.c_str(), outcome.seconds, outcome.passed ? "" : "  ",
              oneLine(outcome.reason).c_str());
  if (!outcome.passed) {
    constexpr std::size_t kShownLines = 6;
    for (const std::string& shown : lastLines(outcome.log, kShownLines))
      std::printf("      | %s\n", shown.c_str());
  }
  std::fflush(stdout);
}

JUnitSuite junitSuite(const ValidateOptions& options, const std::vector<Outcome>& outcomes,
                      double seconds) {
  // The braced values follow the member order of JUnitSuite, and those below that of JUnitCase; a
  // member moved there must move here as well.
  JUnitSuite suite{options.modulePath, options.level, options.seed, seconds, {}};
  for (const Outcome& outcome : outcomes)
    suite.cases.push_back(JUnitCase{outcome.check->name, outcome.check->level, outcome.seconds,
                                    outcome.passed, outcome.reason, outcome.log});
  return suite;
}

}  // namespace

// --- the child's side ----------------------------------------------------------------

CheckRun::CheckRun(const ValidateOptions& options, std::string reportFile)
    : options_(options), reportFile_(std::move(reportFile)) {}

// The report is rewritten before the check goes on, so a crash right after finds this text already
// in the file. The count rises even when the text stays the same, which is what the watchdog looks
// at.
void CheckRun::progress(const std::string& doing) {
  doing_ = oneLine(doing);
  ++beats_;
  write(false, false);
}

void CheckRun::progress(const std::string& doing, std::int64_t run, std::int64_t runs) {
  // Set before the call below, which writes them out. They stay set during later calls without run
  // numbers, so a crash there is still laid to this run.
  run_ = run;
  runs_ = runs;
  progress(doing);
}

// An empty reason is stored as "failed", because failed and finish take a non-empty reason_ as the
// sign of a failure. Reasons after the first go to the output only.
bool CheckRun::fail(const std::string& reason) {
  if (reason_.empty()) reason_ = oneLine(reason.empty() ? "failed" : reason);
  std::printf("failure: %s\n", reason.c_str());
  std::fflush(stdout);
  return false;
}

// Searches the log that runValidateChild sends the output to, as far as readFile reads it; without
// a report file there is no such log and the answer is empty.
std::string CheckRun::outputLine(const std::string& text) const {
  if (reportFile_.empty()) return "";
  std::fflush(stdout);
  std::istringstream lines(readFile(reportFile_ + ".log"));
  std::string line;
  while (std::getline(lines, line))
    if (line.find(text) != std::string::npos) return line;
  return "";
}

// A check that recorded a failure does not pass, even if its function answered true.
void CheckRun::finish(bool passed) { write(true, passed && reason_.empty()); }

// Writes the whole report anew each time and closes the file at once, so that a later crash cannot
// lose it in a buffer. When the file cannot be opened, this beat is left out and the check goes
// on.
void CheckRun::write(bool done, bool passed) {
  if (reportFile_.empty()) return;
  std::FILE* file = std::fopen(reportFile_.c_str(), "wb");
  if (file == nullptr) return;
  const std::string text =
      reportText(ChildReport{beats_, doing_, done, passed, reason_, run_, runs_});
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

std::vector<Check> allChecks() {
  std::vector<Check> checks;
  addInterfaceChecks(checks);
  addSessionChecks(checks);
  addFaultChecks(checks);
  addStressChecks(checks);
  return checks;
}

int runValidateChild(const ValidateOptions& options) {
  const std::vector<Check> checks = allChecks();
  const Check* check = nullptr;
  for (const Check& candidate : checks)
    if (candidate.name == options.child) check = &candidate;
  if (check == nullptr) {
    std::fprintf(stderr, "qj412-host: no check \"%s\"\n", options.child.c_str());
    return kBadInput;
  }
  // What the check and the module print goes to the check's log, which the
  // parent quotes when the check fails. Both streams append, unbuffered: a
  // stream with a position of its own would overwrite what the other wrote,
  // and a crash would lose what a buffer still held.
  if (!options.report.empty()) {
    const std::string log = options.report + ".log";
    // The first opening empties the log a child before may have left; the second changes stdout to
    // appending.
    if (std::freopen(log.c_str(), "wb", stdout) == nullptr ||
        std::freopen(log.c_str(), "ab", stdout) == nullptr ||
        std::freopen(log.c_str(), "ab", stderr) == nullptr)
      return kBadInput;
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
  }
  // What a runtime starts beside the first thread of a process
  // (ThreadSanitizer's own, the system's) is there before the checks count
  // the threads.
  Sim::settledThreadCount();
  CheckRun run(options, options.report);
  // A first beat before the check's own code runs, so that a crash at its very start already names
  // the check.
  run.progress("starting " + check->name);
  bool passed = false;
  try {
    passed = check->run(run);
  } catch (const std::exception& error) {
    // The exception becomes the check's reason, and passed is still false, so the parent sees a
    // failure and not a crash.
    run.fail(std::string("exception: ") + error.what());
  }
  run.finish(passed);
  std::fflush(stdout);
  // The same condition as in finish, so that the exit status and the report agree; the parent
  // fails a check that reports a pass but ends with another status.
  return passed && !run.failed() ? kPassed : kFailed;
}

// --- the parent's side -----------------------------------------------------------------

namespace {

// The folder for the checks' reports and output, made anew; empty when it
// cannot be made.
std::filesystem::path reportFolder() {
  std::error_code error;
  // The process number keeps apart the folders of validate runs that go on at the same time.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path(error) /
      ("qj412-validate-" + std::to_string(Platform::currentProcessId()));
  // A folder of an earlier run under the same process number (its checks
  // failed) goes first, so that no report of it is read as this run's.
  std::filesystem::remove_all(folder, error);
  std::filesystem::create_directories(folder, error);
  return error ? std::filesystem::path() : folder;
}

// Every chosen check in a child process, `--jobs` at a time; each outcome
// printed as it comes.
std::vector<Outcome> runChildren(const std::vector<const Check*>& chosen,
                                 const ValidateOptions& options, const std::string& executable,
                                 const std::string& folder) {
  // outcomes and running share the index of chosen, so the results keep the chosen order,
  // whichever check ends first.
  std::vector<Outcome> outcomes(chosen.size());
  std::vector<std::unique_ptr<ChildRun>> running(chosen.size());
  std::size_t next = 0;
  std::size_t finished = 0;
  const auto jobs = static_cast<std::size_t>(options.jobs);
  ProgressLine progress;
  const auto start = Clock::now();
  // The watchdog bounds each check; the run as a whole has no bound.
  Sim::waitUntil(
      [&] {
        std::size_t active = 0;
        // An empty entry is a check not started yet or already over. With 2 jobs and 5 checks the
        // first round starts checks 0 and 1; when one of them ends, the next round starts check 2.
        for (const auto& child : running) active += child ? 1 : 0;
        for (; active < jobs && next < chosen.size(); ++next, ++active)
          running[next] = std::make_unique<ChildRun>(*chosen[next], options, executable, folder);
        std::string line;
        for (std::size_t i = 0; i < running.size(); ++i) {
          if (!running[i]) continue;
          if (!running[i]->poll(outcomes[i])) {
            line += (line.empty() ? "" : " | ") + running[i]->status();
            continue;
          }
          // Letting go of the ChildRun frees its place for the next round's start.
          running[i].reset();
          progress.clear();
          printOutcome(outcomes[i]);
          ++finished;
        }
        if (!line.empty()) {
          char total[48];
          std::snprintf(total, sizeof total, "[%zu of %zu, %.0f s] ", finished, chosen.size(),
                        secondsSince(start));
          progress.show(total + line);
        }
        return finished == chosen.size();
      },
      std::numeric_limits<int>::max(), kPollMs);
  progress.clear();
  return outcomes;
}

}  // namespace

int runValidate(const ValidateOptions& options, const std::string& program) {
  const std::vector<Check> checks = allChecks();
  std::string why;
  const std::vector<const Check*> chosen = selectChecks(checks, options.level, options.only, why);
  if (chosen.empty()) {
    std::fprintf(stderr, "qj412-host: %s\n", why.c_str());
    return kBadInput;
  }
  // Answered before the module is looked at, so listing the checks needs no module.
  if (options.list) {
    for (const Check* check : chosen)
      std::printf("%2d  %-36s %s\n", check->level, check->name.c_str(), check->what.c_str());
    return kPassed;
  }
  // Tested once here, so that a wrong path gives one message instead of a failure from check after
  // check.
  if (!std::ifstream(options.modulePath, std::ios::binary)) {
    std::fprintf(stderr,
                 "qj412-host: %s: no such module (the file does not exist or cannot be read)\n",
                 options.modulePath.c_str());
    return kBadInput;
  }
  char self[4096];
  // The children run the same executable as the parent; the name passed in serves when the
  // platform does not give the path.
  const std::string executable =
      Platform::currentExecutablePath(self, sizeof self) ? std::string(self) : program;
  const std::filesystem::path folder = reportFolder();
  if (folder.empty()) {
    std::fprintf(stderr, "qj412-host: cannot make a folder for the checks' reports\n");
    return kBadInput;
  }

  std::printf("validate %s at level %d, seed %u: %zu check%s\n", options.modulePath.c_str(),
              options.level, options.seed, chosen.size(), chosen.size() == 1 ? "" : "s");
  std::fflush(stdout);
  const auto start = Clock::now();
  const std::vector<Outcome> outcomes = runChildren(chosen, options, executable, folder.string());
  int failures = 0;
  for (const Outcome& outcome : outcomes) failures += outcome.passed ? 0 : 1;
  const double seconds = secondsSince(start);
  std::printf("validate: %zu check%s, %d failed, %.1f s\n", outcomes.size(),
              outcomes.size() == 1 ? "" : "s", failures, seconds);
  if (!options.junitFile.empty() &&
      !writeJUnitFile(options.junitFile, junitSuite(options, outcomes, seconds))) {
    std::fprintf(stderr, "qj412-host: cannot write %s\n", options.junitFile.c_str());
    // An unwritten result file makes the whole run fail, even when the checks passed; the summary
    // printed above does not count it.
    failures += 1;
  }
  std::error_code error;
  // After a failure the folder stays, because it holds the logs. An error while removing it does
  // not change the result.
  if (failures == 0)
    std::filesystem::remove_all(folder, error);
  else
    std::printf("the failed checks' output is in %s\n", folder.string().c_str());
  return failures == 0 ? kPassed : kFailed;
}

}  // namespace Corvalune::Host
