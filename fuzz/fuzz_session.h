#pragma once

// A whole module session for the fuzz targets, on the simulated workstation
// and in the host's order: the service and one remote object made by the
// module's factory, initialised with the workstation's project and connected
// to its remote-device framework. The service's worker and the remote
// object's threads are real.
//
// The workstation is made once per process (one for each kind of setup) and
// reset after every session instead of being built anew: the module's
// objects are made, started and ended for every session, the host's parts
// (the project too, also after a target changed what its parameters answer)
// are only brought back to how they were made. A session serves one input,
// or a few in turn (KeptSession).
//
// The session ends as the workstation ends it and then checks what every
// session must leave behind: every object terminated and released, nothing
// left on the host (no reference held or released too often, no
// registration, no idle handler), and of the module's own state the host
// root cleared, the receiving queue empty, the worker stopped, and only
// complete messages sent to the device, none of them one of the module's
// internal commands. On a kept session every input also ends with the
// module brought back to where the session started and holding on the host
// just what it held there (KeptSession). A broken check aborts, which
// libFuzzer reports as a crash with the input that caused it. What a session allocates and does not
// free is LeakSanitizer's to find.

#include <fuzzer/FuzzedDataProvider.h>
#include <sched.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "device/device_protocol.h"
#include "device/message_queue.h"
#include "hostaccess/host_root.h"
#include "module/plugin_factory.h"
#include "remote/page_names.h"
#include "remote/qj412_hwremote.h"
#include "service/qj412_hki.h"
#include "simhost/core/sim_unexpected.h"
#include "simhost/core/sim_wait.h"
#include "simhost/workstation/sim_workstation.h"

namespace Corvalune::Fuzz {

// Told before a broken check ends the process (the kept session writes
// the inputs that played on it).
inline void (*beforeFailing)() = nullptr;

// No thread has this identifier: the fault plan numbers none of the calls.
inline constexpr std::uint32_t kNoThread = 0xFFFFFFFFu;

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  if (beforeFailing != nullptr) beforeFailing();
  std::abort();
}
inline void check(bool holds, const char* what) {
  if (!holds) fail(what);
}

// Each session's threads run on one processor, with the thread that makes
// them: the session's main thread is pinned to the processor it runs on
// when the session starts, and the module's threads it starts inherit that.
// Each input hands messages to those threads; on a virtual machine a thread
// woken on another processor costs up to milliseconds (a thread's start ten
// times what it costs on the same processor), which made the hand-offs most
// of an input's time. The threads still run at the same time, interleaved
// by the scheduler as on a busy host. Before it is pinned again for the next
// session, the thread may run anywhere for a moment, so that the scheduler
// can move it off a processor that other work keeps busy. FUZZ_PIN=0 leaves
// every thread on every processor.
inline void runOnOneProcessor() {
  static const bool pin = [] {
    const char* text = std::getenv("FUZZ_PIN");
    return text == nullptr || std::string(text) != "0";
  }();
  static cpu_set_t everywhere;
  static const bool known = sched_getaffinity(0, sizeof everywhere, &everywhere) == 0;
  if (!pin || !known) return;
  (void)sched_setaffinity(0, sizeof everywhere, &everywhere);
  sched_yield();
  const int processor = sched_getcpu();
  if (processor < 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(processor, &one);
  (void)sched_setaffinity(0, sizeof one, &one);
}

// A value a host or device could send for a control: mostly the values that
// mean something (relative clicks, key states, fader ends), sometimes any.
inline int32 controlValue(FuzzedDataProvider& in) {
  static constexpr int32 kMeaningful[] = {0,   1,   2,   5,   63,   64,    65,    66,
                                          100, 126, 127, 128, 8191, 16383, 16384, -1};
  if (in.ConsumeBool()) return in.ConsumeIntegral<int32>();
  return kMeaningful[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kMeaningful) - 1)];
}

// A control index: mostly a row of the table, sometimes just outside it or any.
inline int32 controlIndex(FuzzedDataProvider& in) {
  const uint8 choice = in.ConsumeIntegral<uint8>();
  if (choice < 240) return choice % kControlCount;
  if (choice < 250) return kControlCount + (choice - 240) - 5;
  return in.ConsumeIntegral<int32>();
}

// A page or mode name: one the object declares, another text, empty or null.
// `storage` keeps the text alive for the call.
inline const char* pageOrModeName(FuzzedDataProvider& in, std::string& storage) {
  static constexpr const char* kNames[] = {kStudioPage,   kMonitorPage, kUserPage,
                                           kDefaultMode,  kJogMode,     kNexusKnobMode,
                                           kRestlessMode, "",           nullptr};
  const std::size_t pick = in.ConsumeIntegralInRange<std::size_t>(0, std::size(kNames));
  if (pick < std::size(kNames)) return kNames[pick];
  storage = in.ConsumeRandomLengthString(300);
  return storage.c_str();
}

// The simulated host is strict: a call the module should not make (a
// placeholder position, a release below the owner's reference) ends the run
// as a crash. Installed once, before the first workstation (the session's
// base is made before its members), which hands every report on to it.
struct StrictHost {
  StrictHost() {
    static const bool installed = [] {
      Sim::UnexpectedCalls::instance().setHook([](const std::string& description) {
        std::fprintf(stderr, "unexpected call on the simulated host: %s\n", description.c_str());
        if (beforeFailing != nullptr) beforeFailing();
        std::abort();
      });
      return true;
    }();
    (void)installed;
  }
};

// What the module holds on the host while a session goes on, in the terms
// of the workstation's leftOnHost (which names every parameter of the
// project to say where dependents are, and costs as much as an input): the
// references held on the project's objects, values and parameters and on
// the offered managers; where the service is registered as a dependent,
// and how many registrations there are of anyone (on the control room's
// parameters too); the project notifications and idle handlers; the
// references held on the remote framework's objects and on each of the
// host's own parts.
struct HostHolds {
  std::vector<std::string> references;
  std::vector<std::string> serviceRegisteredOn;
  int registrations = 0;
  std::size_t notifications = 0;
  std::size_t idleHandlers = 0;
  std::int32_t framework = 0;
  std::vector<std::pair<const char*, std::int32_t>> parts;

  bool operator==(const HostHolds&) const = default;

  static HostHolds of(Sim::SimWorkstation& workstation, IDependent* service) {
    Sim::SimProject& project = workstation.project();
    return {project.referencesHeld(),
            project.registeredOn(service),
            project.registrationCount(),
            project.projects.notifications().size(),
            workstation.host().idleManager().handlers().size(),
            workstation.framework().heldReferences(),
            workstation.partReferences()};
  }

  std::string text() const {
    std::string text = "holds";
    for (const std::string& held : references) text += " " + held;
    text += "; the service registered on";
    for (const std::string& where : serviceRegisteredOn) text += " " + where;
    text += "; " + std::to_string(registrations) + " registrations, " +
            std::to_string(notifications) + " project notifications, " +
            std::to_string(idleHandlers) + " idle handlers; holds the remote framework " +
            std::to_string(framework) + " times";
    for (const auto& [part, extra] : parts)
      if (extra != 0) text += std::string(", the ") + part + " " + std::to_string(extra) + " times";
    return text;
  }
};

class Session : StrictHost {
 public:
  // Whether the host knows the controller from the start, or only once the
  // target's own detection has run.
  enum class Controller { kKnown, kDetected };

  // The project of two audio channels and a MIDI channel. No surface: the
  // targets hand the remote object its input, lamp values, pages and modes
  // themselves.
  static Sim::SimWorkstation::Setup setup(Controller controller) {
    Sim::SimWorkstation::Setup setup;
    setup.audioChannels = 2;
    setup.surface = false;
    setup.controllerKnown = controller == Controller::kKnown;
    // The detection finds the ports the target names.
    setup.controllerPorts = controller == Controller::kKnown;
    setup.startTime = 100000;
    return setup;
  }

  // The process's workstation for that setup, made at the first call.
  static Sim::SimWorkstation& workstationFor(Controller controller) {
    static Sim::SimWorkstation* workstations[2] = {};
    Sim::SimWorkstation*& kept = workstations[controller == Controller::kKnown ? 0 : 1];
    if (kept == nullptr) {
      kept = new Sim::SimWorkstation(setup(controller));
      // Nothing here reads the call log, and keeping it costs more than the
      // module's own work: the closing checks read the parts' references and
      // registrations and the messages to the device, which are kept anyway.
      kept->host().setRecording(false);
      // The fault plan fails calls by operation and target only (remote_session's
      // refusals): it numbers none, so no call is kept.
      kept->faults().countOnThread(kNoThread);
    }
    return *kept;
  }

  explicit Session(Controller controller = Controller::kKnown)
      : workstation(workstationFor(controller)),
        host(workstation.host()),
        project(workstation.project()) {
    runOnOneProcessor();
    // Until an input makes the host refuse something, the fault plan is off
    // and consulting it costs nothing.
    workstation.faults().setCounting(false);
    check(hostRoot.load() == nullptr, "no host root before the session");
    // A new module session: the list of sending queues starts empty, as after
    // loading. Entries of earlier sessions are all null by now.
    for (int32 i = 0; i < sendingQueues.count(); ++i)
      check(sendingQueues.at(i) == nullptr, "no sending queue left by an earlier session");
    sendingQueues.removeAll();
    std::string error;
    check(workstation.useFactory(getPluginFactory(), error), "the module's factory");
  }

  ~Session() {
    // The host answers normally again for the end: what it refused before
    // (a removal among them) the module must give back now.
    workstation.faults().clearRules();
    toggleSecondRemote(false);
    const Sim::SimWorkstation::Ended ended = workstation.end([](IPluginBase* service) {
      check(!static_cast<QJ412_HKI*>(service)->workerRunning(), "the worker has stopped");
    });
    check(ended.remoteTerminate == kResultOk, "remote terminate");
    check(ended.remoteReferences == 0u, "remote released to 0");
    check(ended.serviceTerminate == kResultOk, "service terminate");
    check(ended.serviceReferences == 0u, "service released to 0");
    // What reached the device: complete messages only (the host finds the end
    // at F7), and none of the module's internal commands.
    for (const Sim::SimRemoteFramework* framework : {&workstation.framework(), &secondFramework})
      for (const Sim::SysExRecord& message : framework->sysExMessages()) checkMessage(message);
    // Whatever the worker did not take before it stopped is not delivered.
    receivingQueue.drain([](const uint8*) {});
    check(hostRoot.load() == nullptr, "host root cleared");
    const std::string left = workstation.leftOnHostText();
    if (!left.empty()) {
      std::fprintf(stderr, "left on the host: %s\n", left.c_str());
      fail("nothing left on the host");
    }
    if (answersChanged)
      workstation.resetAnswers();
    else
      workstation.reset();
  }

  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The service made and initialised; false when the host's product does not
  // qualify (the service then stays without a host).
  bool startService() {
    std::string error;
    check(workstation.startService(error), "the service object");
    return workstation.started().serviceAnswer == kResultOk;
  }

  // The remote object made, initialised, connected and activated as the host
  // starts it, then put in the knob mode whose knobs reach the EQ; false when
  // it cannot connect (no host root: the service did not attach).
  bool connectRemote() {
    std::string error;
    check(workstation.connectRemote(error), "the remote object");
    if (!workstation.started().connected) return false;
    remote()->idleTick();
    remote()->modeActivated(kNexusKnobMode);
    return true;
  }

  // A second controller's remote object comes (made, initialised, connected
  // and activated) or goes (disconnected, terminated and released), as the
  // host does when a second device is plugged in or removed.
  void toggleSecondRemote(bool present) {
    if (present && second == nullptr) {
      second = workstation.newRemote(secondFramework);
      check(second != nullptr, "the second remote object");
    } else if (!present && second != nullptr) {
      Sim::SimWorkstation::Ended ended;
      Sim::SimWorkstation::endRemote(second, &ended);
      check(ended.remoteTerminate == kResultOk, "second remote terminate");
      check(ended.remoteReferences == 0u, "second remote released to 0");
      check(secondFramework.heldReferences() == 0, "no second framework reference held");
      check(secondFramework.overReleasesTotal() == 0,
            "no second framework object released too often");
    }
  }

  // The project activated, the mixer attached and the selected channel
  // bound: what the host's first passes bring once the device is present.
  void attach() {
    hostIdle();
    workstation.activateProject();
    hostIdle(2);
  }

  // Passes of the host's main loop.
  void hostIdle(int times = 1) { workstation.passes(times); }

  // Waits until the service's worker and the remote object's sending thread
  // have taken everything queued (only when they run), up to the unit tests'
  // generous bound. The session runs on one processor (runOnOneProcessor), so
  // the waiting thread gives the processor up at once and looks again when
  // the threads have had their turn: no real-time pause, no spinning that
  // keeps them from running.
  void settle() {
    if (plugin() != nullptr && service().workerRunning())
      check(
          Sim::waitUntil([] { return receivingQueue.pendingCount() == 0; }, Sim::kWorkerBoundMs, 0),
          "the worker drains the receiving queue");
    if (MessageQueue* queue = sendingQueue())
      check(Sim::waitUntil([queue] { return queue->pendingCount() == 0; }, Sim::kWorkerBoundMs, 0),
            "the sending thread drains its queue");
  }

  // What an input on a kept session must leave, checked at its end while
  // the session goes on: the threads have taken everything queued, the host
  // answers normally again with its fault plan as made (a removal it refused
  // the module gives back at its next rebind, in backToStart), no second
  // controller, nothing of the host released more often than taken (what
  // the module holds is compared with the session's start after
  // backToStart), and what reached the device since the last look is
  // complete messages only, none of them internal. An unexpected call has
  // ended the run already.
  void inputDone() {
    settle();
    // Whether the host refused anything during the input: registrations and
    // bindings may be missing and removals refused, so backToStart attaches
    // and rebinds.
    hostRefused_ = workstation.faults().faultsAnswered() > 0;
    workstation.faults().reset();
    workstation.faults().setCounting(false);
    toggleSecondRemote(false);
    check(project.overReleases() == 0, "nothing of the project released too often");
    check(workstation.framework().overReleasesTotal() == 0,
          "nothing of the remote framework released too often");
    for (const auto& [part, extra] : workstation.partReferences())
      check(extra >= 0, "no part of the host released below its own reference");
    const std::vector<Sim::SysExRecord> messages = workstation.framework().sysExMessages();
    for (std::size_t i = checkedMessages_; i < messages.size(); ++i) checkMessage(messages[i]);
    checkedMessages_ = messages.size();
  }

  // The module brought back to the state every input on a kept session
  // starts from, the way a host brings it there; inputDone has run (the
  // threads settled, the host answering normally, no second controller).
  // The host shows the start page and mode, and the knob assignment goes
  // back to the EQ. The project is activated again when the module let go
  // of its mixer or when the host refused something during the input (a
  // registration it refused is made again only by the next attach), and
  // then the first channel is selected again when the module follows
  // another or none, or when the host refused something (a binding may be
  // missing: a new attach that finds the bound channel selected keeps the
  // binding as it is; a removal the host refused waits for the next rebind,
  // which gives it back). After each, the host runs its idle passes until
  // the module has applied what is pending. A rebind costs about 50 us
  // under the sanitizers (a sixth of a queue_messages input), so it and the
  // attach are done only when one of those holds; what the module holds
  // afterwards is the same either way.
  void backToStart() {
    remote()->pageActivated(kUserPage);
    remote()->modeActivated(kNexusKnobMode);
    if (remoteOf().selectedStudio() != 1) remote()->modeActivated("CR Studio 1");
    // The remote object's ticks during the passes may switch the knob
    // assignment once more (keys an input left held): a few rounds.
    for (int round = 0; round < 4; ++round) {
      knobAssignmentBackToEq();
      followFirstChannel();
      hostRefused_ = false;
      settle();
      if (service().knobMode() == kKnobModeEq && !serviceHasPending()) break;
    }
    check(service().knobMode() == kKnobModeEq && !serviceHasPending(),
          "the module applies the knob mode and what is pending");
    check(service().boundChannel() == &project.channel(0).object(),
          "the module follows the first channel again");
  }

  // The attach and the first channel's rebind of backToStart, when needed.
  void followFirstChannel() {
    const MixerMonitor& monitor = service().monitor();
    if ((hostRefused_ || monitor.mixerSelected() == nullptr) && !service().projectAttachIsPending())
      workstation.activateProject();
    idleUntilApplied();
    IHostObject* first = &project.channel(0).object();
    if (hostRefused_ || project.mixerSelected.number() != 0 || service().boundChannel() != first ||
        monitor.holdsRefusedRemovals()) {
      project.select(0);
      idleUntilApplied();
    }
  }

  // Host passes until the service has no bookkeeping left (an attach, a
  // rebind, a knob mode change, touches to end): one item a pass.
  void idleUntilApplied() {
    for (int pass = 0; pass < 8 && serviceHasPending(); ++pass) hostIdle();
  }

  HostHolds holdsNow() { return HostHolds::of(workstation, dependent()); }

  static void checkMessage(const Sim::SysExRecord& message) {
    check(!message.bytes.empty() && message.bytes.back() == kSysExEnd,
          "every message to the device ends with F7");
    check(!isInternalCommand(deviceCommandOf(message.bytes.data())),
          "no internal command reaches the device");
  }

  // Whether the service has bookkeeping left for its next idle passes.
  bool serviceHasPending() {
    return service().projectAttachIsPending() || service().changeLevel() != QJ412_HKI::kNoChange ||
           service().modeChanged() || service().endTouchRequested();
  }

  // The knob assignment back to the EQ: on the remote object by the keys'
  // chord, as the controller's user returns to it (keys an input left held
  // are let go first, which may switch between the two sends modes), and on
  // the service by the message the chord posts (directly when an input
  // posted the service another mode than the remote object's).
  void knobAssignmentBackToEq() {
    QJ412_HWRemote& remoteObject = remoteOf();
    if (remoteObject.knobMode() != kKnobModeEq) {
      remote()->controlInput(kEQType, 0);
      remote()->controlInput(kAllBypass, 0);
    }
    if (remoteObject.knobMode() != kKnobModeEq) {
      remote()->controlInput(kEQType, 127);
      remote()->controlInput(kAllBypass, 127);
      remote()->idleTick();
      remote()->controlInput(kEQType, 0);
      remote()->controlInput(kAllBypass, 0);
    }
    settle();
    if (service().knobMode() != kKnobModeEq) {
      check(receivingQueue.post(newKnobMode(kKnobModeEq)), "posting the EQ knob mode");
      settle();
    }
  }

  // The remote object's sending queue, or null.
  MessageQueue* sendingQueue() {
    if (remote() == nullptr) return nullptr;
    const int32 index = remoteOf().sendingQueueIndex();
    if (index < 0 || index >= sendingQueues.count()) return nullptr;
    return sendingQueues.at(index);
  }

  IPluginBase* plugin() { return workstation.service(); }
  IHWRemote* remote() { return workstation.remote(); }
  QJ412_HKI& service() { return *static_cast<QJ412_HKI*>(plugin()); }
  QJ412_HWRemote& remoteOf() { return *static_cast<QJ412_HWRemote*>(remote()); }
  IDependent* dependent() { return static_cast<IDependent*>(&service()); }
  IProjectNotification* notifications() { return static_cast<IProjectNotification*>(&service()); }

  Sim::SimWorkstation& workstation;
  Sim::SimHost& host;
  Sim::SimProject& project;
  Sim::SimRemoteFramework secondFramework{host, "QJ412 second"};
  IHWRemote* second = nullptr;
  // Set by a target that changed what the project's parameters answer
  // (ranges, step counts, defaults, display texts): the workstation brings
  // those back too.
  bool answersChanged = false;
  // Set by an input after which the next input should not play on this
  // session (the project closed under it, say): the kept session ends.
  bool endAfterInput = false;

 private:
  std::size_t checkedMessages_ = 0;
  bool hostRefused_ = false;
};

// One session played by a few inputs in turn. Making and ending the
// module's objects costs about 1 ms under the sanitizers (three threads
// started and joined, each new thread's allocator cache and stack touched
// afresh, the whole surface declared): one to two inputs' worth. So the
// session is kept for a few inputs (the target's count, or
// FUZZ_INPUTS_PER_SESSION). Every input ends with the checks that hold while
// the session goes on (Session::inputDone); then the module is brought back
// to the state the session started in (Session::backToStart), and what it
// holds on the host (HostHolds: references, registrations of every kind,
// idle handlers) must be what it held there, taken once when the session
// began and was brought to that same state: a reference or registration
// that an input left, or one that it gave back too often, is a difference.
// The session's end, after its last input and when the process exits, has
// every check of a session's end: objects terminated and released to 0,
// nothing left on the host, the host root cleared, the worker stopped.
//
// What an input finds may need the inputs before it on the same session. A
// broken check writes them, in order, to FUZZ_ARTIFACTS (default: the
// working directory) as session-<n>; `fuzz_<target> session-*` replays
// them in that order, and FUZZ_INPUTS_PER_SESSION=1 plays each input on a
// session of its own, as a single found input is replayed first.
class KeptSession {
 public:
  // `inputs`: how many inputs play on one session unless
  // FUZZ_INPUTS_PER_SESSION says otherwise (1: every input a session of its
  // own). Every input begins in the same state: the service attached and
  // bound to the first channel, the remote object connected, at the start
  // page and mode, the knob assignment on the EQ (Session::backToStart).
  KeptSession(Session::Controller controller, int inputs)
      : controller_(controller), limit_(inputsPerSession(inputs)) {
    // What the session's end at exit uses is made first, so that it is
    // destroyed after this object.
    StrictHost strict;
    Session::workstationFor(controller);
    current = this;
    beforeFailing = [] {
      if (current != nullptr) current->writeInputs();
    };
  }
  ~KeptSession() {
    // The process ends (libFuzzer's exit): the last session's end checks.
    session_.reset();
    current = nullptr;
  }
  KeptSession(const KeptSession&) = delete;
  KeptSession& operator=(const KeptSession&) = delete;

  // The session for this input, made and started when there is none.
  Session& begin(const uint8_t* data, std::size_t size) {
    if (!session_) inputs_.clear();
    inputs_.emplace_back(data, data + size);
    if (!session_) {
      session_ = std::make_unique<Session>(controller_);
      check(session_->startService(), "the simulated host's product qualifies");
      check(session_->connectRemote(), "connectHost with the host root published");
      session_->attach();
      session_->backToStart();
      start_ = session_->holdsNow();
    }
    return *session_;
  }

  // The input's own checks, then the module back at the session's start
  // and holding what it held there; after the session's last input, its
  // end.
  void end() {
    session_->inputDone();
    session_->backToStart();
    const HostHolds now = session_->holdsNow();
    if (now != start_) {
      std::fprintf(stderr, "on the host at the session's start: %s\nafter this input: %s\n",
                   start_.text().c_str(), now.text().c_str());
      fail("the module holds on the host what it held at the session's start");
    }
    if (session_->endAfterInput || static_cast<int>(inputs_.size()) >= limit_) session_.reset();
  }

 private:
  static int inputsPerSession(int fallback) {
    const char* text = std::getenv("FUZZ_INPUTS_PER_SESSION");
    const int inputs = text != nullptr ? std::atoi(text) : fallback;
    return inputs > 0 ? inputs : 1;
  }

  void writeInputs() const {
    const char* folder = std::getenv("FUZZ_ARTIFACTS");
    const std::string prefix = std::string(folder != nullptr ? folder : ".") + "/session-";
    for (std::size_t i = 0; i < inputs_.size(); ++i) {
      char number[16];
      std::snprintf(number, sizeof number, "%04zu", i);
      if (std::FILE* file = std::fopen((prefix + number).c_str(), "wb")) {
        std::fwrite(inputs_[i].data(), 1, inputs_[i].size(), file);
        std::fclose(file);
      }
    }
    std::fprintf(stderr, "the %zu inputs of this session: %s0000 on\n", inputs_.size(),
                 prefix.c_str());
  }

  static inline KeptSession* current = nullptr;
  const Session::Controller controller_;
  const int limit_;
  std::unique_ptr<Session> session_;
  std::vector<std::vector<uint8_t>> inputs_;
  // What the module held on the host at the session's start (backToStart).
  HostHolds start_;
};

}  // namespace Corvalune::Fuzz
