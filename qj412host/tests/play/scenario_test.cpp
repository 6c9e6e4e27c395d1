/*
 * Checks how lines of scenario text become steps, how steps are written back as text, and what is
 * said of a line that is refused. Tables of lines run through parseStep, which judges one line
 * alone, and through parseScenario, which adds the file and line number, looks names up in the
 * project as the earlier steps leave it, and gathers the host settings into a setup. writeStep
 * closes the circle: its text must read as the same step again. Steps are only read and written
 * here, never run.
 */
#include "qj412host/play/scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace Corvalune::Host {
namespace {

using Bytes = std::vector<unsigned char>;
using Limits = std::numeric_limits<double>;

// A real number exactly, "nan" for any NaN.
std::string exactly(double value) {
  // The longest finite double in this form, such as -0x1.fffffffffffffp+1023, takes 24 characters,
  // so 64 leave ample room.
  char text[64];
  // The hexadecimal form loses no bit, so two texts are equal only for the same number. It also
  // keeps the sign of zero, which == would not: the row that sets -0 must not pass with a plain 0.
  std::snprintf(text, sizeof text, "%a", value);
  // A NaN is unequal even to itself and may be printed with a sign, so one fixed word stands for
  // all of them and lets the row with "default nan" compare equal.
  return std::isnan(value) ? "nan" : text;
}

// What a step carries, to compare one with another.
auto fields(const Step& step) {
  // The name is copied into a string so that kinds compare by their words and not by pointer, and
  // a step without a kind still gives a value instead of reading through null. A step's line and
  // place are left out, because the same step may come from differently worded lines. The order
  // here must match the tuple built from the table in ReadsEveryKindOfStepInEachForm.
  return std::make_tuple(std::string(step.kind != nullptr ? step.kind->name : "(none)"),
                         step.control, step.second, step.text, step.value, step.number, step.bytes,
                         step.secondNumber, exactly(step.real), exactly(step.secondReal),
                         step.notify, exactly(step.tolerance));
}

// One line and the fields it must fill. The rows are filled by position, so a member added or
// moved here shifts the values of the rows; the members from secondNumber on have defaults, which
// lets a row stop after its bytes.
struct Accepted {
  const char* line;
  // The kind may be more than the first word: "fader 0" is of kind "fader" but "fader touch" is a
  // kind of its own, and so is "clock back" beside "clock".
  const char* kind;
  const char* control;
  // Holds the second key of a chord, and for "host product" the build, which stays empty when the
  // line names none.
  const char* second;
  // A name or a path, without its quotes and with runs of spaces made one: "select   channel
  // Audio   In" gives "Audio In". A channel number stays text as well, so "select channel 2" gives
  // "2" here and leaves number at 0.
  const char* text;
  // Either what is expected, kept as text ("-0.1 dB" is not turned into a number), or the word
  // that picks a form of the step, such as "range" for set or "unterminated" for a failing host
  // call.
  const char* value;
  // Its meaning depends on the kind: milliseconds for idle, signed clicks for turn, a row for send
  // row, a length in bytes for a display text, 1 or 0 for on or off, yes or no, input or output.
  // For "host fails" it is the call from which it fails, 1 when the line does not say.
  int number;
  // Filled by "expect sent" alone; the digits may be in either case, so 3e reads as 0x3E.
  Bytes bytes;
  // The second whole number of a line: the value of "send row", the milliseconds between passes,
  // or the byte that fills a display text, where ff gives 255. The row with -2147483647 - 1
  // expects the smallest 32-bit number, spelled so because 2147483648 by itself does not fit an
  // int.
  int secondNumber = 0;
  // The number given to "set" as value or default, and the low end of a range. Infinities, NaN,
  // the smallest denormal and the largest double must all arrive unchanged.
  double real = 0.0;
  // The high end of a range: "range -inf 1e12" puts minus infinity in real and 1e12 here.
  double secondReal = 0.0;
  // True when the line of a "set" step ends in the word notify.
  bool notify = false;
  // -1 means that the line has no "within". Zero cannot say that, because "within 0" is a
  // tolerance of its own; a negative one is refused in a line, so the two never meet.
  double tolerance = -1.0;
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
    // The host and its project.
    {"open project", "open project", "", "", "", "", 0, {}},
    {"clock back 250 ms", "clock back", "", "", "", "", 250, {}},
    // Expectations.
    // clang-format off
    {"expect parameter Mixer/Channel1/volume 0.5 within 1e-6", "expect parameter", "", "",
        "Mixer/Channel1/volume", "0.5", 0, {}, 0, 0.0, 0.0, false, 1e-6},
    {"expect parameter \"KSX Control Room/Studio 2/volume\" 0.78 within 0", "expect parameter",
        "", "", "KSX Control Room/Studio 2/volume", "0.78", 0, {}, 0, 0.0, 0.0, false, 0.0},
    {"expect touched Mixer/Channel1/EQ/4131", "expect touched", "", "", "Mixer/Channel1/EQ/4131",
        "", 0, {}},
    {"expect released \"Mixer/Channel1/Quick Controls/QuickControl2\"", "expect released", "",
        "", "Mixer/Channel1/Quick Controls/QuickControl2", "", 0, {}},
    {"expect lamp Mute steady on", "expect lamp", "Mute", "", "", "steady on", 0, {}},
    {"expect lamp Function2 steady off", "expect lamp", "Function2", "", "", "steady off", 0, {}},
    {"expect selected MidiChannel", "expect selected", "", "", "MidiChannel", "", 0, {}},
    {"expect command Project/Folding: Fold Tracks", "expect command", "", "",
        "Project/Folding: Fold Tracks", "", 0, {}},
    {"expect nothing sent", "expect nothing sent", "", "", "", "", 0, {}},
    // The host's settings.
    {"host product \"Lumora Spark 5\" version 5.0.1 build \"Build 7\"", "host product",
        "", "Build 7", "Lumora Spark 5", "5.0.1", 0, {}},
    {"host product Pellix version 4.2.0", "host product", "", "", "Pellix", "4.2.0", 0, {}},
    {"host control room no", "host control room", "", "", "", "", 0, {}},
    {"host precision Mixer/Channel1/EQ/4131 1", "host precision", "", "",
        "Mixer/Channel1/EQ/4131", "", 1, {}},
    {"host steps \"Mixer/Channel1/Quick Controls/QuickControl8\" 1", "host steps", "", "",
        "Mixer/Channel1/Quick Controls/QuickControl8", "", 1, {}},
    {"host controller ports no", "host controller ports", "", "", "", "", 0, {}},
    {"host port \"USB MIDI 1\" input", "host port", "", "", "USB MIDI 1", "", 1, {}},
    {"host port Thru output", "host port", "", "", "Thru", "", 0, {}},
    {"host knows the controller yes", "host knows the controller", "", "", "", "", 1, {}},
    {"host reports mode again yes", "host reports mode again", "", "", "", "", 1, {}},
    {"host notifies from worker thread", "host notifies from", "", "", "", "worker", 0, {}},
    // clang-format on
};

// Each form read into its fields; and each written back reads as the same
// step.
TEST(ScenarioParser, ReadsEveryKindOfStepInEachForm) {
  for (const Accepted& c : kAccepted) {
    // Names the table row in a failure, which would otherwise show only this shared source line.
    SCOPED_TRACE(c.line);
    Step step;
    std::string error;
    // Ends the whole test at the first line that does not read, since the fields of a failed step
    // mean nothing; the rows after it are then not tried.
    ASSERT_TRUE(parseStep(c.line, controlNames(), step, error)) << error;
    // The real numbers pass through exactly on both sides, so NaN matches NaN and -0 does not
    // match 0.
    EXPECT_EQ(fields(step),
              std::make_tuple(std::string(c.kind), std::string(c.control), std::string(c.second),
                              std::string(c.text), std::string(c.value), c.number, c.bytes,
                              c.secondNumber, exactly(c.real), exactly(c.secondReal), c.notify,
                              exactly(c.tolerance)));
    // The written text may differ from the line in the table: "turn EQ1_Gain 3" comes back as
    // "turn EQ1_Gain +3". So the fields are compared and not the words, and both must give number
    // 3.
    const std::string written = writeStep(step);
    // A new step, so that a field the second reading fails to fill shows up as a difference
    // instead of keeping the first reading's value.
    Step again;
    ASSERT_TRUE(parseStep(written, controlNames(), again, error)) << written << ": " << error;
    EXPECT_EQ(fields(again), fields(step)) << written;
  }
}

// The recorder writes each step in one form: clicks with their sign, a
// short chord without its hold, a path with spaces in quotes, bytes in
// capitals.
TEST(ScenarioParser, WritesTheOneFormOfEachStep) {
  // What equals the default is left out: "hold 0 ms" and "from 1" vanish. A number for "set" is
  // written with enough digits to read back as the same double, so 0.1 becomes
  // 0.10000000000000001, while the tolerance 0.000001 takes the short form 1e-06. Spaces inside
  // quotes are made one too, as in "Lumora Grove 4".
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
      {"expect parameter Mixer/Channel1/volume 0.5 within 0.000001",
       "expect parameter Mixer/Channel1/volume 0.5 within 1e-06"},
      {"expect lamp  Mute  steady   on", "expect lamp Mute steady on"},
      {"host product   \"Lumora  Grove 4\"  version 4.5.0",
       "host product \"Lumora Grove 4\" version 4.5.0"},
      {"host notifies from main  thread", "host notifies from main thread"},
  };
  for (const auto& [line, written] : cases) {
    Step step;
    std::string error;
    ASSERT_TRUE(parseStep(line, controlNames(), step, error)) << line << ": " << error;
    // Here the text itself counts, unlike in the test above, where two different texts may pass as
    // the same step.
    EXPECT_EQ(writeStep(step), written);
  }
}

// Lines that are wrong by themselves, whatever the project holds; names the project lacks have
// their own test below. The limits are tried from outside: 16384 is one past the last fader
// position, and 2147483647 ms would fit an int but is over the 100000000 allowed for a time.
struct Refused {
  const char* line;
  // The whole message, compared word for word, without file, line number or the line itself.
  // Changing a wording in the parser means changing it here.
  const char* what;
};

// Every mistake a single line can make, with what is said of it: what was
// wrong and what is allowed.
const Refused kRefused[] = {
    // Controls.
    {"turn EQ9_Gain +1", "unknown control \"EQ9_Gain\""},
    {"press", "a control name is missing"},
    {"chord Mute", "a control name is missing"},
    // Numbers.
    {"hold Mute 5", "expected a time as \"N ms\""},
    {"hold Mute five ms", "expected a time as \"N ms\", N from 0 to 100000000, not \"five\""},
    {"idle -5 ms", "expected a time as \"N ms\", N from 0 to 100000000, not \"-5\""},
    {"idle 999999999999 ms",
     "expected a time as \"N ms\", N from 0 to 100000000, not \"999999999999\""},
    {"idle 2147483647 ms",
     "expected a time as \"N ms\", N from 0 to 100000000, not \"2147483647\""},
    {"clock back 1.5 ms", "expected a time as \"N ms\", N from 0 to 100000000, not \"1.5\""},
    {"chord EQType AllBypass for 5 ms", "expected \"hold N ms\""},
    {"turn Pan 0", "expected a number of clicks as [+|-]N, N from 1 to 100000000, not \"0\""},
    {"turn Pan NaN", "expected a number of clicks as [+|-]N, N from 1 to 100000000, not \"NaN\""},
    {"turn Pan 1e20", "expected a number of clicks as [+|-]N, N from 1 to 100000000, not \"1e20\""},
    {"turn Pan", "expected a number of clicks as [+|-]N, N from 1 to 100000000"},
    {"fader 16384",
     "expected a fader position from 0 to 16383 (or \"fader touch\", \"fader "
     "release\")"},
    {"expect fader high", "expected a number"},
    // Words.
    {"automation write maybe", "expected on or off, not \"maybe\""},
    {"expect lamp Mute dim", "expected on, off, blinking, steady on or steady off, not \"dim\""},
    {"expect lamp Mute steady blinking", "expected steady on or steady off, not \"blinking\""},
    {"expect sent F0 4", "expected bytes in hexadecimal, such as \"F0 43 10\""},
    {"expect sent", "expected bytes in hexadecimal, such as \"F0 43 10\""},
    // Arguments missing, words left over.
    {"fader",
     "expected a fader position from 0 to 16383 (or \"fader touch\", \"fader "
     "release\")"},
    {"select channel", "a channel name or number is missing"},
    {"remove channel", "a channel name or number is missing"},
    {"expect selected", "a channel name or number is missing"},
    {"expect touched", "a parameter's path is missing"},
    {"expect released \"Mixer/Channel1/Quick Controls", "the path's closing quote is missing"},
    {"expect command", "a name is missing"},
    {"expect nothing sent F0", "unexpected words after the step"},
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
    {"clock 5", "expected a time as \"[+|-]N ms\" (or \"clock back N ms\")"},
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
    // Tolerances.
    {"expect parameter Mixer/Channel1/volume 0.5 within -1",
     "expected a tolerance as \"within X\", X a number 0 or more, not \"-1\""},
    {"expect parameter Mixer/Channel1/volume 0.5 within nan",
     "expected a tolerance as \"within X\", X a number 0 or more, not \"nan\""},
    {"expect parameter Mixer/Channel1/volume -6.0 dB within 0.1",
     "a value within a tolerance is a number, not \"-6.0 dB\""},
    // A step of the wrong kind for its control.
    {"hold Pan 100 ms",
     "\"Pan\" is a knob; hold takes a key (a knob is turned with turn Pan +N or -N)"},
    {"press FaderPos",
     "\"FaderPos\" is the fader; press takes a key (the fader is moved with fader N, touched "
     "with fader touch and fader release)"},
    {"chord Mute NexusKnob",
     "\"NexusKnob\" is the jog wheel; chord takes a key (the jog wheel is turned with turn "
     "NexusKnob +N or -N)"},
    {"turn Mute +1",
     "\"Mute\" is a key; turn takes a knob or the jog wheel (a key is worked with press, "
     "release, tap, hold and chord)"},
    {"turn FaderPos +3",
     "\"FaderPos\" is the fader; turn takes a knob or the jog wheel (the fader is moved with "
     "fader N, touched with fader touch and fader release)"},
    {"expect lamp Pan on", "\"Pan\" is a knob without a lamp; expect lamp takes a key with a lamp"},
    {"expect lamp FaderTouch off",
     "\"FaderTouch\" is a key without a lamp; expect lamp takes a key with a lamp"},
    // The host's settings.
    {"host control room maybe", "expected yes or no, not \"maybe\""},
    {"host precision Mixer/Channel1/EQ/4131 12",
     "expected a number of decimals from 0 to 9, not \"12\""},
    {"host steps Mixer/Channel1/pan -1", "expected a number, 0 or more"},
    {"host product \"Lumora Grove 4\" 4.5.0",
     "expected a product as NAME version V [build B], in double quotes when it has spaces"},
    {"host port \"USB MIDI 1\" both",
     "expected a port as NAME input|output, NAME in double quotes when it has spaces"},
    {"host notifies from worker", "expected main thread or worker thread"},
    // Steps.
    {"jump Mute", "unknown step \"jump\""},
    {"select", "\"select\" is followed by channel, page or index"},
    {"select track 1", "\"select\" is followed by channel, page or index, not \"track\""},
    {"transport pause", "\"transport\" is followed by start or stop, not \"pause\""},
    {"host answers", "\"host answers\" is followed by normally"},
    {"host reports mode", "\"host reports mode\" is followed by again"},
    {"host colour red",
     "\"host\" is followed by product, control, precision, steps, controller, "
     "port, knows, reports, notifies, fails or answers, not \"colour\""},
    {"expect colour red",
     "\"expect\" is followed by parameter, touched, released, lamp, fader, page, mode, "
     "selected, command, sent or nothing, not \"colour\""},
};

// A mistake is told with the file, the line number, what is wrong and the
// line; nothing of the scenario is kept.
TEST(ScenarioParser, RefusesAMistakeWithItsFileAndLine) {
  for (const Refused& c : kRefused) {
    SCOPED_TRACE(c.line);
    // Puts the wrong line fourth, after a comment, a blank line and a good step. The first two
    // make no step but must still count, or the number in the message would not match the file.
    const std::string text = "# line 1 is a comment\n\ntap Mute\n" + std::string(c.line) + "\n";
    Scenario scenario;
    std::string error;
    // Expects rather than asserts, so one wrong row does not hide the others; the checks below
    // work on strings that exist in either case.
    EXPECT_FALSE(parseScenario("refused.scn", text, controlNames(), scenario, error));
    // The parts are joined as file, line number, mistake and line, for example: refused.scn:4:
    // unknown step "jump": jump Mute. The line can be compared as it stands because the rows have
    // single spaces and no comment.
    EXPECT_EQ(error, "refused.scn:4: " + std::string(c.what) + ": " + c.line);
    // A single line says the same without a file.
    Step step;
    // A string of its own, so that the text left by parseScenario cannot pass for the answer of
    // parseStep.
    std::string alone;
    EXPECT_FALSE(parseStep(c.line, controlNames(), step, alone));
    EXPECT_EQ(alone, c.what);
  }
}

// What a step names must be in the built-in project as the steps before it
// leave it, and on the host the settings make: refused before anything runs,
// in the words the session uses for what it cannot find.
TEST(ScenarioParser, RefusesWhatTheProjectDoesNotHave) {
  // The built-in project's channels in their order, which matters twice: the message lists them
  // so, and a channel may be named by its number, counted from 1.
  const std::vector<std::string> channels = {"Channel1", "Channel2", "Channel3", "MidiChannel"};
  // The first two pages exist only with a control room; after "host control room no" User
  // Assignable alone is left.
  const std::vector<std::string> pages = {"Studio Control", "Monitor Control", "User Assignable"};
  struct Case {
    // Each of these lines must end in a newline, since the line under test is joined on directly
    // and the newlines are counted to find its number.
    const char* before;  // lines before the refused one
    const char* line;
    // A string and not a literal, because it is built by noChannel, noPage or noParameter, the
    // functions that give the session its words.
    std::string what;
  };
  // The project changes line by line as the text is read. After "add channel" and "remove channel
  // Channel2" the message must list Channel1, Channel3, MidiChannel and Channel4: the added one
  // comes last, behind MidiChannel. The last case is about order and not about names: a host
  // setting after a step is refused, though the same line is fine at the top.
  const Case cases[] = {
      {"", "select channel Channel9", noChannel("Channel9", channels)},
      {"", "remove channel 5", noChannel("5", channels)},
      {"", "expect selected Audio", noChannel("Audio", channels)},
      {"add channel\nremove channel Channel2\n", "select channel Channel2",
       noChannel("Channel2", {"Channel1", "Channel3", "MidiChannel", "Channel4"})},
      {"", "select page Mixer", noPage("Mixer", pages)},
      {"host control room no\n", "select page Studio Control",
       noPage("Studio Control", {"User Assignable"})},
      {"", "expect parameter Mixer/Channel9/volume 1", noParameter("Mixer/Channel9/volume")},
      {"", "expect touched Mixer/Channel1/EQ/9999", noParameter("Mixer/Channel1/EQ/9999")},
      {"", "set Mixer/Channel1/loudness value 1", noParameter("Mixer/Channel1/loudness")},
      {"", "host precision \"Mixer/Channel1/Quick Controls/QC1\" 1",
       noParameter("Mixer/Channel1/Quick Controls/QC1")},
      {"remove channel MidiChannel\n", "expect released Mixer/MidiChannel/pan",
       noParameter("Mixer/MidiChannel/pan")},
      {"tap Mute\n", "host reports mode again yes",
       "host settings come before the first step (at the top of the scenario)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string before = c.before;
    const std::string text = before + c.line + "\n";
    const int line = 1 + static_cast<int>(std::count(before.begin(), before.end(), '\n'));
    Scenario scenario;
    std::string error;
    EXPECT_FALSE(parseScenario("names.scn", text, controlNames(), scenario, error));
    EXPECT_EQ(error, "names.scn:" + std::to_string(line) + ": " + c.what + ": " + c.line);
  }
  // The cases above build what they expect with this same function, so they would agree with any
  // wording. The full sentence is spelled out here once to hold the words, the joining with commas
  // and "and", and the range of numbers.
  EXPECT_EQ(noChannel("X", channels),
            "no channel \"X\" in the project: the channels are Channel1, Channel2, Channel3 and "
            "MidiChannel, by name or by number from 1 to 4");
  // The same for pages, which are offered by name only and so have no range of numbers.
  EXPECT_EQ(noPage("Mixer", pages),
            "no page \"Mixer\": the pages are Studio Control, Monitor Control and User Assignable");

  // What the steps before make is there: an added channel by name and by
  // number, its parameters, the control-room pages with a control room.
  const char* fine =
      "add channel\n"
      "select channel Channel4\n"
      "select channel 5\n"
      "expect touched Mixer/Channel4/volume\n"
      "select page Studio Control\n"
      "expect parameter \"KSX Control Room/Studio 2/mute\" On\n";
  Scenario scenario;
  std::string error;
  // With four channels at the start, the added one is called Channel4 but has number 5, so both
  // select lines mean the same channel. Number 5 without the added channel is refused in the cases
  // above.
  EXPECT_TRUE(parseScenario("fine.scn", fine, controlNames(), scenario, error)) << error;
}

// The settings at the top make the workstation's setup, and are kept apart
// from the steps.
TEST(ScenarioParser, HostSettingsMakeTheSetup) {
  const char* text =
      "# The host.\n"
      "host product \"Pellix 4\" version 4.2.0 build \"Build 9\"\n"
      "host control room no\n"
      "host precision Mixer/Channel1/EQ/4131 1\n"
      "host steps Mixer/Channel1/Panner/panX 2\n"
      "host controller ports no\n"
      "host port \"USB MIDI 1\" input\n"
      "host port Thru output\n"
      "host knows the controller yes\n"
      "host reports mode again yes\n"
      "host notifies from worker thread\n"
      "\n"
      "tap Mute\n";
  Scenario scenario;
  std::string error;
  // Everything below reads what this call filled in, so there is no point in going on after a
  // failure.
  ASSERT_TRUE(parseScenario("host.scn", text, controlNames(), scenario, error)) << error;
  // Settings are counted apart from steps: the ten lines do not appear among the steps, and the
  // step does not appear here.
  EXPECT_EQ(scenario.settings.size(), 10u);
  ASSERT_EQ(scenario.steps.size(), 1u);
  // The step keeps its line in the file, 13, and not its place among the steps, which would be 1.
  EXPECT_EQ(scenario.steps[0].where, "host.scn:13");
  // A reference into the scenario and not a copy, so once the scenario is parsed into again below
  // it shows the new setup. That is why the later checks name scenario.setup afresh.
  const Sim::SimWorkstation::Setup& setup = scenario.setup;
  EXPECT_EQ(std::make_tuple(setup.productName, setup.productVersion, setup.productBuild),
            std::make_tuple(std::string("Pellix 4"), std::string("4.2.0"), std::string("Build 9")));
  // The settings in the text are mostly the opposite of what a host without settings has, as the
  // end of this test shows; a setting that was read but not applied would therefore be seen.
  EXPECT_FALSE(setup.controlRoom);
  using Paths = std::vector<std::pair<std::string, int32>>;
  // Path and number stay together as a pair, here one decimal for the parameter; the step counts
  // below have the same form.
  EXPECT_EQ(setup.precisions, (Paths{{"Mixer/Channel1/EQ/4131", 1}}));
  EXPECT_EQ(setup.stepCounts, (Paths{{"Mixer/Channel1/Panner/panX", 2}}));
  EXPECT_FALSE(setup.controllerPorts);
  // Asserted, because the next check reads both elements by index.
  ASSERT_EQ(setup.systemPorts.size(), 2u);
  // The ports keep the order of their lines. True stands for input, so "Thru output" gives false.
  EXPECT_EQ(std::make_tuple(setup.systemPorts[0].name, setup.systemPorts[0].input,
                            setup.systemPorts[1].name, setup.systemPorts[1].input),
            std::make_tuple(std::string("USB MIDI 1"), true, std::string("Thru"), false));
  EXPECT_TRUE(setup.controllerKnown);
  EXPECT_TRUE(setup.reportsModeAgain);
  EXPECT_TRUE(setup.notifiesFromWorker);

  // Without settings: the host every scenario ran on before.
  ASSERT_TRUE(parseScenario("plain.scn", "tap Mute\n", controlNames(), scenario, error));
  // The same scenario object is parsed into a second time, so this also shows that the ten
  // settings from before are replaced and not added to.
  EXPECT_TRUE(scenario.settings.empty());
  // These are the values a scenario gets when it says nothing: a control room and controller ports
  // are there, the mode is not reported again, and notifications do not come from a worker thread.
  EXPECT_TRUE(scenario.setup.controlRoom);
  EXPECT_TRUE(scenario.setup.controllerPorts);
  EXPECT_FALSE(scenario.setup.reportsModeAgain);
  EXPECT_FALSE(scenario.setup.notifiesFromWorker);
  // No product name is made up when none is given; the field stays empty.
  EXPECT_TRUE(scenario.setup.productName.empty());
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
  // Asserted, since the loop below uses the number of steps to index the three expected pairs and
  // would run past them if there were more.
  ASSERT_EQ(scenario.steps.size(), 3u);
  const std::pair<const char*, const char*> expected[] = {
      {"demo.scn:4", "tap Mute"},
      {"demo.scn:6", "expect parameter \"Mixer/Channel1/Quick Controls/QuickControl7\" 64"},
      {"demo.scn:7", "idle 20 ms"},
  };
  // The line is kept without its trailing comment, its carriage return and its extra spaces, so
  // "tap   Mute   # the lamp goes on" becomes "tap Mute". The quotes around a path stay in the
  // line, though the path field has none.
  for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
    EXPECT_EQ(scenario.steps[i].where, expected[i].first);
    EXPECT_EQ(scenario.steps[i].line, expected[i].second);
  }
  // The path has a space in it, so this holds only if the closing quote, and not the first space,
  // ends the path.
  EXPECT_EQ(scenario.steps[1].value, "64");

  // A text without steps is a valid, empty scenario, and the three steps left in the object from
  // the parse above must be gone.
  ASSERT_TRUE(parseScenario("empty.scn", "# nothing\n\n", controlNames(), scenario, error));
  EXPECT_TRUE(scenario.steps.empty());
  Step step;
  // Alone, the same kind of line is an error: parseStep promises a step when it answers true, and
  // here it has none to give.
  EXPECT_FALSE(parseStep("  # only a comment", controlNames(), step, error));
  EXPECT_EQ(error, "no step in the line");
}

}  // namespace
}  // namespace Corvalune::Host
