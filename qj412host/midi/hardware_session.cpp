/*
 * Plays a module live from a real controller. One loop turns the device's input into scenario
 * steps and, between them, runs idle passes until the session's clock has caught up with real
 * time. Consecutive passes are merged into one idle step, which is printed and recorded before the
 * next input, so both outputs keep the order of events. runHardwarePlay() sets this up in a fixed
 * order: ports, module, recording, session start, and only then the opening of the ports the
 * module chose.
 */
#include "qj412host/midi/hardware_session.h"

#include <chrono>
#include <cstdio>

#include "qj412host/console/console.h"
#include "qj412host/hosting/exit_codes.h"
#include "qj412host/hosting/module_link.h"
#include "qj412host/midi/device_reader.h"
#include "qj412host/play/scenario.h"
#include "qj412host/play/session.h"
#include "simhost/core/sim_wait.h"

namespace Corvalune::Host {

namespace {

using Clock = std::chrono::steady_clock;

// Host time of one idle pass; keepTime() runs whole passes only.
constexpr int kIdleMs = 10;
// Lines that idle passes bring are shown, after the idle step they belong
// to, at least this often in host time.
constexpr int kLongestHeldMs = 1000;
// The loop looks at the input at least this often while it waits for the
// next pass.
constexpr int kLookMs = 2;
// A larger lag than this is skipped, not made up.
constexpr int kMostBehindMs = 1000;

// The session thread's side of a hardware session.
class HardwareSession {
 public:
  HardwareSession(Session& session, HardwareLink& link, std::FILE* record)
      : session_(session), reader_(link), record_(record) {
    session_.transcript().setPrinter([this](const std::string& line) { print(line); });
  }
  // The printer captures this object, while the session lives on and may still print.
  ~HardwareSession() { session_.transcript().setPrinter(nullptr); }

  void run() {
    realAnchor_ = Clock::now();
    hostAnchor_ = session_.now();
    while (!stopRequested()) {
      take(false);
      keepTime();
      Sim::pauseUntil(Clock::now() + std::chrono::milliseconds(kLookMs));
    }
    // Also collects what the input leaves unfinished; the flush after it writes out idle time that
    // no further input would bring out.
    take(true);
    flushIdle();
  }

 private:
  void take(bool finish) {
    for (const DeviceInput& input : reader_.read(session_.workstation().surface(), finish)) {
      // The idle time before an input must stand ahead of it in transcript and recording. Notes
      // are told but not recorded.
      flushIdle();
      if (!input.note.empty()) session_.tell(input.note);
      if (!input.step.empty()) runStep(input.step);
    }
  }

  void runStep(const std::string& line) {
    Step step;
    std::string error;
    // A line that does not parse is shown with its reason and stays out of the recording, which so
    // holds only steps that ran.
    if (!parseStep(line, controlNames(), step, error)) {
      session_.tell("from the controller: " + line + " (" + error + ")");
      return;
    }
    step.where = "controller";
    session_.runStep(step);
    record(line);
  }

  // Lines that come up during an idle pass are held back, because the idle step's own line must
  // precede them and its length is not known yet.
  void print(const std::string& line) {
    if (holding_) {
      held_.push_back(line);
    } else {
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);
    }
  }

  // Positive when the host lags. With the host anchor at 200, 35 ms of real time gone and the
  // session at 210, it is 25: keepTime() runs two passes, and the remaining 5 ms count again next
  // time.
  std::int64_t behindMs() {
    const auto real =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - realAnchor_);
    return hostAnchor_ + real.count() - static_cast<std::int64_t>(session_.now());
  }

  // Idle passes until the host's clock has caught up with real time; their
  // lines wait for the idle step they belong to.
  void keepTime() {
    std::int64_t behind = behindMs();
    if (behind > kMostBehindMs) {
      // A long settling: go on from now rather than race to catch up.
      realAnchor_ = Clock::now();
      hostAnchor_ = session_.now();
      behind = 0;
    }
    for (; behind >= kIdleMs; behind -= kIdleMs) {
      // Stamped before the first pass, so that the merged step carries the time at which the
      // idling began.
      if (idleMs_ == 0) idleStart_ = session_.now();
      holding_ = true;
      session_.idleFor(kIdleMs);
      holding_ = false;
      idleMs_ += kIdleMs;
    }
    // Without held lines the idle step may grow past this limit, as there is nothing to show.
    if (!held_.empty() && idleMs_ >= kLongestHeldMs) flushIdle();
  }

  // The idle time so far as one step, shown with the lines it brought.
  void flushIdle() {
    // held_ fills only during passes that also add to idleMs_, so no line is left behind here.
    if (idleMs_ == 0) return;
    const std::string line = "idle " + std::to_string(idleMs_) + " ms";
    print(Transcript::stamp(idleStart_, "host", line));
    for (const std::string& held : held_) print(held);
    held_.clear();
    record(line);
    idleMs_ = 0;
  }

  void record(const std::string& line) {
    // Null when no recording was asked for. The flush after each line keeps the file current while
    // the session runs.
    if (record_ == nullptr) return;
    std::fprintf(record_, "%s\n", line.c_str());
    std::fflush(record_);
  }

  Session& session_;
  DeviceReader reader_;
  std::FILE* record_;
  Clock::time_point realAnchor_;
  std::int64_t hostAnchor_ = 0;
  bool holding_ = false;
  std::vector<std::string> held_;
  // Meaningful only while idleMs_ is not 0.
  int32 idleStart_ = 0;
  int idleMs_ = 0;
};

// Null for an empty path as well as for a failed opening; the caller tells them apart by the path.
// An existing file is replaced.
std::FILE* openRecord(const std::string& path) {
  if (path.empty()) return nullptr;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file != nullptr)
    std::fprintf(file, "# Recorded from the controller; replay with: qj412-host play %s\n",
                 path.c_str());
  return file;
}

}  // namespace

int runPorts(MidiApi api) {
  std::string error;
  std::unique_ptr<MidiPorts> ports = openMidiPorts(api, error);
  if (ports == nullptr) {
    std::fprintf(stderr, "qj412-host: cannot reach MIDI: %s\n", error.c_str());
    return kBadInput;
  }
  std::printf("%s", portListText(*ports).c_str());
  return kPassed;
}

Sim::SimWorkstation::Setup hardwareSetup(const HardwareLink& link) {
  Sim::SimWorkstation::Setup setup;
  setup.controllerPorts = false;
  // choose() must have run on the link before, and the order of the list must be kept, since
  // connect() counts positions in it.
  setup.systemPorts = link.offered();
  return setup;
}

void connectHardware(Session& session, HardwareLink& link) {
  for (const std::string& told : link.connect(session.workstation()))
    std::fprintf(stderr, "qj412-host: %s\n", told.c_str());
}

int runHardwarePlay(const HardwarePlayOptions& options) {
  catchStopRequests();
  std::string error;
  std::unique_ptr<HardwareLink> link = openHardware(options.midi, error);
  ModuleLink module;
  // The module is not loaded when the link failed, so `error` still holds the link's reason.
  if (link == nullptr || !module.load(options.modulePath, error)) {
    std::fprintf(stderr, "qj412-host: %s\n", error.c_str());
    return kBadInput;
  }
  std::FILE* record = openRecord(options.recordFile);
  if (!options.recordFile.empty() && record == nullptr) {
    std::fprintf(stderr, "qj412-host: %s: cannot write the recording\n",
                 options.recordFile.c_str());
    return kBadInput;
  }
  Session session(module, false, hardwareSetup(*link));
  // Set before the start, so that what the module sends while starting reaches the link's queue.
  session.transcript().setDeviceListener(
      [&link](const std::vector<std::uint8_t>& message) { link->toDevice(message); });
  int result = kBadInput;
  if (session.start(error)) {
    // Only a started session has assigned ports to look up.
    connectHardware(session, *link);
    std::fprintf(stderr, "qj412-host: the controller plays the module live (Ctrl-C ends it)\n");
    session.tell("scenario " + (options.recordFile.empty() ? "live" : options.recordFile));
    // A temporary: its destructor gives the printer back before the shutdown below.
    HardwareSession(session, *link, record).run();
    result = kPassed;
  } else {
    std::fprintf(stderr, "qj412-host: %s: %s\n", options.modulePath.c_str(), error.c_str());
  }
  const bool clean = session.shutdown();
  sessionEnded();
  if (record != nullptr) std::fclose(record);
  // An unclean shutdown turns a pass into kFailed, while a failed start stays kBadInput.
  return result == kPassed && !clean ? kFailed : result;
}

}  // namespace Corvalune::Host
