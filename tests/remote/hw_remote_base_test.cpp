/*
 * Checks the remote base class by itself, through a subclass that makes its protected forwarders
 * callable and counts destructions. The tests cover its reference counting and interface queries,
 * its behaviour with no framework connected, and the framework call behind each default and
 * forwarder. The simulated framework writes a line to the simulated host's log for the calls it
 * receives. Most checks therefore clear that log, make one call on the remote and compare the
 * lines that appeared. Framework calls need connectHost() first; without it the operations leave
 * the log empty.
 */
#include "remote/hw_remote_base.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "device/device_protocol.h"
#include "simhost/core/sim_host.h"
#include "simhost/core/sim_unexpected.h"
#include "simhost/framework/sim_remote_framework.h"
#include "tests/support/contract_helpers.h"

namespace Corvalune {
namespace {

using Test::sentinel;

// The base class alone, with its forwarders reachable from the test.
class BareRemote : public HWRemoteBase {
 public:
  using HWRemoteBase::createPage;
  using HWRemoteBase::declareControl;
  using HWRemoteBase::dispatchInput;
  using HWRemoteBase::hostReserved11;
  using HWRemoteBase::hostReserved13;
  using HWRemoteBase::hostReserved14;
  using HWRemoteBase::hostReserved17;
  using HWRemoteBase::hostReserved21;
  using HWRemoteBase::hostReserved23;
  using HWRemoteBase::hostReserved24;
  using HWRemoteBase::hostReserved25;
  using HWRemoteBase::hostReserved26;
  using HWRemoteBase::hostReserved27;
  using HWRemoteBase::hostReserved28;
  using HWRemoteBase::hostReserved29;
  using HWRemoteBase::hostReserved30;
  using HWRemoteBase::hostReserved31;
  using HWRemoteBase::hostReserved32;
  using HWRemoteBase::hostReserved33;
  using HWRemoteBase::hostReserved34;
  using HWRemoteBase::hostReserved4;
  using HWRemoteBase::hostReserved5;
  using HWRemoteBase::selectMode;
  using HWRemoteBase::selectPage;
  using HWRemoteBase::sendMessage;
  using HWRemoteBase::setDefaultCommands;
  using HWRemoteBase::setFeature;

  // Shared by all instances, including those other tests keep on the stack, so a test has to set
  // it to zero before relying on it.
  static int destroyed;
  ~BareRemote() override { ++destroyed; }
};
int BareRemote::destroyed = 0;

// The object is created with new because its last release() destroys it; the pointer must not be
// used after that call.
TEST(HWRemoteBaseTest, AnswersItsThreeInterfacesWithOneObjectAndOneReferenceEach) {
  auto* remote = new BareRemote;
  EXPECT_REF_COUNT(remote, 1);
  for (const FUID* iid : {&IID_FUnknown, &IID_IPluginBase, &IID_IHWRemote}) {
    SCOPED_TRACE(Sim::identifierName(iid->bytes()));
    // The result starts as a marker value, so a query that fails to write it does not go
    // unnoticed.
    void* obj = sentinel();
    ASSERT_EQ(remote->queryInterface(iid->bytes(), &obj), kResultOk);
    // The same address is expected for all three identifiers, so a caller may treat the result as
    // the remote interface whichever one it asked for.
    EXPECT_EQ(obj, static_cast<IHWRemote*>(remote));
    EXPECT_REF_COUNT(remote, 2);
    EXPECT_EQ(remote->release(), 1u);
  }

  // Flipping one bit of byte 15 gives an identifier that matches a known one in the 15 bytes
  // before it. A comparison that stopped early would accept it.
  FUID nearMiss = IID_IPluginBase;
  nearMiss.data[15] ^= 1;
  for (const FUID* iid : {static_cast<const FUID*>(&nearMiss), &IID_IDetector}) {
    void* obj = sentinel();
    EXPECT_EQ(remote->queryInterface(iid->bytes(), &obj), kNoInterface);
    // A refused query has to clear the result, so a caller cannot go on with a stale pointer, and
    // it takes no reference.
    EXPECT_EQ(obj, nullptr);
  }
  EXPECT_EQ(remote->queryInterface(IID_IHWRemote.bytes(), nullptr), kInvalidArgument);
  EXPECT_REF_COUNT(remote, 1);

  BareRemote::destroyed = 0;
  EXPECT_EQ(remote->addRef(), 2u);
  EXPECT_EQ(remote->release(), 1u);
  EXPECT_EQ(BareRemote::destroyed, 0);
  EXPECT_EQ(remote->release(), 0u);
  EXPECT_EQ(BareRemote::destroyed, 1);
}

// The remote is initialised with a context, but connectHost() is not called, so each operation has
// to cope with a missing framework.
TEST(HWRemoteBaseTest, WithoutAHostEveryOperationDoesNothingAndAnswersFalse) {
  Sim::SimHost host;
  BareRemote remote;
  EXPECT_EQ(remote.initialize(host.context()), kResultOk);
  EXPECT_FALSE(remote.relayA());
  EXPECT_FALSE(remote.relayB());
  remote.activate();
  remote.controlInput(kPan, 1);
  remote.relayC(5);
  remote.controlFeedback(controlTable, kMute, 127);
  remote.ignoreA(1, 2, 3);
  remote.pageActivated("User Assignable");
  remote.ignoreB(4);
  remote.modeActivated("Default");
  remote.idleTick();
  // Disconnecting succeeds even though nothing was connected.
  EXPECT_TRUE(remote.disconnectHost());
  EXPECT_EQ(remote.terminate(), kResultOk);
  EXPECT_EQ(remote.remoteHost(), nullptr);
  EXPECT_TRUE(host.log().texts().empty());
}

TEST(HWRemoteBaseTest, DefaultsHandTheCallToTheFrameworksStandardOperation) {
  Sim::SimHost host;
  Sim::SimRemoteFramework framework(host);
  BareRemote remote;
  EXPECT_TRUE(remote.connectHost(&framework));
  EXPECT_EQ(remote.remoteHost(), &framework);

  // Pairs a call with the complete log it must leave. An empty list means that the default does
  // nothing in the framework.
  struct Case {
    std::function<void()> call;
    std::vector<std::string> log;
  };
  bool answer = false;
  // The log shows controls by index, so kEQ2_Gain appears as 12 and kMute as 16. The disconnect
  // comes last in the table, yet the relay calls after the loop still reach the framework because
  // its pointer is kept.
  const Case cases[] = {
      {[&] { answer = remote.relayA(); }, {"remote.answerA()"}},
      {[&] { answer = remote.relayB(); }, {"remote.answerB()"}},
      {[&] { remote.activate(); }, {"remote.defaultActivate()"}},
      {[&] { remote.controlInput(kEQ2_Gain, 65); }, {"remote.dispatchInput(12, 65)"}},
      {[&] { remote.relayC(7); }, {"remote.defaultRelayC(7)"}},
      {[&] { remote.controlFeedback(controlTable, kMute, 127); },
       {"remote.sendControlValue(16, 127)"}},
      {[&] { remote.ignoreA(1, 2, 3); }, {}},
      {[&] { remote.pageActivated("Studio Control"); }, {}},
      {[&] { remote.ignoreB(1); }, {}},
      {[&] { remote.modeActivated("Jog Mode"); }, {}},
      {[&] { remote.idleTick(); }, {}},
      {[&] { EXPECT_TRUE(remote.disconnectHost()); }, {}},
  };
  for (const Case& c : cases) {
    // Cleared for each row, so the comparison sees the lines of one call only.
    host.log().clear();
    c.call();
    EXPECT_EQ(host.log().texts(), c.log);
  }
  // The boolean relays answer what the framework answers.
  framework.setAnswers(true, false);
  // The two answers differ and are swapped afterwards. Relays that were mixed up, or that answered
  // a constant, would fail one of the two rounds.
  EXPECT_TRUE(remote.relayA());
  EXPECT_FALSE(remote.relayB());
  framework.setAnswers(false, true);
  EXPECT_FALSE(remote.relayA());
  EXPECT_TRUE(remote.relayB());
  const std::vector<Sim::ControlValueRecord> values = framework.controlValues();
  ASSERT_EQ(values.size(), 1u);
  // The log line leaves out the table, so the stored record is checked for it.
  EXPECT_EQ(values[0].table, controlTable);
  // The framework object is borrowed and stays stored after a disconnect.
  EXPECT_EQ(remote.remoteHost(), &framework);
  // The remote took no reference when it connected, so whoever owns the framework has to keep it
  // alive for as long as the remote may use it.
  EXPECT_EQ(framework.heldReferences(), 0);
}

TEST(HWRemoteBaseTest, EachForwarderCallsItsFrameworkPosition) {
  Sim::SimHost host;
  Sim::SimRemoteFramework framework(host);
  framework.setControlRoomAnswer(true);
  BareRemote remote;
  remote.connectHost(&framework);
  const DefaultCommand commands[] = {{"Function1", "Zoom", "Zoom Out"}};
  // A complete system-exclusive message, from the opening F0 to the closing F7.
  const uint8 ready[] = {0xF0, 0x43, 0x10, 0x3E, 0x15, 0x00, 0x01, 0xF7};

  struct Case {
    std::function<void()> call;
    const char* log;
  };
  // Each row names the one framework operation its forwarder must reach. A forwarder wired to a
  // neighbouring position would log a different name, which matters most for the numbered
  // placeholders, as they look so alike.
  const Case cases[] = {
      {[&] { EXPECT_TRUE(remote.setFeature(fourCC('?', 's', 'c', 'r'), 1)); },
       "remote.setFeature(?scr, 1)"},
      {[&] { remote.hostReserved4(1); }, "remote.reserved4 UNEXPECTED"},
      {[&] { remote.hostReserved5(1); }, "remote.reserved5 UNEXPECTED"},
      {[&] { remote.setDefaultCommands(commands, 1); }, "remote.setDefaultCommands(1)"},
      {[&] { EXPECT_NE(remote.createPage("P"), nullptr); }, "remote.createPage(P)"},
      {[&] { remote.hostReserved11(1); }, "remote.reserved11 UNEXPECTED"},
      {[&] { remote.hostReserved13(1); }, "remote.reserved13 UNEXPECTED"},
      {[&] { remote.hostReserved14(1, 2, 3, 4); }, "remote.reserved14 UNEXPECTED"},
      {[&] { remote.dispatchInput(2, 3); }, "remote.dispatchInput(2, 3)"},
      {[&] { remote.hostReserved17(1, 2, 3); }, "remote.reserved17 UNEXPECTED"},
      {[&] { remote.sendMessage(ready); }, "remote.sendSysEx(F0 43 10 3E 15 00 01 F7)"},
      {[&] { remote.selectPage("User Assignable"); }, "remote.selectPage(User Assignable)"},
      {[&] { remote.selectMode("Restless"); }, "remote.selectMode(Restless)"},
      {[&] { remote.hostReserved21(); }, "remote.reserved21 UNEXPECTED"},
      {[&] { remote.declareControl(&controlTable[kJog]); }, "remote.declareControl(Jog)"},
      {[&] { remote.hostReserved23(1, 2); }, "remote.reserved23 UNEXPECTED"},
      {[&] { remote.hostReserved24(1); }, "remote.reserved24 UNEXPECTED"},
      {[&] { remote.hostReserved25(1); }, "remote.reserved25 UNEXPECTED"},
      {[&] { remote.hostReserved26(1, 2); }, "remote.reserved26 UNEXPECTED"},
      {[&] { remote.hostReserved27(1, 2, 3); }, "remote.reserved27 UNEXPECTED"},
      {[&] { remote.hostReserved28(1, 2, 3); }, "remote.reserved28 UNEXPECTED"},
      {[&] { remote.hostReserved29(1, 2, 3, 4, 5, 6); }, "remote.reserved29 UNEXPECTED"},
      {[&] { remote.hostReserved30(1, 2, 3, 4, 5); }, "remote.reserved30 UNEXPECTED"},
      {[&] { remote.hostReserved31(1, 2, 3, 4); }, "remote.reserved31 UNEXPECTED"},
      {[&] { remote.hostReserved32(1, 2, 3, 4); }, "remote.reserved32 UNEXPECTED"},
      {[&] { remote.hostReserved33(1, 2, 3); }, "remote.reserved33 UNEXPECTED"},
      {[&] { remote.hostReserved34(1, 2); }, "remote.reserved34 UNEXPECTED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    host.log().clear();
    // Calling a placeholder position is what the case is for: the framework
    // reports it as unexpected, once.
    Sim::AllowUnexpected placeholder("remote.reserved");
    c.call();
    // The whole log is compared, so a second framework call made by the same forwarder would fail
    // the row too.
    EXPECT_EQ(host.log().texts(), std::vector<std::string>{c.log});
    // The count is kept per row: 1 for a placeholder and 0 for an operation the framework
    // supports.
    EXPECT_EQ(placeholder.count(), std::string(c.log).ends_with(" UNEXPECTED") ? 1 : 0);
  }
  const std::vector<Sim::SysExRecord> sent = framework.sysExMessages();
  // One row of the table sends a message, so a second record would mean that some other forwarder
  // sends one too.
  ASSERT_EQ(sent.size(), 1u);
  // All 8 bytes have to arrive, although the call passes the array without a separate length.
  EXPECT_EQ(sent[0].bytes, std::vector<uint8>(ready, ready + sizeof ready));
}

}  // namespace
}  // namespace Corvalune
