#include "simhost/sweep/sim_session_steps.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/platform.h"
#include "simhost/core/sim_wait.h"

namespace Corvalune::Sim {

namespace {

// How long a wait for the module's threads looks without a pause first:
// work they finish within it costs no pause.
constexpr int kSpinMicroseconds = 300;
// everyControl's rows between two passes.
constexpr int32 kRowsPerPass = 16;
// The quiet spell after which the module's threads count as done, where the
// system does not tell which threads run: long enough for a woken thread to
// make its first call on the host, short enough for the spin to see it.
constexpr std::int64_t kQuietMicroseconds = 250;

std::int64_t nowMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

bool ThreadsAtRest::operator()() {
  const int runnable = Platform::runnableThreadCount();
  if (runnable >= 0) return runnable <= 1;
  const std::size_t calls = host_.log().size();
  const std::int64_t now = nowMicroseconds();
  if (quietSinceUs_ < 0 || calls != calls_) {
    calls_ = calls;
    quietSinceUs_ = now;
    return false;
  }
  return now - quietSinceUs_ >= kQuietMicroseconds;
}

bool threadsReturnTo(std::int64_t baseline, std::int64_t* now) {
  std::int64_t count = -1;
  const bool back = waitUntil(
      [&] {
        count = Platform::processThreadCount();
        return baseline < 0 || count <= baseline;
      },
      kWorkerBoundMs);
  if (now != nullptr) *now = count;
  return back;
}

std::int64_t settledThreadCount() {
  const std::int64_t before = Platform::processThreadCount();
  std::uint32_t id = 0;
  if (Platform::Thread* warmUp =
          Platform::createSuspendedThread([](void*) -> std::uint32_t { return 0; }, nullptr, &id)) {
    Platform::resumeThread(warmUp);
    Platform::waitForThread(warmUp, Platform::kInfinite);
    Platform::closeThread(warmUp);
  }
  // The warm-up thread leaves the system's list a little after it ended;
  // what stays beyond the count before is the runtime's.
  constexpr int kWarmUpGoneMs = 200;
  std::int64_t count = before;
  waitUntil(
      [&] {
        count = Platform::processThreadCount();
        return count <= before;
      },
      kWarmUpGoneMs);
  return count;
}

SimSessionSteps::SimSessionSteps(SimWorkstation& workstation, std::function<bool()> settled)
    : workstation_(workstation), settled_(std::move(settled)) {}

bool SimSessionSteps::awaitThreads() {
  bool settled = false;
  if (settled_) {
    settled = waitUntil(settled_, kWorkerBoundMs, 1, kSpinMicroseconds);
  } else {
    ThreadsAtRest atRest(workstation_.host());
    settled = waitUntil(atRest, kWorkerBoundMs, 1, kSpinMicroseconds);
  }
  if (!settled) ++unsettled_;
  return settled;
}

void SimSessionSteps::passes(int times) {
  for (int i = 0; i < times; ++i) {
    awaitThreads();
    workstation_.passes(1, kStepMs);
  }
}

void SimSessionSteps::tap(const std::string& control) {
  workstation_.send(control, kKeyPressed);
  awaitThreads();
  workstation_.send(control, kKeyReleased);
  settle();
}

void SimSessionSteps::chord(const std::string& first, const std::string& second) {
  workstation_.send(first, kKeyPressed);
  workstation_.send(second, kKeyPressed);
  awaitThreads();
  workstation_.send(first, kKeyReleased);
  workstation_.send(second, kKeyReleased);
  settle();
}

void SimSessionSteps::everyControl() {
  auto rows = static_cast<int32>(workstation_.framework().declaredControls().size());
  if (rows == 0) rows = kControllerRows;
  for (int32 row = 0; row < rows; ++row) {
    for (const int32 value : {kOneClickOn, kOneClickBack, kKeyPressed, kKeyReleased})
      workstation_.send(row, value);
    awaitThreads();
    if (row % kRowsPerPass == kRowsPerPass - 1) passes(1);
  }
  passes(1);
}

void SimSessionSteps::knobModes() {
  // Each chord or key is followed by a pass of its own: the host reports
  // the mode change on one, the service rebinds the knobs on the next.
  chord("EQType", "AllBypass");
  passes(1);
  workstation_.send("EQ1_Q", kOneClickOn);
  workstation_.send("EQ1_Gain", kOneClickOn);
  settle();
  tap("AllBypass");
  passes(1);
  tap("EQType");
  passes(1);
  chord("EQType", "AllBypass");
  passes(1);
  tap("EQType");
  tap("EQType");
  passes(1);
}

void SimSessionSteps::select(int32 index) {
  if (!workstation_.hasProject() || index < 0 || index >= workstation_.project().channelCount())
    return;
  workstation_.project().select(index);
  settle();
}

void SimSessionSteps::transport(bool playing) {
  if (!workstation_.hasProject()) return;
  workstation_.project().setPlaying(playing);
  settle();
}

void SimSessionSteps::automationWrite(bool on) {
  if (!workstation_.hasProject()) return;
  workstation_.project().setAutomationWrite(on);
  settle();
}

namespace {

// The pan's range and default as the host holds them, read with the fault
// plan switched off, so that the reads are neither numbered nor failed.
struct PanShape {
  float range = 0.0F;
  bool hasDefault = false;
  double defaultValue = 0.0;
};

PanShape panShape(SimHost& host, SimParameter& pan) {
  PanShape shape;
  host.faults().setCounting(false);
  shape.range = static_cast<float>(pan.getMax() - pan.getMin());
  shape.hasDefault = pan.getDefault(&shape.defaultValue);
  shape.range = shape.range > 0.0F ? shape.range : 0.0F;
  host.faults().setCounting(true);
  return shape;
}

// Where one slow click of the pan knob (one increment, `up` or down) takes
// the pan from `before`: a step of a 200th of the range, within the range,
// to the default when it lands within half a step of it. The module reckons
// in single precision; so does this.
double panAfterClick(double before, bool up, const PanShape& shape, double low, double high) {
  const float step = (up ? 1.0F : -1.0F) * (shape.range / 200.0F);
  const float half = (shape.range / 200.0F) * 0.5F;
  float v = static_cast<float>(before) + step;
  if (v > high)
    v = static_cast<float>(high);
  else if (v < low)
    v = static_cast<float>(low);
  if (shape.hasDefault) {
    const auto d = static_cast<float>(shape.defaultValue);
    if (d - half < v && v < d + half) v = d;
  }
  return v;
}

std::int64_t realMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

bool SimSessionSteps::recovers(std::string& why, int passes, int boundMs) {
  if (!workstation_.hasProject() || workstation_.remote() == nullptr) {
    why = "no project or no remote object";
    return false;
  }
  SimProject& project = workstation_.project();
  // A channel other than the one selected now, so that the service must
  // follow.
  const int32 target = project.selectedChannel() == &project.channel(0) ? 1 : 0;
  SimParameter& pan = project.channel(target).pan();
  awaitThreads();
  const PanShape shape = panShape(workstation_.host(), pan);
  workstation_.host().faults().setCounting(false);
  const double low = pan.getMin();
  const double high = pan.getMax();
  workstation_.host().faults().setCounting(true);
  project.select(target);
  const double before = pan.value();
  const int32 panRow = workstation_.rowOf("Pan");
  const std::int64_t start = realMilliseconds();
  bool up = true;
  // At least `passes` passes, and, where a bound of real time is given, on
  // until it has passed too: a loaded machine may keep the module's threads
  // from their work for a while.
  for (int i = 0; i < passes || realMilliseconds() - start < boundMs; ++i) {
    // A click each few passes, one way and then the other (a pan at its end
    // moves only back), until one reaches the channel's pan.
    if (i % 8 == 1) workstation_.send(panRow, kOneClickOn);
    if (i % 8 == 1) up = true;
    if (i % 8 == 5) workstation_.send(panRow, kOneClickBack);
    if (i % 8 == 5) up = false;
    settle();
    if (pan.value() == before) continue;
    const double expected = panAfterClick(before, up, shape, low, high);
    if (std::fabs(pan.value() - expected) <= 1e-6 * std::max(1.0F, shape.range)) return true;
    char text[160];
    std::snprintf(text, sizeof text, "%.6g to %.6g, not to %.6g (a step of a 200th of the range)",
                  before, pan.value(), expected);
    why =
        "after the host answered normally again one click of the pan knob moved the newly "
        "selected " +
        project.channel(target).name() + "'s pan from " + text;
    return false;
  }
  why = "after the host answered normally again the pan knob did not move the newly selected " +
        project.channel(target).name() + "'s pan within " + std::to_string(passes) +
        " idle passes" +
        (boundMs > 0 ? " and " + std::to_string(boundMs / 1000) + " s" : std::string());
  return false;
}

}  // namespace Corvalune::Sim
