// The controller's plug-and-play detection: the registration flag, the
// category record, and the ports it chooses for the device it has the host
// create.

#include "device/qj412_detect.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "hostaccess/host_root.h"
#include "simhost/core/sim_host.h"
#include "simhost/objects/sim_device_setup.h"
#include "simhost/objects/sim_host_services.h"
#include "tests/support/contract_helpers.h"
#include "tests/support/factory_objects.h"
#include "tests/support/published_host_root.h"

namespace Corvalune {
namespace {

using Test::createThroughFactory;
using Test::PublishedHostRoot;
using Test::sentinel;

// Fixture that puts one detection object in front of a simulated host. SetUp leaves the object
// with two references, one behind each interface pointer, and TearDown drops both and checks that
// the host side is balanced, so a test that takes further references must return them itself.
class DetectionTest : public testing::Test {
 protected:
  DetectionTest() {
    host.offer(IID_IPortList, static_cast<IPortList*>(&ports));
    host.offer(IID_IRemoteDeviceList, static_cast<IRemoteDeviceList*>(&devices));
    devices.setCreatedDevice(device.asObject());
  }

  void SetUp() override {
    // The flag is global to the module and outlives a test. Left set by an earlier test, it would
    // make initialize answer kResultFalse here.
    controllerRegistered.store(false);
    detection = createThroughFactory<IPluginBase>(CLSID_QJ412_Detect, IID_IPluginBase);
    ASSERT_NE(detection, nullptr);
    void* second = nullptr;
    // The query adds a reference, so detection and detector have to be released separately.
    ASSERT_EQ(detection->queryInterface(IID_IDetector.bytes(), &second), kResultOk);
    detector = static_cast<IDetector*>(second);
  }

  void TearDown() override {
    // TearDown runs even when a fatal assertion stopped SetUp, so either pointer may still be
    // null. Releasing detector first leaves a count of 1, and releasing detection then brings it
    // to 0.
    if (detector != nullptr) {
      EXPECT_EQ(detector->release(), 1u);
    }
    if (detection != nullptr) {
      EXPECT_EQ(detection->release(), 0u);
    }
    published.withdraw();
    controllerRegistered.store(false);
    // Every interface asked during a run is given back; ports and the
    // created device are borrowed and never released.
    EXPECT_EQ(ports.extraReferences(), 0);
    EXPECT_EQ(devices.extraReferences(), 0);
    EXPECT_EQ(device.extraReferences(), 0);
    EXPECT_EQ(host.root().extraReferences(), 0);
    // Checked apart from the extra references, because a release too many is a different mistake
    // from a reference kept.
    for (int overReleases : {ports.overReleases(), devices.overReleases(), device.overReleases(),
                             host.root().overReleases()})
      EXPECT_EQ(overReleases, 0);
    for (const Sim::SimPort& port : portStore) {
      EXPECT_EQ(port.extraReferences(), 0);
      EXPECT_EQ(port.overReleases(), 0);
    }
  }

  // The log name is what assignedPorts reports, so ports that share a visible name can still be
  // told apart.
  Sim::SimPort& addPort(const char* name, bool direction, const char* logName) {
    Sim::SimPort& port = portStore.emplace_back(name, direction);
    port.setLogName(logName);
    ports.add(&port);
    return port;
  }

  // Keeps the order of assignment, which the tests compare. The cast holds because the tests list
  // no ports other than SimPort objects.
  std::vector<std::string> assignedPorts() const {
    std::vector<std::string> names;
    for (HostPort* port : device.assigned())
      names.push_back(static_cast<Sim::SimPort*>(port)->logName());
    return names;
  }

  // Declared first because the published root and the simulated devices are built from it; members
  // are destroyed in reverse order, so it also outlives them.
  Sim::SimHost host;
  PublishedHostRoot published{host};
  Sim::SimPortList ports;
  Sim::SimRemoteDeviceList devices{host};
  Sim::SimRemoteDevice device{host};
  // A deque, because emplace_back leaves its existing elements where they are. The port list keeps
  // pointers to them and addPort returns a reference; a growing vector would leave both dangling.
  std::deque<Sim::SimPort> portStore;
  IPluginBase* detection = nullptr;
  IDetector* detector = nullptr;
};

TEST_F(DetectionTest, RegistersThePortPairAndThenAnswersInitializeWithFalse) {
  Sim::SimContext context(host, nullptr);
  EXPECT_EQ(detection->initialize(&context), kResultOk);
  EXPECT_EQ(context.extraReferences(), 0);
  // The direction-false port is added first, so the expected order "in", "out" cannot come from
  // list order.
  addPort("Corvalune QJ412-1", false, "out");
  addPort("Corvalune QJ412-1", true, "in");

  EXPECT_EQ(detector->detect(), kResultOk);
  EXPECT_EQ(host.log().matching("devices."),
            (std::vector<std::string>{"devices.findDevice(Corvalune QJ412,0)",
                                      "devices.createDevice(QJ412_HWRemote,0,1)"}));
  // Equal lists: the direction-true port leads.
  EXPECT_EQ(assignedPorts(), (std::vector<std::string>{"in", "out"}));
  EXPECT_TRUE(controllerRegistered.load());
  // The same call with the same context now answers kResultFalse, because the successful detect
  // set the flag.
  EXPECT_EQ(detection->initialize(&context), kResultFalse);
  EXPECT_EQ(detection->terminate(), kResultOk);
}

TEST_F(DetectionTest, ChoosesTheControllerPortsByNameAndDirection) {
  // Type and domain default to the values that qualify, so a row spells them out just where they
  // are what the case is about.
  struct PortRow {
    const char* name;
    bool direction;
    const char* logName;
    const char* type = "midi";
    const char* domain = "system";
  };
  struct Case {
    const char* what;
    std::vector<PortRow> ports;
    // Log names in order of assignment. An empty list also means that detect answers kResultFalse
    // and no device is created.
    std::vector<std::string> assigned;
  };
  // Matching ports are counted by direction. The longer list leads, direction true on a tie, and
  // its first port is assigned; a port of the other list follows if its name is exactly the same.
  // With inB against outB and outA the direction-false list leads two to one, giving "outB",
  // "inB".
  const Case cases[] = {
      {"capital letters match; the partner must be written the same",
       {{"CORVALUNE QJ412-1", true, "in"}, {"Corvalune QJ412-1", false, "out"}},
       {"in"}},
      {"capital letters on both sides",
       {{"CORVALUNE QJ412-1", true, "in"}, {"CORVALUNE QJ412-1", false, "out"}},
       {"in", "out"}},
      {"the exact partner is taken, not the first matching one",
       {{"Corvalune QJ412-1", true, "in"},
        {"Corvalune QJ412 X-1", true, "inX"},
        {"corvalune QJ412-1", false, "outLower"},
        {"Corvalune QJ412-1", false, "out"}},
       {"in", "out"}},
      {"a -2 port does not match",
       {{"Corvalune QJ412-2", true, "in"}, {"Corvalune QJ412-2", false, "out"}},
       {}},
      {"text after -1 does not match",
       {{"Corvalune QJ412-1 (2)", true, "in"}, {"Corvalune QJ412-10", false, "out"}},
       {}},
      {"a name without the device does not match", {{"Other QJ-1", true, "in"}}, {}},
      {"the longer direction-false list leads, its partner comes from the other list",
       {{"Corvalune QJ412 B-1", true, "inB"},
        {"Corvalune QJ412 B-1", false, "outB"},
        {"Corvalune QJ412 A-1", false, "outA"}},
       {"outB", "inB"}},
      {"the leading port without a partner of its name",
       {{"Corvalune QJ412 A-1", true, "inA"},
        {"Corvalune QJ412 B-1", false, "outB"},
        {"Corvalune QJ412 A-1", false, "outA"}},
       {"outB"}},
      {"only direction-false ports: that list's first port",
       {{"Corvalune QJ412-1", false, "out1"}, {"Corvalune QJ412-1", false, "out2"}},
       {"out1"}},
      {"further matching ports are left alone",
       {{"Corvalune QJ412-1", true, "in1"},
        {"Corvalune QJ412-1", true, "in2"},
        {"Corvalune QJ412-1", false, "out"}},
       {"in1", "out"}},
      {"ports that do not match count for neither list",
       {{"Corvalune QJ412-1", true, "in"},
        {"Other-1", false, "other1"},
        {"Other-1", false, "other2"},
        {"Corvalune QJ412-1", false, "out"}},
       {"in", "out"}},
      {"only MIDI ports of the system domain",
       {{"Corvalune QJ412-1", true, "audioIn", "audio"},
        {"Corvalune QJ412-1", true, "userIn", "midi", "user"},
        {"Corvalune QJ412-1", false, "out"}},
       {"out"}},
      {"null ports and null names are skipped",
       {{nullptr, true, "noName"}, {"Corvalune QJ412-1", false, "out"}},
       {"out"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sim::SimPortList list;
    Sim::SimRemoteDevice created(host);
    // Takes the place of the fixture's list for this case; the device set next does the same for
    // the created device.
    host.offer(IID_IPortList, static_cast<IPortList*>(&list));
    devices.setCreatedDevice(created.asObject());
    std::deque<Sim::SimPort> owned;
    // A null entry heads the list in all cases, so each one also shows that null ports are
    // skipped.
    list.add(nullptr);
    for (const PortRow& row : c.ports) {
      Sim::SimPort& port = owned.emplace_back(row.name, row.direction);
      port.setLogName(row.logName);
      port.setType(row.type);
      port.setDomain(row.domain);
      list.add(&port);
    }
    // Flag and log are reset so that the checks below see what this case did, not what an earlier
    // one left.
    controllerRegistered.store(false);
    host.log().clear();

    const tresult expected = c.assigned.empty() ? kResultFalse : kResultOk;
    EXPECT_EQ(detector->detect(), expected);
    std::vector<std::string> assigned;
    for (HostPort* port : created.assigned())
      assigned.push_back(static_cast<Sim::SimPort*>(port)->logName());
    EXPECT_EQ(assigned, c.assigned);
    // No device is created when no port matches.
    EXPECT_EQ(host.log().count("devices.createDevice"), c.assigned.empty() ? 0 : 1);
    EXPECT_EQ(controllerRegistered.load(), expected == kResultOk);
    // Counted here because TearDown looks at the fixture's own ports and device, and these locals
    // are gone by then.
    EXPECT_EQ(list.extraReferences(), 0);
    EXPECT_EQ(list.overReleases(), 0);
    EXPECT_EQ(created.extraReferences(), 0);
    EXPECT_EQ(created.overReleases(), 0);
    for (const Sim::SimPort& port : owned) EXPECT_EQ(port.extraReferences(), 0);
  }
  // The host and the device list still point at objects of the last case, which no longer exist,
  // so the fixture's own are put back.
  host.offer(IID_IPortList, static_cast<IPortList*>(&ports));
  devices.setCreatedDevice(device.asObject());
}

TEST_F(DetectionTest, AKnownDeviceIsNotCreatedAgain) {
  addPort("Corvalune QJ412-1", true, "in");
  // A nonzero answer from findDevice stands for a device the host already has. detect then
  // succeeds and sets the flag without asking for the port list.
  devices.setFindAnswer(1);
  EXPECT_EQ(detector->detect(), kResultOk);
  EXPECT_TRUE(controllerRegistered.load());
  EXPECT_EQ(host.log().count("devices.createDevice"), 0);
  EXPECT_EQ(host.log().count("root.requestInterface(IPortList)"), 0);
  EXPECT_TRUE(device.assigned().empty());
  // A detection that still arrives answers the same.
  EXPECT_EQ(detector->detect(), kResultOk);
}

// Each row takes away one thing detection depends on, and the answer tells which kind:
// kInvalidArgument for the root, kNoInterface for a list, kResultFalse for the device or its
// ports.
TEST_F(DetectionTest, FailuresLeaveTheFlagClear) {
  struct Case {
    const char* what;
    bool noRoot;
    bool noPortList;
    bool noDeviceList;
    bool noDevice;
    bool noDevicePorts;
    tresult result;
  };
  const Case cases[] = {
      {"no host root", true, false, false, false, false, kInvalidArgument},
      {"no port list", false, true, false, false, false, kNoInterface},
      {"no device list", false, false, true, false, false, kNoInterface},
      {"no device object", false, false, false, true, false, kResultFalse},
      {"a device without ports", false, false, false, false, true, kResultFalse},
  };
  // A matching port is present throughout. Without it, detect would answer kResultFalse for want
  // of a match and hide the cause under test.
  addPort("Corvalune QJ412-1", true, "in");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    published.withdraw();
    if (!c.noRoot) published.publish(host);
    // Everything is set again for each row, so what the previous row withheld is back before the
    // next one runs.
    host.offer(IID_IPortList, c.noPortList ? nullptr : static_cast<IPortList*>(&ports));
    host.offer(IID_IRemoteDeviceList,
               c.noDeviceList ? nullptr : static_cast<IRemoteDeviceList*>(&devices));
    devices.setCreatedDevice(c.noDevice ? nullptr : device.asObject());
    device.setAnswer(IID_IRemoteDevicePorts,
                     c.noDevicePorts ? nullptr : static_cast<IRemoteDevicePorts*>(&device));

    EXPECT_EQ(detector->detect(), c.result);
    EXPECT_FALSE(controllerRegistered.load());
    EXPECT_TRUE(device.assigned().empty());
    // Checked per row, so that a reference kept on an early exit is reported under the row that
    // caused it.
    EXPECT_EQ(ports.extraReferences(), 0);
    EXPECT_EQ(devices.extraReferences(), 0);
    EXPECT_EQ(device.extraReferences(), 0);
  }
}

// Root and flag decide the answer, not the context: a null context still gives kResultOk when the
// root is set and nothing is registered.
TEST_F(DetectionTest, InitializeAnswersFalseWithoutRootOrOnceRegistered) {
  Sim::SimContext context(host, nullptr);
  struct Case {
    const char* what;
    bool root;
    bool registered;
    FUnknown* context;
    tresult result;
  };
  const Case cases[] = {
      {"root set, not registered", true, false, &context, kResultOk},
      {"root set, registered", true, true, &context, kResultFalse},
      {"no root", false, false, &context, kResultFalse},
      {"no root, null context", false, false, nullptr, kResultFalse},
      {"root set, null context", true, false, nullptr, kResultOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    published.withdraw();
    if (c.root) published.publish(host);
    controllerRegistered.store(c.registered);
    EXPECT_EQ(detection->initialize(c.context), c.result);
  }
  EXPECT_EQ(context.extraReferences(), 0);
  EXPECT_TRUE(host.log().texts().empty());
}

TEST_F(DetectionTest, ReadCategoriesLeavesTheHostsField) {
  DetectionCategories categories;
  categories.category = nullptr;
  // A recognisable value, so that a write to this field by readCategories would show.
  categories.hostField = sentinel();
  categories.subcategory = nullptr;
  EXPECT_EQ(detector->readCategories(&categories), kResultOk);
  EXPECT_STREQ(categories.category, "Remote Devices");
  EXPECT_EQ(categories.hostField, sentinel());
  EXPECT_STREQ(categories.subcategory, "Plug and Play");
  EXPECT_EQ(detector->readCategories(nullptr), kInvalidArgument);
}

TEST_F(DetectionTest, TwoTablesShareOneCount) {
  EXPECT_NE(static_cast<void*>(detector), static_cast<void*>(detection));
  // SetUp left 2. addRef makes 3 and the release through the other interface 2 again; the two
  // queries raise it to 4, and their releases return it to 2.
  EXPECT_REF_COUNT(detection, 2);
  EXPECT_EQ(detector->addRef(), 3u);
  EXPECT_EQ(detection->release(), 2u);
  void* primary = nullptr;
  ASSERT_EQ(detector->queryInterface(IID_IPluginBase.bytes(), &primary), kResultOk);
  EXPECT_EQ(primary, static_cast<void*>(detection));
  void* unknown = nullptr;
  ASSERT_EQ(detector->queryInterface(IID_FUnknown.bytes(), &unknown), kResultOk);
  // Asked through the second interface, FUnknown still yields the primary address, so comparing
  // FUnknown pointers identifies the object.
  EXPECT_EQ(unknown, static_cast<void*>(detection));
  EXPECT_EQ(static_cast<FUnknown*>(unknown)->release(), 3u);
  EXPECT_EQ(static_cast<FUnknown*>(primary)->release(), 2u);

  FUID nearMiss = IID_IPluginBase;
  // Flips one bit in the last of the 16 bytes, so a comparison that stopped early would wrongly
  // accept the identifier.
  nearMiss.data[15] ^= 1;
  // Starts non-null to show that a refused query clears the pointer; the count after it shows that
  // no reference was taken.
  void* answer = sentinel();
  EXPECT_EQ(detector->queryInterface(nearMiss.bytes(), &answer), kNoInterface);
  EXPECT_EQ(answer, nullptr);
  EXPECT_REF_COUNT(detection, 2);
}

}  // namespace
}  // namespace Corvalune
