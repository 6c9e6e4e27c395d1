/*
 * Checks what the module tells the host during connectHost, using simulated host objects that log
 * the calls they receive as lines of text. Small builder functions put together the expected lines
 * for each page, and fullSetup joins them in the order in which the module must make the calls.
 * The tests compare that list with the actual log, so order and argument text both count. The
 * failure cases start from the same full list and take out or rewrite the lines that a null object
 * affects. The remaining tests cover the start of the worker threads, refused connections and the
 * references held between connect and disconnect.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "device/device_protocol.h"
#include "simhost/core/sim_wait.h"
#include "tests/remote/remote_fixture.h"

namespace Corvalune {
namespace {

using Test::PublishedHostRoot;
using Lines = std::vector<std::string>;

// Adds at the end, because the lists are later compared element by element in order. The two
// arguments must be different vectors, since a vector may not insert a range of its own elements.
void append(Lines& lines, const Lines& more) {
  lines.insert(lines.end(), more.begin(), more.end());
}

// Searching backwards from position 0 can only match at the very start, so the rest of the text is
// not scanned. A prefix longer than the text gives npos and therefore false.
bool startsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

// --- what the host must be told, as the device's documentation lists it ------

Lines capabilitiesAndControls() {
  Lines lines = {
      "remote.setFeature(midi, 1)", "remote.setFeature(ftch, 1)",   "remote.setFeature(wrng, 24)",
      "remote.setFeature(miex, 1)", "remote.setFeature(casg, 1)",   "remote.setFeature(dsso, 1)",
      "remote.setFeature(?scr, 1)", "remote.setDefaultCommands(5)",
  };
  // The expected lines come from the module's own table, one per row in table order, so a new row
  // needs no change here. That the host gets the very rows of that table is checked by a separate
  // test through their addresses.
  for (const ControlDescriptor& control : controlTable)
    lines.push_back(std::string("remote.declareControl(") + control.name + ")");
  return lines;
}

// Builds the block that the three pages share, differing only in the page name inside the
// prefixes. For "Studio Control" the jog prefix becomes "assignable[Studio Control/Jog].", which
// is how the log names an object created on a page. Changing a line here changes the expectation
// for each of the pages.
Lines commonBindings(const std::string& page) {
  const std::string p = "page[" + page + "].";
  const std::string jog = "assignable[" + page + "/Jog].";
  const std::string knob = "assignable[" + page + "/NexusKnob].";
  Lines lines = {
      p + "addMode(Default)",
      p + "addMode(Jog Mode)",
      p + "addMode(Nexus Knob Mode)",
      p + "addMode(Restless)",
      p + "bindCommand(Jog Mode, Lock, Remote, Restless, 769)",
      p + "bindCommand(Restless, Lock, Remote, Jog Mode, 769)",
      p + "bindCommand(Jog Mode, Jog, Remote, Nexus Knob Mode, 769)",
      p + "bindCommand(Restless, Jog, Remote, Nexus Knob Mode, 769)",
      p + "bindParameter(Default, Rewind, Transport, -1, rewind, 512)",
      p + "bindParameter(Default, Forward, Transport, -1, forward, 512)",
      p + "bindParameter(Default, Play, Transport, -1, start, 513)",
      p + "bindParameter(Default, Stop, Transport, -1, stop, 513)",
      p + "bindParameter(Default, Record, Transport, -1, record, 769)",
      p + "bindParameter(Default, Cycle, Transport, -1, cycle, 769)",
      p + "bindCommand(Default, Home, Transport, Locate Previous Marker, 1)",
      p + "bindCommand(Default, End, Transport, Locate Next Marker, 1)",
      p + "bindCommand(Default, PrevCH, Project, Select Track: Prev, 1)",
      p + "bindCommand(Default, NextCH, Project, Select Track: Next, 1)",
      p + "bindParameter(Default, FaderTouch, Mixer, -2, volume, 4096)",
      p + "bindParameter(Default, FaderPos, Mixer, -2, volume, 0)",
  };
  // The knob kind is the outer loop, so the twelve lines run EQ1_Q to EQ4_Q, then EQ1_Freq to
  // EQ4_Freq, then the Gain knobs. Swapping the loops would give the same lines in an order that
  // fails the comparison.
  for (const char* knobKind : {"Q", "Freq", "Gain"}) {
    for (int band = 1; band <= 4; ++band) {
      const std::string b = std::to_string(band);
      lines.push_back(p + "bindParameter(Default, EQ" + b + "_" + knobKind +
                      ", Mixer, -2, eqs/band" + b + ":type, 0)");
    }
  }
  // Each assignable is created through the page and then filled through its own prefix. The
  // creating line therefore stays in the log even when creation yields null, and only the lines
  // with the assignable prefix disappear.
  append(lines, {
                    p + "createAssignable(Wheel, Jog, 0, -1, 0)",
                    jog + "assignControl(Jog Mode, NexusKnob, wheel)",
                    jog + "assignControl(Restless, NexusKnob, wheel)",
                    p + "createAssignable(Encoder, NexusKnob, 1, -1, 0)",
                    knob + "assignControl(Nexus Knob Mode, NexusKnob, 1:dial)",
                    knob + "assignControl(Nexus Knob Mode, Lock, 1:switch)",
                    knob + "setDefaultAssignment(Default:Assignable)",
                });
  // Pairs of control name and mixer parameter path. The rows are in declaration order, so sorting
  // them would break the comparison.
  const char* const strip[][2] = {
      {"Mute", "mute"},
      {"Solo", "solo"},
      {"AutoR", "readEnable"},
      {"AutoW", "writeEnable"},
      {"Monitor", "monitor"},
      {"RecReady", "recordEnable"},
      {"EditCH", "editSetting"},
      {"EditKSXi", "editSynth"},
      {"EQ1_ON", "eqs/band1:on"},
      {"EQ2_ON", "eqs/band2:on"},
      {"EQ3_ON", "eqs/band3:on"},
      {"EQ4_ON", "eqs/band4:on"},
      {"AllBypass", "eqs:bypass"},
  };
  for (const auto& row : strip)
    lines.push_back(p + "bindParameter(Default, " + row[0] + ", Mixer, -2, " + row[1] + ", 769)");
  // Button and send slot share the same number, both counted from 1: virtButton3 goes with
  // sends/slot3.
  for (int n = 1; n <= 8; ++n) {
    const std::string s = std::to_string(n);
    lines.push_back(p + "bindParameter(Default, virtButton" + s + ", Mixer, -2, sends/slot" + s +
                    ":on, 769)");
  }
  return lines;
}

// Expected lines that only the studio page has, following its common block. Modes count from 1 but
// the control-room index counts from 0, so CR Studio 3 is bound with index 2.
Lines studioPart() {
  const std::string p = "page[Studio Control].";
  Lines lines;
  for (int n = 1; n <= 4; ++n) lines.push_back(p + "addMode(CR Studio " + std::to_string(n) + ")");
  lines.push_back(p + "createMap(Control-Studio, Studio Map)");
  lines.push_back("map[Studio Control/Studio Map].setMapCount(4)");
  for (int n = 1; n <= 4; ++n) {
    const std::string s = std::to_string(n);
    lines.push_back(p + "bindCommand(Default, Function" + s + ", Remote, CR Studio " + s +
                    ", 769)");
  }
  // The buttons of the four studios come first and their knobs after them, which is why there are
  // two loops. A single loop would alternate button and knob and no longer match the log.
  for (int n = 1; n <= 4; ++n)
    lines.push_back(p + "bindControlRoom(CR Studio " + std::to_string(n) +
                    ", ValueButton, KSX Control Room, " + std::to_string(n - 1) +
                    ", mute, 769, Studio Map)");
  for (int n = 1; n <= 4; ++n)
    lines.push_back(p + "bindControlRoom(CR Studio " + std::to_string(n) +
                    ", ValueKnob, KSX Control Room, " + std::to_string(n - 1) +
                    ", volume, 0, Studio Map)");
  return lines;
}

// Expected lines that only the monitor page has. Its map has a count of 1 and its control-room
// bindings use index 0 in the Default mode, so no extra modes are added here.
Lines monitorPart() {
  const std::string p = "page[Monitor Control].";
  Lines lines = {
      p + "createMap(Control-Room, Monitor Map)",
      "map[Monitor Control/Monitor Map].setMapCount(1)",
      p + "bindControlRoom(Default, ValueButton, KSX Control Room, 0, mute, 769, Monitor Map)",
      p + "bindControlRoom(Default, ValueKnob, KSX Control Room, 0, volume, 0, Monitor Map)",
  };
  // On this page the function keys select outputs: Function2 is bound to outputSelect2. That is
  // why fullSetup asks functionGroup to leave the keys out for this page.
  for (int n = 1; n <= 4; ++n) {
    const std::string s = std::to_string(n);
    lines.push_back(p + "bindParameter(Default, Function" + s +
                    ", KSX Control Room, -1, outputSelect" + s + ", 769)");
  }
  return lines;
}

// The foot switch is assigned on each page that uses this group, while the four function keys are
// added only on request. The studio and monitor pages already bind those keys to studio modes or
// outputs, so they pass false; the user page passes true.
Lines functionGroup(const std::string& page, bool withFunctionKeys) {
  const std::string functions = "assignable[" + page + "/User Function].";
  Lines lines = {"page[" + page + "].createAssignable(Function, User Function, 0, -1, 0)"};
  if (withFunctionKeys) {
    for (int n = 1; n <= 4; ++n) {
      const std::string key = "Function" + std::to_string(n);
      // The key name serves twice, first as the control and then as the name of the function. The
      // default commands are listed under the same function names, such as "Function1" and "Foot
      // SW".
      lines.push_back(functions + "assignFunction(Default, " + key + ", " + key + ", 0)");
    }
  }
  lines.push_back(functions + "assignFunction(Default, FootSwitch, Foot SW, 0)");
  return lines;
}

// The custom encoder group is created last on this page. Its log path is "User
// Assignable/Assignable", the page name followed by the group name, and the failure case further
// down uses that full path.
Lines userPage() {
  const std::string user = "User Assignable";
  const std::string custom = "assignable[User Assignable/Assignable].";
  Lines lines = {"remote.createPage(User Assignable)"};
  append(lines, commonBindings(user));
  append(lines, functionGroup(user, true));
  append(lines, {
                    "page[User Assignable].createAssignable(Encoder, Assignable, 1, -1, 0)",
                    custom + "assignControl(Default, ValueButton, 1:switch)",
                    custom + "assignControl(Default, ValueKnob, 1:dial)",
                    custom + "setDefaultAssignment(Default:Custom Assign)",
                });
  return lines;
}

// Without a control room the studio and monitor pages drop out as whole blocks, while the
// capabilities, the controls and the user page stay the same. The user page comes last in both
// variants.
Lines fullSetup(bool controlRoom) {
  Lines lines = capabilitiesAndControls();
  if (controlRoom) {
    lines.push_back("remote.createPage(Studio Control)");
    append(lines, commonBindings("Studio Control"));
    append(lines, studioPart());
    append(lines, functionGroup("Studio Control", false));
    lines.push_back("remote.createPage(Monitor Control)");
    append(lines, commonBindings("Monitor Control"));
    append(lines, monitorPart());
    append(lines, functionGroup("Monitor Control", false));
  }
  append(lines, userPage());
  return lines;
}

using RemoteSetupTest = Test::RemoteFixture;

// The whole list is compared at once, so a line that is absent, added or moved makes the test
// fail. The page names and modes are also read back from the simulated pages, where the studio
// modes must follow the four common ones.
TEST_F(RemoteSetupTest, WithControlRoomDeclaresEverythingInOrder) {
  framework.setControlRoomAnswer(true);
  ASSERT_TRUE(remote->connectHost(&framework));
  EXPECT_TRUE(qj412()->hasControlRoom());
  EXPECT_EQ(declarations(), fullSetup(true));
  EXPECT_EQ(framework.pageNames(), (Lines{"Studio Control", "Monitor Control", "User Assignable"}));
  EXPECT_EQ(framework.page("Studio Control")->modes(),
            (Lines{"Default", "Jog Mode", "Nexus Knob Mode", "Restless", "CR Studio 1",
                   "CR Studio 2", "CR Studio 3", "CR Studio 4"}));
  for (const char* page : {"Monitor Control", "User Assignable"}) {
    EXPECT_EQ(framework.page(page)->modes(),
              (Lines{"Default", "Jog Mode", "Nexus Knob Mode", "Restless"}));
  }
}

TEST_F(RemoteSetupTest, WithoutControlRoomDeclaresAllControlsAndOnlyTheUserPage) {
  framework.setControlRoomAnswer(false);
  ASSERT_TRUE(remote->connectHost(&framework));
  EXPECT_FALSE(qj412()->hasControlRoom());
  EXPECT_EQ(declarations(), fullSetup(false));
  EXPECT_EQ(framework.pageNames(), Lines{"User Assignable"});
}

// Compares addresses, not names: a copy of the table with equal text would fail. The size is
// asserted first so that the loop cannot index past the end of the declared controls.
TEST_F(RemoteSetupTest, DeclaresTheModulesOwnTableRowsAndDefaultCommands) {
  ASSERT_TRUE(remote->connectHost(&framework));
  // The host later names a control by its row in this one table.
  ASSERT_EQ(framework.declaredControls().size(), static_cast<std::size_t>(kControlCount));
  for (int32 i = 0; i < kControlCount; ++i)
    EXPECT_EQ(framework.declaredControls()[i], &controlTable[i]);
  // These five rows are the ones counted by "remote.setDefaultCommands(5)" in the expected log, so
  // adding a row means changing that line as well.
  const std::vector<Sim::DefaultCommandRow> expected = {
      {"Function1", "Zoom", "Zoom Out"},          {"Function2", "Zoom", "Zoom In"},
      {"Function3", "Zoom", "Zoom Out Vertical"}, {"Function4", "Zoom", "Zoom In Vertical"},
      {"Foot SW", "Transport", "Record"},
  };
  EXPECT_EQ(framework.defaultCommands(), expected);
}

// The first system-exclusive message is sent by a worker, so the test waits for one, up to a time
// limit, before it takes a copy of the log. Lines logged afterwards do not affect the search.
TEST_F(RemoteSetupTest, TheWorkerThreadsStartOnlyAfterTheLastPage) {
  framework.setControlRoomAnswer(true);
  ASSERT_TRUE(remote->connectHost(&framework));
  ASSERT_TRUE(framework.waitForSysEx(1, Sim::kWorkerBoundMs));
  const Lines log = host.log().texts();
  std::size_t lastDeclaration = 0;
  // Starting at log.size() stands for "not found": without any message the value stays there and
  // ASSERT_LT stops the test before the positions are compared.
  std::size_t firstSysEx = log.size();
  for (std::size_t i = 0; i < log.size(); ++i) {
    // This check must come first, because a message line also starts with "remote." and would
    // otherwise count as a declaration. With a last declaration at position 40 the first message
    // may be at 41 or later, but not at 39.
    if (startsWith(log[i], "remote.sendSysEx")) {
      firstSysEx = std::min(firstSysEx, i);
    } else if (startsWith(log[i], "page[") || startsWith(log[i], "assignable[") ||
               startsWith(log[i], "map[") || startsWith(log[i], "remote.")) {
      lastDeclaration = i;
    }
  }
  ASSERT_LT(firstSysEx, log.size());
  EXPECT_GT(firstSysEx, lastDeclaration);
}

// A refused connection must leave the object as it was: no framework, no threads and a queue index
// of -1. Input, activation and disconnecting must still work on it and log nothing, and
// disconnectHost still returns true.
TEST_F(RemoteSetupTest, WithoutTheHostRootNothingIsStoredOrDeclared) {
  published.withdraw();
  EXPECT_FALSE(remote->connectHost(&framework));
  EXPECT_TRUE(host.log().texts().empty());
  EXPECT_EQ(qj412()->remoteHost(), nullptr);
  EXPECT_EQ(qj412()->sendingThread(), nullptr);
  EXPECT_EQ(qj412()->readyThread(), nullptr);
  EXPECT_EQ(qj412()->sendingQueueIndex(), -1);
  // The unconfigured object still takes the host's calls without a framework.
  remote->controlInput(kPan, 1);
  remote->activate();
  EXPECT_TRUE(remote->disconnectHost());
  EXPECT_TRUE(host.log().texts().empty());
}

// The other way to be refused: the host root is published, but the framework argument is null.
TEST_F(RemoteSetupTest, WithoutAFrameworkObjectNothingIsStoredOrDeclared) {
  EXPECT_FALSE(remote->connectHost(nullptr));
  EXPECT_EQ(qj412()->remoteHost(), nullptr);
  EXPECT_EQ(qj412()->sendingThread(), nullptr);
  EXPECT_TRUE(host.log().texts().empty());
}

// Makes one object at a time come back null and expects the setup to carry on and still succeed.
// Each case describes its effect as a difference from fullSetup(true), so the expected lists
// follow changes in the builders by themselves.
TEST_F(RemoteSetupTest, ANullPageAssignableOrMapSkipsOnlyWhatWouldHaveBeenDeclaredOnIt) {
  struct Case {
    const char* what;
    std::function<void(Sim::SimRemoteFramework&)> arrange;
    // Lines of the full setup that must be missing.
    std::function<bool(const std::string&)> missing;
    // How the remaining lines change; unchanged when empty.
    std::function<std::string(const std::string&)> changed;
  };
  // Matches anywhere in the line, so a case such as "/Jog]." covers that assignable on all three
  // pages.
  const auto contains = [](const std::string& line, const std::string& part) {
    return line.find(part) != std::string::npos;
  };
  const Case cases[] = {
      {"no Studio Control page", [](auto& f) { f.failPage("Studio Control"); },
       [&](const std::string& l) {
         // The line "remote.createPage(Studio Control)" matches none of these prefixes and stays
         // expected: the page is still asked for, and only the calls on it are gone.
         return startsWith(l, "page[Studio Control]") ||
                startsWith(l, "assignable[Studio Control/") || startsWith(l, "map[Studio Control/");
       },
       nullptr},
      {"no Monitor Control page", [](auto& f) { f.failPage("Monitor Control"); },
       [&](const std::string& l) {
         return startsWith(l, "page[Monitor Control]") ||
                startsWith(l, "assignable[Monitor Control/") ||
                startsWith(l, "map[Monitor Control/");
       },
       nullptr},
      {"no User Assignable page", [](auto& f) { f.failPage("User Assignable"); },
       [&](const std::string& l) {
         return startsWith(l, "page[User Assignable]") ||
                startsWith(l, "assignable[User Assignable/");
       },
       nullptr},
      {"no jog wheel", [](auto& f) { f.failAssignable("Jog"); },
       [&](const std::string& l) { return contains(l, "/Jog]."); }, nullptr},
      {"no Nexus knob encoder", [](auto& f) { f.failAssignable("NexusKnob"); },
       [&](const std::string& l) { return contains(l, "/NexusKnob]."); }, nullptr},
      {"no user functions", [](auto& f) { f.failAssignable("User Function"); },
       [&](const std::string& l) { return contains(l, "/User Function]."); }, nullptr},
      {"no custom assignable", [](auto& f) { f.failAssignable("User Assignable/Assignable"); },
       [&](const std::string& l) {
         return startsWith(l, "assignable[User Assignable/Assignable]");
       },
       nullptr},
      {"no studio map", [](auto& f) { f.failMap("Studio Map"); },
       [&](const std::string& l) { return startsWith(l, "map[Studio Control/"); },
       [](const std::string& l) {
         // Only the last argument changes: "mute, 769, Studio Map)" becomes "mute, 769, null)".
         // The bindings are still made without the map, and just the setMapCount line is dropped.
         const std::string from = ", Studio Map)";
         return l.find(".bindControlRoom(") != std::string::npos &&
                        l.compare(l.size() - from.size(), from.size(), from) == 0
                    ? l.substr(0, l.size() - from.size()) + ", null)"
                    : l;
       }},
      {"no monitor map", [](auto& f) { f.failMap("Monitor Map"); },
       [&](const std::string& l) { return startsWith(l, "map[Monitor Control/"); },
       [](const std::string& l) {
         const std::string from = ", Monitor Map)";
         // The search for ".bindControlRoom(" has to come before the comparison. It is longer than
         // the suffix, so a line containing it is long enough for the subtraction of the two sizes
         // not to wrap around.
         return l.find(".bindControlRoom(") != std::string::npos &&
                        l.compare(l.size() - from.size(), from.size(), from) == 0
                    ? l.substr(0, l.size() - from.size()) + ", null)"
                    : l;
       }},
      // Without the control-room interface the studio modes still exist, but
      // the map, the studio keys and the control-room bindings do not.
      {"studio page without control room",
       [](auto& f) { f.withholdControlRoomPage("Studio Control"); },
       [&](const std::string& l) {
         // The last prefix ends in "Function", so the common Default commands for Home, End,
         // PrevCH and NextCH stay expected.
         return startsWith(l, "map[Studio Control/") ||
                startsWith(l, "page[Studio Control].createMap") ||
                startsWith(l, "page[Studio Control].bindControlRoom") ||
                (startsWith(l, "page[Studio Control].bindCommand(Default, Function"));
       },
       nullptr},
      {"monitor page without control room",
       [](auto& f) { f.withholdControlRoomPage("Monitor Control"); },
       [&](const std::string& l) {
         // "outputSelect" occurs only in the monitor page's function key bindings, so no page
         // prefix is needed to find them.
         return startsWith(l, "map[Monitor Control/") ||
                startsWith(l, "page[Monitor Control].createMap") ||
                startsWith(l, "page[Monitor Control].bindControlRoom") ||
                contains(l, "outputSelect");
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new host and framework for each case keep the log and the arranged failure from reaching
    // the next one. The root is published before connectHost, which refuses to connect without it.
    Sim::SimHost caseHost;
    Sim::SimRemoteFramework caseFramework(caseHost);
    caseFramework.setControlRoomAnswer(true);
    c.arrange(caseFramework);
    PublishedHostRoot casePublished(caseHost);
    IHWRemote* object = createRemote();
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->connectHost(&caseFramework));

    Lines expected;
    for (const std::string& line : fullSetup(true)) {
      // The filter sees the original line, before any rewriting. An empty changed function
      // converts to false, and the line is then taken over as it is.
      if (c.missing(line)) continue;
      expected.push_back(c.changed ? c.changed(line) : line);
    }
    Lines actual;
    // The workers may already be sending while the log is read, so their messages are left out, as
    // are the calls on the root. What remains is the sequence of declarations.
    for (const std::string& line : caseHost.log().texts())
      if (!startsWith(line, "remote.sendSysEx") && !startsWith(line, "root."))
        actual.push_back(line);
    EXPECT_EQ(actual, expected);

    // Disconnecting comes before the last release. The zero counts show that the references taken
    // during a partly failed setup have been given back.
    EXPECT_TRUE(object->disconnectHost());
    EXPECT_EQ(object->release(), 0u);
    EXPECT_EQ(caseFramework.heldReferences(), 0);
  }
}

// The two pointers have different ownership. The transport position is held with one extra
// reference, which disconnectHost gives back while clearing the pointer. The device object is kept
// without a reference and its pointer remains after disconnecting, so it does not keep the
// framework alive.
TEST_F(RemoteSetupTest, KeepsTheTransportPositionUntilDisconnectAndBorrowsTheDeviceObject) {
  ASSERT_TRUE(remote->connectHost(&framework));
  EXPECT_EQ(qj412()->transportPositionValue(), static_cast<IHostValue*>(&position));
  EXPECT_EQ(position.extraReferences(), 1);
  EXPECT_EQ(host.log().count("Transport.getParameterByTag(4023)"), 1);
  EXPECT_EQ(qj412()->deviceHostObject(), static_cast<IHostObject*>(&framework));
  EXPECT_EQ(framework.heldReferences(), 0);

  EXPECT_TRUE(remote->disconnectHost());
  EXPECT_EQ(qj412()->transportPositionValue(), nullptr);
  EXPECT_EQ(position.extraReferences(), 0);
  EXPECT_EQ(qj412()->deviceHostObject(), static_cast<IHostObject*>(&framework));
}

TEST_F(RemoteSetupTest, WithoutATransportObjectOrPositionTheSetupStillSucceeds) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
  };
  // Nothing is restored between the cases, so the arrangements add up: parameter 4023 is still
  // null when the directory is cleared. The order works because each later case breaks the lookup
  // at an earlier step.
  const Case cases[] = {
      {"no parameter 4023", [&] { transport.setParameter(4023, nullptr); }},
      {"no Transport object", [&] { directory.clear(); }},
      {"no object directory", [&] { host.withhold(IID_IObjectDirectory); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    // A new object per case means that a null position cannot be left over from another
    // connection. The ready thread shows that the setup went on to start its workers despite the
    // failed lookup.
    IHWRemote* object = createRemote();
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->connectHost(&framework));
    EXPECT_EQ(asRemote(object)->transportPositionValue(), nullptr);
    EXPECT_NE(asRemote(object)->readyThread(), nullptr);
    EXPECT_TRUE(object->disconnectHost());
    EXPECT_EQ(object->release(), 0u);
  }
}

// The device object is optional: when the framework does not offer IID_IHostObject, connecting
// still succeeds and the pointer is null, so code that uses it has to expect null.
TEST_F(RemoteSetupTest, AFrameworkWithoutAHostObjectLeavesTheDeviceObjectNull) {
  framework.withhold(IID_IHostObject);
  ASSERT_TRUE(remote->connectHost(&framework));
  EXPECT_EQ(qj412()->deviceHostObject(), nullptr);
}

}  // namespace
}  // namespace Corvalune
