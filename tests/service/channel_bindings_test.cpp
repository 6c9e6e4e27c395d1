/*
 * Checks how resolveBindings fills an array of records from a simulated channel: a record's tag
 * chooses the sub-object and the member or parameter to look up, and the outcome replaces the
 * value the record held. The fixture owns the objects and values; the tests link them into a
 * channel tree, resolve, and compare the records. Records own a reference to what they hold, so
 * they must let go of it before expectNoReferencesHeld runs. The host's call log shows which
 * objects a search asked.
 */
#include "service/channel_bindings.h"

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
using ValueRef = CountedRef<IHostValue>;

std::string numbered(const char* prefix, int number) {
  std::string name = prefix;
  name += std::to_string(number);
  return name;
}

class ChannelBindingsTest : public testing::Test {
 protected:
  SimObject& make(const char* name, const char* label = "") {
    return objects.emplace_back(host, name, label);
  }
  SimObject& child(SimObject& parent, const char* name, const char* label = "") {
    SimObject& object = make(name, label);
    parent.addChild(&object);
    return object;
  }
  SimValue& value(int32 number) { return values.emplace_back(number); }

  // The lookups borrow objects; values hold only the references that the
  // records have not given back yet.
  void expectNoReferencesHeld() {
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
  // Deques, because emplace_back leaves references to existing elements valid: make() and value()
  // hand out references, and the tree stores addresses, while both containers keep growing. The
  // host is declared first so that it outlives the objects built with it.
  std::deque<SimObject> objects;
  std::deque<SimValue> values;
};

TEST_F(ChannelBindingsTest, ResolvesEveryTagFamily) {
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
  // The second Panner offers panX too. Tag 1 must still give the value 1 and not -1, so the first
  // Panner that has the member decides.
  SimObject& laterPanner = child(channel, "Panner");
  laterPanner.setMember("panX", &value(-1));

  SimObject& quickControls = child(channel, "Quick Controls");
  SimValue* controls[16];
  SimValue* destinations[16];
  for (int i = 0; i < 16; ++i) {
    controls[i] = &value(100 + i);
    destinations[i] = &value(200 + i);
    // Names count from 1, the index from 0. Tags 4 to 19 are the quick controls and 20 to 35 the
    // destinations: tag 11 is index 7, QuickControl8, and tag 35 is index 15, QDestination16.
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
  // The EQ does answer for 4098 and 4139. Their cases below still expect an untouched record, so
  // these tags are refused outright, not searched for in vain like 4100.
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
  // A send tag minus 35 is the label looked for. Tag 37 passes over "02", since labels are
  // compared as text, and finds "2". Tag 39 finds "4", whose level sits under 4096 instead of
  // 4097, and tag 43 fails because the object labelled "8" is not named Slot.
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
    // Declared inside the loop so that the references of one case are gone before the next one
    // counts. Only the first record gets a tag; the other twelve must keep their value.
    BindingRecord records[kKnobControllerCount];
    for (BindingRecord& record : records) record.value = ValueRef::share(&untouched);
    records[0].tag = c.tag;
    ASSERT_TRUE(resolveBindings(&channel, records));
    EXPECT_EQ(records[0].value.get(), c.value);
    for (int i = 1; i < kKnobControllerCount; ++i) EXPECT_EQ(records[i].value.get(), &untouched);
    // A record that resolved gave back what it held; the others kept it.
    EXPECT_EQ(untouched.extraReferences(),
              c.value == &untouched ? kKnobControllerCount : kKnobControllerCount - 1);
    // The record owns exactly one reference to what it found.
    for (const SimValue& v : values)
      EXPECT_EQ(v.extraReferences(), &v == c.value ? 1 : 0) << "value " << v.number();
  }
  EXPECT_EQ(untouched.extraReferences(), 0);
  expectNoReferencesHeld();
}

TEST_F(ChannelBindingsTest, SendSlotSearchStopsAtTheMatchingLabel) {
  SimObject& channel = make("Audio 1");
  SimObject& sends = child(channel, "Sends");
  const char* labels[] = {"1", "02", "2", "3"};
  for (int i = 0; i < 4; ++i) {
    SimObject& slot = child(sends, "Slot", labels[i]);
    slot.setLogName(std::string("Slot") + labels[i]);
    // The level's number is the slot's position, so 2 for tag 37 means the third slot, labelled
    // "2"; accepting "02" would give 1.
    slot.setParameter(4097, &value(i));
  }
  BindingRecord records[kKnobControllerCount];
  records[0].tag = 37;
  host.log().clear();
  ASSERT_TRUE(resolveBindings(&channel, records));
  ASSERT_TRUE(records[0].value);
  EXPECT_EQ(records[0].value->getInt(), 2);
  // Later slots are listed but their labels are not read.
  EXPECT_EQ(host.log().matching("Slot3."), std::vector<std::string>{"Slot3.getName()"});
  EXPECT_EQ(host.log().matching("Slot2."),
            (std::vector<std::string>{"Slot2.getName()", "Slot2.getLabel()",
                                      "Slot2.getParameterByTag(4097)"}));
  // The record is still in scope and holds the level, so it has to give it back before the counts
  // are compared with zero.
  records[0].value.release();
  expectNoReferencesHeld();
}

// The channel's name switches the lookup: tag 1 reads pan from the channel itself, and tags 2 and
// 3 give null although the panner offers members for them.
TEST_F(ChannelBindingsTest, MidiChannelCarriesItsOwnPanOnly) {
  SimObject& channel = make("MidiChannel");
  SimValue& pan = value(1);
  channel.setMember("pan", &pan);
  channel.setMember("panX", &value(2));
  channel.setMember("panX2", &value(3));
  SimObject& panner = child(channel, "Panner");
  panner.setMember("panX", &value(4));
  panner.setMember("panX2", &value(5));
  panner.setMember("stereoPanType", &value(6));

  BindingRecord records[kKnobControllerCount];
  records[0].tag = 1;
  records[1].tag = 2;
  records[2].tag = 3;
  ASSERT_TRUE(resolveBindings(&channel, records));
  EXPECT_EQ(records[0].value.get(), &pan);
  EXPECT_EQ(records[1].value.get(), nullptr);
  EXPECT_EQ(records[2].value.get(), nullptr);
  EXPECT_EQ(host.log().count("Panner."), 0);

  // Without its own pan a MIDI channel does not fall back to its children;
  // the record gives back the pan it held.
  channel.setMember("pan", nullptr);
  ASSERT_TRUE(resolveBindings(&channel, records));
  EXPECT_EQ(records[0].value.get(), nullptr);
  EXPECT_EQ(pan.extraReferences(), 0);
  expectNoReferencesHeld();
}

// Tag 1 gets past the null child and the Panner whose panX is null, and takes 2 from the next
// Panner. The other tags meet a null member, parameter, label or object name, or something never
// set; their records stay null while the call still reports true.
TEST_F(ChannelBindingsTest, NullAnswersAreFailedSearches) {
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
  // Six children were added but the channel claims nine, so a search that runs to the end also
  // asks for indices 6 to 8.
  channel.setChildCount(9);

  BindingRecord records[kKnobControllerCount];
  const int32 tags[] = {1, 2, 3, 4, 20, 36, 37, 4128, 4099};
  for (int i = 0; i < 9; ++i) records[i].tag = tags[i];
  ASSERT_TRUE(resolveBindings(&channel, records));
  EXPECT_EQ(records[0].value.get(), &panX);
  for (int i = 1; i < kKnobControllerCount; ++i) EXPECT_EQ(records[i].value.get(), nullptr) << i;
  records[0].value.release();
  expectNoReferencesHeld();
}

// Two EQ or two Quick Controls objects rule each other out, unlike Panners, where the search goes
// on to the next one. Both copies carry a value, so null can only come from the ambiguity.
TEST_F(ChannelBindingsTest, AmbiguousOrMissingSubObjectsResolveNothing) {
  SimObject& channel = make("Audio 1");
  for (int copy = 0; copy < 2; ++copy) {
    child(channel, "EQ").setParameter(4128, &value(copy));
    child(channel, "Quick Controls").setMember("QuickControl1", &value(10 + copy));
  }
  BindingRecord records[kKnobControllerCount];
  records[0].tag = 4128;
  records[1].tag = 4;
  records[2].tag = 36;
  ASSERT_TRUE(resolveBindings(&channel, records));
  for (const BindingRecord& record : records) EXPECT_EQ(record.value.get(), nullptr);
  expectNoReferencesHeld();
}

TEST_F(ChannelBindingsTest, AllThirteenRecordsAreResolved) {
  SimObject& channel = make("Audio 1");
  SimObject& quickControls = child(channel, "Quick Controls");
  BindingRecord records[kKnobControllerCount];
  for (int i = 0; i < kKnobControllerCount; ++i) {
    quickControls.setMember(numbered("QuickControl", i + 1), &value(i + 1));
    records[i].tag = 4 + i;
  }
  ASSERT_TRUE(resolveBindings(&channel, records));
  for (int i = 0; i < kKnobControllerCount; ++i) {
    ASSERT_TRUE(records[i].value) << i;
    EXPECT_EQ(records[i].value->getInt(), i + 1);
    records[i].value.release();
  }
  expectNoReferencesHeld();
}

// False is for a missing channel or record array. Lookups that find nothing still report true, so
// callers have to look at the records themselves.
TEST_F(ChannelBindingsTest, MissingChannelOrRecordsReportFalse) {
  SimObject& channel = make("Audio 1");
  BindingRecord records[kKnobControllerCount];
  records[0].tag = 1;
  EXPECT_FALSE(resolveBindings(nullptr, records));
  EXPECT_FALSE(resolveBindings(&channel, nullptr));
  EXPECT_EQ(records[0].value.get(), nullptr);
}

}  // namespace
}  // namespace Corvalune
