#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/remote/qj412_input_fixture.h"

namespace Corvalune {
// Named, not unnamed: its helpers share names with other files of the
// suite, which a unity build compiles as one unit.
namespace qj412_hwremote_pages_test {

using Strings = std::vector<std::string>;
using Test::Bytes;

const Bytes kHostReady = {0xF0, 0x43, 0x10, 0x3E, 0x15, 0x00, 0x01, 0xF7};

class RemotePagesTest : public Test::InputFixture {
 protected:
  // The system-exclusive messages sent from this thread.
  std::vector<Bytes> sentHere(Sim::SimRemoteFramework& from) {
    std::vector<Bytes> result;
    for (const Sim::SysExRecord& record : from.sysExMessages())
      if (record.threadId == Platform::currentThreadId()) result.push_back(record.bytes);
    return result;
  }
};

TEST_F(RemotePagesTest, TheFirstActivationSendsTheReadyMessageAndAsksForTheDevicesDefaultPage) {
  struct Case {
    const char* what;
    const char* label;
    bool settingsOffered;
    std::optional<std::string> stored;
    bool asks;
    bool userPage;
  };
  const Case cases[] = {
      {"nothing stored", "QJ412 #2", true, std::nullopt, true, true},
      {"an empty page stored", "QJ412 #2", true, "", true, true},
      {"a page stored", "QJ412 #2", true, "Studio Control", true, false},
      {"no settings", "QJ412 #2", false, std::nullopt, false, false},
      {"an empty label", "", true, std::nullopt, false, false},
      {"no label", nullptr, true, std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sim::SimRemoteFramework device(host, c.label);
    Sim::SimHostSettings caseSettings(host);
    if (c.stored) caseSettings.set("QJ412 #2", "defaultBank", *c.stored);
    if (c.settingsOffered)
      host.offer(IID_IHostSettings, &caseSettings);
    else
      host.withhold(IID_IHostSettings);
    IHWRemote* object = createRemote();
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(object->connectHost(&device));
    forget();

    object->activate();
    EXPECT_EQ(sentHere(device), (std::vector<Bytes>{kHostReady}));
    using Questions = std::vector<std::pair<std::string, std::string>>;
    const Questions asked = c.asks ? Questions{{"QJ412 #2", "defaultBank"}} : Questions{};
    EXPECT_EQ(caseSettings.questions(), asked);
    EXPECT_EQ(asRemote(object)->selectsUserPage(), c.userPage);
    EXPECT_EQ(host.log().count("remote.defaultActivate()"), 1);

    // Later activations take only the framework's default.
    object->activate();
    EXPECT_EQ(sentHere(device).size(), 1u);
    EXPECT_EQ(caseSettings.questions().size(), c.asks ? 1u : 0u);
    EXPECT_EQ(host.log().count("remote.defaultActivate()"), 2);

    // The first idle tick brings up the start page and the knob mode, and
    // does nothing else; later ticks select nothing.
    object->idleTick();
    EXPECT_EQ(selections(),
              c.userPage ? (Strings{"selectPage(User Assignable)", "selectMode(Nexus Knob Mode)"})
                         : (Strings{"selectMode(Nexus Knob Mode)"}));
    object->idleTick();
    EXPECT_EQ(selections().size(), c.userPage ? 2u : 1u);

    EXPECT_TRUE(object->disconnectHost());
    EXPECT_EQ(object->release(), 0u);
    EXPECT_EQ(caseSettings.extraReferences(), 0);
    EXPECT_EQ(device.heldReferences(), 0);
  }
  host.offer(IID_IHostSettings, &settings);
}

TEST_F(RemotePagesTest, TheFirstIdleTickWaitsForTheHostRoot) {
  remote->activate();
  published.withdraw();
  remote->idleTick();
  EXPECT_TRUE(selections().empty());
  EXPECT_TRUE(qj412()->firstIdlePending());
  published.publish(host);
  remote->idleTick();
  EXPECT_EQ(selections(), (Strings{"selectPage(User Assignable)", "selectMode(Nexus Knob Mode)"}));
  EXPECT_FALSE(qj412()->firstIdlePending());
}

TEST_F(RemotePagesTest, APageComesUpWithItsStudioAndTheCurrentMode) {
  struct Case {
    const char* what;
    const char* studioMode;  // activated before, or null
    const char* mode;        // activated before
    const char* page;
    Strings selected;
    Strings lamps;
  };
  const Case cases[] = {
      // Without a control room the function keys show no studio.
      {"Studio Control, studio 3",
       "CR Studio 3",
       "Jog Mode",
       "Studio Control",
       {"selectMode(CR Studio 3)", "selectMode(Jog Mode)"},
       {"28 0", "29 0", "30 0", "31 0"}},
      {"Studio Control, studio 4",
       "CR Studio 4",
       "Default",
       "Studio Control",
       {"selectMode(CR Studio 4)", "selectMode(Default)"},
       {"28 0", "29 0", "30 0", "31 0"}},
      {"Monitor Control", nullptr, "Restless", "Monitor Control", {"selectMode(Restless)"}, {}},
      {"User Assignable",
       nullptr,
       "Nexus Knob Mode",
       "User Assignable",
       {"selectMode(Nexus Knob Mode)"},
       {"28 0", "29 0", "30 0", "31 0"}},
      {"another page", nullptr, "Jog Mode", "Mixer", {}, {}},
      {"no name", nullptr, "Jog Mode", nullptr, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.studioMode != nullptr) remote->modeActivated(c.studioMode);
    remote->modeActivated(c.mode);
    forget();
    remote->pageActivated(c.page);
    EXPECT_EQ(selections(), c.selected);
    EXPECT_EQ(sentToDevice(), c.lamps);
  }
}

TEST_F(RemotePagesTest, AModeReportedBackFromInsideSelectModeDoesNotPullTheNameAway) {
  // The host reports the mode change back at once, which replaces the
  // current mode while the host still reads the name it was given.
  remote->modeActivated("Restless");
  framework.setOnSelectMode([this] { remote->modeActivated("Nexus Knob Mode"); });
  forget();
  remote->pageActivated("Monitor Control");
  framework.setOnSelectMode(nullptr);
  EXPECT_EQ(selections(), (Strings{"selectMode(Restless)"}));
}

TEST_F(RemotePagesTest, APageBeforeAnyModeSelectsNoMode) {
  // No mode has been reported yet: nothing to bring back, and "" is no mode
  // of the host's. The studio mode is still selected, the lamps still reset.
  struct Case {
    const char* page;
    Strings selected;
    Strings lamps;
  };
  const Case cases[] = {
      {"Studio Control", {"selectMode(CR Studio 1)"}, {"28 0", "29 0", "30 0", "31 0"}},
      {"Monitor Control", {}, {}},
      {"User Assignable", {}, {"28 0", "29 0", "30 0", "31 0"}},
  };
  ASSERT_STREQ(qj412()->currentModeName(), "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    forget();
    remote->pageActivated(c.page);
    EXPECT_EQ(selections(), c.selected);
    EXPECT_EQ(sentToDevice(), c.lamps);
  }
}

TEST_F(RemotePagesTest, TheStudioIsOneUntilAStudioModeIsActivated) {
  remote->modeActivated("Default");
  forget();
  remote->pageActivated("Studio Control");
  EXPECT_EQ(selections(), (Strings{"selectMode(CR Studio 1)", "selectMode(Default)"}));
}

TEST_F(RemotePagesTest, EachModeSetsTheKnobsRoleItsLampsAndTheJogWheel) {
  // In order: each mode starts from the state the row before left.
  struct Case {
    const char* mode;
    Strings lamps;
    bool nexusKnob;
    const char* current;
    bool restless;
    bool lastJogModeRestless;
  };
  const Case cases[] = {
      {"Restless", {"47 127", "48 127"}, false, "Restless", true, true},
      {"Nexus Knob Mode", {"47 0"}, true, "Nexus Knob Mode", false, true},
      {"Default", {}, true, "Default", false, true},
      {"Jog Mode", {"47 127", "48 0"}, false, "Jog Mode", false, false},
      {"Default", {}, false, "Default", false, false},
      {"CR Studio 2", {"28 0", "29 0", "30 0", "31 0"}, false, "Default", false, false},
      {"CR Studio 5", {}, false, "Default", false, false},
      {"jog mode", {}, false, "Default", false, false},
      {nullptr, {}, false, "Default", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode != nullptr ? c.mode : "null");
    forget();
    remote->modeActivated(c.mode);
    EXPECT_EQ(sentToDevice(), c.lamps);
    EXPECT_EQ(qj412()->inNexusKnobMode(), c.nexusKnob);
    EXPECT_STREQ(qj412()->currentModeName(), c.current);
    EXPECT_EQ(qj412()->jogWheel().restless(), c.restless);
    EXPECT_EQ(qj412()->jogWheel().lastJogModeRestless(), c.lastJogModeRestless);
    EXPECT_TRUE(selections().empty());
  }
  EXPECT_EQ(qj412()->selectedStudio(), 2);
}

TEST_F(RemotePagesTest, WithAControlRoomAStudioModeLightsItsFunctionKey) {
  Sim::SimRemoteFramework device(host);
  device.setControlRoomAnswer(true);
  IHWRemote* object = createRemote();
  ASSERT_NE(object, nullptr);
  ASSERT_TRUE(object->connectHost(&device));
  forget();
  struct Case {
    const char* mode;
    Strings lamps;
  };
  const Case cases[] = {
      {"CR Studio 1", {"28 127", "29 0", "30 0", "31 0"}},
      {"CR Studio 2", {"28 0", "29 127", "30 0", "31 0"}},
      {"CR Studio 4", {"28 0", "29 0", "30 0", "31 127"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    host.log().clear();
    object->modeActivated(c.mode);
    EXPECT_EQ(callsOf("remote.sendControlValue(", false), c.lamps);
  }
  EXPECT_EQ(asRemote(object)->selectedStudio(), 4);
  // "Studio Control" comes back after "User Assignable" darkened the keys:
  // the chosen studio's key lights at once, whether or not the host reports
  // the studio mode that the module selects again.
  object->pageActivated("User Assignable");
  host.log().clear();
  object->pageActivated("Studio Control");
  EXPECT_EQ(callsOf("remote.sendControlValue(", false),
            (Strings{"28 0", "29 0", "30 0", "31 127"}));
  EXPECT_TRUE(object->disconnectHost());
  EXPECT_EQ(object->release(), 0u);
}

TEST_F(RemotePagesTest, TheJogKeyReturnsFromTheKnobModeToTheLastJogMode) {
  startAsTheHostDoes();
  press(kJog);
  release(kJog);
  EXPECT_EQ(selections(), (Strings{"selectMode(Jog Mode)"}));
  EXPECT_EQ(inputs(), (Strings{"47 0"}));

  remote->modeActivated("Restless");
  remote->modeActivated("Nexus Knob Mode");
  forget();
  press(kJog);
  EXPECT_EQ(selections(), (Strings{"selectMode(Restless)"}));

  // In a jog mode the key is the host's: its binding selects the knob mode.
  remote->modeActivated("Jog Mode");
  forget();
  press(kJog);
  EXPECT_TRUE(selections().empty());
  EXPECT_EQ(inputs(), (Strings{"47 127"}));
}

TEST_F(RemotePagesTest, RelayCPassesOnlyValuesOtherThanZero) {
  remote->relayC(0);
  remote->relayC(5);
  remote->relayC(-1);
  EXPECT_EQ(host.log().matching("remote.defaultRelayC"),
            (Strings{"remote.defaultRelayC(5)", "remote.defaultRelayC(-1)"}));
}

}  // namespace qj412_hwremote_pages_test
}  // namespace Corvalune
