#include "qj412host/play/rig.h"

#include <chrono>

#include "platform/platform.h"
#include "simhost/core/sim_wait.h"
#include "simhost/sweep/sim_session_steps.h"

namespace Corvalune::Host {

namespace {

constexpr int kTickMs = 10;
// The bound on one settling.
constexpr int kSettleBoundMs = 20000;
// The module's threads are at rest when Rig::kRestLooks looks in a row find
// no thread of the process runnable but the one looking, and no host call
// between them: a thread woken by another between two reads of their
// states is seen on the next look. After a bare pass of the idle loop,
// which gives the threads one thing to do if any, two looks tell.
constexpr int kRestLooksAfterPass = 2;
// How long the looks go on without a pause, before they are a millisecond
// apart: the threads' work on a step mostly takes less.
constexpr int kRestSpinMicroseconds = 2000;
// How long threads that stay runnable without a host call (not the
// module's: the panel's server, say) may hold a settling up.
constexpr int kRunnableWaitMs = 2000;
// Where the system does not tell the threads' states: the real time
// without a host call after which the module's threads count as done.
constexpr int kQuietMs = 25;
constexpr int kMaxRounds = 200;
// No thread has this identifier (Windows' are multiples of 4, Linux's far
// smaller): the fault plan numbers no call and keeps nothing per call.
// Play fails an operation from its nth call (failFrom), which it still
// counts.
constexpr std::uint32_t kNoThread = 0xFFFFFFFFu;
// How long a quick settling looks at the module's threads before it
// pauses: work that they finish within it costs no pause.
constexpr int kQuickSpinMicroseconds = 300;

// Whether a logged call changes something: reads ("getName", "findObject",
// "requestInterface", ...) do not, and the module makes some on every idle
// call.
bool changesSomething(const std::string& call) {
  const std::string head = call.substr(0, call.find('('));
  const std::string operation = head.substr(head.rfind('.') + 1);
  for (const char* prefix : {"get", "count", "find", "request", "query", "is", "object", "answer"})
    if (operation.rfind(prefix, 0) == 0) return false;
  return true;
}

std::string pageNames(const Sim::SimRemoteFramework& framework) {
  std::string names;
  for (const std::string& name : framework.pageNames()) names += (names.empty() ? "" : ", ") + name;
  return names;
}

}  // namespace

// The start's parts as the transcript tells them, each settled as it ends.
class Rig::Phases final : public Sim::SimWorkstation::StartListener {
 public:
  explicit Phases(Rig& rig) : rig_(rig) {}

  void phaseBegins(const char* phase) override {
    const std::string part = phase;
    if (part == "service initialise") {
      IPluginFactory* factory = rig_.workstation_.factory();
      FactoryInfo info{};
      factory->readFactoryInfo(&info);
      rig_.tell("module loaded: factory of \"" + Sim::recordText(info.vendor, sizeof info.vendor) +
                "\", " + std::to_string(factory->classCount()) + " classes");
      rig_.transcript_.flush();
    } else if (part == "project activation") {
      rig_.tell("project activated");
    }
  }

  void remoteConnected() override {
    const Sim::SimRemoteFramework& framework = rig_.workstation_.framework();
    rig_.tell("remote object " + className(Sim::kRemoteCategory) +
              (rig_.workstation_.started().connected ? " connected: " : " did not connect: ") +
              std::to_string(framework.declaredControls().size()) + " controls, pages " +
              pageNames(framework));
    rig_.transcript_.flush();
  }

  void phaseDone(const char* phase) override {
    const std::string part = phase;
    if (part == "service initialise") {
      rig_.tell("service " + className(Sim::kServiceCategory) +
                " initialised: " + std::to_string(rig_.workstation_.started().serviceAnswer));
      rig_.settle(1);
    } else if (part == "detection") {
      detectionDone();
    } else {
      rig_.settle(2);
    }
    rig_.transcript_.flush();
  }

 private:
  std::string className(const char* category) {
    ClassInfo info{};
    Sim::findClass(rig_.workstation_.factory(), category, info);
    return Sim::recordText(info.name, sizeof info.name);
  }

  void detectionDone() {
    const Sim::SimWorkstation::Started& started = rig_.workstation_.started();
    rig_.tell(std::string("detection ") +
              (started.detectionWanted ? "wants to run" : "has nothing to do"));
    if (!started.detectionWanted) return;
    std::string assigned;
    for (HostPort* port : rig_.workstation_.createdDevice().assigned()) {
      const Sim::SimPort* known = rig_.workstation_.portOf(port);
      assigned += std::string(assigned.empty() ? "" : ", ") +
                  (known == nullptr ? "an unknown port"
                                    : (known->input() ? "input " : "output ") + known->name());
    }
    const DetectionCategories& categories = started.categories;
    rig_.tell("detection (" + std::string(categories.category ? categories.category : "?") + " / " +
              (categories.subcategory ? categories.subcategory : "?") +
              "): " + std::to_string(started.detected) +
              (assigned.empty() ? ", no ports assigned" : ", ports " + assigned));
  }

  Rig& rig_;
};

Rig::Rig(ModuleLink& module, bool trace, Settling settling, const Sim::SimWorkstation::Setup& setup)
    : module_(module),
      workstation_(setup),
      transcript_(workstation_, lamps_, trace),
      settling_(settling) {
  transcript_.showProjectChanges(settling_ == Settling::quiet);
  // The log keeps calls only for the trace; the settling counts the calls
  // that change something as they come.
  Sim::SimCallLog& log = workstation_.host().log();
  log.keep(trace ? Sim::SimCallLog::kDefaultKept : 0);
  log.watch([this](const Sim::SimCall& call) {
    if (!isKeepAliveCall(call.text) && changesSomething(call.text)) ++activityCount_;
  });
  if (settling_ == Settling::quiet) workstation_.faults().countOnThread(kNoThread);
}

Rig::~Rig() {
  shutdown();
  workstation_.host().log().watch(nullptr);
}

bool Rig::start(std::string& error) {
  transcript_.takeProjectQuietly();
  if (!module_.initDll(error)) return false;
  Phases phases(*this);
  const bool started = workstation_.start(module_.factory(), error, &phases);
  // Ended and told as soon as there was a factory to end.
  started_ = workstation_.factory() != nullptr;
  return started;
}

bool Rig::shutdown() {
  if (!started_) return true;
  started_ = false;
  workstation_.end();
  transcript_.flush();
  left_ = workstation_.leftOnHostText();
  if (left_.empty())
    tell("module shut down; it holds nothing of the host");
  else
    tell("module shut down, but it still holds or left something of the host: " + left_);
  module_.unload();
  return left_.empty();
}

// --- the controller and the host's main loop ------------------------------------------

void Rig::send(int32 row, int32 value, const std::string& what) {
  const std::vector<uint8> midi = surface().midiOf(row, value);
  transcript_.line("ctrl", what + "  " + Sim::hexBytes(midi));
  surface().receive(midi);
  settleAndShow();
}

void Rig::settleAndShow() {
  settle(2);
  transcript_.flush();
}

int32 Rig::channelIndex(const std::string& nameOrNumber) {
  int32 index = -1;
  for (int32 i = 0; i < project().channelCount(); ++i)
    if (project().channel(i).name() == nameOrNumber || std::to_string(i + 1) == nameOrNumber)
      index = i;
  return index;
}

Sim::SimParameter* Rig::parameter(const std::string& path) {
  Sim::SimParameter* found = nullptr;
  for (auto& entry : project().parameters())
    if (entry.first == path) found = entry.second;
  return found;
}

void Rig::idleFor(int milliseconds) {
  for (int done = 0; done < milliseconds; done += kTickMs)
    tick(milliseconds - done < kTickMs ? milliseconds - done : kTickMs);
}

void Rig::passes(int times, int stepMs) {
  for (int i = 0; i < times; ++i) {
    onePass();
    workstation_.host().advance(stepMs);
  }
}

void Rig::tick(int milliseconds) {
  workstation_.host().advance(milliseconds);
  if (project().playing()) {
    // The song position runs with the clock, a tick a millisecond; that is
    // not news for the transcript.
    project().movePosition(milliseconds);
    transcript_.takeProjectQuietly();
  }
  onePass();
}

void Rig::onePass() {
  if (settling_ == Settling::quick) {
    workstation_.pass();
  } else {
    const std::size_t before = activity();
    if (workstation_.pass()) ++activityCount_;
    // What the pass gave the module's threads is done before the pass
    // counts as one that changed nothing (where the system tells the
    // threads' states: waiting on quiet spells after every pass would take
    // the idle loop's pace).
    if (Platform::runnableThreadCount() >= 0) waitQuiet(kRestLooksAfterPass);
    if (activity() != before) settle(1);
  }
  transcript_.flush();
}

std::size_t Rig::activity() { return activityCount_.load(); }

bool Rig::waitQuiet(int looks) {
  if (Platform::runnableThreadCount() < 0) return waitQuietSpell();
  const Sim::SimCallLog& log = workstation_.host().log();
  std::size_t calls = log.size();
  auto callSince = std::chrono::steady_clock::now();
  int restLooks = 0;
  return Sim::waitUntil(
      [&] {
        const int runnable = Platform::runnableThreadCount();
        const std::size_t now = log.size();
        if (now != calls) {
          calls = now;
          callSince = std::chrono::steady_clock::now();
          restLooks = 0;
          return false;
        }
        if (runnable <= 1) return ++restLooks >= looks;
        restLooks = 0;
        return Sim::elapsedMs(callSince) > kRunnableWaitMs;
      },
      kSettleBoundMs, 1, kRestSpinMicroseconds);
}

bool Rig::waitQuietSpell() {
  auto quietSince = std::chrono::steady_clock::now();
  std::size_t last = workstation_.host().log().size();
  return Sim::waitUntil(
      [&] {
        const std::size_t now = workstation_.host().log().size();
        if (now != last) {
          last = now;
          quietSince = std::chrono::steady_clock::now();
          return false;
        }
        return Sim::elapsedMs(quietSince) >= kQuietMs;
      },
      kSettleBoundMs);
}

void Rig::settle(int quietRounds) {
  if (settling_ == Settling::quick) {
    Sim::waitUntil(Sim::ThreadsAtRest(workstation_.host()), Sim::kWorkerBoundMs, 1,
                   kQuickSpinMicroseconds);
    workstation_.pass();
    return;
  }
  waitQuiet();
  int quiet = 0;
  for (int round = 0; round < kMaxRounds && quiet < quietRounds; ++round) {
    const std::size_t before = activity();
    const std::size_t logBefore = workstation_.host().log().size();
    if (workstation_.pass()) ++activityCount_;
    if (!waitQuiet()) break;
    if (activity() == before) {
      // A pass that changed nothing only read; how many of them a settling
      // takes depends on the machine, so the trace leaves them out.
      transcript_.hide(logBefore, workstation_.host().log().size());
      ++quiet;
    } else {
      quiet = 0;
    }
  }
}

}  // namespace Corvalune::Host
