// The simulated host's strictness: every placeholder position of every table
// it implements, and a release below an owner's reference, reach the one
// recorder of unexpected calls, and in a test executable the recorder's hook
// fails the running test. This executable links the simulated host without
// the module.

#include "simhost/core/sim_unexpected.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "simhost/core/sim_host.h"
#include "simhost/framework/sim_remote_framework.h"
#include "simhost/objects/sim_device_setup.h"
#include "simhost/objects/sim_host_commands.h"
#include "simhost/objects/sim_host_environment.h"
#include "simhost/objects/sim_host_services.h"
#include "simhost/objects/sim_object_tree.h"
#include "simhost/objects/sim_parameter.h"
#include "simhost/objects/sim_value.h"

namespace Corvalune {
namespace {

using Sim::AllowUnexpected;
using Sim::UnexpectedCalls;

// The failures that `call` adds to the running test, on any thread.
std::vector<std::string> failuresOf(const std::function<void()>& call) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
    // The interception lasts only as long as the reporter above, so anything `call` sets off, on
    // its own thread or another, has to be finished when it returns. A later report would go to
    // the running test instead.
    call();
  }
  std::vector<std::string> messages;
  // One message is kept for each recorded failure, in order, so callers can check both how many
  // failures a call raised and what they say.
  for (int i = 0; i < results.size(); ++i)
    messages.push_back(results.GetTestPartResult(i).message());
  return messages;
}

// Puts back the hook of the test executable when a test has replaced it.
class KeptHook {
 public:
  // setHook hands back the hook it replaces, so the current one is read by putting in an empty one
  // and then setting the saved one again. After construction the same hook is active as before.
  KeptHook() : saved_(UnexpectedCalls::instance().setHook({})) {
    UnexpectedCalls::instance().setHook(saved_);
  }
  // Being a destructor, this also runs when a failed ASSERT leaves the test early, so a test's own
  // hook does not stay in place for the tests after it.
  ~KeptHook() { UnexpectedCalls::instance().setHook(saved_); }

 private:
  // Kept for the object's whole life, because it is set twice: once at the end of the constructor
  // and once in the destructor.
  UnexpectedCalls::Hook saved_;
};

// Walks five reports through two nested allowances and two through none. An allowed report raises
// the count of one allowance; the others go to the hook and into the recorder's list.
TEST(UnexpectedCallsTest, HandsEveryReportThatNoAllowanceMatchesToTheHook) {
  // Has to come before the test sets its own hook; made later, it would save that one and put it
  // back at the end.
  KeptHook kept;
  std::vector<std::string> heard;
  UnexpectedCalls::instance().setHook([&](const std::string& call) { heard.push_back(call); });

  // No allowance is alive yet, so this is the first report to reach the hook.
  Sim::reportUnexpected("a.reserved3");
  {
    AllowUnexpected outer("b.");
    {
      // Matches a narrower text than the outer allowance, so the two reports that follow part
      // ways: "b.reserved4" fits both, "b.other" fits only the outer one.
      AllowUnexpected inner("b.reserved");
      Sim::reportUnexpected("b.reserved4");
      Sim::reportUnexpected("b.other");
      // Only "b.reserved4" is counted here. "b.other" does not fit "b.reserved" and falls through
      // to the outer allowance.
      EXPECT_EQ(inner.count(), 1);
    }
    // The inner allowance has ended with its block, so the outer one takes this report although
    // its text would have fitted the inner one.
    Sim::reportUnexpected("b.reserved5");
    Sim::reportUnexpected("c.reserved6");
    // The two are "b.other" and "b.reserved5". "b.reserved4" is missing because the inner
    // allowance had already taken it: a report is counted once, by the innermost allowance that
    // matches. "c.reserved6" matches neither and goes to the hook.
    EXPECT_EQ(outer.count(), 2);
  }
  // Both allowances are gone, so a "b." report is unexpected again.
  Sim::reportUnexpected("b.reserved7");

  const std::vector<std::string> expected = {"a.reserved3", "c.reserved6", "b.reserved7"};
  EXPECT_EQ(heard, expected);
  // The recorder's own list holds the same three reports as the hook heard, in the same order;
  // allowed reports do not enter it.
  EXPECT_EQ(UnexpectedCalls::instance().calls(), expected);
  // Without this the three earlier reports would still stand before "d.reserved8" in the last
  // check.
  UnexpectedCalls::instance().clear();
  EXPECT_TRUE(UnexpectedCalls::instance().calls().empty());

  // Without a hook the reports are only kept.
  UnexpectedCalls::instance().setHook({});
  Sim::reportUnexpected("d.reserved8");
  // Still the three from before: the replaced hook is no longer called, while the recorder goes on
  // collecting.
  EXPECT_EQ(heard.size(), 3u);
  EXPECT_EQ(UnexpectedCalls::instance().calls(), std::vector<std::string>{"d.reserved8"});
}

// Relies on the hook that the test executable installs, so no KeptHook is needed. failuresOf
// catches the failure that the hook raises, which would otherwise fail this test itself.
TEST(UnexpectedCallsTest, FailTheRunningTestWithTheCallsDescription) {
  Sim::SimHost host;
  Sim::SimObject object(host, "Mixer");
  // The call goes through the interface table, the way a user of the host would make it, and not
  // through the simulated class.
  IHostObject* asHost = &object;
  const std::vector<std::string> failures = failuresOf([&] { asHost->reserved6(); });
  // An ASSERT, because the next line reads the first element.
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("Mixer.reserved6"), std::string::npos) << failures[0];
  // The host's log marks the call with " UNEXPECTED", while the recorder keeps the bare
  // description.
  EXPECT_EQ(host.log().texts(), std::vector<std::string>{"Mixer.reserved6 UNEXPECTED"});
  EXPECT_EQ(UnexpectedCalls::instance().calls(), std::vector<std::string>{"Mixer.reserved6"});

  // Allowed, the call is still logged but fails nothing.
  AllowUnexpected allow("Mixer.reserved");
  // Uses another position than the first call, so that its log entry can be counted apart from the
  // earlier one.
  EXPECT_TRUE(failuresOf([&] { asHost->reserved7(); }).empty());
  EXPECT_EQ(allow.count(), 1);
  EXPECT_EQ(host.log().count("Mixer.reserved7 UNEXPECTED"), 1);
}

TEST(UnexpectedCallsTest, AReportFromAnotherThreadFailsTheRunningTest) {
  // This value is made without a host, so there is no host log to look at; the failure alone shows
  // that the report arrived.
  Sim::SimValue value(0, "Mixer.selected");
  IHostValue* asHost = &value;
  const std::vector<std::string> failures = failuresOf([&] {
    // The thread is created suspended and does nothing until it is resumed; waiting without
    // resuming would only run out the time limit.
    Platform::Thread* thread = Platform::createSuspendedThread(
        [](void* table) -> std::uint32_t {
          // The pointer travelled as void*, so it must be cast back to exactly the type it had
          // when passed, IHostValue*.
          static_cast<IHostValue*>(table)->reserved4();
          return 0;
        },
        asHost, nullptr);
    // The assertions in this lambda are intercepted as well: if one fails, its message lands in
    // `failures` and is caught by the checks on size and text below. A failed ASSERT leaves only
    // the lambda, not the test.
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(Platform::resumeThread(thread));
    // The wait keeps the thread's report inside the interception and keeps `value` alive while the
    // thread uses it.
    EXPECT_EQ(Platform::waitForThread(thread, 10000), Platform::WaitResult::signalled);
    Platform::closeThread(thread);
  });
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("Mixer.selected.reserved4"), std::string::npos) << failures[0];
}

// The parameter is a local owned by the test, and the reference counted for its owner is not the
// caller's to release.
TEST(UnexpectedCallsTest, AReleaseBelowTheOwnersReferenceIsUnexpected) {
  Sim::SimHost host;
  Sim::SimParameter parameter(host, "pan");
  FUnknown* asHost = parameter.asValue();
  // Pairs with the first release, which is therefore accepted. The second release has no addRef of
  // its own and would go below the owner's reference.
  asHost->addRef();
  EXPECT_TRUE(failuresOf([&] { asHost->release(); }).empty());
  const std::vector<std::string> failures = failuresOf([&] { asHost->release(); });
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("release() below the owner's reference"), std::string::npos);
  // Counts just the second release; the balanced one leaves no trace here.
  EXPECT_EQ(parameter.overReleases(), 1);
}

// Sets up one object for each table, calls the placeholder positions one by one through the
// interface pointers, and compares three results per call: the test failure, the recorder's list
// and the host's log.
TEST(UnexpectedCallsTest, EveryPlaceholderPositionOfEveryTableIsUnexpected) {
  Sim::SimHost host;
  Sim::SimProjectManager projects(host);
  Sim::SimAppState appState(host);
  Sim::SimHostEnvironment environment(host);
  Sim::SimObject object(host, "Mixer");
  Sim::SimObjectDirectory directory(host);
  Sim::SimParameter parameter(host, "pan");
  Sim::SimValue value(0, "Mixer.selected");
  Sim::SimPort port("QJ412 In");
  // Reports name the port by this log name, hence "port[in]" in the cases and not "QJ412 In".
  port.setLogName("in");
  Sim::SimRemoteDeviceList devices(host);
  Sim::SimKeyCommands keys(host);
  Sim::SimHostSettings settings(host);
  Sim::SimRemoteFramework framework(host);

  IIdleManager* idle = &host.idleManager();
  IProjectManager* projectManager = &projects;
  IHostAppState* state = &appState;
  IHostEnvironment* environmentTable = &environment;
  IHostObject* hostObject = &object;
  IObjectDirectory* directoryTable = &directory;
  IHostParameter* hostParameter = &parameter;
  IHostValue* hostValue = &value;
  HostPort* hostPort = &port;
  IRemoteDeviceList* deviceList = &devices;
  IKeyCommands* keyCommands = &keys;
  IHostSettings* hostSettings = &settings;
  IRemoteHost* remote = &framework;
  // The framework is reached through two tables. Calls through this one are reported as
  // "remote.object.", those through IRemoteHost as "remote.", so equal position numbers stay
  // distinguishable.
  IHostObject* remoteObject = &framework;
  IRemotePage* page = remote->createPage("P");
  ASSERT_NE(page, nullptr);
  // The two page interfaces are separate bases, so the cast goes down to the simulated page and up
  // again. It holds only because the simulated framework made this page.
  auto* controlRoom = static_cast<IControlRoomPage*>(static_cast<Sim::SimRemotePage*>(page));
  // The short names given here and to the map reappear in the descriptions after the page's name:
  // "assignable[P/K]" and "map[P/M]".
  IRemoteAssignable* assignable = page->createAssignable("Knob", "K", 0, -1, 0);
  IRemoteMap* map = page->createMap("Studio", "M");
  ASSERT_NE(assignable, nullptr);
  ASSERT_NE(map, nullptr);

  struct Case {
    const char* description;
    // The lambdas capture the pointers above by reference, so the cases must not outlive this test
    // body.
    std::function<void()> call;
    bool logged;  // also in the host's log: the object belongs to a host
  };
  // Numbers passed as arguments only fill the parameter lists and do not show up in the reports.
  // "page[P].reserved3", "reserved4" and "reserved9" appear twice because both page tables report
  // under the page's name. The value and the port are made without a host, so their cases expect
  // nothing in the log.
  const Case cases[] = {
      {"idle.reserved3", [&] { idle->reserved3(); }, true},
      {"idle.reserved6", [&] { idle->reserved6(); }, true},
      {"idle.reserved7", [&] { idle->reserved7(); }, true},
      {"idle.reserved8", [&] { idle->reserved8(); }, true},
      {"idle.reserved9", [&] { idle->reserved9(); }, true},
      {"idle.reserved10", [&] { idle->reserved10(); }, true},
      {"idle.reserved11", [&] { idle->reserved11(); }, true},
      {"idle.reserved12", [&] { idle->reserved12(); }, true},
      {"idle.reserved13", [&] { idle->reserved13(); }, true},
      {"projects.reserved3", [&] { projectManager->reserved3(); }, true},
      {"projects.reserved4", [&] { projectManager->reserved4(); }, true},
      {"appState.reserved3", [&] { state->reserved3(); }, true},
      {"appState.reserved4", [&] { state->reserved4(); }, true},
      {"appState.reserved5", [&] { state->reserved5(); }, true},
      {"appState.reserved6", [&] { state->reserved6(); }, true},
      {"appState.reserved7", [&] { state->reserved7(); }, true},
      {"appState.reserved8", [&] { state->reserved8(); }, true},
      {"appState.reserved9", [&] { state->reserved9(); }, true},
      {"appState.reserved10", [&] { state->reserved10(); }, true},
      {"appState.reserved11", [&] { state->reserved11(); }, true},
      {"appState.reserved12", [&] { state->reserved12(); }, true},
      {"appState.reserved13", [&] { state->reserved13(); }, true},
      {"appState.reserved14", [&] { state->reserved14(); }, true},
      {"environment.reserved3", [&] { environmentTable->reserved3(); }, true},
      {"environment.reserved4", [&] { environmentTable->reserved4(); }, true},
      {"environment.reserved5", [&] { environmentTable->reserved5(); }, true},
      {"environment.reserved6", [&] { environmentTable->reserved6(); }, true},
      {"Mixer.reserved5", [&] { hostObject->reserved5(); }, true},
      {"Mixer.reserved6", [&] { hostObject->reserved6(); }, true},
      {"Mixer.reserved7", [&] { hostObject->reserved7(); }, true},
      {"directory.reserved5", [&] { directoryTable->reserved5(); }, true},
      {"pan.reserved3", [&] { hostParameter->reserved3(); }, true},
      {"pan.reserved4", [&] { hostParameter->reserved4(); }, true},
      {"pan.reserved6", [&] { hostParameter->reserved6(); }, true},
      {"pan.reserved9", [&] { hostParameter->reserved9(); }, true},
      {"pan.reserved11", [&] { hostParameter->reserved11(); }, true},
      {"pan.reserved12", [&] { hostParameter->reserved12(); }, true},
      {"pan.reserved13", [&] { hostParameter->reserved13(); }, true},
      {"pan.reserved14", [&] { hostParameter->reserved14(); }, true},
      {"pan.reserved20", [&] { hostParameter->reserved20(); }, true},
      {"pan.reserved21", [&] { hostParameter->reserved21(); }, true},
      {"pan.reserved26", [&] { hostParameter->reserved26(); }, true},
      {"pan.reserved27", [&] { hostParameter->reserved27(); }, true},
      {"pan.reserved30", [&] { hostParameter->reserved30(); }, true},
      {"pan.reserved31", [&] { hostParameter->reserved31(); }, true},
      {"pan.reserved32", [&] { hostParameter->reserved32(); }, true},
      {"Mixer.selected.reserved3", [&] { hostValue->reserved3(); }, false},
      {"Mixer.selected.reserved4", [&] { hostValue->reserved4(); }, false},
      {"Mixer.selected.reserved6", [&] { hostValue->reserved6(); }, false},
      {"port[in].reserved3", [&] { hostPort->reserved3(); }, false},
      {"devices.reserved3", [&] { deviceList->reserved3(); }, true},
      {"devices.reserved4", [&] { deviceList->reserved4(); }, true},
      {"devices.reserved5", [&] { deviceList->reserved5(); }, true},
      {"keys.reserved3", [&] { keyCommands->reserved3(); }, true},
      {"keys.reserved4", [&] { keyCommands->reserved4(); }, true},
      {"keys.reserved5", [&] { keyCommands->reserved5(); }, true},
      {"keys.reserved6", [&] { keyCommands->reserved6(); }, true},
      {"settings.reserved3", [&] { hostSettings->reserved3(); }, true},
      {"settings.reserved4", [&] { hostSettings->reserved4(); }, true},
      {"settings.reserved5", [&] { hostSettings->reserved5(); }, true},
      {"settings.reserved6", [&] { hostSettings->reserved6(); }, true},
      {"settings.reserved7", [&] { hostSettings->reserved7(); }, true},
      {"remote.reserved4", [&] { remote->reserved4(1); }, true},
      {"remote.reserved5", [&] { remote->reserved5(1); }, true},
      {"remote.reserved11", [&] { remote->reserved11(1); }, true},
      {"remote.reserved13", [&] { remote->reserved13(1); }, true},
      {"remote.reserved14", [&] { remote->reserved14(1, 2, 3, 4); }, true},
      {"remote.reserved17", [&] { remote->reserved17(1, 2, 3); }, true},
      {"remote.reserved21", [&] { remote->reserved21(); }, true},
      {"remote.reserved23", [&] { remote->reserved23(1, 2); }, true},
      {"remote.reserved24", [&] { remote->reserved24(1); }, true},
      {"remote.reserved25", [&] { remote->reserved25(1); }, true},
      {"remote.reserved26", [&] { remote->reserved26(1, 2); }, true},
      {"remote.reserved27", [&] { remote->reserved27(1, 2, 3); }, true},
      {"remote.reserved28", [&] { remote->reserved28(1, 2, 3); }, true},
      {"remote.reserved29", [&] { remote->reserved29(1, 2, 3, 4, 5, 6); }, true},
      {"remote.reserved30", [&] { remote->reserved30(1, 2, 3, 4, 5); }, true},
      {"remote.reserved31", [&] { remote->reserved31(1, 2, 3, 4); }, true},
      {"remote.reserved32", [&] { remote->reserved32(1, 2, 3, 4); }, true},
      {"remote.reserved33", [&] { remote->reserved33(1, 2, 3); }, true},
      {"remote.reserved34", [&] { remote->reserved34(1, 2); }, true},
      {"remote.object.reserved5", [&] { remoteObject->reserved5(); }, true},
      {"remote.object.reserved6", [&] { remoteObject->reserved6(); }, true},
      {"remote.object.reserved7", [&] { remoteObject->reserved7(); }, true},
      {"page[P].reserved3", [&] { page->reserved3(); }, true},
      {"page[P].reserved4", [&] { page->reserved4(); }, true},
      {"page[P].reserved9", [&] { page->reserved9(); }, true},
      {"page[P].reserved3", [&] { controlRoom->reserved3(); }, true},
      {"page[P].reserved4", [&] { controlRoom->reserved4(); }, true},
      {"page[P].reserved5", [&] { controlRoom->reserved5(); }, true},
      {"page[P].reserved6", [&] { controlRoom->reserved6(); }, true},
      {"page[P].reserved7", [&] { controlRoom->reserved7(); }, true},
      {"page[P].reserved8", [&] { controlRoom->reserved8(); }, true},
      {"page[P].reserved9", [&] { controlRoom->reserved9(); }, true},
      {"page[P].reserved10", [&] { controlRoom->reserved10(); }, true},
      {"page[P].reserved11", [&] { controlRoom->reserved11(); }, true},
      {"assignable[P/K].reserved3", [&] { assignable->reserved3(); }, true},
      {"assignable[P/K].reserved4", [&] { assignable->reserved4(); }, true},
      {"map[P/M].reserved3", [&] { map->reserved3(); }, true},
      {"map[P/M].reserved4", [&] { map->reserved4(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    // Log and recorder collect across cases and the checks below compare whole lists, so both must
    // start empty, also of anything the setup above put there.
    host.log().clear();
    UnexpectedCalls::instance().clear();
    const std::vector<std::string> failures = failuresOf(c.call);
    // Stops the whole test at the first case with another number of failures, since the next line
    // needs the first element.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find(c.description), std::string::npos) << failures[0];
    EXPECT_EQ(UnexpectedCalls::instance().calls(), std::vector<std::string>{c.description});
    // For "idle.reserved3" the log must hold just "idle.reserved3 UNEXPECTED"; for
    // "port[in].reserved3" it must stay empty.
    const std::vector<std::string> logged =
        c.logged ? std::vector<std::string>{std::string(c.description) + " UNEXPECTED"}
                 : std::vector<std::string>{};
    EXPECT_EQ(host.log().texts(), logged);
  }
}

}  // namespace
}  // namespace Corvalune
