// Level 10: lifecycle stress and random sessions. Object cycles in one
// process and load/unload cycles, with the process's threads, handles,
// thread-local storage slots (POSIX keys too), heap in use, resident memory
// and the host's references flat; and seeded random sessions of scenario
// steps (controls and values in and out of range, the host's clock jumping
// both ways, host answers of NaN, infinities, huge, empty and unterminated
// texts) for a bounded time, each failing one left as a scenario that play
// replays.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "qj412host/play/scenario.h"
#include "qj412host/play/session.h"
#include "qj412host/validate/through_exports.h"
#include "qj412host/validate/validate.h"
#include "simhost/sweep/sim_session_steps.h"

namespace Corvalune::Host {

namespace {

using Sim::threadsReturnTo;

// AddressSanitizer keeps freed memory in its quarantine, so resident memory
// says nothing there; its leak check at exit does that job.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kResidentMeaningful = false;
#else
constexpr bool kResidentMeaningful = true;
#endif
#else
constexpr bool kResidentMeaningful = true;
#endif

// Growth that counts as flat over the measured cycles: a few handles the
// system opens lazily, and the allocator's (and a sanitizer's quarantine's)
// slack of resident memory.
constexpr std::int64_t kHandleSlack = 8;
constexpr std::int64_t kThreadSlotSlack = 2;
constexpr std::int64_t kResidentSlackBytes = 48ll << 20;
// The heap in use, block by block: what the host's own records gain per
// object cycle (about 150 bytes) and, in a build with sanitizers, what their
// bookkeeping keeps of each load (about 2 KB) stay inside the slack per
// cycle; a leak of a kilobyte per cycle does not.
constexpr std::int64_t kHeapSlackBytes = 64 << 10;
constexpr std::int64_t kHeapSlackPerObjectCycle = 256;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::int64_t kHeapSlackPerLoad = 3 << 10;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr std::int64_t kHeapSlackPerLoad = 3 << 10;
#else
constexpr std::int64_t kHeapSlackPerLoad = 512;
#endif
#else
constexpr std::int64_t kHeapSlackPerLoad = 512;
#endif

// Cycles before the first measurement, for what the first uses open once.
constexpr int kWarmUp = 10;

// The cycle after which the footprint is first taken.
int measuredFrom(int cycles) { return cycles < kWarmUp ? 1 : kWarmUp; }

struct Footprint {
  std::int64_t threads = 0;
  std::int64_t handles = 0;
  std::int64_t resident = 0;
  std::int64_t freeThreadSlots = 0;
  std::int64_t heap = 0;
};

Footprint footprint() {
  std::uint64_t resident = 0;
  std::uint64_t heap = 0;
  return Footprint{Platform::processThreadCount(), Platform::processHandleCount(),
                   Platform::residentBytes(&resident) ? static_cast<std::int64_t>(resident) : -1,
                   Platform::freeThreadSlots(),
                   Platform::heapBytesInUse(&heap) ? static_cast<std::int64_t>(heap) : -1};
}

void tell(const char* when, const Footprint& f) {
  std::printf(
      "%s: %lld threads, %lld handles, %.1f MB resident, %lld free thread slots, %lld bytes of "
      "heap in use\n",
      when, static_cast<long long>(f.threads), static_cast<long long>(f.handles),
      static_cast<double>(f.resident) / (1 << 20), static_cast<long long>(f.freeThreadSlots),
      static_cast<long long>(f.heap));
  std::fflush(stdout);
}

// "N <unit>s (about P per cycle)" of a growth over the measured cycles.
std::string grown(std::int64_t growth, const char* unit, int measured) {
  std::string text = std::to_string(growth) + " " + unit;
  if (measured > 0) text += " (about " + std::to_string(growth / measured) + " per cycle)";
  return text;
}

// The footprint after the cycles against the one after the warm-up, with
// `measured` cycles between them, each allowed `heapPerCycle` bytes.
bool flat(CheckRun& run, const std::string& what, const Footprint& warm, int measured,
          std::int64_t heapPerCycle) {
  std::int64_t threads = 0;
  if (!threadsReturnTo(warm.threads, &threads))
    return run.fail(what + ": " + std::to_string(threads - warm.threads) + " more thread(s)");
  const Footprint now = footprint();
  tell("after", now);
  if (warm.handles >= 0 && now.handles > warm.handles + kHandleSlack)
    return run.fail(what + ": " + grown(now.handles - warm.handles, "more handles", measured));
  if (warm.freeThreadSlots >= 0 && now.freeThreadSlots < warm.freeThreadSlots - kThreadSlotSlack)
    return run.fail(what + ": " +
                    grown(warm.freeThreadSlots - now.freeThreadSlots,
                          "thread-local storage slots taken and not given back", measured));
  if (warm.heap >= 0 && now.heap > warm.heap + kHeapSlackBytes + heapPerCycle * measured)
    return run.fail(what + ": heap in use grew by " +
                    grown(now.heap - warm.heap, "bytes", measured));
  if (kResidentMeaningful && warm.resident > 0 &&
      now.resident > warm.resident + kResidentSlackBytes)
    return run.fail(what + ": resident memory grew by " +
                    std::to_string((now.resident - warm.resident) >> 20) + " MB");
  return true;
}

bool objectCycles(CheckRun& run) {
  const int cycles = run.options().cycles;
  const std::int64_t threads = Platform::processThreadCount();
  Footprint warm;
  {
    ModuleLink module;
    Sim::SimWorkstation workstation;
    Sim::SimSessionSteps steps(workstation);
    std::string error;
    if (!loadThroughExports(module, run.options().modulePath, error)) return run.fail(error);
    for (int cycle = 1; cycle <= cycles; ++cycle) {
      if (cycle % 25 == 1)
        run.progress("object cycle " + std::to_string(cycle) + " of " + std::to_string(cycles));
      if (!workstation.start(module.factory(), error)) return run.fail(error);
      steps.passes(3);
      workstation.send("Pan", Sim::kOneClickOn);
      steps.settle();
      workstation.end();
      const std::string left = workstation.leftOnHostText();
      if (!left.empty())
        return run.fail("after object cycle " + std::to_string(cycle) + " " + left);
      // The host's own records would grow with the cycles.
      workstation.host().log().clear();
      workstation.faults().reset();
      if (cycle == measuredFrom(cycles)) {
        threadsReturnTo(threads);
        warm = footprint();
        tell("after the warm-up", warm);
      }
    }
    if (!flat(run, std::to_string(cycles) + " object cycles", warm, cycles - measuredFrom(cycles),
              kHeapSlackPerObjectCycle))
      return false;
  }
  std::int64_t now = 0;
  if (!threadsReturnTo(threads, &now))
    return run.fail("unloading left " + std::to_string(now - threads) + " thread(s)");
  return true;
}

bool loadCycles(CheckRun& run) {
  const int loads = run.options().loads;
  const std::int64_t threads = Platform::processThreadCount();
  Footprint warm;
  for (int load = 1; load <= loads; ++load) {
    if (load % 5 == 1)
      run.progress("load cycle " + std::to_string(load) + " of " + std::to_string(loads));
    {
      ModuleLink module;
      Sim::SimWorkstation workstation;
      Sim::SimSessionSteps steps(workstation);
      std::string error;
      if (!startThroughExports(module, workstation, run.options().modulePath, error))
        return run.fail(error);
      steps.passes(3);
      workstation.send("Pan", Sim::kOneClickOn);
      workstation.send("Mute", Sim::kKeyPressed);
      workstation.send("Mute", Sim::kKeyReleased);
      steps.settle();
      endThroughExports(module, workstation);
      const std::string left = workstation.leftOnHostText();
      if (!left.empty()) return run.fail("after load cycle " + std::to_string(load) + " " + left);
    }
    std::int64_t now = 0;
    if (!threadsReturnTo(threads, &now))
      return run.fail("load cycle " + std::to_string(load) + " left " +
                      std::to_string(now - threads) + " thread(s)");
    if (load == measuredFrom(loads)) {
      warm = footprint();
      tell("after the warm-up", warm);
    }
  }
  return flat(run, std::to_string(loads) + " load cycles", warm, loads - measuredFrom(loads),
              kHeapSlackPerLoad);
}

// --- random sessions ---------------------------------------------------------------------
//
// Each session is a seeded draw of scenario steps, each drawn on the session as it is
// then, written as play writes it and run as play runs it (on a rig that settles
// quickly). The steps go to a scenario file as they run, so that a failure of any kind,
// a crash or a hang too, leaves a scenario that `qj412-host play` replays; a session
// that passes removes its file.

// The session's steps as a scenario file in the check's report folder (or the current
// folder without one).
class ReplayFile {
 public:
  ReplayFile(const ValidateOptions& options, const std::string& name, const std::string& title) {
    const std::filesystem::path folder = options.report.empty()
                                             ? std::filesystem::path(".")
                                             : std::filesystem::path(options.report).parent_path();
    path_ = (folder / (name + ".scn")).string();
    replay_ = "qj412-host play --module " + options.modulePath + " " + path_;
    file_ = std::fopen(path_.c_str(), "wb");
    line("# " + title + ": its steps as they ran, then the session's end.");
    line("# Step N is on line N + 3 of this file.");
    line("# replay with: " + replay_);
  }
  ~ReplayFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  ReplayFile(const ReplayFile&) = delete;
  ReplayFile& operator=(const ReplayFile&) = delete;

  // One line, on disk at once.
  void line(const std::string& text) {
    if (file_ == nullptr) return;
    std::fprintf(file_, "%s\n", text.c_str());
    std::fflush(file_);
  }
  // The session passed: nothing to replay.
  void remove() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    std::error_code error;
    std::filesystem::remove(path_, error);
  }
  const std::string& path() const { return path_; }
  // "qj412-host play --module MODULE FILE".
  const std::string& replay() const { return replay_; }

 private:
  std::string path_;
  std::string replay_;
  std::FILE* file_ = nullptr;
};

class RandomSession {
 public:
  RandomSession(CheckRun& run, std::uint32_t seed, int index)
      : run_(run),
        random_(seed),
        name_("random session " + std::to_string(index) + " (seed " + std::to_string(seed) + ")"),
        replay_(run.options(),
                "random_session_" + std::to_string(index) + "_seed_" + std::to_string(seed),
                "validate's " + name_) {}

  // False with the run failed.
  bool play(int steps) {
    const std::int64_t threads = Platform::processThreadCount();
    std::string failure;
    {
      ModuleLink module;
      std::string error;
      if (!module.load(run_.options().modulePath, error)) return run_.fail(error);
      Session session(module, false, Rig::Settling::quick);
      if (!session.start(error)) {
        session.shutdown();
        return run_.fail(error);
      }
      rows_ = static_cast<int>(session.workstation().framework().declaredControls().size());
      if (rows_ == 0) rows_ = Sim::kControllerRows;
      for (int number = 1; number <= steps && failure.empty(); ++number)
        failure = runStep(session, randomStep(session.workstation().project()), number);
      // The session's end: the host answers normally again, a few passes.
      if (failure.empty()) {
        replay_.line("# the session's end");
        Step passes = make("passes");
        passes.number = 5;
        passes.secondNumber = 10;
        failure = runStep(session, make("host answers normally"), 0);
        if (failure.empty()) failure = runStep(session, passes, 0);
      }
      run_.progress(name_ + ": shutdown");
      if (!session.shutdown() && failure.empty()) failure = "the module " + session.leftOnHost();
    }
    std::int64_t now = 0;
    if (failure.empty() && !threadsReturnTo(threads, &now))
      failure = "left " + std::to_string(now - threads) + " thread(s)";
    if (failure.empty()) {
      replay_.remove();
      return true;
    }
    std::printf("replay with: %s\n", replay_.replay().c_str());
    return run_.fail(name_ + ": " + failure + "; its steps are in " + replay_.path());
  }

 private:
  // The step as play reads it and writes it, then run as play runs it; what
  // went wrong, or empty. Step 0 is the session's end.
  std::string runStep(Session& session, const Step& drawn, int number) {
    const std::string line = writeStep(drawn);
    replay_.line(line);
    Step step;
    std::string error;
    const std::string which = number > 0 ? "step " + std::to_string(number) : "the end";
    if (!parseStep(line, controlNames(), step, error))
      return which + " \"" + line + "\" is not a step play reads: " + error;
    step.where = name_ + ", " + which;
    const std::string doing = step.where + ": " + line;
    std::printf("%s\n", doing.c_str());
    if (number % 20 == 1) run_.progress(doing + " (its steps: " + replay_.path() + ")");
    if (!session.runStep(step)) return which + " \"" + line + "\" did not run";
    return "";
  }

  int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  static Step make(const char* kind) {
    Step step;
    step.kind = findStepKind(kind);
    return step;
  }

  double oddNumber() {
    static const double kOdd[] = {std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::max(),
                                  -std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::denorm_min(),
                                  -0.0,
                                  1e12,
                                  -1e12};
    if (uniform(0, 2) == 0) return std::uniform_real_distribution<double>(-2.0, 2.0)(random_);
    return kOdd[uniform(0, static_cast<int>(sizeof kOdd / sizeof kOdd[0]) - 1)];
  }

  int32 value() {
    static const int32 kOdd[] = {-1,
                                 128,
                                 255,
                                 256,
                                 1000,
                                 16383,
                                 16384,
                                 -16384,
                                 std::numeric_limits<int32>::max(),
                                 std::numeric_limits<int32>::min()};
    if (uniform(0, 4) != 0) return uniform(0, 127);
    return kOdd[uniform(0, static_cast<int>(sizeof kOdd / sizeof kOdd[0]) - 1)];
  }

  // One step drawn from the seed's sequence on the project as it is now.
  Step randomStep(Sim::SimProject& project) {
    switch (uniform(0, 11)) {
      case 0:
      case 1:
      case 2:
      case 3:
        return controlStep();
      case 4: {
        Step step = make("clock");
        step.number = uniform(0, 3) == 0 ? uniform(-1000000, 1000000) : uniform(-50, 3000);
        return step;
      }
      case 5: {
        // -1 and the channel count select no channel.
        Step step = make("select index");
        step.number = uniform(-1, project.channelCount());
        return step;
      }
      case 6:
        return parameterStep(project);
      case 7:
        return failingAnswersStep();
      case 8:
        return make("host answers normally");
      case 9:
        return transportStep();
      case 10:
        return channelStep(project);
      default: {
        Step step = make("passes");
        step.number = uniform(1, 8);
        step.secondNumber = uniform(1, 50);
        return step;
      }
    }
  }

  // A control in or out of the table, a value in or out of range.
  Step controlStep() {
    Step step = make("send row");
    step.number = uniform(0, 9) == 0 ? uniform(-3, rows_ + 3) : uniform(0, rows_ - 1);
    step.secondNumber = value();
    return step;
  }

  Step transportStep() {
    const bool on = uniform(0, 1) == 0;
    if (uniform(0, 1) == 0) return make(on ? "transport start" : "transport stop");
    Step step = make("automation write");
    step.number = on ? 1 : 0;
    return step;
  }

  // A parameter's value, range, default, step count or display text as the
  // host changes it, told to its dependents or not.
  Step parameterStep(Sim::SimProject& project) {
    const auto parameters = project.parameters();
    Step step = make("set");
    step.text =
        parameters[static_cast<std::size_t>(uniform(0, static_cast<int>(parameters.size()) - 1))]
            .first;
    changeParameter(step);
    step.notify = uniform(0, 1) == 0;
    return step;
  }

  void changeParameter(Step& step) {
    switch (uniform(0, 4)) {
      case 0:
        step.value = "value";
        step.real = oddNumber();
        break;
      case 1:
        // An end that is not a number leaves the range as it is.
        step.value = "range";
        step.real = oddNumber();
        step.secondReal = oddNumber();
        break;
      case 2:
        step.value = "default";
        step.real = oddNumber();
        break;
      case 3:
        step.value = "steps";
        step.number = uniform(-2, 3) < 0 ? uniform(-5, -1) : uniform(0, 1000);
        break;
      default: {
        const int lengths[] = {0, 1, 255, 256, 4096, 70000};
        step.value = "text";
        step.number = lengths[uniform(0, 5)];
        step.secondNumber = uniform(1, 255);
        break;
      }
    }
  }

  // Display texts and names answering null, empty, over-long or without a
  // terminator for a while, and other answers failing.
  Step failingAnswersStep() {
    const char* forms[] = {"null", "empty", "overlong", "unterminated"};
    const char* operations[] = {"IHostParameter.getDisplayText", "IHostObject.getName",
                                "IHostValue.getInt", "IHostParameter.getValue",
                                "IHostParameter.getNormalized"};
    Step step = make("host fails");
    step.value = forms[uniform(0, 3)];
    step.text = operations[uniform(0, 4)];
    step.number = 1;
    // A text form alone, with nothing failing, is the host answering
    // normally.
    if (uniform(0, 2) == 0) return make("host answers normally");
    return step;
  }

  Step channelStep(Sim::SimProject& project) {
    if (uniform(0, 1) == 0 && project.channelCount() < 12) return make("add channel");
    if (project.channelCount() > 1) {
      Step step = make("remove channel");
      step.text = std::to_string(uniform(0, project.channelCount() - 1) + 1);
      return step;
    }
    // Nothing to add or remove: a step that does nothing.
    return make("idle");
  }

  CheckRun& run_;
  std::mt19937 random_;
  std::string name_;
  ReplayFile replay_;
  int rows_ = Sim::kControllerRows;
};

bool randomSessions(CheckRun& run) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::seconds(run.options().seconds);
  int sessions = 0;
  do {
    const std::uint32_t seed = run.options().seed + static_cast<std::uint32_t>(sessions);
    RandomSession session(run, seed, sessions + 1);
    if (!session.play(300)) return false;
    ++sessions;
  } while (Clock::now() < end);
  std::printf("%d random sessions of 300 steps, seeds %u to %u\n", sessions, run.options().seed,
              run.options().seed + static_cast<std::uint32_t>(sessions) - 1);
  return true;
}

}  // namespace

void addStressChecks(std::vector<Check>& checks) {
  checks.push_back({"cycles.objects", 10,
                    "create/initialise/connect/disconnect/terminate/release cycles, flat",
                    objectCycles});
  checks.push_back({"cycles.loads", 10, "load/unload cycles, flat", loadCycles});
  checks.push_back({"random_sessions", 10, "seeded random sessions for --seconds", randomSessions});
}

}  // namespace Corvalune::Host
