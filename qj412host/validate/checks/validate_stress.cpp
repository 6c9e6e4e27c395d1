// Level 10: lifecycle stress and random sessions. Object cycles in one
// process and load/unload cycles, with the process's threads, handles,
// thread-local storage slots, resident memory and the host's references
// flat; and seeded random
// sessions (controls and values in and out of range, the host's clock
// jumping both ways, host answers of NaN, infinities, huge, empty and
// unterminated texts) for a bounded time.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "qj412host/validate/validate.h"
#include "qj412host/validate/validate_drive.h"

namespace Corvalune::Host {

namespace {

using Sim::SimFaultPlan;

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
// Cycles before the first measurement, for what the first uses open once.
constexpr int kWarmUp = 10;

struct Footprint {
  std::int64_t threads = 0;
  std::int64_t handles = 0;
  std::int64_t resident = 0;
  std::int64_t freeThreadSlots = 0;
};

Footprint footprint() {
  std::uint64_t resident = 0;
  return Footprint{Platform::processThreadCount(), Platform::processHandleCount(),
                   Platform::residentBytes(&resident) ? static_cast<std::int64_t>(resident) : -1,
                   Platform::freeThreadSlots()};
}

void tell(const char* when, const Footprint& f) {
  std::printf("%s: %lld threads, %lld handles, %.1f MB resident, %lld free thread slots\n", when,
              static_cast<long long>(f.threads), static_cast<long long>(f.handles),
              static_cast<double>(f.resident) / (1 << 20),
              static_cast<long long>(f.freeThreadSlots));
  std::fflush(stdout);
}

// The footprint after the cycles against the one after the warm-up.
bool flat(CheckRun& run, const std::string& what, const Footprint& warm) {
  std::int64_t threads = 0;
  if (!threadsReturnTo(warm.threads, &threads))
    return run.fail(what + ": " + std::to_string(threads - warm.threads) + " more thread(s)");
  const Footprint now = footprint();
  tell("after", now);
  if (warm.handles >= 0 && now.handles > warm.handles + kHandleSlack)
    return run.fail(what + ": " + std::to_string(now.handles - warm.handles) + " more handles");
  if (warm.freeThreadSlots >= 0 && now.freeThreadSlots < warm.freeThreadSlots - kThreadSlotSlack)
    return run.fail(what + ": " + std::to_string(warm.freeThreadSlots - now.freeThreadSlots) +
                    " thread-local storage slots taken and not given back");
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
    Drive drive(Drive::Setup{});
    std::string error;
    if (!drive.load(run.options().modulePath, error)) return run.fail(error);
    for (int cycle = 1; cycle <= cycles; ++cycle) {
      if (cycle % 25 == 1)
        run.progress("object cycle " + std::to_string(cycle) + " of " + std::to_string(cycles));
      if (!drive.startObjects(error)) return run.fail(error);
      drive.pass(3);
      drive.send("Pan", 1);
      drive.settle();
      drive.stopObjects();
      const std::string left = drive.leftOnHost();
      if (!left.empty())
        return run.fail("after object cycle " + std::to_string(cycle) + " " + left);
      // The host's own records would grow with the cycles.
      drive.host().log().clear();
      drive.faults().reset();
      if (cycle == kWarmUp || (cycles < kWarmUp && cycle == 1)) {
        threadsReturnTo(threads);
        warm = footprint();
        tell("after the warm-up", warm);
      }
    }
    if (!flat(run, std::to_string(cycles) + " object cycles", warm)) return false;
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
      Drive drive(Drive::Setup{});
      std::string error;
      if (!drive.start(run.options().modulePath, error)) return run.fail(error);
      drive.pass(3);
      drive.send("Pan", 1);
      drive.send("Mute", 127);
      drive.send("Mute", 0);
      drive.settle();
      drive.shutdown();
      const std::string left = drive.leftOnHost();
      if (!left.empty()) return run.fail("after load cycle " + std::to_string(load) + " " + left);
    }
    std::int64_t now = 0;
    if (!threadsReturnTo(threads, &now))
      return run.fail("load cycle " + std::to_string(load) + " left " +
                      std::to_string(now - threads) + " thread(s)");
    if (load == kWarmUp || (loads < kWarmUp && load == 1)) {
      warm = footprint();
      tell("after the warm-up", warm);
    }
  }
  return flat(run, std::to_string(loads) + " load cycles", warm);
}

// --- random sessions ---------------------------------------------------------------------

class RandomSession {
 public:
  RandomSession(CheckRun& run, std::uint32_t seed, int index)
      : run_(run), random_(seed), seed_(seed), index_(index) {}

  // False with the run failed.
  bool play(int steps) {
    std::int64_t threads = Platform::processThreadCount();
    {
      Drive drive(Drive::Setup{});
      std::string error;
      if (!drive.start(run_.options().modulePath, error)) return run_.fail(error);
      rows_ = static_cast<int>(drive.framework().declaredControls().size());
      for (int step = 1; step <= steps; ++step) {
        const std::string what = randomStep(drive);
        doing_ = "random session " + std::to_string(index_) + " (seed " + std::to_string(seed_) +
                 "), step " + std::to_string(step) + ": " + what;
        std::printf("%s\n", doing_.c_str());
        if (step % 20 == 1) run_.progress(doing_);
      }
      drive.faults().clearRules();
      drive.pass(5);
      run_.progress("random session " + std::to_string(index_) + ": shutdown");
      drive.shutdown();
      const std::string left = drive.leftOnHost();
      if (!left.empty())
        return run_.fail("random session " + std::to_string(index_) + " (seed " +
                         std::to_string(seed_) + "): the module " + left);
    }
    std::int64_t now = 0;
    if (!threadsReturnTo(threads, &now))
      return run_.fail("random session " + std::to_string(index_) + " left " +
                       std::to_string(now - threads) + " thread(s)");
    return true;
  }

 private:
  int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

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

  std::string randomStep(Drive& drive) {
    Sim::SimProject& project = *drive.project();
    switch (uniform(0, 11)) {
      case 0:
      case 1:
      case 2:
      case 3: {
        // A control in or out of the table, a value in or out of range.
        const int32 row = uniform(0, 9) == 0 ? uniform(-3, rows_ + 3) : uniform(0, rows_ - 1);
        const int32 v = value();
        drive.send(row, v);
        drive.settle();
        return "control " + std::to_string(row) + " value " + std::to_string(v);
      }
      case 4: {
        const int32 jump = uniform(0, 3) == 0 ? uniform(-1000000, 1000000) : uniform(-50, 3000);
        drive.host().advance(jump);
        drive.pass();
        return "clock " + std::to_string(jump) + " ms";
      }
      case 5: {
        const int32 index = uniform(-1, project.channelCount());
        if (index >= 0 && index < project.channelCount()) drive.selectChannel(index);
        return "select channel " + std::to_string(index);
      }
      case 6: {
        const auto parameters = project.parameters();
        auto& entry = parameters[static_cast<std::size_t>(
            uniform(0, static_cast<int>(parameters.size()) - 1))];
        Sim::SimParameter& parameter = *entry.second;
        std::string what;
        switch (uniform(0, 4)) {
          case 0: {
            const double v = oddNumber();
            parameter.setCurrent(v);
            what = "value " + std::to_string(v);
            break;
          }
          case 1: {
            const double low = oddNumber();
            const double high = oddNumber();
            if (!std::isnan(low) && !std::isnan(high)) parameter.setRange(low, high);
            what = "range " + std::to_string(low) + " to " + std::to_string(high);
            break;
          }
          case 2: {
            const double v = oddNumber();
            parameter.setDefault(v);
            what = "default " + std::to_string(v);
            break;
          }
          case 3: {
            const int32 count = uniform(-2, 3) < 0 ? uniform(-5, -1) : uniform(0, 1000);
            parameter.setStepCount(count);
            what = "step count " + std::to_string(count);
            break;
          }
          default: {
            const std::size_t lengths[] = {0, 1, 255, 256, 4096, 70000};
            const std::size_t length = lengths[uniform(0, 5)];
            parameter.setFixedText(std::string(length, static_cast<char>(uniform(1, 255))));
            what = "display text of " + std::to_string(length) + " bytes";
          }
        }
        if (uniform(0, 1) == 0) parameter.notifyChange();
        drive.settle();
        return "parameter " + entry.first + ": " + what;
      }
      case 7: {
        // Display texts and names answering empty, over-long or without a
        // terminator for a while.
        const SimFaultPlan::TextForm forms[] = {
            SimFaultPlan::TextForm::null, SimFaultPlan::TextForm::empty,
            SimFaultPlan::TextForm::overLong, SimFaultPlan::TextForm::unterminated};
        const char* operations[] = {"IHostParameter.getDisplayText", "IHostObject.getName",
                                    "IHostValue.getInt", "IHostParameter.getValue",
                                    "IHostParameter.getNormalized"};
        drive.faults().clearRules();
        const int form = uniform(0, 3);
        const char* operation = operations[uniform(0, 4)];
        drive.faults().setTextForm(forms[form]);
        if (uniform(0, 2) != 0) drive.faults().failFrom(operation, 1);
        drive.pass();
        return std::string("host answers fail: ") + operation + " form " + std::to_string(form);
      }
      case 8:
        drive.faults().clearRules();
        drive.pass();
        return "host answers normally";
      case 9: {
        const bool on = uniform(0, 1) == 0;
        if (uniform(0, 1) == 0)
          drive.transport(on);
        else
          drive.automationWrite(on);
        return std::string("transport or automation ") + (on ? "on" : "off");
      }
      case 10:
        if (uniform(0, 1) == 0 && project.channelCount() < 12) {
          project.addChannel();
          drive.settle();
          return "add channel";
        }
        if (project.channelCount() > 1) {
          project.removeChannel(uniform(0, project.channelCount() - 1));
          drive.settle();
          return "remove channel";
        }
        return "nothing";
      default: {
        const int times = uniform(1, 8);
        drive.pass(times, uniform(1, 50));
        return std::to_string(times) + " idle passes";
      }
    }
  }

  CheckRun& run_;
  std::mt19937 random_;
  std::uint32_t seed_;
  int index_;
  int rows_ = 57;
  std::string doing_;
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
