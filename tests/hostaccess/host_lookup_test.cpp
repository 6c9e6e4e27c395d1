#include "hostaccess/host_lookup.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "simhost/core/sim_host.h"
#include "simhost/objects/sim_object_tree.h"
#include "simhost/objects/sim_value.h"

namespace Corvalune {
namespace {

using Sim::SimObject;
using Sim::SimValue;

std::string numbered(const char* prefix, int number) {
  std::string name = prefix;
  name += std::to_string(number);
  return name;
}

class HostLookupTest : public testing::Test {
 protected:
  HostLookupTest() { host.offer(IID_IObjectDirectory, static_cast<IObjectDirectory*>(&directory)); }

  SimObject& make(const char* name, const char* label = "") {
    return objects.emplace_back(host, name, label);
  }
  SimObject& child(SimObject& parent, const char* name, const char* label = "") {
    SimObject& object = make(name, label);
    parent.addChild(&object);
    return object;
  }
  SimObject& topLevel(const char* name) {
    SimObject& object = make(name);
    directory.add(&object);
    return object;
  }
  SimValue& value(int32 number) { return values.emplace_back(number); }

  // Lookups borrow objects and release every interface they ask for; values
  // hold only the references that the test has not given back yet.
  void expectNoReferencesHeld() {
    EXPECT_EQ(directory.extraReferences(), 0);
    EXPECT_EQ(directory.overReleases(), 0);
    for (const SimObject& object : objects) {
      SCOPED_TRACE(object.logName());
      EXPECT_EQ(object.extraReferences(), 0);
      EXPECT_EQ(object.overReleases(), 0);
    }
    for (const SimValue& v : values) {
      SCOPED_TRACE(v.number());
      EXPECT_EQ(v.extraReferences(), 0);
      EXPECT_EQ(v.overReleases(), 0);
    }
  }

  Sim::SimHost host;
  Sim::SimObjectDirectory directory{host};
  std::deque<SimObject> objects;
  std::deque<SimValue> values;
};

// --- paths ------------------------------------------------------------------------

TEST_F(HostLookupTest, PathRulesBelowAnObject) {
  SimObject& channel = make("Audio 1");
  SimObject& sends = child(channel, "Sends");
  SimObject& slotA = child(sends, "Slot");
  child(sends, "Other");
  SimObject& slotB = child(sends, "Slot");
  child(channel, "EQ");
  SimObject& blank = child(channel, "");
  SimObject& blankSlot = child(blank, "Slot");
  channel.addChild(nullptr);
  child(channel, nullptr);
  // The host claims two children more than it hands out.
  channel.setChildCount(7);

  const std::string manyBackslashes(100000, '\\');
  const std::string longName(100000, 'S');
  const std::string longTail = "Sends\\" + std::string(100000, 'x');
  std::string longPath;
  for (int i = 0; i < 2000; ++i) longPath += "Sends\\";

  struct Case {
    std::string path;
    std::vector<IHostObject*> found;
  };
  const Case cases[] = {
      {"Sends", {&sends}},
      {"\\Sends", {&sends}},
      {"Sends\\", {&sends}},
      {"Sends\\Slot", {&slotA, &slotB}},
      {"\\Sends\\Slot\\", {&slotA, &slotB}},
      {"Sends\\\\Slot", {&slotA, &slotB}},
      {"Sends\\\\\\Slot", {}},
      {"\\\\Sends", {}},
      {"Sends\\Slot\\Deeper", {}},
      {"sends", {}},
      {"Send", {}},
      {"Sends ", {}},
      {"*BLANK*", {&blank}},
      {"*BLANK*\\Slot", {&blankSlot}},
      {"\\*BLANK*\\", {&blank}},
      {"*blank*", {}},
      {"Sends\\*BLANK*", {}},
      {"", {}},
      {"\\", {}},
      {"\\\\", {}},
      {"\\\\\\", {}},
      {manyBackslashes, {}},
      {longName, {}},
      {longTail, {}},
      {longPath, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 40));
    ObjectList list;
    collectMatches(nullptr, &channel, c.path.c_str(), &list);
    EXPECT_EQ(list, c.found);
    EXPECT_EQ(findOne(c.path.c_str(), &channel, nullptr),
              c.found.size() == 1 ? c.found.front() : nullptr);
    // The start object wins over the root.
    EXPECT_EQ(findOne(c.path.c_str(), &channel, host.rootInterface()),
              c.found.size() == 1 ? c.found.front() : nullptr);
  }
  expectNoReferencesHeld();
}

TEST_F(HostLookupTest, SplitTakesOneComponent) {
  struct Case {
    const char* path;
    bool taken;
    const char* component;
    const char* rest;
  };
  const Case cases[] = {
      {"Sends\\Slot", true, "Sends", "Slot"},
      {"\\Sends\\Slot", true, "Sends", "Slot"},
      {"Sends\\\\Slot", true, "Sends", "\\Slot"},
      {"Sends\\", true, "Sends", ""},
      {"Sends", true, "Sends", ""},
      {"*BLANK*\\Slot", true, "", "Slot"},
      {"\\*BLANK*", true, "", ""},
      {"", false, "", ""},
      {"\\", false, "", ""},
      {"\\\\Sends", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string component = "untouched";
    std::string path = c.path;
    ASSERT_EQ(splitFirstComponent(component, path), c.taken);
    if (!c.taken) continue;
    EXPECT_EQ(component, c.component);
    EXPECT_EQ(path, c.rest);
  }
}

TEST_F(HostLookupTest, MatchesAreCollectedDepthFirstAndAppended) {
  SimObject& channel = make("Audio 1");
  SimObject& first = child(channel, "Sends");
  SimObject& a = child(first, "Slot");
  SimObject& b = child(first, "Slot");
  SimObject& second = child(channel, "Sends");
  SimObject& c = child(second, "Slot");
  SimObject& earlier = make("Earlier");

  ObjectList list{&earlier};
  collectMatches(nullptr, &channel, "Sends\\Slot", &list);
  EXPECT_EQ(list, (ObjectList{&earlier, &a, &b, &c}));
  // Two objects at the path: an ambiguous path finds nothing.
  EXPECT_EQ(findOne("Sends", &channel, nullptr), nullptr);
  EXPECT_EQ(findOne("Sends\\Slot", &channel, nullptr), nullptr);
  expectNoReferencesHeld();
}

TEST_F(HostLookupTest, TopLevelObjectsComeFromTheDirectory) {
  SimObject& transport = topLevel("Transport");
  directory.add(nullptr);
  topLevel(nullptr);
  SimObject& mixer = topLevel("Mixer");
  SimObject& channel = child(mixer, "Audio 1");
  directory.setObjectCount(6);
  IHostRoot* root = host.rootInterface();

  EXPECT_EQ(findOne("Transport", nullptr, root), &transport);
  EXPECT_EQ(findOne("\\Transport", nullptr, root), &transport);
  EXPECT_EQ(findOne("Transport\\", nullptr, root), &transport);
  EXPECT_EQ(findOne("Mixer\\Audio 1", nullptr, root), &channel);
  EXPECT_EQ(findOne("Audio 1", nullptr, root), nullptr);
  // The start object is searched instead of the root.
  EXPECT_EQ(findOne("Transport", &mixer, root), nullptr);
  // Neither a root nor a start object, or no path.
  EXPECT_EQ(findOne("Transport", nullptr, nullptr), nullptr);
  EXPECT_EQ(findOne(nullptr, nullptr, root), nullptr);
  ObjectList list;
  collectMatches(root, nullptr, "Transport", nullptr);
  collectMatches(root, nullptr, nullptr, &list);
  EXPECT_TRUE(list.empty());

  // The directory is asked for once per lookup and released each time.
  host.log().clear();
  findOne("Transport", nullptr, root);
  EXPECT_EQ(host.log().count("root.requestInterface(IObjectDirectory)"), 1);
  expectNoReferencesHeld();

  SimObject& secondTransport = topLevel("Transport");
  EXPECT_EQ(findOne("Transport", nullptr, root), nullptr);
  collectMatches(root, nullptr, "Transport", &list);
  EXPECT_EQ(list, (ObjectList{&transport, &secondTransport}));
  expectNoReferencesHeld();
}

TEST_F(HostLookupTest, WithoutADirectoryNothingIsFoundAtTheRoot) {
  topLevel("Transport");
  host.withhold(IID_IObjectDirectory);
  EXPECT_EQ(findOne("Transport", nullptr, host.rootInterface()), nullptr);
  expectNoReferencesHeld();
}

// --- bindings ---------------------------------------------------------------------

TEST_F(HostLookupTest, ResolvesEveryTagFamily) {
  SimObject& channel = make("Audio 1");
  channel.addChild(nullptr);
  child(channel, "Inserts");
  SimObject& panner = child(channel, "Panner");
  SimValue& panX = value(1);
  SimValue& panX2 = value(2);
  SimValue& panType = value(3);
  panner.setMember("panX", &panX);
  panner.setMember("panX2", &panX2);
  panner.setMember("stereoPanType", &panType);
  SimObject& laterPanner = child(channel, "Panner");
  laterPanner.setMember("panX", &value(-1));

  SimObject& quickControls = child(channel, "Quick Controls");
  SimValue* controls[16];
  SimValue* destinations[16];
  for (int i = 0; i < 16; ++i) {
    controls[i] = &value(100 + i);
    destinations[i] = &value(200 + i);
    quickControls.setMember(numbered("QuickControl", i + 1), controls[i]);
    quickControls.setMember(numbered("QDestination", i + 1), destinations[i]);
  }

  SimObject& eq = child(channel, "EQ");
  SimValue& eqLow = value(4099);
  SimValue& eqMid = value(4128);
  SimValue& eqHigh = value(4138);
  eq.setParameter(4099, &eqLow);
  eq.setParameter(4128, &eqMid);
  eq.setParameter(4138, &eqHigh);
  eq.setParameter(4098, &value(4098));
  eq.setParameter(4139, &value(4139));

  SimObject& sends = child(channel, "Sends");
  struct Slot {
    const char* objectName;
    const char* label;
    SimValue* level;
    int32 levelTag = 4097;
  };
  SimValue& send1 = value(301);
  SimValue& send2 = value(302);
  const Slot slots[] = {
      {"Slot", "1", &send1},           {"Slot", "02", &value(3020)},
      {"Slot", "3", nullptr},  // decides slot 3 although it has no level
      {"Slot", "3", &value(3030)},     {"Slot", "2", &send2},
      {"Slot", nullptr, &value(3000)}, {"Slot", "4", &value(3040), 4096},
      {"Other", "8", &value(3080)},
  };
  for (const Slot& s : slots) {
    SimObject& slot = child(sends, s.objectName, s.label);
    slot.setLogName(std::string(s.objectName) + "#" + (s.label != nullptr ? s.label : "null"));
    slot.setParameter(s.levelTag, s.level);
  }

  SimValue untouched(-99);
  struct Case {
    int32 tag;
    IHostValue* value;
  };
  const Case cases[] = {
      {1, &panX},
      {2, &panX2},
      {3, &panType},
      {4, controls[0]},
      {11, controls[7]},
      {19, controls[15]},
      {20, destinations[0]},
      {35, destinations[15]},
      {36, &send1},
      {37, &send2},
      {38, nullptr},
      {39, nullptr},
      {43, nullptr},
      {4099, &eqLow},
      {4128, &eqMid},
      {4138, &eqHigh},
      {4100, nullptr},
      // Not bindable: the record keeps what it had.
      {0, &untouched},
      {-1, &untouched},
      {44, &untouched},
      {4097, &untouched},
      {4098, &untouched},
      {4139, &untouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    BindingRecord records[kBindingRecordCount];
    for (BindingRecord& record : records) record.value = &untouched;
    records[0].tag = c.tag;
    ASSERT_TRUE(resolveBindings(&channel, records));
    EXPECT_EQ(records[0].value, c.value);
    for (int i = 1; i < kBindingRecordCount; ++i) EXPECT_EQ(records[i].value, &untouched);
    // The record owns exactly one reference to what it found.
    for (const SimValue& v : values)
      EXPECT_EQ(v.extraReferences(), &v == c.value ? 1 : 0) << "value " << v.number();
    if (records[0].value != nullptr && records[0].value != &untouched) records[0].value->release();
  }
  EXPECT_EQ(untouched.extraReferences(), 0);
  expectNoReferencesHeld();
}

TEST_F(HostLookupTest, SendSlotSearchStopsAtTheMatchingLabel) {
  SimObject& channel = make("Audio 1");
  SimObject& sends = child(channel, "Sends");
  const char* labels[] = {"1", "02", "2", "3"};
  for (int i = 0; i < 4; ++i) {
    SimObject& slot = child(sends, "Slot", labels[i]);
    slot.setLogName(std::string("Slot") + labels[i]);
    slot.setParameter(4097, &value(i));
  }
  BindingRecord records[kBindingRecordCount];
  records[0].tag = 37;
  host.log().clear();
  ASSERT_TRUE(resolveBindings(&channel, records));
  ASSERT_NE(records[0].value, nullptr);
  EXPECT_EQ(records[0].value->getInt(), 2);
  // Later slots are listed but their labels are not read.
  EXPECT_EQ(host.log().matching("Slot3."), std::vector<std::string>{"Slot3.getName()"});
  EXPECT_EQ(host.log().matching("Slot2."),
            (std::vector<std::string>{"Slot2.getName()", "Slot2.getLabel()",
                                      "Slot2.getParameterByTag(4097)"}));
  records[0].value->release();
  expectNoReferencesHeld();
}

TEST_F(HostLookupTest, MidiChannelCarriesItsOwnPanOnly) {
  SimObject& channel = make("MidiChannel");
  SimValue& pan = value(1);
  channel.setMember("pan", &pan);
  channel.setMember("panX", &value(2));
  channel.setMember("panX2", &value(3));
  SimObject& panner = child(channel, "Panner");
  panner.setMember("panX", &value(4));
  panner.setMember("panX2", &value(5));
  panner.setMember("stereoPanType", &value(6));

  BindingRecord records[kBindingRecordCount];
  records[0].tag = 1;
  records[1].tag = 2;
  records[2].tag = 3;
  ASSERT_TRUE(resolveBindings(&channel, records));
  EXPECT_EQ(records[0].value, &pan);
  EXPECT_EQ(records[1].value, nullptr);
  EXPECT_EQ(records[2].value, nullptr);
  EXPECT_EQ(host.log().count("Panner."), 0);
  records[0].value->release();

  // Without its own pan a MIDI channel does not fall back to its children.
  channel.setMember("pan", nullptr);
  records[0].value = nullptr;
  ASSERT_TRUE(resolveBindings(&channel, records));
  EXPECT_EQ(records[0].value, nullptr);
  expectNoReferencesHeld();
}

TEST_F(HostLookupTest, NullAnswersAreFailedSearches) {
  SimObject& channel = make(nullptr);  // a null name is not "MidiChannel"
  channel.setMember("pan", &value(1));
  channel.addChild(nullptr);
  SimObject& emptyPanner = child(channel, "Panner");
  emptyPanner.setMember("panX", nullptr);
  SimObject& panner = child(channel, "Panner");
  SimValue& panX = value(2);
  panner.setMember("panX", &panX);
  SimObject& quickControls = child(channel, "Quick Controls");
  quickControls.setMember("QuickControl1", nullptr);
  child(channel, "EQ").setParameter(4128, nullptr);
  SimObject& sends = child(channel, "Sends");
  child(sends, "Slot", nullptr).setParameter(4097, &value(3));
  child(sends, nullptr, "2").setParameter(4097, &value(4));
  channel.setChildCount(9);

  BindingRecord records[kBindingRecordCount];
  const int32 tags[] = {1, 2, 3, 4, 20, 36, 37, 4128, 4099};
  for (int i = 0; i < 9; ++i) records[i].tag = tags[i];
  ASSERT_TRUE(resolveBindings(&channel, records));
  EXPECT_EQ(records[0].value, &panX);
  for (int i = 1; i < kBindingRecordCount; ++i) EXPECT_EQ(records[i].value, nullptr) << i;
  records[0].value->release();
  expectNoReferencesHeld();
}

TEST_F(HostLookupTest, AmbiguousOrMissingSubObjectsResolveNothing) {
  SimObject& channel = make("Audio 1");
  for (int copy = 0; copy < 2; ++copy) {
    child(channel, "EQ").setParameter(4128, &value(copy));
    child(channel, "Quick Controls").setMember("QuickControl1", &value(10 + copy));
  }
  BindingRecord records[kBindingRecordCount];
  records[0].tag = 4128;
  records[1].tag = 4;
  records[2].tag = 36;
  ASSERT_TRUE(resolveBindings(&channel, records));
  for (const BindingRecord& record : records) EXPECT_EQ(record.value, nullptr);
  expectNoReferencesHeld();
}

TEST_F(HostLookupTest, AllThirteenRecordsAreResolved) {
  SimObject& channel = make("Audio 1");
  SimObject& quickControls = child(channel, "Quick Controls");
  BindingRecord records[kBindingRecordCount];
  for (int i = 0; i < kBindingRecordCount; ++i) {
    quickControls.setMember(numbered("QuickControl", i + 1), &value(i + 1));
    records[i].tag = 4 + i;
  }
  ASSERT_TRUE(resolveBindings(&channel, records));
  for (int i = 0; i < kBindingRecordCount; ++i) {
    ASSERT_NE(records[i].value, nullptr) << i;
    EXPECT_EQ(records[i].value->getInt(), i + 1);
    records[i].value->release();
  }
  expectNoReferencesHeld();
}

TEST_F(HostLookupTest, MissingChannelOrRecordsReportFalse) {
  SimObject& channel = make("Audio 1");
  BindingRecord records[kBindingRecordCount];
  records[0].tag = 1;
  EXPECT_FALSE(resolveBindings(nullptr, records));
  EXPECT_FALSE(resolveBindings(&channel, nullptr));
  EXPECT_EQ(records[0].value, nullptr);
}

}  // namespace
}  // namespace Corvalune
