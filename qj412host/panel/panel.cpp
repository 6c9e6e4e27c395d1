#include "qj412host/panel/panel.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "qj412host/console/console.h"
#include "qj412host/hosting/exit_codes.h"
#include "qj412host/hosting/module_link.h"
#include "qj412host/midi/device_reader.h"
#include "qj412host/midi/hardware_session.h"
#include "qj412host/panel/live_state.h"
#include "qj412host/panel/panel_server.h"
#include "qj412host/play/scenario.h"
#include "qj412host/play/session.h"
#include "simhost/core/sim_wait.h"

namespace Corvalune::Host {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// The workstation's idle loop runs every 10 ms; the clock keeps up with real
// time, and when the session falls behind by more than a second (a long
// settling) it goes on from there rather than racing to catch up.
constexpr int kIdleMs = 10;
constexpr int kMostBehindMs = 1000;
// How often the pages hear the state at most while messages wait.
constexpr int kStateIntervalMs = 50;

// The steps the page had run, with the host-clock time between them as
// idle steps, as a scenario that `play` replays.
class Recorder {
 public:
  explicit Recorder(int32 start) : last_(start) {}

  void add(int32 before, const Step& step, int32 after) {
    idle(before);
    text_ += writeStep(step) + "\n";
    last_ = after;
  }
  std::string scenario(int32 now) {
    idle(now);
    return "# Recorded on the virtual panel; replay with: qj412-host play FILE\n" + text_;
  }

 private:
  void idle(int32 until) {
    if (until > last_) {
      Step idle;
      idle.kind = findStepKind("idle");
      idle.number = until - last_;
      text_ += writeStep(idle) + "\n";
    }
    last_ = until;
  }

  int32 last_;
  std::string text_;
};

// The session thread's side of one panel. It serves one message at a time,
// the pages in turn, and before each the idle passes that the clock owes
// real time: a step that waits never holds the idle loop and the clock
// still, and a step that took long is followed by the passes of the time it
// took. A step itself is one piece of host time, as `play` replays it.
class PanelSession {
 public:
  PanelSession(Session& session, PanelServer& server, HardwareLink* hardware)
      : session_(session), server_(server), recorder_(session.now()) {
    if (hardware != nullptr) device_ = std::make_unique<DeviceReader>(*hardware);
  }

  void run(Inbox& inbox) {
    anchor();
    auto statePushed = Clock::now() - std::chrono::milliseconds(kStateIntervalMs);
    while (!stopRequested()) {
      keepTime();
      const bool played = fromDevice(false);
      const std::optional<PageInput> input = inbox.take(played ? 0 : waitMs());
      if (input.has_value()) handle(*input);
      // After a step the state at once, unless more wait: then every so
      // often, as while nothing happens.
      if ((input.has_value() && inbox.waiting() == 0) ||
          Sim::elapsedMs(statePushed) >= kStateIntervalMs) {
        std::string state = liveState(session_);
        if (state != lastState_) {
          lastState_ = state;
          server_.state(std::move(state));
        }
        statePushed = Clock::now();
      }
    }
    fromDevice(true);
  }

  void transcriptLine(const std::string& text) { transcript_.push_back(text); }

 private:
  void anchor() {
    realAnchor_ = Clock::now();
    hostAnchor_ = session_.now();
  }
  std::int64_t behindMs() {
    return hostAnchor_ + Sim::elapsedMs(realAnchor_) - static_cast<std::int64_t>(session_.now());
  }
  int waitMs() {
    const std::int64_t behind = behindMs();
    return behind >= kIdleMs ? 0 : static_cast<int>(kIdleMs - behind);
  }
  // Idle passes until the clock has caught up with real time. On a machine
  // slower than the idle loop it never does: once it is a second behind it
  // goes on from there, and the next message is served.
  void keepTime() {
    for (;;) {
      const std::int64_t behind = behindMs();
      if (behind > kMostBehindMs) {
        anchor();
        return;
      }
      if (behind < kIdleMs) return;
      session_.idleFor(kIdleMs);
    }
  }

  void handle(const PageInput& input) {
    const json message = json::parse(input.text, nullptr, false);
    if (message.is_discarded() || !message.is_object()) {
      refuse(input.from, input.text, input.text,
             "the panel sent something that is not a JSON object");
      return;
    }
    if (message.contains("save") || message.contains("stats")) {
      request(input, message);
      return;
    }
    if (!message.contains("step") || !message["step"].is_string()) {
      refuse(input.from, input.text, input.text, kExpected);
      return;
    }
    const std::string line = message["step"].get<std::string>();
    if (line.find_first_of("\r\n") != std::string::npos) {
      refuse(input.from, input.text, line, "one step at a time");
      return;
    }
    Step step;
    std::string error;
    if (!parseStep(line, controlNames(), step, error) || !session_.accepts(step, error)) {
      refuse(input.from, input.text, line, error);
      return;
    }
    step.where = "panel";
    const int32 before = session_.now();
    if (session_.runStep(step)) {
      ++steps_;
      recorder_.add(before, step, session_.now());
      server_.reply(input.from, json{{"type", "done"}, {"step", step.line}}.dump());
    } else {
      refuse(input.from, input.text, line, "the step did not run");
    }
    // A step that took host time (hold, chord, idle) moves the clock on.
    if (session_.now() != before) anchor();
  }

  // With a real controller: what it sent, run as the steps that send the
  // same and recorded as the page's are; true when there was any.
  bool fromDevice(bool finish) {
    if (device_ == nullptr) return false;
    const std::vector<DeviceInput> input = device_->read(session_.workstation().surface(), finish);
    for (const DeviceInput& each : input) {
      if (!each.note.empty()) session_.tell(each.note);
      Step step;
      std::string error;
      if (each.step.empty() || !parseStep(each.step, controlNames(), step, error)) continue;
      step.where = "controller";
      const int32 before = session_.now();
      if (session_.runStep(step)) {
        ++steps_;
        recorder_.add(before, step, session_.now());
      }
    }
    return !input.empty();
  }

  // {"save": true} and {"stats": true}; anything else than true is refused.
  void request(const PageInput& input, const json& message) {
    if (message.size() != 1 || message.begin().value() != true) {
      refuse(input.from, input.text, input.text, kExpected);
      return;
    }
    if (message.contains("save")) {
      server_.reply(input.from, json{{"type", "saved"},
                                     {"time", session_.now()},
                                     {"scenario", recorder_.scenario(session_.now())},
                                     {"transcript", transcript_}}
                                    .dump(-1, ' ', false, json::error_handler_t::replace));
      return;
    }
    std::uint64_t resident = 0;
    server_.reply(
        input.from,
        json{{"type", "stats"},
             {"time", session_.now()},
             {"steps", steps_},
             {"residentBytes", Platform::residentBytes(&resident) ? json(resident) : json(nullptr)}}
            .dump());
  }

  // The page is told why, with the step as it sent it (shortened); the log
  // gets the message's length and a printable beginning.
  void refuse(PageHandle to, const std::string& message, const std::string& step,
              const std::string& why) {
    logRefusal(message, why);
    server_.reply(to, json{{"type", "error"}, {"step", printable(step)}, {"text", why}}.dump(
                          -1, ' ', false, json::error_handler_t::replace));
  }

  static constexpr const char* kExpected =
      "expected {\"step\": \"...\"}, {\"save\": true} or {\"stats\": true}";

  Session& session_;
  PanelServer& server_;
  Recorder recorder_;
  std::vector<std::string> transcript_;
  std::string lastState_;
  Clock::time_point realAnchor_;
  std::int64_t hostAnchor_ = 0;
  std::uint64_t steps_ = 0;
  std::unique_ptr<DeviceReader> device_;
};

// Standard output and error to nothing (the bench's panel).
void silence() {
#if defined(_WIN32)
  const char* nothing = "NUL";
#else
  const char* nothing = "/dev/null";
#endif
  std::fflush(stdout);
  std::fflush(stderr);
  // Where the null device cannot be opened, the output stays as it was.
  if (std::freopen(nothing, "w", stdout) != nullptr) std::freopen(nothing, "w", stderr);
}

}  // namespace

int runPanel(const std::string& modulePath, int port, bool quiet, const MidiOptions& midi) {
  catchStopRequests();
  std::string error;
  ModuleLink module;
  std::unique_ptr<HardwareLink> hardware;
  if (midi.enabled) hardware = openHardware(midi, error);
  if ((midi.enabled && hardware == nullptr) || !module.load(modulePath, error)) {
    std::fprintf(stderr, "qj412-host: %s\n", error.c_str());
    return kBadInput;
  }
  Inbox inbox;
  PanelServer server(inbox, controlNames());
  if (!server.listen(port, error)) {
    std::fprintf(stderr, "qj412-host: %s\n", error.c_str());
    return kBadInput;
  }
  if (quiet) {
    silence();
  } else {
    std::printf("qj412-host: the panel is at http://127.0.0.1:%d/ (Ctrl-C ends the session)\n",
                server.port());
    std::fflush(stdout);
  }
  server.start();

  std::vector<std::string> early;
  PanelSession* live = nullptr;
  Session session(module, false,
                  hardware != nullptr ? hardwareSetup(*hardware) : Sim::SimWorkstation::Setup());
  if (hardware != nullptr)
    session.transcript().setDeviceListener(
        [&hardware](const std::vector<uint8>& message) { hardware->toDevice(message); });
  session.setTranscriptListener([&](const std::string& text) {
    server.transcriptLine(text);
    if (live != nullptr)
      live->transcriptLine(text);
    else
      early.push_back(text);
  });
  if (!session.start(error)) {
    session.shutdown();
    server.stop();
    std::fprintf(stderr, "qj412-host: %s: %s\n", modulePath.c_str(), error.c_str());
    return kBadInput;
  }
  if (hardware != nullptr) connectHardware(session, *hardware);
  PanelSession panel(session, server, hardware.get());
  for (const std::string& text : early) panel.transcriptLine(text);
  live = &panel;
  panel.run(inbox);

  const bool clean = session.shutdown();
  server.stop();
  sessionEnded();
  return clean ? kPassed : kFailed;
}

}  // namespace Corvalune::Host
