#include "remote/step_keys.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "device/device_protocol.h"
#include "simhost/core/sim_host.h"
#include "tests/remote/recording_actions.h"

namespace Corvalune {
// Named, not unnamed: its helpers share names with other files of the
// suite, which a unity build compiles as one unit.
namespace step_keys_test {

constexpr int32 kStart = 10000;
constexpr int32 kIdlePeriod = 10;

struct KeyEvent {
  int32 at;
  int32 control;
  int32 value;
};

// What reached the remote object: "step <control> @<time>" for a press and
// release of a step key passed to the host together, "<command> @<time>" for
// a key command.
std::vector<std::string> outcome(const RecordingActions& actions) {
  std::vector<std::string> result;
  const auto& calls = actions.calls();
  for (size_t i = 0; i < calls.size(); ++i) {
    const auto& call = calls[i];
    const std::string at = " @" + std::to_string(call.time - kStart);
    if (call.kind == "input" && call.value == 127 && i + 1 < calls.size() &&
        calls[i + 1].kind == "input" && calls[i + 1].control == call.control &&
        calls[i + 1].value == 0 && calls[i + 1].time == call.time) {
      result.push_back("step " + std::to_string(call.control) + at);
      ++i;
    } else {
      result.push_back(RecordingActions::describe(call) + at);
    }
  }
  return result;
}

// The keys on the simulated clock, one millisecond at a time, with an idle
// tick every 10 ms after that millisecond's keys, as the remote object runs
// it: only while a step key is down.
void run(StepKeys& keys, Sim::SimHost& host, RemoteActions& actions,
         const std::vector<KeyEvent>& events, int32 until) {
  size_t next = 0;
  for (int32 t = 0; t <= until; ++t) {
    host.setTime(kStart + t);
    for (; next < events.size() && events[next].at == t; ++next)
      keys.onKey(events[next].control, events[next].value, actions);
    if (t % kIdlePeriod == 0 && keys.active()) keys.tick(actions);
  }
}

std::vector<std::string> steps(int32 control, std::vector<int32> at) {
  std::vector<std::string> result;
  for (int32 t : at) result.push_back("step " + std::to_string(control) + " @" + std::to_string(t));
  return result;
}

const std::string kToggle = "command Project/Folding: Toggle Selected Track";
const std::string kFold = "command Project/Folding: Fold Tracks";

TEST(StepKeysTest, StepRepeatAndFoldByHowTheKeysArePressed) {
  struct Case {
    const char* what;
    bool clock;
    std::vector<KeyEvent> keys;
    std::vector<std::string> outcome;
  };
  const Case cases[] = {
      {"a tap steps once at its release",
       true,
       {{0, kPrevCH, 127}, {50, kPrevCH, 0}},
       steps(kPrevCH, {50})},
      // Once after 100 ms, at 500 ms, then every 50 ms.
      {"a held key steps and repeats",
       true,
       {{0, kNextCH, 127}, {1005, kNextCH, 0}},
       steps(kNextCH, {100, 500, 550, 600, 650, 700, 750, 800, 850, 900, 950, 1000})},
      {"the repeat ends at the release",
       true,
       {{0, kNextCH, 127}, {620, kNextCH, 0}},
       steps(kNextCH, {100, 500, 550, 600})},
      {"a chord released within 500 ms toggles the selected track's folding",
       true,
       {{0, kPrevCH, 127}, {10, kNextCH, 127}, {200, kPrevCH, 0}, {210, kNextCH, 0}},
       {kToggle + " @200"}},
      {"the key held on after a short chord neither steps nor repeats",
       true,
       {{0, kPrevCH, 127}, {10, kNextCH, 127}, {200, kPrevCH, 0}, {800, kNextCH, 0}},
       {kToggle + " @200"}},
      {"a chord held for 500 ms folds all tracks, and nothing else",
       true,
       {{0, kPrevCH, 127}, {10, kNextCH, 127}, {600, kPrevCH, 0}, {610, kNextCH, 0}},
       {kFold + " @510"}},
      {"a key pressed after the first one stepped steps at its release",
       true,
       {{0, kPrevCH, 127}, {150, kNextCH, 127}, {200, kPrevCH, 0}, {220, kNextCH, 0}},
       {"step 25 @100", "step 24 @220"}},
      // The later key's release is swallowed and no key is held any more:
      // the earlier key's release then names no key.
      {"releasing the later key first leaves nothing to step",
       true,
       {{0, kPrevCH, 127}, {150, kNextCH, 127}, {200, kNextCH, 0}, {300, kPrevCH, 0}},
       {"step 25 @100"}},
      {"without a clock a held key steps once, at its release",
       false,
       {{0, kNextCH, 127}, {700, kNextCH, 0}},
       steps(kNextCH, {700})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sim::SimHost host;
    std::atomic<IHostRoot*> root{c.clock ? host.rootInterface() : nullptr};
    StepKeys keys{RemoteClock(root)};
    RecordingActions actions(host);
    run(keys, host, actions, c.keys, 1500);
    EXPECT_EQ(outcome(actions), c.outcome);
    EXPECT_FALSE(keys.active());
    EXPECT_EQ(keys.heldKey(), -1);
  }
}

}  // namespace step_keys_test
}  // namespace Corvalune
