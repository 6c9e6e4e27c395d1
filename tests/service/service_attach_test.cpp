// The host service's attachment: the product gate, the published host root,
// the registrations and the transport value it holds, and terminate.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/module_interfaces.h"
#include "hostaccess/host_root.h"
#include "simhost/core/sim_host.h"
#include "simhost/objects/sim_host_services.h"
#include "simhost/objects/sim_object_tree.h"
#include "simhost/objects/sim_value.h"
#include "tests/support/contract_helpers.h"
#include "tests/support/factory_objects.h"

namespace Corvalune {
namespace {

using Test::createThroughFactory;
using Test::sentinel;

// A new service object as the host gets it: through the module's factory,
// answering IPluginBase with one reference.
IPluginBase* createService() {
  return createThroughFactory<IPluginBase>(CLSID_QJ412_HKI, IID_IPluginBase);
}

// The returned pointer owns no reference, so it is good only while the caller holds its own on
// `object`. An interface the object refuses gives null.
template <class Interface>
Interface* query(FUnknown* object, const FUID& iid) {
  void* answer = nullptr;
  if (object->queryInterface(iid.bytes(), &answer) != kResultOk) return nullptr;
  // The reference of the query is given back at once: the test only compares
  // the pointer.
  static_cast<Interface*>(answer)->release();
  return static_cast<Interface*>(answer);
}

// Each test starts with no published root and one fresh service, and must end with every count
// back at zero. The tests drive the service only through IPluginBase and read the effects from the
// simulated host: its registrations, its reference counts and its call log.
class ServiceAttachTest : public testing::Test {
 protected:
  // The transport value hangs on tag 4023 of the object named "Transport", which the directory
  // lists once, so a default attach finds it. The idle manager needs no offer here because the
  // SimHost brings its own.
  ServiceAttachTest() {
    transport.setParameter(4023, &transportValue);
    directory.add(&transport);
    host.offer(IID_IProjectManager, static_cast<IProjectManager*>(&projects));
    host.offer(IID_IHostAppState, static_cast<IHostAppState*>(&appState));
    host.offer(IID_IObjectDirectory, static_cast<IObjectDirectory*>(&directory));
  }

  void SetUp() override {
    // hostRoot is shared by the whole module, so a root left by an earlier test stops this one
    // before it makes a service.
    ASSERT_EQ(hostRoot.load(), nullptr);
    service = createService();
    ASSERT_NE(service, nullptr);
  }

  void TearDown() override {
    if (service != nullptr) {
      // A published root means the service is still attached, for example after an assertion ended
      // the test early. Termination is allowed first because the test may have left it refused,
      // and a refused terminate would leave the registrations and references in place.
      if (hostRoot.load() != nullptr) {
        appState.setTerminationAllowed(true);
        EXPECT_EQ(service->terminate(), kResultOk);
      }
      // The factory's reference must be the last one. Any other answer means that a reference to
      // the service itself was left over.
      EXPECT_EQ(service->release(), 0u);
    }
    EXPECT_EQ(hostRoot.load(), nullptr);
    // Nothing the service asked for stays held, and nothing was given back
    // twice.
    expectNothingHeld();
  }

  void expectNothingHeld() {
    EXPECT_EQ(host.root().extraReferences(), 0);
    EXPECT_EQ(transportValue.extraReferences(), 0);
    expectManagersUnheld();
  }

  void expectManagersUnheld() {
    EXPECT_EQ(product.extraReferences(), 0);
    EXPECT_EQ(context.extraReferences(), 0);
    EXPECT_EQ(projects.extraReferences(), 0);
    EXPECT_EQ(host.idleManager().extraReferences(), 0);
    EXPECT_EQ(appState.extraReferences(), 0);
    EXPECT_EQ(directory.extraReferences(), 0);
    // The reference counts above show what is still held; these counters show what was released
    // too often, so both have to be zero.
    for (int overReleases :
         {host.root().overReleases(), transportValue.overReleases(), product.overReleases(),
          context.overReleases(), projects.overReleases(), host.idleManager().overReleases(),
          appState.overReleases(), directory.overReleases()})
      EXPECT_EQ(overReleases, 0);
  }

  // The service attached: the root published with the service's reference,
  // both registrations made with the service's own tables and the managers
  // they were made with held, the transport value held.
  void expectAttached() {
    EXPECT_EQ(hostRoot.load(), host.rootInterface());
    EXPECT_EQ(host.root().extraReferences(), 1);
    EXPECT_EQ(transportValue.extraReferences(), 1);
    // Comparing the whole list checks two things at once: there is exactly one registration, and
    // it was made with the pointer that queryInterface answers, which is not the IPluginBase
    // pointer.
    EXPECT_EQ(projects.notifications(),
              std::vector<IProjectNotification*>{
                  query<IProjectNotification>(service, IID_IProjectNotification)});
    EXPECT_EQ(host.idleManager().handlers(),
              std::vector<IIdleHandler*>{query<IIdleHandler>(service, IID_IIdleHandler)});
    EXPECT_EQ(projects.extraReferences(), 1);
    EXPECT_EQ(host.idleManager().extraReferences(), 1);
    // These four may be used during the attach, but their references must be given back before
    // initialize returns. Only the root, the transport value and the two managers with
    // registrations stay held.
    for (int references : {product.extraReferences(), context.extraReferences(),
                           appState.extraReferences(), directory.extraReferences()})
      EXPECT_EQ(references, 0);
  }

  // Also used where no attach took place, since a refused initialize must leave the same state as
  // a finished terminate.
  void expectDetached() {
    EXPECT_EQ(hostRoot.load(), nullptr);
    EXPECT_TRUE(projects.notifications().empty());
    EXPECT_TRUE(host.idleManager().handlers().empty());
    expectNothingHeld();
  }

  // The host is declared first because the other simulated objects are built with it, and so it is
  // also destroyed after them. The product likewise comes before the context that points to it.
  Sim::SimHost host;
  Sim::SimProductInfo product{host, "Lumora Grove 4", "4.5.0", "Build 120"};
  Sim::SimContext context{host, &product};
  Sim::SimProjectManager projects{host};
  Sim::SimAppState appState{host};
  Sim::SimObjectDirectory directory{host};
  Sim::SimObject transport{host, "Transport"};
  Sim::SimValue transportValue{3};
  // Holds the one reference from the factory, which TearDown gives back. It stays null if SetUp
  // stopped early.
  IPluginBase* service = nullptr;
};

TEST_F(ServiceAttachTest, InitializeAttachesAndTerminateUndoesIt) {
  ASSERT_EQ(service->initialize(&context), kResultOk);
  expectAttached();
  EXPECT_EQ(host.log().count("Transport.getParameterByTag(4023)"), 1);

  // Clearing the log makes the count below cover terminate alone: the host is asked exactly once
  // whether the service may end.
  host.log().clear();
  EXPECT_EQ(service->terminate(), kResultOk);
  expectDetached();
  EXPECT_EQ(host.log().count("appState.terminationAllowed"), 1);
}

TEST_F(ServiceAttachTest, RefusedTerminationLeavesEverythingInPlace) {
  ASSERT_EQ(service->initialize(&context), kResultOk);
  appState.setTerminationAllowed(false);
  // The refusal has to come before any undoing. The two zero counts below show that no
  // registration was even tried for removal, so the later terminate still finds a complete
  // attachment to undo.
  EXPECT_EQ(service->terminate(), kResultFalse);
  expectAttached();
  EXPECT_EQ(host.log().count("projects.removeProjectNotification"), 0);
  EXPECT_EQ(host.log().count("idle.removeIdleHandler"), 0);

  appState.setTerminationAllowed(true);
  EXPECT_EQ(service->terminate(), kResultOk);
  expectDetached();
}

TEST_F(ServiceAttachTest, UnsupportedOrMissingProductLeavesTheHostAlone) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    bool nullContext;
  };
  const Case cases[] = {
      {"null context", [] {}, true},
      {"no product info", [this] { context.offer(IID_IHostProductInfo, nullptr); }, false},
      {"unsupported version", [this] { product.setVersion("4.4.9"); }, false},
      {"Lumora Reed", [this] { product.setName("Lumora Reed 4"); }, false},
      {"no product name", [this] { product.setName(nullptr); }, false},
      {"no version text", [this] { product.setVersion(nullptr); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Restores a product that passes before each case, so one case's change, such as the null
    // name, cannot cause the next one's refusal. The log is cleared after arranging, so it holds
    // only the service's own calls.
    product.setName("Lumora Grove 4");
    product.setVersion("4.5.0");
    context.offer(IID_IHostProductInfo, &product);
    c.arrange();
    host.log().clear();

    EXPECT_EQ(service->initialize(c.nullContext ? nullptr : &context), kResultFalse);
    EXPECT_EQ(host.log().count("root."), 0);
    // The product is judged before the root is asked for, so a refused host sees no query for
    // IHostRoot at all.
    EXPECT_EQ(host.log().count("context.queryInterface(IHostRoot)"), 0);
    expectDetached();
    // With no root there is nothing to terminate.
    EXPECT_EQ(service->terminate(), kResultOk);
    EXPECT_EQ(host.log().count("appState."), 0);
  }
}

TEST_F(ServiceAttachTest, MissingRootOrManagersSkipTheirRegistrations) {
  // A context without a root: initialize succeeds and registers nothing.
  context.offer(IID_IHostRoot, nullptr);
  // A missing root is not a refusal: the product passed, so the answer is kResultOk, unlike the
  // kResultFalse of the product cases.
  EXPECT_EQ(service->initialize(&context), kResultOk);
  EXPECT_EQ(host.log().count("root."), 0);
  expectDetached();
  EXPECT_EQ(service->terminate(), kResultOk);
  expectDetached();

  // A root that offers none of the managers: the root is published and
  // nothing is registered; terminate, with nobody to refuse it, clears it.
  context.offer(IID_IHostRoot, host.rootInterface());
  for (const FUID* iid :
       {&IID_IProjectManager, &IID_IIdleManager, &IID_IHostAppState, &IID_IObjectDirectory})
    host.withhold(*iid);
  EXPECT_EQ(service->initialize(&context), kResultOk);
  EXPECT_EQ(hostRoot.load(), host.rootInterface());
  EXPECT_EQ(host.root().extraReferences(), 1);
  EXPECT_TRUE(projects.notifications().empty());
  EXPECT_TRUE(host.idleManager().handlers().empty());
  // The Transport object still exists with its value, but the service reaches it through the
  // object directory, which is withheld here.
  EXPECT_EQ(transportValue.extraReferences(), 0);
  EXPECT_EQ(service->terminate(), kResultOk);
  expectDetached();
}

TEST_F(ServiceAttachTest, TransportValueIsHeldOnlyWhenFoundOnce) {
  Sim::SimObject secondTransport(host, "Transport");
  struct Case {
    const char* what;
    std::function<void()> arrange;
    int held;
  };
  const Case cases[] = {
      {"found", [] {}, 1},
      {"no parameter 4023", [this] { transport.setParameter(4023, nullptr); }, 0},
      {"no Transport object", [this] { directory.clear(); }, 0},
      {"two Transport objects",
       [&] {
         directory.add(&transport);
         directory.add(&secondTransport);
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    ASSERT_EQ(service->initialize(&context), kResultOk);
    EXPECT_EQ(transportValue.extraReferences(), c.held);
    EXPECT_EQ(service->terminate(), kResultOk);
    expectDetached();
  }
}

TEST_F(ServiceAttachTest, FourTablesShareOneCount) {
  EXPECT_EQ(query<FUnknown>(service, IID_FUnknown), static_cast<FUnknown*>(service));
  EXPECT_EQ(query<IPluginBase>(service, IID_IPluginBase), service);
  // Kept as void* so that pointers of different interface types can be compared as plain
  // addresses, and kept until the end for the check after terminate.
  const std::vector<void*> tables = {query<IIdleHandler>(service, IID_IIdleHandler),
                                     query<IProjectNotification>(service, IID_IProjectNotification),
                                     query<IDependent>(service, IID_IDependent)};
  for (void* table : tables) {
    ASSERT_NE(table, nullptr);
    EXPECT_NE(table, static_cast<void*>(service));
  }
  EXPECT_NE(tables[0], tables[1]);
  EXPECT_NE(tables[1], tables[2]);

  // Each further table adds to and takes from the object's one count.
  for (const FUID* iid : {&IID_IIdleHandler, &IID_IProjectNotification, &IID_IDependent}) {
    SCOPED_TRACE(Sim::identifierName(iid->bytes()));
    void* answer = sentinel();
    // The count runs from the factory's 1 to 2 with this query, 3 with addRef and 4 with the query
    // back to IPluginBase. The three releases then answer 3, 2 and 1, whichever table they go
    // through.
    ASSERT_EQ(service->queryInterface(iid->bytes(), &answer), kResultOk);
    auto* table = static_cast<FUnknown*>(answer);
    EXPECT_REF_COUNT(service, 2);
    EXPECT_EQ(table->addRef(), 3u);
    void* back = nullptr;
    ASSERT_EQ(table->queryInterface(IID_IPluginBase.bytes(), &back), kResultOk);
    EXPECT_EQ(back, static_cast<void*>(service));
    EXPECT_EQ(static_cast<FUnknown*>(back)->release(), 3u);
    EXPECT_EQ(table->release(), 2u);
    EXPECT_EQ(table->release(), 1u);
  }

  FUID nearMiss = IID_IPluginBase;
  // One flipped bit in byte 15 must be enough for a refusal, so a comparison that stops early
  // would fail here. The sentinel shows that the refusal writes null to the answer, and the count
  // shows that it takes no reference.
  nearMiss.data[15] ^= 1;
  void* answer = sentinel();
  EXPECT_EQ(service->queryInterface(nearMiss.bytes(), &answer), kNoInterface);
  EXPECT_EQ(answer, nullptr);
  EXPECT_REF_COUNT(service, 1);

  // The tables stay after terminate.
  ASSERT_EQ(service->initialize(&context), kResultOk);
  ASSERT_EQ(service->terminate(), kResultOk);
  EXPECT_EQ(query<IDependent>(service, IID_IDependent), tables[2]);
}

// Runs without the fixture, on a host offered only a project manager besides what SimHost brings.
// With no application state to ask, terminate goes ahead.
TEST(ServiceLifecycleTest, CreateInitializeTerminateReleaseTwice) {
  Sim::SimHost host;
  // This product passes at 4.2.0 while "Lumora Grove 4" is refused at 4.4.9 above, so the lowest
  // accepted version depends on the product.
  Sim::SimProductInfo product(host, "Pellix 4", "4.2.0", "Build 9");
  Sim::SimContext context(host, &product);
  Sim::SimProjectManager projects(host);
  host.offer(IID_IProjectManager, static_cast<IProjectManager*>(&projects));
  // The second round needs a module that the first left as it was: a root still published or a
  // registration still listed would show in the checks at the end of the round.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    IPluginBase* service = createService();
    ASSERT_NE(service, nullptr);
    EXPECT_REF_COUNT(service, 1);
    EXPECT_EQ(service->initialize(&context), kResultOk);
    EXPECT_EQ(hostRoot.load(), host.rootInterface());
    EXPECT_EQ(service->terminate(), kResultOk);
    EXPECT_EQ(service->release(), 0u);
    EXPECT_EQ(hostRoot.load(), nullptr);
    EXPECT_EQ(host.root().extraReferences(), 0);
    EXPECT_EQ(projects.extraReferences(), 0);
    EXPECT_TRUE(projects.notifications().empty());
    EXPECT_EQ(product.extraReferences(), 0);
  }
}

}  // namespace
}  // namespace Corvalune
