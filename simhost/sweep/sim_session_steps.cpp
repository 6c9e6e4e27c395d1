#include "simhost/sweep/sim_session_steps.h"

#include <chrono>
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

bool SimSessionSteps::recovers(std::string& why, int passes) {
  if (!workstation_.hasProject() || workstation_.remote() == nullptr) {
    why = "no project or no remote object";
    return false;
  }
  SimProject& project = workstation_.project();
  // A channel other than the one selected now, so that the service must
  // follow.
  const int32 target = project.selectedChannel() == &project.channel(0) ? 1 : 0;
  project.select(target);
  SimParameter& pan = project.channel(target).pan();
  const double before = pan.value();
  const int32 panRow = workstation_.rowOf("Pan");
  for (int i = 0; i < passes; ++i) {
    // A click each few passes, one way and then the other (a pan at its end
    // moves only back), until one reaches the channel's pan.
    if (i % 8 == 1) workstation_.send(panRow, kOneClickOn);
    if (i % 8 == 5) workstation_.send(panRow, kOneClickBack);
    settle();
    if (pan.value() != before) return true;
  }
  why = "after the host answered normally again the pan knob did not move the newly selected " +
        project.channel(target).name() + "'s pan within " + std::to_string(passes) + " idle passes";
  return false;
}

}  // namespace Corvalune::Sim
