// The live panel as a page sees it: `qj412-host panel` run as a child
// process of the bench (the program runs itself, as validate runs its
// checks), driven over its WebSocket by a page of the bench's own. A step's
// round trip, the panel's resident memory over minutes of real time with a
// step a second, and a flood of steps.

#include "qj412host/bench/bench_panel.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "qj412host/bench/bench_panel_client.h"
#include "qj412host/bench/bench_run.h"
#include "simhost/core/sim_wait.h"

namespace Corvalune::Host {

namespace {

using nlohmann::json;
using Clock = PanelClient::Clock;

// Generous bounds: loading the module under Wine or a sanitizer, and the
// answer to one step on a loaded machine.
constexpr int kStartMs = 60000;
constexpr int kAnswerMs = 30000;
// The steps the page sends, in turn; they leave the strip as it was.
const char* const kSteps[] = {"turn Pan +1", "turn Pan -1", "tap Mute", "tap Mute"};
constexpr int kStepKinds = sizeof kSteps / sizeof kSteps[0];
constexpr int kFloodSteps = 10000;
const char* const kProbe = "tap EQ1_ON";

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The page: every message it is sent read and parsed, the host's clock
// followed in the states.
class Page {
 public:
  explicit Page(PanelClient& client) : client_(client) {}

  // Reads until `wanted` holds for a message; false after `timeoutMs`.
  bool await(const std::function<bool(const json&, Clock::time_point)>& wanted, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    PanelClient::Message message;
    while (Clock::now() < deadline) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (!client_.next(message, static_cast<int>(left.count()) + 1)) continue;
      const json parsed = json::parse(message.text, nullptr, false);
      if (!parsed.is_object()) continue;
      const std::string type = parsed.value("type", "");
      if (type == "state") hostTime_ = parsed["state"].value("time", hostTime_);
      if (type == "done") ++run_;
      if (type == "error" && parsed.value("text", "").rfind("busy", 0) == 0) ++busy_;
      if (wanted(parsed, message.at)) return true;
    }
    return false;
  }
  // The answer to `step` (run or refused): when it came and whether it ran.
  bool answer(const std::string& step, Clock::time_point& at, bool& ran, std::string& why) {
    return await(
        [&](const json& message, Clock::time_point when) {
          const std::string type = message.value("type", "");
          if ((type != "done" && type != "error") || message.value("step", "") != step)
            return false;
          at = when;
          ran = type == "done";
          why = message.value("text", "");
          return true;
        },
        kAnswerMs);
  }
  // A step's round trip in milliseconds; no value when it was not run.
  double roundTrip(const std::string& step) {
    const auto sent = Clock::now();
    client_.send(json{{"step", step}}.dump());
    Clock::time_point at;
    bool ran = false;
    std::string why;
    return answer(step, at, ran, why) && ran ? millisecondsBetween(sent, at) : kNoValue;
  }
  // The panel's resident memory in KiB, as it tells; no value when it does
  // not.
  double residentKiB() {
    client_.send(R"({"stats": true})");
    double kib = kNoValue;
    await(
        [&](const json& message, Clock::time_point) {
          if (message.value("type", "") != "stats") return false;
          if (message["residentBytes"].is_number())
            kib = message["residentBytes"].get<double>() / 1024.0;
          return true;
        },
        kAnswerMs);
    return kib;
  }
  std::int64_t hostTime() const { return hostTime_; }
  // The steps run and the messages refused as busy so far.
  int run() const { return run_; }
  int busy() const { return busy_; }
  PanelClient& client() { return client_; }

 private:
  PanelClient& client_;
  std::int64_t hostTime_ = -1;
  int run_ = 0;
  int busy_ = 0;
};

// `qj412-host panel --quiet` on a free port, and the page connected to it.
class PanelChild {
 public:
  ~PanelChild() {
    client_.close();
    if (process_ == nullptr) return;
    Platform::terminateProcess(process_, 1);
    Platform::closeProcess(process_);
  }

  bool start(const std::string& modulePath, std::string& error) {
    char self[4096];
    const int port = PanelClient::freePort();
    if (!Platform::currentExecutablePath(self, sizeof self) || port == 0) {
      error = "no program path or no free port for the panel";
      return false;
    }
    const std::string portText = std::to_string(port);
    const char* const arguments[] = {
        "panel", "--module", modulePath.c_str(), "--port", portText.c_str(), "--quiet", nullptr};
    process_ = Platform::startProcess(self, arguments);
    std::uint32_t code = 0;
    const bool connected =
        process_ != nullptr && Sim::waitUntil(
                                   [&] {
                                     return client_.connect(port, 1000) ||
                                            Platform::processExitCode(process_, &code);
                                   },
                                   kStartMs, 50);
    if (!connected || Platform::processExitCode(process_, &code)) {
      error = "the panel did not let the page in (exit status " + std::to_string(code) + ")";
      return false;
    }
    return true;
  }
  PanelClient& client() { return client_; }

 private:
  Platform::Process* process_ = nullptr;
  PanelClient client_;
};

// Steps one after the other, a little idle time after each answer.
void measureRoundTrip(BenchRun& run, Page& page) {
  const int count = run.options.quick ? 40 : 300;
  std::vector<double> samples;
  for (int i = 0; i < count; ++i) {
    const double ms = page.roundTrip(kSteps[i % kStepKinds]);
    if (!std::isnan(ms)) samples.push_back(ms);
    Sim::pause(20);
  }
  const Percentiles trip = percentiles(samples);
  const double target = kNative ? 20.0 : 40.0;
  Figure& p50 = run.table.add("panel_step_round_trip_p50_ms", "panel: a step's round trip, p50",
                              "ms", trip.p50);
  FigureTable::judge(
      p50, kSanitized ? "(not judged under a sanitizer)" : "<= " + formatValue(target) + " ms",
      kSanitized || trip.p50 <= target, 1000.0);
  run.table.add("panel_step_round_trip_p99_ms", "panel: a step's round trip, p99", "ms", trip.p99);
  if (static_cast<int>(samples.size()) != count) {
    run.notes.push_back("panel: " + std::to_string(count - static_cast<int>(samples.size())) +
                        " of " + std::to_string(count) + " steps were not run");
    run.failed = true;
  }
}

// A step a second with the page connected, for 10 minutes (seconds in the
// short mode).
void measureResidentGrowth(BenchRun& run, Page& page) {
  const int seconds = run.options.quick ? 10 : 600;
  const double before = page.residentKiB();
  const auto start = Clock::now();
  for (int i = 0; i < seconds; ++i) {
    page.roundTrip(kSteps[i % kStepKinds]);
    Sim::pauseUntil(start + std::chrono::seconds(i + 1));
  }
  const double after = page.residentKiB();
  Figure& growth = run.table.add(
      "panel_resident_growth_kib",
      "panel: resident memory growth over " + std::to_string(seconds) + " s, a step a second",
      "KiB", after - before);
  // A sanitizer's allocator keeps freed blocks in quarantine.
  FigureTable::judge(growth, kSanitized ? "(not judged under a sanitizer)" : "< 4096 KiB",
                     kSanitized || after - before < 4096.0, kSanitized ? kNoValue : 16384.0);
  run.table.add("panel_resident_kib", "panel: resident memory after it", "KiB", after);
}

// 10 000 steps at once; then the page tries a step of its own every 10 ms
// while it is told busy, until one runs.
void measureFlood(BenchRun& run, Page& page) {
  const std::int64_t hostBefore = page.hostTime();
  const int runBefore = page.run();
  const int busyBefore = page.busy();
  const auto start = Clock::now();
  for (int i = 0; i < kFloodSteps; ++i) page.client().send(json{{"step", kSteps[i % 2]}}.dump());
  Sim::waitUntil([&] { return page.client().unsentBytes(kAnswerMs) == 0; }, kAnswerMs, 1);
  const auto floodEnd = Clock::now();
  Clock::time_point ranAt;
  bool ran = false;
  int tries = 0;
  std::string why;
  while (!ran && tries < 10000) {
    ++tries;
    page.client().send(json{{"step", kProbe}}.dump());
    if (!page.answer(kProbe, ranAt, ran, why)) break;
    if (!ran && why.rfind("busy", 0) != 0) break;
    if (!ran) Sim::pause(10);
  }
  // The page's steps wait in order: once its own has run, every step of the
  // flood has had its answer.
  const int floodRun = page.run() - runBefore - 1;
  const int floodBusy = page.busy() - busyBefore - (tries - 1);
  page.roundTrip(kProbe);  // EQ1_ON back as it was
  const double realMs = millisecondsBetween(start, Clock::now());
  const double answerMs = ran ? millisecondsBetween(floodEnd, ranAt) : kNoValue;
  Figure& answer =
      run.table.add("panel_flood_answer_ms",
                    "panel: after 10000 steps at once, the page's step runs in", "ms", answerMs);
  // Far past its target: a session frozen by the flood takes minutes. Under
  // a sanitizer a step can take seconds, and 17 of them wait.
  FigureTable::judge(answer, kSanitized ? "(not judged under a sanitizer)" : "<= 1000 ms",
                     kSanitized || answerMs <= 1000.0, kSanitized ? 120000.0 : 10000.0);
  run.table.add("panel_flood_run", "panel: steps of the flood run", "steps", floodRun);
  run.table.add("panel_flood_busy", "panel: steps of the flood refused as busy", "steps",
                floodBusy);
  run.table.add("panel_flood_clock_ratio", "panel: host clock over real time through the flood",
                "x", (static_cast<double>(page.hostTime() - hostBefore)) / realMs);
  if (!ran || floodRun + floodBusy != kFloodSteps) {
    run.notes.push_back("panel: of the flood's " + std::to_string(kFloodSteps) + " steps " +
                        std::to_string(floodRun) + " ran and " + std::to_string(floodBusy) +
                        " were refused as busy" +
                        (ran ? "" : "; no step of the page ran after it: " + why));
    run.failed = true;
  }
}

}  // namespace

void measurePanel(BenchRun& run) {
  PanelChild child;
  std::string error;
  if (!child.start(run.options.modulePath, error)) {
    run.notes.push_back("panel: " + error);
    run.failed = true;
    return;
  }
  Page page(child.client());
  measureRoundTrip(run, page);
  measureResidentGrowth(run, page);
  measureFlood(run, page);
}

}  // namespace Corvalune::Host
