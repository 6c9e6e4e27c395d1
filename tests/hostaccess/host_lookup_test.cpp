/*
 * Checks how backslash-separated paths are resolved to host objects, either below a start object
 * or from the top-level objects of the host's directory. The fixture builds a tree of simulated
 * objects, the lookups run against it, and the simulation's counters then show whether a reference
 * was kept or released once too often. collectMatches is tested for what it gathers and in which
 * order, findOne for its rule that a path must lead to exactly one object.
 */
#include "hostaccess/host_lookup.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "simhost/core/sim_host.h"
#include "simhost/objects/sim_object_tree.h"

namespace Corvalune {
namespace {

using Sim::SimObject;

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

  // Lookups borrow objects and release every interface they ask for.
  void expectNoReferencesHeld() {
    EXPECT_EQ(directory.extraReferences(), 0);
    EXPECT_EQ(directory.overReleases(), 0);
    for (const SimObject& object : objects) {
      SCOPED_TRACE(object.logName());
      EXPECT_EQ(object.extraReferences(), 0);
      EXPECT_EQ(object.overReleases(), 0);
    }
  }

  // The host must stay declared first: the directory and the objects are built on it and, as
  // members are destroyed in reverse order, go before it.
  Sim::SimHost host;
  Sim::SimObjectDirectory directory{host};
  // A deque leaves its elements in place when it grows at the end, so the references make returns
  // and the pointers stored in the tree stay valid. A vector could move them.
  std::deque<SimObject> objects;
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
  // A null child, followed by a child whose name is null. Neither may stop the walk, and the null
  // name must not pass for an empty one: *BLANK* finds only the child named with an empty string.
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
  // With two backslashes between Sends and Slot, splitting leaves one in front of Slot, which is
  // dropped like a leading one. With three, two remain, the next component is empty and nothing is
  // found.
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
    // findOne answers the only match. Sends\Slot has two here, so it yields null just as a path
    // with none does.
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
  // The path is both input and output: it goes in whole and comes back as what follows the
  // component, with one separator removed.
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
    // A value no case expects, so the *BLANK* cases prove that an empty component was really
    // written.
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
  // The walk finishes the first Sends, giving a and b, before it enters the second for c. The
  // object already in the list stays in front.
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
  // Four entries were added, the null pointer among them, so the last two indices have no object.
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

  // The path that worked above turns ambiguous; collectMatches still gives both objects, in
  // directory order.
  SimObject& secondTransport = topLevel("Transport");
  EXPECT_EQ(findOne("Transport", nullptr, root), nullptr);
  collectMatches(root, nullptr, "Transport", &list);
  EXPECT_EQ(list, (ObjectList{&transport, &secondTransport}));
  expectNoReferencesHeld();
}

TEST_F(HostLookupTest, WithoutADirectoryNothingIsFoundAtTheRoot) {
  topLevel("Transport");
  // The object is in the directory, so the null answer below must come from the interface being
  // withheld.
  host.withhold(IID_IObjectDirectory);
  EXPECT_EQ(findOne("Transport", nullptr, host.rootInterface()), nullptr);
  expectNoReferencesHeld();
}

}  // namespace
}  // namespace Corvalune
