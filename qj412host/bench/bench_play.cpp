// play as qj412-host runs it, in this process: the time of the scenarios of
// scenarios/ (compiled in), each in a session of its own with the module
// loaded afresh, and the resident memory of a session that idles through an
// hour of host time (the host's records keep only what a reader needs, so
// it stays flat). Run after the bench's own workstation has ended and its
// copy of the module is unloaded: each session loads it afresh.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "qj412host/bench/bench_run.h"
#include "qj412host/bench/bench_scenarios.h"
#include "qj412host/hosting/module_link.h"
#include "qj412host/play/scenario.h"
#include "qj412host/play/session.h"

namespace Corvalune::Host {

namespace {

// play's time of the eleven scenarios before settling went by the threads'
// states (25 ms quiet spells of real time), natively and under Wine.
constexpr double kPlayBeforeS = kNative ? 22.0 : 23.0;
constexpr double kPlaySpeedUp = 5.0;
constexpr double kHourResidentTargetMib = 32.0;
constexpr int kMinuteMs = 60000;

// A session of the module loaded afresh, its transcript printed nowhere.
// False with `error` when it could not start.
class QuietSession {
 public:
  QuietSession(const std::string& modulePath, std::string& error) {
    if (!module_.load(modulePath, error)) return;
    session_ = std::make_unique<Session>(module_, false);
    session_->transcript().setPrinter([](const std::string&) {});
    started_ = session_->start(error);
  }
  ~QuietSession() {
    if (session_) session_->shutdown();
  }
  bool started() const { return started_; }
  Session& session() { return *session_; }

 private:
  ModuleLink module_;
  std::unique_ptr<Session> session_;
  bool started_ = false;
};

// Plays the first `count` scenarios; false with the one that failed.
bool playScenarios(BenchRun& run, int count, std::string& failed) {
  for (int i = 0; i < count; ++i) {
    const BenchScenario& entry = kBenchScenarios[i];
    Scenario scenario;
    std::string error;
    QuietSession quiet(run.options.modulePath, error);
    if (!parseScenario(entry.name, entry.text, controlNames(), scenario, error) ||
        !quiet.started() || !quiet.session().play(scenario) || !quiet.session().shutdown()) {
      failed = std::string(entry.name) + (error.empty() ? "" : ": " + error);
      return false;
    }
  }
  return true;
}

void measurePlayTime(BenchRun& run) {
  // The short mode plays a few of them: the figure is then no comparison.
  // Under a sanitizer or Wine, where the short mode judges no figure of
  // play, one shows that the bench's way of playing them is sound.
  const int count = !run.options.quick       ? kBenchScenarioCount
                    : kSanitized || !kNative ? 1
                                             : std::min(3, kBenchScenarioCount);
  std::string failed;
  const auto start = BenchClock::now();
  const bool played = playScenarios(run, count, failed);
  const double seconds = microseconds(BenchClock::now() - start) / 1e6;
  if (!played) {
    run.notes.push_back("play: scenario " + failed + " failed");
    run.failed = true;
  }
  const double target = kPlayBeforeS / kPlaySpeedUp;
  Figure& figure =
      run.table.add("play_scenarios_s",
                    "play of " + std::to_string(count) + " of the " +
                        std::to_string(kBenchScenarioCount) + " scenarios, a session each",
                    "s", played ? seconds : kNoValue);
  const bool judged = !kSanitized && count == kBenchScenarioCount;
  char text[64];
  std::snprintf(text, sizeof text, "<= %.1f s (%.0fx faster than %.0f s)", target, kPlaySpeedUp,
                kPlayBeforeS);
  FigureTable::judge(figure, judged ? text : "(judged on all, without a sanitizer)",
                     !judged || seconds <= target, kSanitized ? kNoValue : kPlayBeforeS);
}

double residentMib() {
  std::uint64_t bytes = 0;
  return Platform::residentBytes(&bytes) ? static_cast<double>(bytes) / (1 << 20) : kNoValue;
}

void measurePlayHour(BenchRun& run) {
  // The short mode idles through three minutes, one under a sanitizer or
  // Wine, where the figure is not judged.
  const int minutes = !run.options.quick ? 60 : kSanitized || !kNative ? 1 : 3;
  std::string error;
  // The bench's earlier measurements leave the process larger than play
  // alone: the figure is what the session adds to it.
  const double before = residentMib();
  double warm = 0;
  double peak = 0;
  double last = 0;
  {
    QuietSession quiet(run.options.modulePath, error);
    if (!quiet.started()) {
      run.notes.push_back("play over host time: " + error);
      run.failed = true;
      return;
    }
    for (int minute = 1; minute <= minutes; ++minute) {
      quiet.session().idleFor(kMinuteMs);
      last = residentMib();
      peak = std::max(peak, last);
      if (minute == 1) warm = last;
    }
  }
  const std::string span = std::to_string(minutes) + " min of host time";
  Figure& resident = run.table.add("play_hour_resident_mib",
                                   "play idling through " + span + ": peak resident memory it adds",
                                   "MiB", peak - before);
  // A sanitizer's allocator and Wine's own memory say nothing of the host's.
  const bool judged = kNative && !kSanitized;
  char text[48];
  std::snprintf(text, sizeof text, "< %.0f MiB", kHourResidentTargetMib);
  FigureTable::judge(resident, judged ? text : "(judged natively, without a sanitizer)",
                     !judged || peak - before < kHourResidentTargetMib,
                     judged ? 2 * kHourResidentTargetMib : kNoValue);
  run.table.add("play_hour_growth_kib", "  its growth after the first minute", "KiB",
                (last - warm) * 1024.0);
}

}  // namespace

void measurePlay(BenchRun& run) {
  measurePlayTime(run);
  measurePlayHour(run);
}

}  // namespace Corvalune::Host
