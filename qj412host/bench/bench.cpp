#include "qj412host/bench/bench.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "qj412host/bench/bench_baseline.h"
#include "qj412host/bench/bench_rig.h"
#include "qj412host/hosting/module_link.h"
#include "simhost/core/sim_unexpected.h"

namespace Corvalune::Host {

namespace {

using Clock = std::chrono::steady_clock;

// The host's idle loop while latencies are measured: a pass every 2 ms, the
// rate of a workstation that keeps its interface responsive. Every click of
// a latency sample is made right after a pass, so the worker has one period
// to queue it before the next pass can apply it.
constexpr int kIdlePeriodMs = 2;
// A click whose value has not arrived after this long counts as timed out.
constexpr int kLatencyTimeoutMs = 250;
// The rate at which a workstation's idle loop runs at rest, for the cost of
// the idle passes beside the module's own threads.
constexpr int kRestIdleRate = 100;
// One click each way on a relative knob, in the device's form.
constexpr int32 kClockwise = 1;
constexpr int32 kCounterClockwise = 65;
const std::uint8_t kKeepAlive[] = {0xF0, 0x43, 0x10, 0x3E, 0x15, 0x00, 0x01, 0xF7};
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

double microseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::micro>(duration).count();
}

// Real sleeps: a timed wait on a condition lock nobody wakes.
class Sleeper {
 public:
  void sleep(int milliseconds) { until(Clock::now() + std::chrono::milliseconds(milliseconds)); }
  void until(Clock::time_point deadline) {
    Platform::ConditionLockHold hold(lock_);
    for (;;) {
      const auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) return;
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
      hold.wait(static_cast<std::uint32_t>(ms));
    }
  }

 private:
  Platform::ConditionLock lock_;
};

struct Percentiles {
  double p50 = kNan, p99 = kNan, p999 = kNan, max = kNan, mean = kNan;
};

Percentiles percentiles(std::vector<double> samples) {
  Percentiles result;
  if (samples.empty()) return result;
  std::sort(samples.begin(), samples.end());
  auto at = [&](double fraction) {
    const std::size_t index = static_cast<std::size_t>(fraction * (samples.size() - 1) + 0.5);
    return samples[std::min(index, samples.size() - 1)];
  };
  result.p50 = at(0.50);
  result.p99 = at(0.99);
  result.p999 = at(0.999);
  result.max = samples.back();
  double sum = 0;
  for (double sample : samples) sum += sample;
  result.mean = sum / static_cast<double>(samples.size());
  return result;
}

// One figure of the table.
struct Figure {
  std::string key;
  std::string label;
  std::string unit;
  double value = kNan;
  double baseline = kNan;
  // The target, as text, and whether the figure meets it (unjudged without
  // a target).
  std::string target;
  bool judged = false;
  bool met = true;
  // The short mode's bound: the ratio to the baseline (or the value itself
  // when there is no baseline) must not exceed it. NaN: not checked.
  double bound = kNan;

  double ratio() const { return std::isnan(baseline) || baseline <= 0 ? kNan : value / baseline; }
  double bounded() const { return std::isnan(baseline) ? value : ratio(); }
};

class Bench {
 public:
  Bench(const BenchOptions& options) : options_(options) {}
  int run();

 private:
  // --- measurements ------------------------------------------------------------------
  void hostThreadCost(BenchRig& rig, BareHandoff& bare);
  void latency(BenchRig& rig, BareHandoff& bare);
  void idleCost(BenchRig& rig, BareHandoff& bare);
  void atRest(BenchRig& rig);
  void burst(BenchRig& rig, BareHandoff& bare);
  void memory(BenchRig& rig);
  void rebind(BenchRig& rig);

  // Mean cost of one call over batches of back-to-back calls; `between` runs
  // after every batch.
  double backToBack(const std::function<void(int)>& call, const std::function<void()>& between);
  // Cost of single calls, each after a real sleep of a millisecond.
  Percentiles paced(const std::function<void(int)>& call, const std::function<void()>& between);
  // Idle passes until the module has applied what it was given.
  void settle(BenchRig& rig, int passes = 5);

  Figure& add(std::string key, std::string label, std::string unit, double value,
              double baseline = kNan);
  void judge(Figure& figure, const std::string& target, bool met, double bound);

  bool print();

  const BenchOptions& options_;
  std::vector<Figure> figures_;
  std::vector<std::string> notes_;
  Sleeper sleeper_;
  bool failed_ = false;
  double bareBackToBack_ = kNan;
  double onIdle_ = kNan;
  int32 panRow_ = -1;
  int32 muteRow_ = -1;
};

Figure& Bench::add(std::string key, std::string label, std::string unit, double value,
                   double baseline) {
  Figure figure;
  figure.key = std::move(key);
  figure.label = std::move(label);
  figure.unit = std::move(unit);
  figure.value = value;
  figure.baseline = baseline;
  figures_.push_back(figure);
  return figures_.back();
}

void Bench::judge(Figure& figure, const std::string& target, bool met, double bound) {
  figure.target = target;
  figure.judged = true;
  figure.met = met;
  figure.bound = bound;
}

#if defined(_WIN32)
constexpr bool kNative = false;
#else
constexpr bool kNative = true;
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// --- host-thread cost ------------------------------------------------------------------

double Bench::backToBack(const std::function<void(int)>& call,
                         const std::function<void()>& between) {
  const int batches = options_.quick ? 20 : 200;
  constexpr int kBatch = 1000;
  double sum = 0;
  int counter = 0;
  for (int b = 0; b < batches; ++b) {
    const auto start = Clock::now();
    for (int i = 0; i < kBatch; ++i) call(counter++);
    sum += microseconds(Clock::now() - start) / kBatch;
    between();
  }
  return sum / batches;
}

Percentiles Bench::paced(const std::function<void(int)>& call,
                         const std::function<void()>& between) {
  const int clicks = options_.quick ? 300 : 2000;
  std::vector<double> samples;
  samples.reserve(static_cast<std::size_t>(clicks));
  for (int i = 0; i < clicks; ++i) {
    // One click per millisecond or slower: the worker is asleep again.
    sleeper_.sleep(1);
    const auto start = Clock::now();
    call(i);
    samples.push_back(microseconds(Clock::now() - start));
    between();
  }
  return percentiles(samples);
}

void Bench::settle(BenchRig& rig, int passes) {
  for (int i = 0; i < passes; ++i) {
    sleeper_.sleep(kIdlePeriodMs);
    rig.idlePass();
  }
}

void Bench::hostThreadCost(BenchRig& rig, BareHandoff& bare) {
  auto click = [&](int i) {
    rig.controlInput(panRow_, i % 2 == 0 ? kClockwise : kCounterClockwise);
  };
  auto press = [&](int i) { rig.controlInput(muteRow_, i % 2 == 0 ? 127 : 0); };
  auto post = [&](int i) { bare.post(i); };
  auto apply = [&] {
    sleeper_.sleep(1);
    rig.idlePass();
  };
  auto rest = [&] { sleeper_.sleep(1); };
  auto nothing = [] {};

  bareBackToBack_ = backToBack(post, rest);
  const double clicks = backToBack(click, apply);
  const double presses = backToBack(press, nothing);
  const Percentiles barePaced = paced(post, nothing);
  const Percentiles clicksPaced = paced(click, [&] { rig.idlePass(); });
  const Percentiles pressesPaced = paced(press, nothing);

  add("handoff_back_to_back_us", "baseline: bare hand-off, back to back (mean)", "us",
      bareBackToBack_);
  add("handoff_paced_p50_us", "baseline: bare hand-off, worker asleep, p50", "us", barePaced.p50);
  add("handoff_paced_p99_us", "baseline: bare hand-off, worker asleep, p99", "us", barePaced.p99);
  add("control_back_to_back_us", "controlInput, host-handled control, back to back", "us", presses,
      bareBackToBack_);
  add("control_paced_p50_us", "controlInput, host-handled control, paced, p50", "us",
      pressesPaced.p50, barePaced.p50);
  add("control_paced_p99_us", "controlInput, host-handled control, paced, p99", "us",
      pressesPaced.p99, barePaced.p99);
  judge(add("click_back_to_back_us", "controlInput, knob click posted, back to back", "us", clicks,
            bareBackToBack_),
        "<= 1 us", clicks <= 1.0, 100.0);
  const double pacedTarget = kNative ? 5.0 : 10.0;
  judge(add("click_paced_p50_us", "controlInput, knob click posted, worker asleep, p50", "us",
            clicksPaced.p50, barePaced.p50),
        kNative ? "<= 5 us" : "<= 10 us", clicksPaced.p50 <= pacedTarget, 20.0);
  add("click_paced_p99_us", "controlInput, knob click posted, worker asleep, p99", "us",
      clicksPaced.p99, barePaced.p99);
}

// --- click to setValue -------------------------------------------------------------

void Bench::latency(BenchRig& rig, BareHandoff& bare) {
  const int samplesWanted = options_.quick ? 200 : 2000;
  // One idle loop for both: `pass` runs the host's pass and answers whether
  // the click has arrived; `click` makes one.
  auto measure = [&](const std::function<bool()>& pass, const std::function<void(int)>& click,
                     int& timeouts) {
    std::vector<double> samples;
    timeouts = 0;
    bool pending = false;
    Clock::time_point clickedAt;
    auto tick = Clock::now();
    int clicks = 0;
    while (static_cast<int>(samples.size()) + timeouts < samplesWanted) {
      tick += std::chrono::milliseconds(kIdlePeriodMs);
      sleeper_.until(tick);
      const bool arrived = pass();
      const auto now = Clock::now();
      if (pending && arrived) {
        samples.push_back(microseconds(now - clickedAt));
        pending = false;
      } else if (pending && now - clickedAt > std::chrono::milliseconds(kLatencyTimeoutMs)) {
        ++timeouts;
        pending = false;
      }
      // A click after every other pass, right behind it.
      if (!pending && !arrived) {
        clickedAt = Clock::now();
        click(clicks++);
        pending = true;
      }
      if (now > tick + std::chrono::milliseconds(50)) tick = now;  // fell behind: start afresh
    }
    return percentiles(samples);
  };

  Sim::SimParameter& pan = rig.pan();
  std::uint64_t panWrites = pan.writeCount();
  int moduleTimeouts = 0;
  const Percentiles module = measure(
      [&] {
        rig.idlePass();
        const std::uint64_t writes = pan.writeCount();
        const bool arrived = writes != panWrites;
        panWrites = writes;
        return arrived;
      },
      [&](int i) { rig.controlInput(panRow_, i % 2 == 0 ? kClockwise : kCounterClockwise); },
      moduleTimeouts);

  std::uint64_t handled = bare.handled();
  int bareTimeouts = 0;
  const Percentiles baseline = measure(
      [&] {
        const std::uint64_t now = bare.handled();
        const bool arrived = now != handled;
        handled = now;
        return arrived;
      },
      [&](int i) { bare.post(i); }, bareTimeouts);

  add("handoff_latency_p50_us", "baseline: post -> next idle pass sees it, p50", "us",
      baseline.p50);
  add("handoff_latency_p99_us", "baseline: post -> next idle pass sees it, p99", "us",
      baseline.p99);
  judge(add("latency_p50_us", "knob click -> setValue, p50", "us", module.p50, baseline.p50),
        "<= 1.2 x baseline", module.p50 <= 1.2 * baseline.p50, 2.0);
  judge(add("latency_p99_us", "knob click -> setValue, p99", "us", module.p99, baseline.p99),
        "<= 2 x baseline", module.p99 <= 2.0 * baseline.p99, 4.0);
  add("latency_p999_us", "knob click -> setValue, p99.9", "us", module.p999, baseline.p999);
  judge(add("latency_timeouts", "knob click -> setValue, timeouts (> 250 ms)", "", moduleTimeouts),
        "0", moduleTimeouts == 0, samplesWanted / 50.0);
}

// --- idle --------------------------------------------------------------------------

void Bench::idleCost(BenchRig& rig, BareHandoff& bare) {
  settle(rig);
  const int batches = options_.quick ? 20 : 100;
  constexpr int kBatch = 1000;
  double sum = 0;
  for (int b = 0; b < batches; ++b) {
    const auto start = Clock::now();
    for (int i = 0; i < kBatch; ++i) rig.onIdle();
    sum += microseconds(Clock::now() - start) / kBatch;
  }
  onIdle_ = sum / batches;
  (void)bare;
  judge(add("on_idle_us", "onIdle, 13 controllers bound, no input (mean)", "us", onIdle_,
            bareBackToBack_),
        "<= 1 us", onIdle_ <= 1.0, 500.0);
}

void Bench::atRest(BenchRig& rig) {
  settle(rig);
  const int seconds = options_.quick ? 2 : 10;
  const std::size_t sysExBefore = rig.framework().sysExMessages().size();
  std::uint64_t cpuStart = 0, cpuEnd = 0;
  const bool cpuKnown = Platform::processCpuMicroseconds(&cpuStart);
  const auto start = Clock::now();
  // Nothing runs on the host thread: only the module's own threads.
  sleeper_.sleep(seconds * 1000);
  const auto end = Clock::now();
  Platform::processCpuMicroseconds(&cpuEnd);
  const double wall = microseconds(end - start);
  const double percent = cpuKnown ? 100.0 * static_cast<double>(cpuEnd - cpuStart) / wall : kNan;
  judge(add("rest_cpu_percent",
            "at rest, one controller, " + std::to_string(seconds) +
                " s: CPU of one core (the module's threads)",
            "%", percent),
        "<= 0.01 %", percent <= 0.01, 1.0);
  const double withIdle = percent + 100.0 * onIdle_ * kRestIdleRate / 1e6;
  add("rest_cpu_with_idle_percent",
      "at rest, with the host's onIdle at " + std::to_string(kRestIdleRate) + " Hz added", "%",
      withIdle);

  std::vector<double> intervals;
  const std::vector<Sim::SysExRecord> sysEx = rig.framework().sysExMessages();
  Clock::time_point previous{};
  bool havePrevious = false;
  for (std::size_t i = sysExBefore; i < sysEx.size(); ++i) {
    const Sim::SysExRecord& record = sysEx[i];
    if (record.bytes.size() != sizeof kKeepAlive ||
        std::memcmp(record.bytes.data(), kKeepAlive, sizeof kKeepAlive) != 0)
      continue;
    if (havePrevious)
      intervals.push_back(std::chrono::duration<double, std::milli>(record.at - previous).count());
    previous = record.at;
    havePrevious = true;
  }
  double mean = kNan, jitter = kNan;
  if (!intervals.empty()) {
    mean = 0;
    for (double interval : intervals) mean += interval;
    mean /= static_cast<double>(intervals.size());
    jitter = 0;
    for (double interval : intervals) jitter = std::max(jitter, std::fabs(interval - 1000.0));
  }
  add("keepalive_period_ms",
      "keep-alive period (mean of " + std::to_string(intervals.size()) + " intervals)", "ms", mean);
  add("keepalive_jitter_ms", "keep-alive jitter (largest distance from 1000 ms)", "ms", jitter);
}

// --- the burst ------------------------------------------------------------------------

void Bench::burst(BenchRig& rig, BareHandoff& bare) {
  Sim::SimParameter& pan = rig.pan();
  // The pan starts at its end, where the clockwise clicks hold it; the three
  // counter-clockwise clicks at the end move it back by three fine steps of
  // 1/200 of its range however the idle passes batch the clicks (a batch
  // counts only the movement since its last change of direction), and only
  // if each of them arrives once, after all the others. A lost clockwise
  // click cannot show: at the end of the range the step rules drop it too.
  const double expected =
      pan.getMax() -
      3.0 * static_cast<double>(static_cast<float>(pan.getMax() - pan.getMin())) / 200.0;
  struct Result {
    double longest = 0;     // us
    int slow = 0;           // calls longer than 50 us
    double applied = kNan;  // us from the first click to the pass that applied the last
    bool exact = false;
  };
  auto run = [&](int clicks) {
    settle(rig);
    pan.setCurrent(pan.getMax());
    Result result;
    const auto start = Clock::now();
    for (int i = 0; i < clicks; ++i) {
      const auto before = Clock::now();
      rig.controlInput(panRow_, i < clicks - 3 ? kClockwise : kCounterClockwise);
      const double took = microseconds(Clock::now() - before);
      result.longest = std::max(result.longest, took);
      if (took > 50.0) ++result.slow;
    }
    const auto bound = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < bound) {
      sleeper_.sleep(kIdlePeriodMs);
      rig.idlePass();
      if (std::fabs(pan.value() - expected) < 1e-4) {
        result.applied = microseconds(Clock::now() - start);
        break;
      }
    }
    // Nothing more arrives afterwards.
    settle(rig, 20);

    result.exact = std::fabs(pan.value() - expected) < 1e-4;
    return result;
  };
  auto runBare = [&](int values) {
    Result result;
    const std::uint64_t target = bare.handled() + static_cast<std::uint64_t>(values);
    const auto start = Clock::now();
    for (int i = 0; i < values; ++i) {
      const auto before = Clock::now();
      bare.post(i);
      const double took = microseconds(Clock::now() - before);
      result.longest = std::max(result.longest, took);
      if (took > 50.0) ++result.slow;
    }
    const auto bound = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < bound) {
      sleeper_.sleep(kIdlePeriodMs);
      if (bare.handled() >= target) {
        result.applied = microseconds(Clock::now() - start);
        break;
      }
    }
    result.exact = bare.handled() == target && bare.last() == values - 1;
    return result;
  };

  const int clicks = options_.quick ? 20000 : 100000;
  const Result small = run(clicks / 10);
  const Result big = run(clicks);
  const Result bareBig = runBare(clicks);
  const std::string n = std::to_string(clicks);
  judge(add("burst_longest_control_input_us", "burst of " + n + " clicks: longest controlInput",
            "us", big.longest, bareBig.longest),
        kNative ? "<= 50 us" : "(none under Wine)", !kNative || big.longest <= 50.0, kNan);
  add("burst_slow_calls", "burst of " + n + " clicks: controlInput calls longer than 50 us", "",
      big.slow, bareBig.slow);
  add("burst_applied_ms", "burst of " + n + " clicks: last click applied after", "ms",
      big.applied / 1000.0, bareBig.applied / 1000.0);
  const double linearity = (big.applied / clicks) / (small.applied / (clicks / 10));
  judge(add("burst_linearity", "burst: time per click, " + n + " vs " + std::to_string(clicks / 10),
            "x", linearity),
        "linear (<= 1.5)", linearity <= 1.5, 5.0);
  judge(add("burst_exact", "burst: parameter ends where the step rules put it", "yes/no",
            big.exact && small.exact ? 1.0 : 0.0),
        "yes", big.exact && small.exact, kNan);
  if (!big.exact || !small.exact || !bareBig.exact) failed_ = true;
}

// --- memory ------------------------------------------------------------------------

void Bench::memory(BenchRig& rig) {
  const int clicks = options_.quick ? 100000 : 1000000;
  constexpr int kBatch = 1000;
  auto clickBatches = [&](int count) {
    for (int done = 0; done < count; done += kBatch) {
      for (int i = 0; i < kBatch; ++i)
        rig.controlInput(panRow_, i % 2 == 0 ? kClockwise : kCounterClockwise);
      sleeper_.sleep(1);
      rig.idlePass();
    }
    settle(rig);
  };
  // Warmed up first, so that the allocator's first blocks are in place.
  clickBatches(20000);
  std::uint64_t before = 0, after = 0;
  const bool known = Platform::residentBytes(&before);
  clickBatches(clicks);
  Platform::residentBytes(&after);
  const double growth =
      known ? (static_cast<double>(after) - static_cast<double>(before)) / 1024.0 : kNan;
  add("resident_before_kib", "resident memory before the clicks", "KiB",
      static_cast<double>(before) / 1024.0);
  Figure& figure =
      add("resident_growth_kib",
          "resident memory growth over " + std::to_string(clicks) + " clicks", "KiB", growth);
  // A sanitizer's allocator keeps freed blocks in quarantine, so there the
  // growth says nothing about the module.
  judge(figure, kSanitized ? "(not judged under a sanitizer)" : "within +-64 KiB",
        kSanitized || std::fabs(growth) <= 64.0, kSanitized ? kNan : 1024.0);
}

// --- rebinding -----------------------------------------------------------------------

void Bench::rebind(BenchRig& rig) {
  const int rebinds = options_.quick ? 40 : 200;
  auto measure = [&](int32 first, int32 second) {
    std::vector<double> samples;
    for (int i = 0; i < rebinds; ++i) {
      rig.project().select(i % 2 == 0 ? second : first);
      const auto start = Clock::now();
      rig.onIdle();
      samples.push_back(microseconds(Clock::now() - start));
      // The announcement wakes the remote object's sending thread; let it
      // finish before the next.
      sleeper_.sleep(1);
      rig.idlePass();
    }
    return percentiles(samples).p50;
  };
  const double few = measure(0, 1);
  const int32 channels = rig.project().channelCount();
  for (int32 i = channels; i < 1000; ++i) rig.project().addChannel();
  settle(rig);
  const double many = measure(500, 999);
  rig.project().select(0);
  settle(rig);
  add("rebind_8_us", "rebind, " + std::to_string(channels) + " channels in the project (p50)", "us",
      few);
  judge(add("rebind_1000_us", "rebind, 1000 channels in the project (p50), ratio to 8", "us", many,
            few),
        "<= 1.2 x with 8", many <= 1.2 * few, 3.0);
}

// --- the table -----------------------------------------------------------------------

std::string formatValue(double value) {
  if (std::isnan(value)) return "-";
  char text[32];
  if (std::fabs(value) >= 100.0)
    std::snprintf(text, sizeof text, "%.0f", value);
  else if (std::fabs(value) >= 1.0)
    std::snprintf(text, sizeof text, "%.2f", value);
  else
    std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

std::string jsonNumber(double value) {
  if (std::isnan(value) || std::isinf(value)) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string jsonText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

bool Bench::print() {
  bool withinBounds = true;
  for (const Figure& figure : figures_)
    if (!std::isnan(figure.bound) && !(figure.bounded() <= figure.bound)) withinBounds = false;
  const char* build = kNative ? "native" : "win32";
  if (options_.json) {
    std::printf("{\n  \"build\": \"%s\",\n  \"module\": %s,\n  \"short\": %s,\n", build,
                jsonText(options_.modulePath).c_str(), options_.quick ? "true" : "false");
    std::printf("  \"idle_period_ms\": %d,\n  \"figures\": [\n", kIdlePeriodMs);
    for (std::size_t i = 0; i < figures_.size(); ++i) {
      const Figure& f = figures_[i];
      std::printf(
          "    {\"key\": %s, \"label\": %s, \"unit\": %s, \"value\": %s, \"baseline\": %s, "
          "\"ratio\": %s, \"target\": %s, \"met\": %s}%s\n",
          jsonText(f.key).c_str(), jsonText(f.label).c_str(), jsonText(f.unit).c_str(),
          jsonNumber(f.value).c_str(), jsonNumber(f.baseline).c_str(),
          jsonNumber(f.ratio()).c_str(), f.judged ? jsonText(f.target).c_str() : "null",
          f.judged ? (f.met ? "true" : "false") : "null", i + 1 < figures_.size() ? "," : "");
    }
    std::printf("  ]\n}\n");
  } else {
    std::printf("qj412-host bench (%s%s): %s\n", build, options_.quick ? ", short" : "",
                options_.modulePath.c_str());
    std::printf("idle loop for latencies: a pass every %d ms; baseline: bare hand-off\n\n",
                kIdlePeriodMs);
    std::printf("%-64s %10s %10s %8s  %s\n", "figure", "value", "baseline", "ratio", "target");
    for (const Figure& f : figures_) {
      const std::string label = f.label + (f.unit.empty() ? "" : " [" + f.unit + "]");
      std::string target;
      if (f.judged) target = f.target + (f.met ? "  met" : "  NOT MET");
      std::printf("%-64s %10s %10s %8s  %s\n", label.c_str(), formatValue(f.value).c_str(),
                  formatValue(f.baseline).c_str(), formatValue(f.ratio()).c_str(), target.c_str());
    }
    for (const std::string& note : notes_) std::printf("%s\n", note.c_str());
  }
  if (options_.quick && !withinBounds) {
    for (const Figure& f : figures_)
      if (!std::isnan(f.bound) && !(f.bounded() <= f.bound))
        std::fprintf(stderr, "qj412-host bench: %s is %s, far past its bound %s\n", f.key.c_str(),
                     formatValue(f.bounded()).c_str(), formatValue(f.bound).c_str());
  }
  return !options_.quick || withinBounds;
}

int Bench::run() {
  std::vector<std::string> unexpected;
  Sim::UnexpectedCalls::instance().setHook(
      [&](const std::string& call) { unexpected.push_back(call); });
  BareHandoff bare;
  if (!bare.started()) {
    std::fprintf(stderr, "qj412-host bench: the baseline's thread did not start\n");
    return 1;
  }
  std::string error;
  {
    ModuleLink module;
    if (!module.load(options_.modulePath, error)) {
      std::fprintf(stderr, "qj412-host: %s\n", error.c_str());
      return 2;
    }
    BenchRig rig(module, 8);
    if (!rig.start(error)) {
      std::fprintf(stderr, "qj412-host: %s: %s\n", options_.modulePath.c_str(), error.c_str());
      return 2;
    }
    panRow_ = rig.rowOf("Pan");
    muteRow_ = rig.rowOf("Mute");
    hostThreadCost(rig, bare);
    latency(rig, bare);
    idleCost(rig, bare);
    atRest(rig);
    burst(rig, bare);
    memory(rig);
    rebind(rig);
    if (!rig.shutdown()) {
      notes_.push_back("the module kept a reference or a registration on the host at the end");
      failed_ = true;
    }
  }
  for (const std::string& call : unexpected) {
    notes_.push_back("unexpected call: " + call);
    failed_ = true;
  }
  const bool within = print();
  return failed_ || !within ? 1 : 0;
}

}  // namespace

int runBench(const BenchOptions& options) { return Bench(options).run(); }

}  // namespace Corvalune::Host
