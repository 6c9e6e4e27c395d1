#include "qj412host/play/scenario.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace Corvalune::Host {
namespace {

using Bytes = std::vector<unsigned char>;
using Limits = std::numeric_limits<double>;

// A real number exactly, "nan" for any NaN.
std::string exactly(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", value);
  return std::isnan(value) ? "nan" : text;
}

// What a step carries, to compare one with another.
auto fields(const Step& step) {
  return std::make_tuple(std::string(step.kind != nullptr ? step.kind->name : "(none)"),
                         step.control, step.second, step.text, step.value, step.number, step.bytes,
                         step.secondNumber, exactly(step.real), exactly(step.secondReal),
                         step.notify);
}

struct Accepted {
  const char* line;
  const char* kind;
  const char* control;
  const char* second;
  const char* text;
  const char* value;
  int number;
  Bytes bytes;
  int secondNumber = 0;
  double real = 0.0;
  double secondReal = 0.0;
  bool notify = false;
};

// Every kind of step in each of its forms, with the fields it fills.
const Accepted kAccepted[] = {
    {"press Mute", "press", "Mute", "", "", "", 0, {}},
    {"release Solo", "release", "Solo", "", "", "", 0, {}},
    {"tap virtButton3", "tap", "virtButton3", "", "", "", 0, {}},
    {"hold Jog 250 ms", "hold", "Jog", "", "", "", 250, {}},
    {"chord EQType AllBypass", "chord", "EQType", "AllBypass", "", "", 0, {}},
    {"chord PrevCH NextCH hold 800 ms", "chord", "PrevCH", "NextCH", "", "", 800, {}},
    {"turn EQ1_Gain 3", "turn", "EQ1_Gain", "", "", "", 3, {}},
    {"turn Pan -2 clicks", "turn", "Pan", "", "", "", -2, {}},
    {"turn NexusKnob +1 click", "turn", "NexusKnob", "", "", "", 1, {}},
    {"fader 16383", "fader", "", "", "", "", 16383, {}},
    {"fader 0", "fader", "", "", "", "", 0, {}},
    {"fader touch", "fader touch", "", "", "", "", 0, {}},
    {"fader release", "fader release", "", "", "", "", 0, {}},
    {"select channel 2", "select channel", "", "", "2", "", 0, {}},
    {"select   channel  Audio   In", "select channel", "", "", "Audio In", "", 0, {}},
    {"add channel", "add channel", "", "", "", "", 0, {}},
    {"remove channel Channel3", "remove channel", "", "", "Channel3", "", 0, {}},
    {"transport start", "transport start", "", "", "", "", 0, {}},
    {"transport stop", "transport stop", "", "", "", "", 0, {}},
    {"automation write on", "automation write", "", "", "", "", 1, {}},
    {"automation write off", "automation write", "", "", "", "", 0, {}},
    {"select page Studio Control", "select page", "", "", "Studio Control", "", 0, {}},
    {"close project", "close project", "", "", "", "", 0, {}},
    {"detect", "detect", "", "", "", "", 0, {}},
    {"idle 1500 ms", "idle", "", "", "", "", 1500, {}},
    {"expect parameter Mixer/Channel1/EQ/4128 -0.1 dB",
     "expect parameter",
     "",
     "",
     "Mixer/Channel1/EQ/4128",
     "-0.1 dB",
     0,
     {}},
    {"expect parameter \"Mixer/Channel1/Quick Controls/QuickControl7\" 64",
     "expect parameter",
     "",
     "",
     "Mixer/Channel1/Quick Controls/QuickControl7",
     "64",
     0,
     {}},
    {"expect lamp EQType blinking", "expect lamp", "EQType", "", "", "blinking", 0, {}},
    {"expect fader -1", "expect fader", "", "", "", "", -1, {}},
    {"expect page User Assignable", "expect page", "", "", "User Assignable", "", 0, {}},
    {"expect mode Nexus Knob Mode", "expect mode", "", "", "Nexus Knob Mode", "", 0, {}},
    {"expect sent F0 43 10 3e", "expect sent", "", "", "", "", 0, {0xF0, 0x43, 0x10, 0x3E}},
    // The host as validate's random sessions drive it.
    {"send row 12 value 65", "send row", "", "", "", "", 12, {}, 65},
    {"send row -3 value -2147483648", "send row", "", "", "", "", -3, {}, -2147483647 - 1},
    {"clock +3000 ms", "clock", "", "", "", "", 3000, {}},
    {"clock -50 ms", "clock", "", "", "", "", -50, {}},
    {"select index -1", "select index", "", "", "", "", -1, {}},
    // (any path reads; the session looks it up when the step runs)
    // clang-format off
    {"set Mixer/C1/volume value 0.25", "set", "", "", "Mixer/C1/volume", "value", 0, {}, 0, 0.25},
    {"set \"Mixer/C1/Quick Controls/QC7\" range -inf 1e12 notify", "set", "", "",
        "Mixer/C1/Quick Controls/QC7", "range", 0, {}, 0, -INFINITY, 1e12, true},
    {"set Mixer/C1/pan default nan", "set", "", "", "Mixer/C1/pan", "default", 0, {}, 0, NAN},
    {"set Mixer/C1/pan value inf", "set", "", "", "Mixer/C1/pan", "value", 0, {}, 0, INFINITY},
    {"set Mixer/C1/pan value 4.9406564584124654e-324 notify", "set", "", "", "Mixer/C1/pan",
        "value", 0, {}, 0, Limits::denorm_min(), 0.0, true},
    {"set Mixer/C1/pan value -1.7976931348623157e+308", "set", "", "", "Mixer/C1/pan",
        "value", 0, {}, 0, -Limits::max()},
    {"set Mixer/C1/pan value -0", "set", "", "", "Mixer/C1/pan", "value", 0, {}, 0, -0.0},
    {"set Mixer/C1/mute steps -5 notify", "set", "", "", "Mixer/C1/mute", "steps", -5, {},
        0, 0.0, 0.0, true},
    {"set Mixer/C1/pan text 70000 bytes of ff", "set", "", "", "Mixer/C1/pan", "text", 70000, {},
        255},
    {"host fails IHostParameter.getDisplayText", "host fails", "", "",
        "IHostParameter.getDisplayText", "", 1, {}},
    {"host fails IHostObject.getName from 3 text unterminated", "host fails", "", "",
        "IHostObject.getName", "unterminated", 3, {}},
    // clang-format on
    {"host answers normally", "host answers normally", "", "", "", "", 0, {}},
    {"passes 8 every 50 ms", "passes", "", "", "", "", 8, {}, 50},
};

// Each form read into its fields; and each written back reads as the same
// step.
TEST(ScenarioParser, ReadsEveryKindOfStepInEachForm) {
  for (const Accepted& c : kAccepted) {
    SCOPED_TRACE(c.line);
    Step step;
    std::string error;
    ASSERT_TRUE(parseStep(c.line, controlNames(), step, error)) << error;
    EXPECT_EQ(fields(step),
              std::make_tuple(std::string(c.kind), std::string(c.control), std::string(c.second),
                              std::string(c.text), std::string(c.value), c.number, c.bytes,
                              c.secondNumber, exactly(c.real), exactly(c.secondReal), c.notify));
    const std::string written = writeStep(step);
    Step again;
    ASSERT_TRUE(parseStep(written, controlNames(), again, error)) << written << ": " << error;
    EXPECT_EQ(fields(again), fields(step)) << written;
  }
}

// The recorder writes each step in one form: clicks with their sign, a
// short chord without its hold, a path with spaces in quotes, bytes in
// capitals.
TEST(ScenarioParser, WritesTheOneFormOfEachStep) {
  const std::pair<const char*, const char*> cases[] = {
      {"turn Pan -2 clicks", "turn Pan -2"},
      {"turn EQ1_Gain 3", "turn EQ1_Gain +3"},
      {"chord EQType AllBypass hold 0 ms", "chord EQType AllBypass"},
      {"expect parameter  \"KSX Control Room/Studio 2/mute\"  1",
       "expect parameter \"KSX Control Room/Studio 2/mute\" 1"},
      {"expect sent f0 0a", "expect sent F0 0A"},
      {"idle   20  ms", "idle 20 ms"},
      {"clock 3000 ms", "clock +3000 ms"},
      {"set Mixer/Channel1/pan value 0.1", "set Mixer/Channel1/pan value 0.10000000000000001"},
      {"set Mixer/Channel1/pan range +inf -1E12",
       "set Mixer/Channel1/pan range inf -1000000000000"},
      {"set Mixer/Channel1/pan text 0 bytes of 0a", "set Mixer/Channel1/pan text 0 bytes of 0A"},
      {"host fails IHostValue.getInt from 1 text null", "host fails IHostValue.getInt text null"},
  };
  for (const auto& [line, written] : cases) {
    Step step;
    std::string error;
    ASSERT_TRUE(parseStep(line, controlNames(), step, error)) << line << ": " << error;
    EXPECT_EQ(writeStep(step), written);
  }
}

struct Refused {
  const char* line;
  const char* what;
};

// A mistake is told with the file, the line number, what is wrong and the
// line; nothing of the scenario is kept.
TEST(ScenarioParser, RefusesAMistakeWithItsFileAndLine) {
  const Refused cases[] = {
      // Controls.
      {"turn EQ9_Gain +1", "unknown control \"EQ9_Gain\""},
      {"press", "a control name is missing"},
      {"chord Mute", "a control name is missing"},
      // Numbers.
      {"hold Mute 5", "expected a time as \"N ms\""},
      {"hold Mute five ms", "expected a time as \"N ms\""},
      {"idle -5 ms", "expected a time as \"N ms\""},
      {"idle 999999999999 ms", "expected a time as \"N ms\""},
      {"chord EQType AllBypass for 5 ms", "expected \"hold N ms\""},
      {"turn Pan 0", "expected a number of clicks other than 0"},
      {"fader 16384",
       "expected a fader position from 0 to 16383 (or \"fader touch\", \"fader "
       "release\")"},
      {"expect fader high", "expected a number"},
      // Words.
      {"automation write maybe", "expected on or off"},
      {"expect lamp Mute dim", "expected on, off or blinking"},
      {"expect sent F0 4", "expected bytes in hexadecimal, such as \"F0 43 10\""},
      {"expect sent", "expected bytes in hexadecimal, such as \"F0 43 10\""},
      // Arguments missing, words left over.
      {"fader",
       "expected a fader position from 0 to 16383 (or \"fader touch\", \"fader "
       "release\")"},
      {"select channel", "a channel name or number is missing"},
      {"expect page", "a name is missing"},
      {"expect parameter Mixer/Channel1/volume",
       "expected a parameter's path and the value it "
       "should have"},
      {"expect parameter \"Mixer/Channel1/Quick Controls 5", "the path's closing quote is missing"},
      {"tap Mute twice", "unexpected words after the step"},
      {"turn Pan 2 steps", "unexpected words after the step"},
      // The host as validate's random sessions drive it.
      {"send row 5", "expected \"value N\", N a 32-bit number"},
      {"send row 5 value 2147483648", "expected \"value N\", N a 32-bit number"},
      {"clock 5", "expected a time as \"[+|-]N ms\""},
      {"set Mixer/Channel1/pan",
       "expected value X, range LO HI, default X, steps N or text N bytes of HH"},
      {"set Mixer/Channel1/pan value", "expected a number (nan, inf and -inf too)"},
      {"set Mixer/Channel1/pan range 0 1e999", "expected a number (nan, inf and -inf too)"},
      {"set Mixer/Channel1/pan text 5 bytes of G0",
       "expected a display text as \"text N bytes of HH\""},
      {"set \"Mixer/Channel1/Quick Controls value 1", "the path's closing quote is missing"},
      {"set Mixer/Channel1/pan steps 3 loudly", "unexpected words after the step"},
      {"host fails getName", "expected an operation such as IHostParameter.getDisplayText"},
      {"host fails IHostObject.getName from 0", "expected \"from N\", N from 1"},
      {"host fails IHostObject.getName text short",
       "expected text null, empty, overlong or unterminated"},
      {"passes 3", "expected \"every N ms\""},
      {"passes -1 every 5 ms", "expected a number, 0 or more"},
      // Steps.
      {"jump Mute", "unknown step \"jump\""},
      {"select track 1", "\"select\" is followed by channel, page or index"},
      {"host answers", "\"host\" is followed by fails or answers"},
      {"expect colour red", "\"expect\" is followed by parameter, lamp, fader, page, mode or sent"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string text = "# line 1 is a comment\n\ntap Mute\n" + std::string(c.line) + "\n";
    Scenario scenario;
    std::string error;
    EXPECT_FALSE(parseScenario("refused.scn", text, controlNames(), scenario, error));
    EXPECT_EQ(error, "refused.scn:4: " + std::string(c.what) + ": " + c.line);
    // A single line says the same without a file.
    Step step;
    std::string alone;
    EXPECT_FALSE(parseStep(c.line, controlNames(), step, alone));
    EXPECT_EQ(alone, c.what);
  }
}

// Comments, blank lines and Windows line ends carry no step; each step
// keeps its file and line, and its line with single spaces.
TEST(ScenarioParser, SkipsCommentsAndBlankLines) {
  const std::string text =
      "# The demo.\r\n"
      "\r\n"
      "   \t \n"
      "tap   Mute   # the lamp goes on\r\n"
      "#expect lamp Mute off\n"
      "expect parameter \"Mixer/Channel1/Quick Controls/QuickControl7\"   64\n"
      "idle 20 ms";
  Scenario scenario;
  std::string error;
  ASSERT_TRUE(parseScenario("demo.scn", text, controlNames(), scenario, error)) << error;
  EXPECT_EQ(scenario.name, "demo.scn");
  ASSERT_EQ(scenario.steps.size(), 3u);
  const std::pair<const char*, const char*> expected[] = {
      {"demo.scn:4", "tap Mute"},
      {"demo.scn:6", "expect parameter \"Mixer/Channel1/Quick Controls/QuickControl7\" 64"},
      {"demo.scn:7", "idle 20 ms"},
  };
  for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
    EXPECT_EQ(scenario.steps[i].where, expected[i].first);
    EXPECT_EQ(scenario.steps[i].line, expected[i].second);
  }
  EXPECT_EQ(scenario.steps[1].value, "64");

  ASSERT_TRUE(parseScenario("empty.scn", "# nothing\n\n", controlNames(), scenario, error));
  EXPECT_TRUE(scenario.steps.empty());
  Step step;
  EXPECT_FALSE(parseStep("  # only a comment", controlNames(), step, error));
  EXPECT_EQ(error, "no step in the line");
}

}  // namespace
}  // namespace Corvalune::Host
