#include "qj412host/play/session.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace Corvalune::Host {

namespace {

const std::vector<std::string> kControlNames = {
    "FaderPos",    "Pan",         "ValueKnob",   "EQ1_Q",       "EQ2_Q",       "EQ3_Q",
    "EQ4_Q",       "EQ1_Freq",    "EQ2_Freq",    "EQ3_Freq",    "EQ4_Freq",    "EQ1_Gain",
    "EQ2_Gain",    "EQ3_Gain",    "EQ4_Gain",    "NexusKnob",   "Mute",        "Solo",
    "AutoR",       "AutoW",       "Monitor",     "RecReady",    "EditCH",      "EditKSXi",
    "NextCH",      "PrevCH",      "FaderTouch",  "ValueButton", "Function1",   "Function2",
    "Function3",   "Function4",   "Cycle",       "End",         "Home",        "Rewind",
    "Forward",     "Stop",        "Play",        "Record",      "FootSwitch",  "EQ1_ON",
    "EQ2_ON",      "EQ3_ON",      "EQ4_ON",      "AllBypass",   "EQType",      "Jog",
    "Lock",        "virtButton1", "virtButton2", "virtButton3", "virtButton4", "virtButton5",
    "virtButton6", "virtButton7", "virtButton8"};

constexpr int32 kStartTime = 1000;
constexpr int kTickMs = 10;
// Real time without a host call after which the module's threads count as
// done, and the bound on one settling.
constexpr int kQuietMs = 25;
constexpr int kSettleBoundMs = 20000;
// How long a quiet spell may go on waiting for threads that are still
// runnable (a worker woken by a post but not yet run on a loaded machine).
constexpr int kRunnableWaitMs = 2000;
constexpr int kMaxRounds = 200;
constexpr int32 kFaderRow = 0;
constexpr int32 kMaxRelativeClicks = 15;
constexpr int32 kCounterClockwise = 64;
// A lamp that changed three times or more within this time, the changes
// apart, blinks.
constexpr int32 kBlinkWindowMs = 1600;
constexpr int32 kBlinkGapMs = 300;

const uint8 kKeepAlive[] = {0xF0, 0x43, 0x10, 0x3E, 0x15, 0x00, 0x01, 0xF7};
const char kKeepAliveCall[] = "remote.sendSysEx(F0 43 10 3E 15 00 01 F7)";

std::string hex(const std::vector<uint8>& bytes) { return Sim::hexBytes(bytes); }

std::string number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

bool isKeepAlive(const std::vector<uint8>& bytes) {
  return bytes.size() == sizeof kKeepAlive &&
         std::memcmp(bytes.data(), kKeepAlive, sizeof kKeepAlive) == 0;
}

// Real-time pauses come from the platform's waits.
class Pause {
 public:
  Pause() : event_(Platform::createEvent(nullptr)) {}
  ~Pause() {
    if (event_ != nullptr) Platform::closeEvent(event_);
  }
  void wait(int milliseconds) {
    if (event_ != nullptr) Platform::waitForEvent(event_, static_cast<std::uint32_t>(milliseconds));
  }

 private:
  Platform::Event* event_;
};

std::int64_t since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

}  // namespace

const std::vector<std::string>& controlNames() { return kControlNames; }

Session::Session(ModuleLink& module, bool trace)
    : module_(module), trace_(trace), hostThread_(Platform::currentThreadId()) {
  host_.setTime(kStartTime);
  framework_.setControlRoomAnswer(true);
  ports_.add(&portIn_);
  ports_.add(&portOut_);
  devices_.setCreatedDevice(createdDevice_.asObject());
  host_.offer(IID_IKeyCommands, static_cast<IKeyCommands*>(&keys_));
  host_.offer(IID_IHostSettings, static_cast<IHostSettings*>(&settings_));
  host_.offer(IID_IPortList, static_cast<IPortList*>(&ports_));
  host_.offer(IID_IRemoteDeviceList, static_cast<IRemoteDeviceList*>(&devices_));
  Sim::UnexpectedCalls::instance().setHook([this](const std::string& call) {
    Platform::CriticalSectionLock hold(unexpectedLock_);
    unexpected_.push_back(call);
  });
}

Session::~Session() {
  shutdown();
  Sim::UnexpectedCalls::instance().setHook(nullptr);
}

// --- the host's start and end ----------------------------------------------------------

int32 Session::channelIndex(const std::string& nameOrNumber) {
  int32 index = -1;
  for (int32 i = 0; i < project_.channelCount(); ++i)
    if (project_.channel(i).name() == nameOrNumber || std::to_string(i + 1) == nameOrNumber)
      index = i;
  return index;
}

bool Session::start(std::string& error) {
  snapshot(true);
  factory_ = module_.start(static_cast<IHostEnvironment*>(&environment_), error);
  if (factory_ == nullptr) return false;
  started_ = true;
  FactoryInfo info{};
  factory_->readFactoryInfo(&info);
  line("host", "module loaded: factory of \"" + recordText(info.vendor, sizeof info.vendor) +
                   "\", " + std::to_string(factory_->classCount()) + " classes");
  ClassInfo serviceClass{}, remoteClass{}, detectClass{};
  if (!findClass(factory_, "Service", serviceClass) ||
      !findClass(factory_, "Remote Devices", remoteClass) ||
      !findClass(factory_, "Device Detection", detectClass)) {
    error = "the module's factory lacks the service, remote-device or detection class";
    return false;
  }
  flush();

  // The service first: it publishes the host root that the others need.
  service_ = createClass<IPluginBase>(factory_, "Service", IID_IPluginBase);
  if (service_ == nullptr) {
    error = "the factory did not create the service";
    return false;
  }
  const tresult serviceAnswer = service_->initialize(project_.context());
  line("host", "service " + recordText(serviceClass.name, sizeof serviceClass.name) +
                   " initialised: " + std::to_string(serviceAnswer));
  settle(1);
  flush();

  // The device setup looks for new devices.
  if (auto* detection = createClass<IPluginBase>(factory_, "Device Detection", IID_IPluginBase)) {
    const tresult wanted = detection->initialize(project_.context());
    line("host",
         std::string("detection ") + (wanted == kResultOk ? "wants to run" : "has nothing to do"));
    void* detector = nullptr;
    if (wanted == kResultOk &&
        detection->queryInterface(IID_IDetector.bytes(), &detector) == kResultOk && detector) {
      auto* run = static_cast<IDetector*>(detector);
      DetectionCategories categories{nullptr, nullptr, nullptr};
      run->readCategories(&categories);
      const tresult found = run->detect();
      std::string assigned;
      for (HostPort* port : createdDevice_.assigned())
        assigned += std::string(assigned.empty() ? "" : ", ") +
                    (port == &portIn_ ? "input " : "output ") + portIn_.portName();
      line("host", "detection (" + std::string(categories.category ? categories.category : "?") +
                       " / " + (categories.subcategory ? categories.subcategory : "?") +
                       "): " + std::to_string(found) +
                       (assigned.empty() ? ", no ports assigned" : ", ports " + assigned));
      if (!createdDevice_.assigned().empty()) {
        devices_.setFindAnswer(1);
        project_.setDevicePresent(true);
      }
      run->release();
    }
    detection->terminate();
    detection->release();
  }
  flush();

  // One remote object for the controller.
  remote_ = createClass<IHWRemote>(factory_, "Remote Devices", IID_IHWRemote);
  if (remote_ == nullptr) {
    error = "the factory did not create the remote object";
    return false;
  }
  remote_->initialize(project_.context());
  const bool connected = remote_->connectHost(&framework_);
  surface_.attach(remote_);
  line(
      "host", "remote object " + recordText(remoteClass.name, sizeof remoteClass.name) +
                  (connected ? " connected: " : " did not connect: ") +
                  std::to_string(framework_.declaredControls().size()) + " controls, pages " +
                  [this] {
                    std::string names;
                    for (const std::string& name : framework_.pageNames())
                      names += (names.empty() ? "" : ", ") + name;
                    return names;
                  }());
  flush();
  remote_->activate();
  settle(2);
  flush();

  // The project opens.
  projectOpen_ = true;
  line("host", "project activated");
  for (IProjectNotification* notification : project_.projects.notifications())
    notification->projectActivated(Sim::SimProject::kProjectHandle);
  settle(2);
  flush();
  return true;
}

bool Session::shutdown() {
  if (!started_) return true;
  started_ = false;
  bool clean = true;
  endObjects(remote_, service_, factory_, [this] { surface_.attach(nullptr); });
  flush();
  std::vector<std::string> held = project_.referencesHeld();
  if (framework_.heldReferences() != 0)
    held.push_back("remote framework:" + std::to_string(framework_.heldReferences()));
  const int registrations = project_.registrationCount();
  const int overReleases = project_.overReleases() + framework_.overReleasesTotal();
  if (sawUnexpected_) clean = false;
  if (held.empty() && registrations == 0 && overReleases == 0) {
    line("host", "module shut down; it holds nothing of the host");
  } else {
    std::string what;
    for (const std::string& entry : held) what += " " + entry;
    line("host", "module shut down but still holds:" + what +
                     " registrations:" + std::to_string(registrations) +
                     " over-releases:" + std::to_string(overReleases));
    clean = false;
  }
  module_.unload();
  return clean;
}

// --- steps ---------------------------------------------------------------------------

bool Session::play(const Scenario& scenario) {
  line("host", "scenario " + scenario.name);
  for (const Step& step : scenario.steps) {
    if (!runStep(step)) return false;
  }
  return true;
}

void Session::send(int32 row, int32 value, const char* what) {
  const std::vector<uint8> midi = surface_.midiOf(row, value);
  line("ctrl", std::string(what) + "  " + hex(midi));
  surface_.receive(midi);
  settle(2);
  flush();
}

bool Session::runStep(const Step& step) {
  using K = Step::Kind;
  const int32 row = step.control.empty() ? -1 : surface_.rowOf(step.control);
  if (!step.control.empty() && row < 0) {
    std::printf("%s: the module declared no control \"%s\"\n", step.where.c_str(),
                step.control.c_str());
    return false;
  }
  switch (step.kind) {
    case K::press:
      send(row, 127, ("press " + step.control).c_str());
      break;
    case K::release:
      send(row, 0, ("release " + step.control).c_str());
      break;
    case K::tap:
      send(row, 127, ("press " + step.control).c_str());
      send(row, 0, ("release " + step.control).c_str());
      break;
    case K::hold:
      send(row, 127, ("press " + step.control).c_str());
      idleFor(step.number);
      send(row, 0, ("release " + step.control).c_str());
      break;
    case K::chord: {
      const int32 second = surface_.rowOf(step.second);
      send(row, 127, ("press " + step.control).c_str());
      send(second, 127, ("press " + step.second).c_str());
      idleFor(step.number);
      send(row, 0, ("release " + step.control).c_str());
      send(second, 0, ("release " + step.second).c_str());
      break;
    }
    case K::turn: {
      // The controller sends at most 15 clicks a message.
      int left = step.number < 0 ? -step.number : step.number;
      while (left > 0) {
        const int clicks = left > kMaxRelativeClicks ? kMaxRelativeClicks : left;
        left -= clicks;
        const int32 value = step.number < 0 ? kCounterClockwise + clicks : clicks;
        send(row, value,
             ("turn " + step.control + " " + (step.number < 0 ? "-" : "+") + std::to_string(clicks))
                 .c_str());
      }
      break;
    }
    case K::fader:
      send(kFaderRow, step.number, ("fader " + std::to_string(step.number)).c_str());
      break;
    case K::faderTouch:
      send(surface_.rowOf("FaderTouch"), 127, "touch the fader");
      break;
    case K::faderRelease:
      send(surface_.rowOf("FaderTouch"), 0, "let go of the fader");
      break;
    case K::selectChannel: {
      const int32 index = channelIndex(step.text);
      if (index < 0) {
        std::printf("%s: no channel \"%s\" in the project\n", step.where.c_str(),
                    step.text.c_str());
        return false;
      }
      line("host", "select channel " + project_.channel(index).name());
      project_.select(index);
      settle(2);
      flush();
      break;
    }
    case K::addChannel: {
      Sim::SimChannel& channel = project_.addChannel();
      line("host", "add channel " + channel.name());
      snapshot(true);
      settle(2);
      flush();
      break;
    }
    case K::removeChannel: {
      const int32 index = channelIndex(step.text);
      if (index < 0) {
        std::printf("%s: no channel \"%s\" in the project\n", step.where.c_str(),
                    step.text.c_str());
        return false;
      }
      line("host", "remove channel " + project_.channel(index).name());
      project_.removeChannel(index);
      snapshot(true);
      settle(2);
      flush();
      break;
    }
    case K::transportStart:
    case K::transportStop: {
      const bool start = step.kind == K::transportStart;
      line("host", start ? "transport start" : "transport stop");
      Sim::SimParameter& playing = *project_.transportParameter("start");
      playing.setCurrent(start ? 1.0 : 0.0);
      playing.notifyChange();
      settle(2);
      flush();
      break;
    }
    case K::automationWrite: {
      Sim::SimChannel* channel = project_.selectedChannel();
      line("host", std::string("automation write ") + (step.number ? "on" : "off"));
      if (channel != nullptr) {
        Sim::SimParameter& write = *channel->strip("writeEnable");
        write.setCurrent(step.number);
        write.notifyChange();
      }
      settle(2);
      flush();
      break;
    }
    case K::selectPage:
      line("host", "select page " + step.text);
      if (framework_.page(step.text) == nullptr) {
        std::printf("%s: the module created no page \"%s\"\n", step.where.c_str(),
                    step.text.c_str());
        return false;
      }
      surface_.pageSelected(step.text);
      settle(2);
      flush();
      break;
    case K::closeProject:
      line("host", "close project");
      if (projectOpen_) {
        projectOpen_ = false;
        for (IProjectNotification* notification : project_.projects.notifications()) {
          notification->projectDeactivated(Sim::SimProject::kProjectHandle);
          notification->projectClosed(Sim::SimProject::kProjectHandle);
        }
        project_.projects.setActiveProject(0);
        // Without a project the mixer has no selected channel.
        project_.mixerSelected.setInt(-1);
      }
      settle(2);
      flush();
      break;
    case K::detect: {
      line("host", "the device setup looks for new devices");
      auto* detection = factory_ != nullptr ? createClass<IPluginBase>(factory_, "Device Detection",
                                                                       IID_IPluginBase)
                                            : nullptr;
      if (detection != nullptr) {
        const tresult wanted = detection->initialize(project_.context());
        line("host", std::string("detection ") +
                         (wanted == kResultOk ? "wants to run"
                                              : "has nothing to do: the controller is known"));
        detection->terminate();
        detection->release();
      }
      flush();
      break;
    }
    case K::idle:
      line("host", "idle " + std::to_string(step.number) + " ms");
      idleFor(step.number);
      break;
    default:
      return check(step);
  }
  return true;
}

bool Session::check(const Step& step) {
  using K = Step::Kind;
  std::string seen;
  bool held = false;
  switch (step.kind) {
    case K::expectParameter: {
      seen = "no such parameter";
      for (auto& entry : project_.parameters()) {
        if (entry.first != step.text) continue;
        Sim::SimParameter& parameter = *entry.second;
        const std::string text = parameter.displayText();
        seen = number(parameter.value()) + " (" + text + ")";
        char* end = nullptr;
        const double expected = std::strtod(step.value.c_str(), &end);
        held = text == step.value || (end != step.value.c_str() && *end == '\0' &&
                                      std::fabs(expected - parameter.value()) <=
                                          1e-4 * std::fmax(1.0, std::fabs(expected)));
      }
      break;
    }
    case K::expectLamp: {
      const int32 row = surface_.rowOf(step.control);
      const Lamp& lamp = lamps_[row];
      const int changes = recentChanges(lamp);
      // On and off are what the lamp shows now; blinking is its recent past.
      const std::string now = lamp.value > 0 ? "on" : "off";
      seen = changes >= 3 ? "blinking, now " + now : now;
      held = step.value == "blinking" ? changes >= 3 : step.value == now;
      break;
    }
    case K::expectFader:
      seen = faderSent_ < 0 ? "nothing sent to the fader" : std::to_string(faderSent_);
      held = faderSent_ == step.number;
      break;
    case K::expectPage:
      seen = surface_.page().empty() ? "no page" : surface_.page();
      held = surface_.page() == step.text;
      break;
    case K::expectMode:
      seen = surface_.mode() + (surface_.studioMode().empty() ? "" : ", " + surface_.studioMode());
      held = surface_.mode() == step.text || surface_.studioMode() == step.text;
      break;
    case K::expectSent: {
      for (const auto& message : sentSinceExpect_) held = held || message == step.bytes;
      seen = sentSinceExpect_.empty() ? "nothing sent" : "";
      for (const auto& message : sentSinceExpect_)
        seen += (seen.empty() ? "" : "; ") + hex(message);
      sentSinceExpect_.clear();
      break;
    }
    default:
      break;
  }
  if (held) {
    line("check", step.line);
    return true;
  }
  line("FAIL", step.line);
  std::printf("%s: expectation failed: %s\n  seen instead: %s\n", step.where.c_str(),
              step.line.c_str(), seen.c_str());
  return false;
}

int Session::recentChanges(const Lamp& lamp) const {
  // Changes that a mode switch makes at one moment are no blinking.
  int changes = 0;
  int32 lastCounted = 0;
  for (const auto& change : lamp.changes) {
    if (change.first < host_.now() - kBlinkWindowMs) continue;
    if (changes > 0 && change.first - lastCounted < kBlinkGapMs) continue;
    ++changes;
    lastCounted = change.first;
  }
  return changes;
}

std::string Session::lampState(int32 row) {
  const Lamp& lamp = lamps_[row];
  return recentChanges(lamp) >= 3 ? "blinking" : lamp.value > 0 ? "on" : "off";
}

// --- time and settling ----------------------------------------------------------------

void Session::idleFor(int milliseconds) {
  for (int done = 0; done < milliseconds; done += kTickMs)
    tick(milliseconds - done < kTickMs ? milliseconds - done : kTickMs);
}

void Session::tick(int milliseconds) {
  host_.advance(milliseconds);
  Sim::SimParameter& playing = *project_.transportParameter("start");
  if (playing.value() >= 0.5) {
    // The song position runs with the clock, a tick a millisecond; that is
    // not news for the transcript.
    project_.movePosition(milliseconds);
    snapshot(true);
  }
  const std::size_t before = activity();
  pass();
  if (activity() != before) settle(1);
  flush();
}

namespace {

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

}  // namespace

std::size_t Session::activity() {
  const std::vector<Sim::SimCall> calls = host_.log().callsFrom(activitySeen_);
  activitySeen_ += calls.size();
  for (const Sim::SimCall& call : calls)
    if (call.text != kKeepAliveCall && changesSomething(call.text)) ++activityCount_;
  return activityCount_;
}

void Session::pass() {
  if (surface_.deliverReports()) ++activityCount_;
  host_.idleManager().runIdle();
  if (remote_ != nullptr) remote_->idleTick();
  surface_.sendFeedback();
}

bool Session::waitQuiet() {
  Pause pause;
  const auto start = std::chrono::steady_clock::now();
  auto quietSince = start;
  std::size_t last = activity();
  for (;;) {
    if (since(start) > kSettleBoundMs) return false;
    pause.wait(2);
    const std::size_t now = activity();
    if (now != last) {
      last = now;
      quietSince = std::chrono::steady_clock::now();
      continue;
    }
    if (since(quietSince) < kQuietMs) continue;
    // No call for a while; a thread of the module that is still runnable
    // has work in hand that may yet reach the host (only this thread runs
    // once every other one sleeps in its wait). Where the system cannot
    // tell, the quiet spell alone decides.
    if (Platform::runnableThreadCount() <= 1 || since(quietSince) > kRunnableWaitMs) return true;
  }
}

void Session::settle(int quietRounds) {
  waitQuiet();
  int quiet = 0;
  for (int round = 0; round < kMaxRounds && quiet < quietRounds; ++round) {
    const std::size_t before = activity();
    const std::size_t logBefore = host_.log().size();
    pass();
    if (!waitQuiet()) break;
    if (activity() == before) {
      // A pass that changed nothing only read; how many of them a settling
      // takes depends on the machine, so the trace leaves them out.
      hidden_.emplace_back(logBefore, host_.log().size());
      ++quiet;
    } else {
      quiet = 0;
    }
  }
}

// --- the transcript ------------------------------------------------------------------

void Session::line(const char* kind, const std::string& text) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%8d ms  %-6s ", static_cast<int>(host_.now()), kind);
  const std::string printed = stamp + text;
  std::printf("%s\n", printed.c_str());
  std::fflush(stdout);
  if (listener_) listener_(printed);
}

void Session::snapshot(bool silently) {
  for (auto& entry : project_.parameters()) {
    Sim::SimParameter& parameter = *entry.second;
    Shown now{parameter.value(), parameter.displayText(), parameter.isEditing()};
    auto found = shown_.find(entry.first);
    if (!silently && found != shown_.end()) {
      const Shown& was = found->second;
      if (was.value != now.value || was.text != now.text)
        line("proj", entry.first + ": " + number(was.value) + " (" + was.text + ") -> " +
                         number(now.value) + " (" + now.text + ")");
      if (was.editing != now.editing)
        line("proj", entry.first + ": " + (now.editing ? "touched" : "released"));
    }
    shown_[entry.first] = now;
  }
}

std::string Session::deviceText(int32 row, int32 value) const {
  const ControlDescriptor* control = surface_.row(row);
  const std::string name = control != nullptr && control->name != nullptr ? control->name : "?";
  if (row == kFaderRow) return "motor fader to " + std::to_string(value);
  if (control != nullptr && control->maximum == 127)
    return "lamp " + name +
           (value == 127 ? " on"
            : value == 0 ? " off"
                         : " " + std::to_string(value));
  return name + " " + std::to_string(value);
}

void Session::flush() {
  // The module's calls, the host thread's first: the order between
  // threads is the scheduler's, so it is not shown.
  const std::vector<Sim::SimCall> calls = host_.log().callsFrom(logSeen_);
  logSeen_ += calls.size();
  if (trace_) {
    const std::size_t first = logSeen_ - calls.size();
    auto isHidden = [this](std::size_t index) {
      for (const auto& range : hidden_)
        if (index >= range.first && index < range.second) return true;
      return false;
    };
    for (int pass = 0; pass < 2; ++pass)
      for (std::size_t i = 0; i < calls.size(); ++i) {
        const Sim::SimCall& call = calls[i];
        if ((call.threadId == hostThread_) != (pass == 0) || call.text == kKeepAliveCall ||
            isHidden(first + i))
          continue;
        line("call", call.text + (pass == 0 ? "" : "  [worker thread]"));
      }
  }
  hidden_.clear();
  for (const std::string& note : surface_.takeNotes()) line("host", note);
  {
    Platform::CriticalSectionLock hold(unexpectedLock_);
    for (const std::string& call : unexpected_) line("host", "UNEXPECTED call " + call);
    sawUnexpected_ = sawUnexpected_ || !unexpected_.empty();
    unexpected_.clear();
  }
  snapshot(false);

  const std::vector<Sim::ControlValueRecord> values = framework_.controlValues();
  const std::vector<Sim::SysExRecord> sysEx = framework_.sysExMessages();
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = valuesSeen_; i < values.size(); ++i) {
      const Sim::ControlValueRecord& record = values[i];
      if ((record.threadId == hostThread_) != (pass == 0)) continue;
      const std::vector<uint8> midi = surface_.midiOf(record.control, record.value);
      sentSinceExpect_.push_back(midi);
      Lamp& lamp = lamps_[record.control];
      if (lamp.value != record.value) lamp.changes.emplace_back(host_.now(), record.value);
      lamp.value = record.value;
      if (record.control == kFaderRow) faderSent_ = record.value;
      line("dev", deviceText(record.control, record.value) + "  " + hex(midi));
    }
    for (std::size_t i = sysExSeen_; i < sysEx.size(); ++i) {
      const Sim::SysExRecord& record = sysEx[i];
      if ((record.threadId == hostThread_) != (pass == 0)) continue;
      sentSinceExpect_.push_back(record.bytes);
      if (isKeepAlive(record.bytes)) {
        if (!keepAliveShown_ && pass == 0) {
          line("dev", "host ready " + hex(record.bytes) +
                          " (the keep-alive, repeated once a second, not shown again)");
          keepAliveShown_ = true;
        }
        continue;
      }
      line("dev", "system exclusive " + hex(record.bytes));
    }
  }
  valuesSeen_ = values.size();
  sysExSeen_ = sysEx.size();
}

}  // namespace Corvalune::Host
