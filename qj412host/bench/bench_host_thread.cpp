// The host thread's cost of a call into the module: controlInput of a knob
// click that goes to the service's queue and of a key the host handles,
// back to back and one at a time with the worker asleep, beside the bare
// hand-off and beside a hand-off that allocates each message.
//
// The subjects are measured in turn, a batch (or a single call) of each
// before the next of any, so that every one of them meets the same machine:
// a load that comes and goes moves the figure and its baseline alike, and
// their ratio stays the module's own.

#include <chrono>
#include <functional>
#include <vector>

#include "qj412host/bench/bench_run.h"
#include "simhost/core/sim_wait.h"

namespace Corvalune::Host {

namespace {

using Clock = BenchClock;

// A call measured, and what runs after each batch or single call of it,
// untimed.
struct Subject {
  std::function<void(int)> call;
  std::function<void()> between;
  std::vector<double> samples;  // us per call
  int counter = 0;
  // Paced only: true once the worker is asleep (when it can be seen).
  std::function<bool()> asleep = [] { return true; };
};

// Cost of one call in batches of back-to-back calls: the median batch's mean,
// so that a batch in which another process took the core is not counted as
// the module's cost.
void backToBack(const BenchRun& run, const std::vector<Subject*>& subjects) {
  const int batches = run.options.quick ? 40 : 200;
  constexpr int kBatch = 1000;
  for (int b = 0; b < batches; ++b) {
    for (Subject* subject : subjects) {
      const auto start = Clock::now();
      for (int i = 0; i < kBatch; ++i) subject->call(subject->counter++);
      subject->samples.push_back(microseconds(Clock::now() - start) / kBatch);
      subject->between();
    }
  }
}

constexpr int kMostWaitMs = 50;

// Cost of single calls, each after a real pause of a millisecond. The
// times fall in two groups: the woken thread waits for its turn, or it
// takes the caller's processor at once and the call's time includes its
// run. The share of the second group grows with what the host thread does
// between the calls (reading the process's thread states before each call
// doubled it under Wine), and the median moves with that share; so the
// host thread does no more than sleep and look at one flag, and enough
// calls keep the share steady.
void paced(const BenchRun& run, const std::vector<Subject*>& subjects) {
  const int calls = run.options.quick ? 1000 : 2000;
  for (int i = 0; i < calls; ++i) {
    for (Subject* subject : subjects) {
      // One call per millisecond or slower: the worker is asleep again.
      Sim::pause(1);
      // On a loaded machine a worker may not have gone back to sleep within
      // the millisecond; a call that finds it awake pays no wake-up.
      for (int waited = 0; waited < kMostWaitMs && !subject->asleep(); ++waited) Sim::pause(1);
      const auto start = Clock::now();
      subject->call(subject->counter++);
      subject->samples.push_back(microseconds(Clock::now() - start));
      subject->between();
    }
  }
}

double medianOf(const Subject& subject) { return percentiles(subject.samples).p50; }

struct Measured {
  double bare, bareBuffer, clicks, presses;
  Percentiles barePaced, clicksPaced, pressesPaced;
};

Measured measure(BenchRun& run) {
  auto apply = [&] {
    Sim::pause(1);
    run.pass();
  };
  auto rest = [] { Sim::pause(1); };
  auto nothing = [] {};
  Subject bare{[&](int i) { run.bare.post(i); }, rest, {}};
  Subject bareBuffer{[&](int i) { run.bare.postBuffer(i); }, rest, {}};
  Subject clicks{[&](int i) { run.click(i); }, apply, {}};
  Subject presses{[&](int i) { run.press(i); }, nothing, {}};
  backToBack(run, {&bare, &bareBuffer, &clicks, &presses});
  Measured m{medianOf(bare), medianOf(bareBuffer), medianOf(clicks), medianOf(presses), {}, {}, {}};

  // Between paced calls the host thread only sleeps, for every subject
  // alike: a thread that a call woke runs at once instead of waiting behind
  // the host thread's own work (an idle pass after each click did that,
  // which made the scheduler let the service's worker cut into the next
  // click far more often than the baseline's consumer cuts into its next
  // hand-off). The clicks are applied by idle passes after the calls.
  Subject barePaced{bare.call, nothing, {}};
  barePaced.asleep = [&] { return run.bare.consumerAsleep(); };
  Subject clicksPaced{clicks.call, nothing, {}};
  Subject pressesPaced{presses.call, nothing, {}};
  paced(run, {&barePaced, &clicksPaced, &pressesPaced});
  run.settle();
  m.barePaced = percentiles(barePaced.samples);
  m.clicksPaced = percentiles(clicksPaced.samples);
  m.pressesPaced = percentiles(pressesPaced.samples);
  return m;
}

// Targets of the click: ratios to the bare hand-off of the same run, since
// the wake-up that both pay is the machine's, not the module's.
constexpr double kClickBackToBackTarget = 1.2;
constexpr double kClickPacedTarget = 1.15;
// The short mode's bound on both under a sanitizer, whose instrumentation
// of the module's path (not of the bare hand-off's few lines) is what a
// ratio shows there.
constexpr double kSanitizedBound = 20.0;

void addClickFigures(FigureTable& table, const Measured& m) {
  const double bare = m.bare;
  const double backToBack = m.clicks / bare;
  FigureTable::judge(
      table.add("click_back_to_back_us", "controlInput, knob click posted, back to back", "us",
                m.clicks, bare),
      "<= 1.2 x baseline", backToBack <= kClickBackToBackTarget,
      kSanitized ? kSanitizedBound : 3.0);
  const double pacedRatio = m.clicksPaced.p50 / m.barePaced.p50;
  FigureTable::judge(
      table.add("click_paced_p50_us", "controlInput, knob click posted, worker asleep, p50", "us",
                m.clicksPaced.p50, m.barePaced.p50),
      "<= 1.15 x baseline", pacedRatio <= kClickPacedTarget, kSanitized ? kSanitizedBound : 3.0);
  table.add("click_paced_p99_us", "controlInput, knob click posted, worker asleep, p99", "us",
            m.clicksPaced.p99, m.barePaced.p99);
  // The quickest tenth: calls that the woken thread did not cut into, where
  // the host thread's own path shows most.
  table.add("click_paced_p10_us", "  part: knob click posted, worker asleep, p10", "us",
            m.clicksPaced.p10, m.barePaced.p10);
  // The parts: what the click costs beyond the hand-off, and what a
  // hand-off that allocates each message costs (a click did until the
  // queue took short messages in its own list).
  table.add("click_beyond_handoff_back_to_back_us",
            "  part: knob click beyond the bare hand-off, back to back", "us", m.clicks - bare);
  table.add("click_beyond_handoff_paced_p50_us",
            "  part: knob click beyond the bare hand-off, worker asleep, p50", "us",
            m.clicksPaced.p50 - m.barePaced.p50);
  table.add("handoff_buffer_back_to_back_us",
            "  for comparison: hand-off allocating each message, back to back", "us", m.bareBuffer,
            bare);
}

}  // namespace

void measureHostThread(BenchRun& run) {
  const Measured m = measure(run);
  run.bareBackToBack = m.bare;

  FigureTable& table = run.table;
  table.add("handoff_back_to_back_us", "baseline: bare hand-off, back to back (median batch)", "us",
            m.bare);
  table.add("handoff_paced_p50_us", "baseline: bare hand-off, worker asleep, p50", "us",
            m.barePaced.p50);
  table.add("handoff_paced_p99_us", "baseline: bare hand-off, worker asleep, p99", "us",
            m.barePaced.p99);
  table.add("handoff_paced_p10_us", "baseline: bare hand-off, worker asleep, p10", "us",
            m.barePaced.p10);
  table.add("control_back_to_back_us", "controlInput, host-handled control, back to back", "us",
            m.presses, m.bare);
  table.add("control_paced_p50_us", "controlInput, host-handled control, paced, p50", "us",
            m.pressesPaced.p50, m.barePaced.p50);
  table.add("control_paced_p99_us", "controlInput, host-handled control, paced, p99", "us",
            m.pressesPaced.p99, m.barePaced.p99);
  addClickFigures(table, m);
}

}  // namespace Corvalune::Host
