// From a knob click to the pass that writes the value (setValue), with the
// host's idle loop passing every idle period, beside the same loop with the
// bare hand-off.

#include <cstdint>
#include <functional>
#include <vector>

#include "qj412host/bench/bench_run.h"
#include "simhost/core/sim_wait.h"

namespace Corvalune::Host {

namespace {

// A click whose value has not arrived after this long counts as timed out.
constexpr int kLatencyTimeoutMs = 250;

// One idle loop for the module and the baseline: `pass` runs the host's
// pass and answers whether the click has arrived; `click` makes one. Every
// click is made right after a pass, so the worker has one period to queue
// it before the next pass can apply it.
Percentiles idleLoop(int samplesWanted, const std::function<bool()>& pass,
                     const std::function<void(int)>& click, int& timeouts) {
  using Clock = BenchClock;
  std::vector<double> samples;
  timeouts = 0;
  bool pending = false;
  Clock::time_point clickedAt;
  auto tick = Clock::now();
  int clicks = 0;
  while (static_cast<int>(samples.size()) + timeouts < samplesWanted) {
    tick += std::chrono::milliseconds(kIdlePeriodMs);
    Sim::pauseUntil(tick);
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
}

}  // namespace

void measureLatency(BenchRun& run) {
  const int samplesWanted = run.options.quick ? 200 : 2000;
  Sim::SimParameter& pan = run.pan();
  std::uint64_t panWrites = pan.writeCount();
  int moduleTimeouts = 0;
  const Percentiles module = idleLoop(
      samplesWanted,
      [&] {
        run.pass();
        const std::uint64_t writes = pan.writeCount();
        const bool arrived = writes != panWrites;
        panWrites = writes;
        return arrived;
      },
      [&](int i) { run.click(i); }, moduleTimeouts);

  std::uint64_t handled = run.bare.handled();
  int bareTimeouts = 0;
  const Percentiles baseline = idleLoop(
      samplesWanted,
      [&] {
        const std::uint64_t now = run.bare.handled();
        const bool arrived = now != handled;
        handled = now;
        return arrived;
      },
      [&](int i) { run.bare.post(i); }, bareTimeouts);

  FigureTable& table = run.table;
  table.add("handoff_latency_p50_us", "baseline: post -> next idle pass sees it, p50", "us",
            baseline.p50);
  table.add("handoff_latency_p99_us", "baseline: post -> next idle pass sees it, p99", "us",
            baseline.p99);
  FigureTable::judge(
      table.add("latency_p50_us", "knob click -> setValue, p50", "us", module.p50, baseline.p50),
      "<= 1.2 x baseline", module.p50 <= 1.2 * baseline.p50, 2.0);
  FigureTable::judge(
      table.add("latency_p99_us", "knob click -> setValue, p99", "us", module.p99, baseline.p99),
      "<= 2 x baseline", module.p99 <= 2.0 * baseline.p99, 4.0);
  table.add("latency_p999_us", "knob click -> setValue, p99.9", "us", module.p999, baseline.p999);
  FigureTable::judge(table.add("latency_timeouts", "knob click -> setValue, timeouts (> 250 ms)",
                               "", moduleTimeouts),
                     "0", moduleTimeouts == 0, samplesWanted / 50.0);
}

}  // namespace Corvalune::Host
