#pragma once

// A whole module session for the fuzz targets, on the simulated workstation
// and in the host's order: the service and one remote object made by the
// module's factory, initialised with the workstation's project and connected
// to its remote-device framework. The service's worker and the remote
// object's threads are real.
//
// The workstation is made once per process (one for each kind of setup) and
// reset after every session instead of being built anew: the module's
// objects are made, started and ended for every input, the host's parts are
// only brought back to how they were made. What an input allocates and does
// not free is still LeakSanitizer's to find (libFuzzer looks for leaks after
// each input whose allocations and releases do not match).
//
// The session ends as the workstation ends it and then checks what every run
// must leave behind: every object terminated and released, nothing left on
// the host (no reference held or released too often, no registration, no
// idle handler), and of the module's own state the host root cleared, the
// receiving queue empty, the worker stopped, and only complete messages sent
// to the device, none of them one of the module's internal commands. A
// broken check aborts, which libFuzzer reports as a crash with the input
// that caused it.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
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

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}
inline void check(bool holds, const char* what) {
  if (!holds) fail(what);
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
        std::abort();
      });
      return true;
    }();
    (void)installed;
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
    }
    return *kept;
  }

  explicit Session(Controller controller = Controller::kKnown)
      : workstation(workstationFor(controller)),
        host(workstation.host()),
        project(workstation.project()) {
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
      for (const Sim::SysExRecord& message : framework->sysExMessages()) {
        check(!message.bytes.empty() && message.bytes.back() == kSysExEnd,
              "every message to the device ends with F7");
        check(!isInternalCommand(deviceCommandOf(message.bytes.data())),
              "no internal command reaches the device");
      }
    // Whatever the worker did not take before it stopped is not delivered.
    receivingQueue.drain([](const uint8*) {});
    check(hostRoot.load() == nullptr, "host root cleared");
    const std::string left = workstation.leftOnHostText();
    if (!left.empty()) {
      std::fprintf(stderr, "left on the host: %s\n", left.c_str());
      fail("nothing left on the host");
    }
    workstation.reset(newProject);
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
  // generous bound. The threads usually finish within microseconds: the
  // queue is looked at without a pause for a short spell first, then every
  // millisecond, which leaves the processor to the threads on a busy machine.
  void settle() {
    static constexpr int kSpinMicroseconds = 200;
    if (plugin() != nullptr && service().workerRunning())
      check(Sim::waitUntil([] { return receivingQueue.pendingCount() == 0; }, Sim::kWorkerBoundMs,
                           1, kSpinMicroseconds),
            "the worker drains the receiving queue");
    if (MessageQueue* queue = sendingQueue())
      check(Sim::waitUntil([queue] { return queue->pendingCount() == 0; }, Sim::kWorkerBoundMs, 1,
                           kSpinMicroseconds),
            "the sending thread drains its queue");
  }

  // The remote object's sending queue, or null.
  MessageQueue* sendingQueue() {
    if (remote() == nullptr) return nullptr;
    const int32 index = static_cast<QJ412_HWRemote*>(remote())->sendingQueueIndex();
    if (index < 0 || index >= sendingQueues.count()) return nullptr;
    return sendingQueues.at(index);
  }

  IPluginBase* plugin() { return workstation.service(); }
  IHWRemote* remote() { return workstation.remote(); }
  QJ412_HKI& service() { return *static_cast<QJ412_HKI*>(plugin()); }
  IDependent* dependent() { return static_cast<IDependent*>(&service()); }
  IProjectNotification* notifications() { return static_cast<IProjectNotification*>(&service()); }

  Sim::SimWorkstation& workstation;
  Sim::SimHost& host;
  Sim::SimProject& project;
  Sim::SimRemoteFramework secondFramework{host, "QJ412 second"};
  IHWRemote* second = nullptr;
  // Set by a target that changed what the project's parts answer (ranges,
  // display texts): the workstation then builds its project anew.
  bool newProject = false;
};

}  // namespace Corvalune::Fuzz
