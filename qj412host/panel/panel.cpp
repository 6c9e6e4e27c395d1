#include "qj412host/panel/panel.h"

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <vector>

#include "qj412host/hosting/exit_codes.h"
#include "qj412host/hosting/module_link.h"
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
constexpr int kMostPassesAtOnce = 10;
// How often the pages hear the state at most.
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

// The session thread's side of one panel.
class PanelSession {
 public:
  PanelSession(Session& session, PanelServer& server)
      : session_(session), server_(server), recorder_(session.now()) {}

  void run(Inbox& inbox) {
    anchor();
    auto statePushed = Clock::now() - std::chrono::milliseconds(kStateIntervalMs);
    while (!inbox.stopping()) {
      bool acted = false;
      for (PageInput& input : inbox.take(waitMs())) {
        handle(input);
        acted = true;
      }
      keepTime();
      if (acted || Sim::elapsedMs(statePushed) >= kStateIntervalMs) {
        std::string state = liveState(session_);
        if (state != lastState_) {
          lastState_ = state;
          server_.state(std::move(state));
        }
        statePushed = Clock::now();
      }
    }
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
  // slower than the idle loop it never does: then the page is served
  // between passes and the clock falls behind.
  void keepTime() {
    for (int passes = 0; passes < kMostPassesAtOnce; ++passes) {
      const std::int64_t behind = behindMs();
      if (behind > kMostBehindMs) anchor();
      if (behind < kIdleMs || behind > kMostBehindMs) return;
      session_.idleFor(kIdleMs);
    }
  }

  void handle(const PageInput& input) {
    const json message = json::parse(input.text, nullptr, false);
    if (message.is_discarded() || !message.is_object()) {
      refuse(input.from, input.text, "the panel sent something that is not a JSON object");
      return;
    }
    if (message.contains("save")) {
      server_.reply(input.from, json{{"type", "saved"},
                                     {"time", session_.now()},
                                     {"scenario", recorder_.scenario(session_.now())},
                                     {"transcript", transcript_}}
                                    .dump());
      return;
    }
    if (!message.contains("step") || !message["step"].is_string()) {
      refuse(input.from, input.text, "expected {\"step\": \"...\"} or {\"save\": true}");
      return;
    }
    const std::string line = message["step"].get<std::string>();
    if (line.find_first_of("\r\n") != std::string::npos) {
      refuse(input.from, line, "one step at a time");
      return;
    }
    Step step;
    std::string error;
    if (!parseStep(line, controlNames(), step, error) || !session_.accepts(step, error)) {
      refuse(input.from, line, error);
      return;
    }
    step.where = "panel";
    const int32 before = session_.now();
    if (session_.runStep(step)) {
      recorder_.add(before, step, session_.now());
      server_.reply(input.from, json{{"type", "done"}, {"step", step.line}}.dump());
    } else {
      refuse(input.from, line, "the step did not run");
    }
    // A step that took host time (hold, chord, idle) moves the clock on.
    if (session_.now() != before) anchor();
  }

  void refuse(PageHandle to, const std::string& step, const std::string& why) {
    std::fprintf(stderr, "qj412-host: panel: refused \"%s\": %s\n", step.c_str(), why.c_str());
    server_.reply(to, json{{"type", "error"}, {"step", step}, {"text", why}}.dump(
                          -1, ' ', false, json::error_handler_t::replace));
  }

  Session& session_;
  PanelServer& server_;
  Recorder recorder_;
  std::vector<std::string> transcript_;
  std::string lastState_;
  Clock::time_point realAnchor_;
  std::int64_t hostAnchor_ = 0;
};

}  // namespace

int runPanel(const std::string& modulePath, int port) {
  std::string error;
  ModuleLink module;
  if (!module.load(modulePath, error)) {
    std::fprintf(stderr, "qj412-host: %s\n", error.c_str());
    return kBadInput;
  }
  Inbox inbox;
  PanelServer server(inbox, controlNames());
  if (!server.listen(port, error)) {
    std::fprintf(stderr, "qj412-host: %s\n", error.c_str());
    return kBadInput;
  }
  std::printf("qj412-host: the panel is at http://127.0.0.1:%d/ (Ctrl-C ends the session)\n",
              server.port());
  std::fflush(stdout);
  server.start();

  std::vector<std::string> early;
  PanelSession* live = nullptr;
  Session session(module, false);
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
  PanelSession panel(session, server);
  for (const std::string& text : early) panel.transcriptLine(text);
  live = &panel;
  panel.run(inbox);

  const bool clean = session.shutdown();
  server.stop();
  return clean ? kPassed : kFailed;
}

}  // namespace Corvalune::Host
