#include "qj412host/validate/validate.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/platform.h"

namespace Corvalune::Host {

namespace {

constexpr int kPassed = 0;
constexpr int kFailed = 1;
constexpr int kBadInput = 2;
// How often the parent looks at its children.
constexpr std::uint32_t kPollMs = 50;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A check's name matches a --only NAME when it is NAME, or, when no check
// is called NAME, when it starts with "NAME." (so "scenario" selects every
// scenario).
bool selected(const std::string& name, const std::vector<std::string>& only,
              const std::vector<Check>& checks) {
  if (only.empty()) return true;
  for (const std::string& wanted : only) {
    if (name == wanted) return true;
    bool exact = false;
    for (const Check& check : checks) exact = exact || check.name == wanted;
    if (!exact && name.rfind(wanted + ".", 0) == 0) return true;
  }
  return false;
}

std::string readFile(const std::string& path, std::size_t most = 1 << 20) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  if (!in) return text;
  text.resize(most);
  in.read(text.data(), static_cast<std::streamsize>(most));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

// What the child last wrote to its report.
struct Report {
  std::uint64_t beats = 0;
  std::string doing;
  bool done = false;
  bool passed = false;
  std::string reason;
};

Report readReport(const std::string& path) {
  Report report;
  std::istringstream lines(readFile(path, 1 << 16));
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t space = line.find(' ');
    const std::string key = line.substr(0, space);
    const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    if (key == "beats") report.beats = std::strtoull(value.c_str(), nullptr, 10);
    if (key == "doing") report.doing = value;
    if (key == "result") {
      report.done = true;
      report.passed = value == "pass";
    }
    if (key == "reason") report.reason = value;
  }
  return report;
}

// The first line of a sanitizer's report in a child's output, if any.
std::string sanitizerLine(const std::string& log) {
  std::istringstream lines(log);
  std::string line;
  std::string first;
  while (std::getline(lines, line)) {
    if (line.find("SUMMARY: ") != std::string::npos) return line;
    if (first.empty() && (line.find("Sanitizer") != std::string::npos ||
                          line.find("runtime error:") != std::string::npos))
      first = line;
  }
  return first;
}

std::string oneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

std::string xmlEscaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // XML 1.0 has no place for most control characters.
        if (byte < 0x20 && c != '\n' && c != '\t')
          out += '?';
        else
          out += c;
    }
  }
  return out;
}

struct Outcome {
  const Check* check = nullptr;
  bool passed = false;
  double seconds = 0.0;
  std::string reason;
  std::string log;
};

class ChildRun {
 public:
  ChildRun(const Check& check, const ValidateOptions& options, const std::string& program,
           const std::string& folder)
      : check_(check), options_(options) {
    std::string file = check.name;
    for (char& c : file)
      if (c == '/' || c == '\\' || c == ':') c = '_';
    report_ = (std::filesystem::path(folder) / (file + ".report")).string();
    const std::vector<std::string> arguments = {"validate",
                                                "--child",
                                                check.name,
                                                "--report",
                                                report_,
                                                "--module",
                                                options.modulePath,
                                                "--level",
                                                std::to_string(options.level),
                                                "--seed",
                                                std::to_string(options.seed),
                                                "--stride",
                                                std::to_string(options.stride),
                                                "--cycles",
                                                std::to_string(options.cycles),
                                                "--loads",
                                                std::to_string(options.loads),
                                                "--seconds",
                                                std::to_string(options.seconds)};
    std::vector<const char*> list;
    for (const std::string& argument : arguments) list.push_back(argument.c_str());
    list.push_back(nullptr);
    start_ = Clock::now();
    lastBeat_ = start_;
    process_ = Platform::startProcess(program.c_str(), list.data());
  }
  ~ChildRun() {
    if (process_ != nullptr) {
      Platform::terminateProcess(process_, 1);
      Platform::closeProcess(process_);
    }
  }
  ChildRun(const ChildRun&) = delete;
  ChildRun& operator=(const ChildRun&) = delete;

  // True once the check has an outcome.
  bool poll(Outcome& outcome) {
    outcome.check = &check_;
    if (process_ == nullptr) {
      outcome.reason = "the check's process could not be started";
      return true;
    }
    std::uint32_t code = 0;
    const bool ended = Platform::waitForProcess(process_, 0) == Platform::WaitResult::signalled &&
                       Platform::processExitCode(process_, &code);
    const Report report = readReport(report_);
    if (!ended) {
      if (report.beats != beats_) {
        beats_ = report.beats;
        lastBeat_ = Clock::now();
      }
      if (secondsSince(lastBeat_) < options_.watchdogSeconds) return false;
      Platform::terminateProcess(process_, 1);
      outcome.reason = "hung: no progress for " + std::to_string(options_.watchdogSeconds) +
                       " s while " + (report.doing.empty() ? "starting" : report.doing);
      finishOutcome(outcome);
      return true;
    }
    outcome.log = readFile(report_ + ".log");
    const std::string sanitizer = sanitizerLine(outcome.log);
    if (report.done && report.passed && code == 0) {
      outcome.passed = true;
    } else if (report.done && !report.passed) {
      outcome.reason = report.reason;
    } else if (report.done) {
      outcome.reason = "passed but ended with exit status " + std::to_string(code) +
                       (sanitizer.empty() ? "" : ": " + sanitizer);
    } else {
      outcome.reason = "crashed (exit status " + std::to_string(code) + ") while " +
                       (report.doing.empty() ? "starting" : report.doing) +
                       (sanitizer.empty() ? "" : ": " + sanitizer);
    }
    finishOutcome(outcome);
    return true;
  }

 private:
  void finishOutcome(Outcome& outcome) {
    outcome.seconds = secondsSince(start_);
    if (outcome.log.empty()) outcome.log = readFile(report_ + ".log");
    Platform::closeProcess(process_);
    process_ = nullptr;
  }

  const Check& check_;
  const ValidateOptions& options_;
  std::string report_;
  Platform::Process* process_ = nullptr;
  Clock::time_point start_;
  Clock::time_point lastBeat_;
  std::uint64_t beats_ = 0;
};

// A failed check's line is followed by the last lines of its output, where a
// crash leaves the runtime's or the module's last words.
void printOutcome(const Outcome& outcome) {
  std::printf("%s  %-36s %8.2f s%s%s\n", outcome.passed ? "PASS" : "FAIL",
              outcome.check->name.c_str(), outcome.seconds, outcome.passed ? "" : "  ",
              oneLine(outcome.reason).c_str());
  if (!outcome.passed) {
    constexpr std::size_t kShownLines = 6;
    std::vector<std::string> last;
    std::istringstream lines(outcome.log);
    std::string line;
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      if (last.size() == kShownLines) last.erase(last.begin());
      last.push_back(line);
    }
    for (const std::string& shown : last) std::printf("      | %s\n", shown.c_str());
  }
  std::fflush(stdout);
}

bool writeJUnit(const std::string& file, const ValidateOptions& options,
                const std::vector<Outcome>& outcomes, double seconds) {
  std::ofstream out(file, std::ios::binary);
  if (!out) return false;
  int failures = 0;
  for (const Outcome& outcome : outcomes) failures += outcome.passed ? 0 : 1;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<testsuites tests=\"" << outcomes.size() << "\" failures=\"" << failures << "\" time=\""
      << seconds << "\">\n"
      << "  <testsuite name=\"qj412-host validate\" tests=\"" << outcomes.size() << "\" failures=\""
      << failures << "\" errors=\"0\" time=\"" << seconds << "\">\n"
      << "    <properties>\n"
      << "      <property name=\"module\" value=\"" << xmlEscaped(options.modulePath) << "\"/>\n"
      << "      <property name=\"level\" value=\"" << options.level << "\"/>\n"
      << "      <property name=\"seed\" value=\"" << options.seed << "\"/>\n"
      << "    </properties>\n";
  for (const Outcome& outcome : outcomes) {
    out << "    <testcase classname=\"validate.level" << outcome.check->level << "\" name=\""
        << xmlEscaped(outcome.check->name) << "\" time=\"" << outcome.seconds << "\">\n";
    if (!outcome.passed) {
      out << "      <failure message=\"" << xmlEscaped(oneLine(outcome.reason)) << "\"/>\n";
      out << "      <system-out>" << xmlEscaped(outcome.log) << "</system-out>\n";
    }
    out << "    </testcase>\n";
  }
  out << "  </testsuite>\n</testsuites>\n";
  return static_cast<bool>(out);
}

}  // namespace

// --- the child's side ----------------------------------------------------------------

CheckRun::CheckRun(const ValidateOptions& options, std::string reportFile)
    : options_(options), reportFile_(std::move(reportFile)) {}

void CheckRun::progress(const std::string& doing) {
  doing_ = oneLine(doing);
  ++beats_;
  write(false, false);
}

bool CheckRun::fail(const std::string& reason) {
  if (reason_.empty()) reason_ = oneLine(reason.empty() ? "failed" : reason);
  std::printf("failure: %s\n", reason.c_str());
  std::fflush(stdout);
  return false;
}

std::string CheckRun::outputLine(const std::string& text) const {
  if (reportFile_.empty()) return "";
  std::fflush(stdout);
  std::istringstream lines(readFile(reportFile_ + ".log"));
  std::string line;
  while (std::getline(lines, line))
    if (line.find(text) != std::string::npos) return line;
  return "";
}

void CheckRun::finish(bool passed) { write(true, passed && reason_.empty()); }

void CheckRun::write(bool done, bool passed) {
  if (reportFile_.empty()) return;
  std::FILE* file = std::fopen(reportFile_.c_str(), "wb");
  if (file == nullptr) return;
  std::fprintf(file, "beats %llu\ndoing %s\n", static_cast<unsigned long long>(beats_),
               doing_.c_str());
  if (done) std::fprintf(file, "result %s\nreason %s\n", passed ? "pass" : "fail", reason_.c_str());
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
    if (std::freopen(log.c_str(), "wb", stdout) == nullptr ||
        std::freopen(log.c_str(), "ab", stdout) == nullptr ||
        std::freopen(log.c_str(), "ab", stderr) == nullptr)
      return kBadInput;
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
  }
  // A thread started and ended before the check, so that what a runtime
  // starts beside the first thread of a process (ThreadSanitizer's own, the
  // system's) is there before the checks count the threads.
  std::uint32_t id = 0;
  if (Platform::Thread* warmUp =
          Platform::createSuspendedThread([](void*) -> std::uint32_t { return 0; }, nullptr, &id)) {
    Platform::resumeThread(warmUp);
    Platform::waitForThread(warmUp, Platform::kInfinite);
    Platform::closeThread(warmUp);
  }
  CheckRun run(options, options.report);
  run.progress("starting " + check->name);
  bool passed = false;
  try {
    passed = check->run(run);
  } catch (const std::exception& error) {
    run.fail(std::string("exception: ") + error.what());
  }
  run.finish(passed);
  std::fflush(stdout);
  return passed && !run.failed() ? kPassed : kFailed;
}

// --- the parent's side -----------------------------------------------------------------

int runValidate(const ValidateOptions& options, const std::string& program) {
  const std::vector<Check> checks = allChecks();
  std::vector<const Check*> chosen;
  for (const Check& check : checks)
    if (check.level <= options.level && selected(check.name, options.only, checks))
      chosen.push_back(&check);
  if (chosen.empty()) {
    std::fprintf(stderr, "qj412-host: no check of level %d or below matches --only\n",
                 options.level);
    return kBadInput;
  }
  if (options.list) {
    for (const Check* check : chosen)
      std::printf("%2d  %-36s %s\n", check->level, check->name.c_str(), check->what.c_str());
    return kPassed;
  }
  if (!std::ifstream(options.modulePath, std::ios::binary)) {
    std::fprintf(stderr,
                 "qj412-host: %s: no such module (the file does not exist or cannot be read)\n",
                 options.modulePath.c_str());
    return kBadInput;
  }
  char self[4096];
  const std::string executable =
      Platform::currentExecutablePath(self, sizeof self) ? std::string(self) : program;

  std::error_code error;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path(error) /
      ("qj412-validate-" + std::to_string(Platform::currentProcessId()));
  // A folder of an earlier run under the same process number (its checks
  // failed) goes first, so that no report of it is read as this run's.
  std::filesystem::remove_all(folder, error);
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "qj412-host: cannot make the folder %s for the checks' reports\n",
                 folder.string().c_str());
    return kBadInput;
  }

  std::printf("validate %s at level %d, seed %u: %zu check%s\n", options.modulePath.c_str(),
              options.level, options.seed, chosen.size(), chosen.size() == 1 ? "" : "s");
  std::fflush(stdout);
  const auto start = Clock::now();
  std::vector<Outcome> outcomes(chosen.size());
  std::vector<std::unique_ptr<ChildRun>> running(chosen.size());
  std::size_t next = 0;
  std::size_t finished = 0;
  const auto jobs = static_cast<std::size_t>(options.jobs);
  Platform::Event* pause = Platform::createEvent(nullptr);
  while (finished < chosen.size()) {
    std::size_t active = 0;
    for (const auto& child : running) active += child ? 1 : 0;
    while (active < jobs && next < chosen.size()) {
      running[next] =
          std::make_unique<ChildRun>(*chosen[next], options, executable, folder.string());
      ++next;
      ++active;
    }
    for (std::size_t i = 0; i < running.size(); ++i) {
      if (!running[i] || !running[i]->poll(outcomes[i])) continue;
      running[i].reset();
      printOutcome(outcomes[i]);
      ++finished;
    }
    if (finished < chosen.size() && pause != nullptr) Platform::waitForEvent(pause, kPollMs);
  }
  if (pause != nullptr) Platform::closeEvent(pause);

  int failures = 0;
  for (const Outcome& outcome : outcomes) failures += outcome.passed ? 0 : 1;
  const double seconds = secondsSince(start);
  std::printf("validate: %zu check%s, %d failed, %.1f s\n", outcomes.size(),
              outcomes.size() == 1 ? "" : "s", failures, seconds);
  if (!options.junitFile.empty() && !writeJUnit(options.junitFile, options, outcomes, seconds)) {
    std::fprintf(stderr, "qj412-host: cannot write %s\n", options.junitFile.c_str());
    failures += 1;
  }
  if (failures == 0)
    std::filesystem::remove_all(folder, error);
  else
    std::printf("the failed checks' output is in %s\n", folder.string().c_str());
  return failures == 0 ? kPassed : kFailed;
}

}  // namespace Corvalune::Host
