#pragma once

// A whole module session for the fuzz targets, as a host runs it: the service
// and one remote object made by the module's factory, initialised with the
// simulated project and connected to the simulated remote-device framework,
// with the host's key commands and settings offered. The service's worker and
// the remote object's threads are real.
//
// The session ends as a host ends it (disconnect, terminate, release) and then
// checks what every run must leave behind: no host reference held or released
// too often, no registration left, the module-wide host root cleared and the
// receiving queue empty. A broken check aborts, which libFuzzer reports as a
// crash with the input that caused it.

#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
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
#include "simhost/objects/sim_host_commands.h"
#include "simhost/model/sim_project.h"
#include "simhost/framework/sim_remote_framework.h"
#include "simhost/core/sim_unexpected.h"
#include "simhost/core/sim_wait.h"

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

// Waits until `condition()` holds: first by polling for a short spell, since
// the worker threads usually finish within microseconds, then in waits of a
// millisecond up to the unit tests' generous bound, so that on a busy machine
// the run leaves the processor to the threads it waits for instead of
// spinning against them. False when it still fails after that.
template <class Condition>
bool settled(Condition condition) {
  const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
  while (!condition())
    if (std::chrono::steady_clock::now() >= spinUntil)
      return Sim::waitUntil(condition, Sim::kWorkerBoundMs, 1);
  return true;
}

class Session {
 public:
  static constexpr int32 kStartTime = 100000;

  Session() {
    // The simulated host is strict: a call the module should not make (a
    // placeholder position, a release below the owner's reference) ends the
    // run as a crash.
    static const bool strict = [] {
      Sim::UnexpectedCalls::instance().setHook([](const std::string& description) {
        std::fprintf(stderr, "unexpected call on the simulated host: %s\n", description.c_str());
        std::abort();
      });
      return true;
    }();
    (void)strict;
    check(hostRoot.load() == nullptr, "no host root before the session");
    // A new module session: the list of sending queues starts empty, as after
    // loading. Entries of earlier sessions are all null by now.
    for (int32 i = 0; i < sendingQueues.count(); ++i)
      check(sendingQueues.at(i) == nullptr, "no sending queue left by an earlier session");
    sendingQueues.removeAll();
    // Nothing here reads the call log or the fault plan, and keeping them
    // costs more than the module's own work: the host keeps only what the
    // closing checks read (references, registrations, messages to the device).
    host.setRecording(false);
    host.setTime(kStartTime);
    host.offer(IID_IKeyCommands, &keyCommands);
    host.offer(IID_IHostSettings, &settings);
    factory = getPluginFactory();
    check(factory != nullptr, "the factory");
  }

  ~Session() {
    toggleSecondRemote(false);
    if (remote != nullptr) {
      remote->disconnectHost();
      check(remote->terminate() == kResultOk, "remote terminate");
      check(remote->release() == 0u, "remote released to 0");
    }
    if (plugin != nullptr) {
      project.appState.setTerminationAllowed(true);
      check(plugin->terminate() == kResultOk, "service terminate");
      check(!service().workerRunning(), "the worker has stopped");
      check(plugin->release() == 0u, "service released to 0");
    }
    if (factory != nullptr) factory->release();
    // What reached the device: complete messages only (the host finds the end
    // at F7), and none of the module's internal commands.
    for (const Sim::SysExRecord& message : framework.sysExMessages()) {
      check(!message.bytes.empty() && message.bytes.back() == kSysExEnd,
            "every message to the device ends with F7");
      check(!isInternalCommand(deviceCommandOf(message.bytes.data())),
            "no internal command reaches the device");
    }
    // Whatever the worker did not take before it stopped is not delivered.
    receivingQueue.drain([](const uint8*) {});
    check(hostRoot.load() == nullptr, "host root cleared");
    check(project.referencesHeld().empty(), "no project reference held");
    check(project.registrationCount() == 0, "no registration left");
    check(project.overReleases() == 0, "no project object released too often");
    check(framework.heldReferences() == 0, "no framework reference held");
    check(framework.overReleasesTotal() == 0, "no framework object released too often");
    check(keyCommands.extraReferences() == 0 && settings.extraReferences() == 0,
          "no key-command or settings reference held");
  }

  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The service made and initialised; false when the host's product does not
  // qualify (the service then stays without a host).
  bool startService() {
    void* object = nullptr;
    factory->createObject(CLSID_QJ412_HKI.bytes(), IID_IPluginBase.bytes(), &object);
    check(object != nullptr, "the service object");
    plugin = static_cast<IPluginBase*>(object);
    return plugin->initialize(project.context()) == kResultOk;
  }

  // The remote object made, initialised and connected, as the host starts it;
  // false when it cannot connect (no host root: the service did not attach).
  bool connectRemote() {
    void* object = nullptr;
    factory->createObject(CLSID_QJ412_HWRemote.bytes(), IID_IHWRemote.bytes(), &object);
    check(object != nullptr, "the remote object");
    remote = static_cast<IHWRemote*>(object);
    remote->initialize(project.context());
    if (!remote->connectHost(&framework)) return false;
    remote->activate();
    remote->idleTick();
    remote->modeActivated(kNexusKnobMode);
    return true;
  }

  // A second controller's remote object comes (made, initialised, connected
  // and activated) or goes (disconnected and released), as the host does
  // when a second device is plugged in or removed.
  void toggleSecondRemote(bool present) {
    if (present && second == nullptr) {
      void* object = nullptr;
      factory->createObject(CLSID_QJ412_HWRemote.bytes(), IID_IHWRemote.bytes(), &object);
      check(object != nullptr, "the second remote object");
      second = static_cast<IHWRemote*>(object);
      second->initialize(project.context());
      if (second->connectHost(&secondFramework)) second->activate();
    } else if (!present && second != nullptr) {
      second->disconnectHost();
      check(second->terminate() == kResultOk, "second remote terminate");
      check(second->release() == 0u, "second remote released to 0");
      second = nullptr;
      check(secondFramework.heldReferences() == 0, "no second framework reference held");
    }
  }

  // The device present, the project activated, the mixer attached and the
  // selected channel bound: what the host's first idle passes bring.
  void attach() {
    project.setDevicePresent(true);
    hostIdle();
    notifications()->projectActivated(Sim::SimProject::kProjectHandle);
    hostIdle(2);
  }

  // One pass of the host's main loop: the idle handlers, then the remote
  // object's tick.
  void hostIdle(int times = 1) {
    for (int i = 0; i < times; ++i) {
      host.idleManager().runIdle();
      if (remote != nullptr) remote->idleTick();
    }
  }

  // Waits until the service's worker and the remote object's sending thread
  // have taken everything queued (only when they run).
  void settle() {
    if (plugin != nullptr && service().workerRunning())
      check(settled([] { return receivingQueue.pendingCount() == 0; }),
            "the worker drains the receiving queue");
    if (MessageQueue* queue = sendingQueue())
      check(settled([queue] { return queue->pendingCount() == 0; }),
            "the sending thread drains its queue");
  }

  // The remote object's sending queue, or null.
  MessageQueue* sendingQueue() {
    if (remote == nullptr) return nullptr;
    const int32 index = static_cast<QJ412_HWRemote*>(remote)->sendingQueueIndex();
    if (index < 0 || index >= sendingQueues.count()) return nullptr;
    return sendingQueues.at(index);
  }

  QJ412_HKI& service() { return *static_cast<QJ412_HKI*>(plugin); }
  IDependent* dependent() { return static_cast<IDependent*>(&service()); }
  IProjectNotification* notifications() { return static_cast<IProjectNotification*>(&service()); }

  Sim::SimHost host;
  Sim::SimProject project{host};
  Sim::SimRemoteFramework framework{host};
  Sim::SimRemoteFramework secondFramework{host, "QJ412 second"};
  Sim::SimKeyCommands keyCommands{host};
  Sim::SimHostSettings settings{host};
  IPluginFactory* factory = nullptr;
  IPluginBase* plugin = nullptr;
  IHWRemote* remote = nullptr;
  IHWRemote* second = nullptr;
};

}  // namespace Corvalune::Fuzz
