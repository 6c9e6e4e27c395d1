/*
 * Exercises the factory that getPluginFactory returns: its lifetime, its records, the objects it
 * creates and its handling of a host context. The fixture takes one reference before a test and
 * expects the release afterwards to reach zero, so a test that leaves a reference behind fails in
 * teardown. Many calls start from a buffer filled with 0xAB or from a sentinel pointer, which
 * tells a zero or null written by the call from memory it never touched. The last test builds its
 * own CPluginFactory, which starts without rows, to check registration and the widening of texts.
 */
#include "module/plugin_factory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/module_interfaces.h"
#include "host/plugin_base.h"
#include "simhost/core/sim_host.h"
#include "simhost/objects/sim_host_environment.h"
#include "tests/support/contract_helpers.h"

namespace Corvalune {
namespace {

using Test::sentinel;

// The factory as the host holds it: one reference, given back at the end.
class FactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    factory = static_cast<IPluginFactory3*>(getPluginFactory());
    ASSERT_NE(factory, nullptr);
  }
  void TearDown() override {
    // Null when SetUp failed or when a test released the factory and could not get it again; there
    // is no reference to give back then.
    if (factory != nullptr) {
      EXPECT_EQ(factory->release(), 0u);
    }
  }

  IPluginFactory3* factory = nullptr;
};

// The length is bounded by the field size because a full field may have no terminator; reading it
// as a plain C string would run on into the next field.
std::string fieldText(const char* field, std::size_t size) {
  return std::string(field, strnlen(field, size));
}

// Fits fields of 64 units, the bound in the loop. Narrowing a unit to char keeps ASCII texts
// intact, which is what these tests compare.
std::string wideFieldText(const char16* field) {
  std::string text;
  for (int i = 0; i < 64 && field[i] != 0; ++i) text.push_back(static_cast<char>(field[i]));
  return text;
}

TEST_F(FactoryTest, SecondRequestSharesTheLiveFactory) {
  IPluginFactory* again = getPluginFactory();
  EXPECT_EQ(again, static_cast<IPluginFactory*>(factory));
  EXPECT_REF_COUNT(factory, 2);
  // Gives back the second reference, 2 to 1, so the fixture's own is left for TearDown.
  EXPECT_EQ(again->release(), 1u);
}

TEST_F(FactoryTest, IsRebuiltWithTheSameClassesAfterTheLastRelease) {
  // This gives up the fixture's reference and ends the factory, so the member must be replaced at
  // once; TearDown then releases the new one.
  EXPECT_EQ(factory->release(), 0u);
  factory = static_cast<IPluginFactory3*>(getPluginFactory());
  ASSERT_NE(factory, nullptr);
  EXPECT_REF_COUNT(factory, 1);
  ASSERT_EQ(factory->classCount(), 3);
  const FUID* expected[] = {&CLSID_QJ412_HKI, &CLSID_QJ412_HWRemote, &CLSID_QJ412_Detect};
  for (int32 i = 0; i < 3; ++i) {
    ClassInfo info;
    ASSERT_EQ(factory->readClassInfo(i, &info), kResultOk);
    // Compares by position, since hosts address rows by index: a rebuilt table with the same
    // classes in another order would fail here.
    EXPECT_TRUE(expected[i]->matches(info.classId)) << "row " << i;
  }
}

TEST_F(FactoryTest, AnswersItsThreeInterfacesAndFUnknownWithOnePointer) {
  for (const FUID* iid :
       {&IID_FUnknown, &IID_IPluginFactory, &IID_IPluginFactory2, &IID_IPluginFactory3}) {
    void* obj = sentinel();
    ASSERT_EQ(factory->queryInterface(iid->bytes(), &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<void*>(factory));
    // Each successful query added a reference. Giving it back inside the loop is what lets the
    // count be 1 again at the end of the test.
    static_cast<FUnknown*>(obj)->release();
  }
  void* obj = sentinel();
  EXPECT_EQ(factory->queryInterface(IID_IPluginBase.bytes(), &obj), kNoInterface);
  // A refused query must overwrite the sentinel with null, so a caller that ignores the result
  // does not use a stale pointer.
  EXPECT_EQ(obj, nullptr);
  EXPECT_REF_COUNT(factory, 1);
}

TEST_F(FactoryTest, FactoryRecordNamesTheVendor) {
  FactoryInfo info;
  // The vendor text has 18 characters, so a zero at byte 63 after this fill shows that the tail of
  // the field was written too, not just the text and its terminator.
  std::memset(&info, 0xAB, sizeof info);
  EXPECT_EQ(factory->readFactoryInfo(&info), kResultOk);
  EXPECT_EQ(fieldText(info.vendor, sizeof info.vendor), "Velmar Corporation");
  EXPECT_EQ(info.vendor[63], 0);
  EXPECT_EQ(info.aux1[0], 0);
  EXPECT_EQ(info.aux1[255], 0);
  EXPECT_EQ(info.aux2[127], 0);
  EXPECT_EQ(info.flags, 0);
  // A null record is accepted here, unlike in the class record calls, which answer
  // kInvalidArgument for one.
  EXPECT_EQ(factory->readFactoryInfo(nullptr), kResultOk);
}

TEST_F(FactoryTest, ClassRecordsAsTheHostReadsThem) {
  ClassInfoExtended service;
  ASSERT_EQ(factory->readClassInfoExtended(0, &service), kResultOk);
  EXPECT_EQ(service.instanceLimit, 1);
  EXPECT_EQ(fieldText(service.category, 32), "Service");
  EXPECT_EQ(fieldText(service.name, 64), "Corvalune QJ412 Extension");
  EXPECT_EQ(fieldText(service.version, 64), "1.5.1");
  EXPECT_EQ(fieldText(service.vendor, 64), "");
  EXPECT_EQ(fieldText(service.subcategories, 128), "");
  EXPECT_EQ(service.classFlags, 0u);

  ClassInfoExtended remote;
  std::memset(&remote, 0xAB, sizeof remote);
  ASSERT_EQ(factory->readClassInfoExtended(1, &remote), kResultOk);
  EXPECT_TRUE(CLSID_QJ412_HWRemote.matches(remote.classId));
  EXPECT_EQ(remote.instanceLimit, kNoInstanceLimit);
  EXPECT_EQ(fieldText(remote.category, 32), "Remote Devices");
  EXPECT_EQ(fieldText(remote.name, 64), "Corvalune QJ412");
  EXPECT_EQ(remote.classFlags, 0u);
  for (const char* field :
       {remote.subcategories, remote.vendor, remote.version, remote.extraVersion})
    EXPECT_EQ(field[0], 0);
  // The last byte of an empty field is checked as well as the first, so a lone terminator written
  // over the 0xAB fill would not pass.
  EXPECT_EQ(remote.extraVersion[63], 0);

  ClassInfoWide detection;
  std::memset(&detection, 0xAB, sizeof detection);
  ASSERT_EQ(factory->readClassInfoWide(2, &detection), kResultOk);
  EXPECT_TRUE(CLSID_QJ412_Detect.matches(detection.classId));
  EXPECT_EQ(detection.instanceLimit, 1);
  EXPECT_EQ(fieldText(detection.category, 32), "Device Detection");
  // The detection row carries a category but no name or version, and the wide record must show
  // these as empty texts instead of the fill.
  EXPECT_EQ(wideFieldText(detection.name), "");
  EXPECT_EQ(wideFieldText(detection.version), "");
  EXPECT_EQ(detection.name[63], 0);

  ClassInfoWide serviceWide;
  ASSERT_EQ(factory->readClassInfoWide(0, &serviceWide), kResultOk);
  EXPECT_EQ(wideFieldText(serviceWide.name), "Corvalune QJ412 Extension");
  EXPECT_EQ(wideFieldText(serviceWide.version), "1.5.1");
  EXPECT_EQ(fieldText(serviceWide.category, 32), "Service");
}

TEST_F(FactoryTest, BadIndexesAndNullRecordsAreInvalidArguments) {
  struct Case {
    int32 index;
    bool nullRecord;
  };
  // Covers the first index past the end, two negative ones down to the lowest int32, and a valid
  // index with a null record, where the null pointer alone must cause the refusal.
  const Case cases[] = {{3, false}, {-1, false}, {0, true}, {INT32_MIN, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "index " << c.index << (c.nullRecord ? " null" : ""));
    ClassInfoWide wide;
    std::memset(&wide, 0xAB, sizeof wide);
    // The three pointers view one buffer, so the single look at its first byte covers the three
    // calls of a case.
    auto* basic = c.nullRecord ? nullptr : reinterpret_cast<ClassInfo*>(&wide);
    auto* extended = c.nullRecord ? nullptr : reinterpret_cast<ClassInfoExtended*>(&wide);
    auto* wideOut = c.nullRecord ? nullptr : &wide;
    EXPECT_EQ(factory->readClassInfo(c.index, basic), kInvalidArgument);
    EXPECT_EQ(factory->readClassInfoExtended(c.index, extended), kInvalidArgument);
    EXPECT_EQ(factory->readClassInfoWide(c.index, wideOut), kInvalidArgument);
    EXPECT_EQ(reinterpret_cast<const uint8*>(&wide)[0], 0xAB) << "nothing written";
  }
}

TEST_F(FactoryTest, UnknownClassesCreateNothing) {
  FUID nearMiss = CLSID_QJ412_Detect;
  // Flips the lowest bit of the last byte, so the identifier agrees with a real class in its first
  // 15 bytes. A comparison that stopped early would create the detection object.
  nearMiss.data[15] ^= 1;
  for (const FUID* classId : {static_cast<const FUID*>(&nearMiss), &IID_FUnknown}) {
    void* obj = sentinel();
    EXPECT_EQ(factory->createObject(classId->bytes(), IID_FUnknown.bytes(), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
  }
  void* obj = sentinel();
  EXPECT_EQ(factory->createObject(nullptr, IID_FUnknown.bytes(), &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  // The class and interface are valid here, so the missing place for the result is what must be
  // refused.
  EXPECT_EQ(factory->createObject(CLSID_QJ412_Detect.bytes(), IID_IPluginBase.bytes(), nullptr),
            kNoInterface);
}

TEST_F(FactoryTest, EveryClassAnswersPluginBaseWithTheCallersReference) {
  // Each class hands out IPluginBase with exactly the caller's reference, and
  // no interface it does not have.
  for (const FUID* classId : {&CLSID_QJ412_HKI, &CLSID_QJ412_HWRemote, &CLSID_QJ412_Detect}) {
    SCOPED_TRACE(Sim::identifierName(classId->bytes()));
    void* obj = sentinel();
    ASSERT_EQ(factory->createObject(classId->bytes(), IID_IPluginBase.bytes(), &obj), kResultOk);
    ASSERT_NE(obj, nullptr);
    auto* object = static_cast<FUnknown*>(obj);
    EXPECT_REF_COUNT(object, 1);
    void* missing = sentinel();
    // The class is known this time and the interface is not one of its own, so creation must fail
    // and leave null, with the object created above unaffected.
    EXPECT_EQ(factory->createObject(classId->bytes(), IID_IPluginFactory.bytes(), &missing),
              kNoInterface);
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(object->release(), 0u);
  }
}

TEST_F(FactoryTest, CreatesTheDetectionWithItsSecondInterface) {
  void* obj = sentinel();
  ASSERT_EQ(factory->createObject(CLSID_QJ412_Detect.bytes(), IID_IDetector.bytes(), &obj),
            kResultOk);
  auto* detector = static_cast<FUnknown*>(obj);
  EXPECT_REF_COUNT(detector, 1);
  // The second table acts on the object's one count.
  void* base = nullptr;
  ASSERT_EQ(detector->queryInterface(IID_IPluginBase.bytes(), &base), kResultOk);
  // The two interfaces sit at different addresses in one object. The query raises the shared count
  // to 2, releasing through one pointer leaves 1, and releasing through the other ends the object.
  EXPECT_NE(base, obj);
  EXPECT_EQ(static_cast<FUnknown*>(base)->release(), 1u);
  EXPECT_EQ(detector->release(), 0u);
}

TEST_F(FactoryTest, AttachHostContextAsksTheEnvironmentOnceAndKeepsNothing) {
  Sim::SimHost host;
  Sim::SimHostEnvironment environment(host);
  EXPECT_EQ(factory->attachHostContext(&environment), kResultOk);
  EXPECT_EQ(host.log().texts(), std::vector<std::string>{"environment.environmentValue"});
  // The balance is zero when references the factory took on the environment have been given back,
  // and no over-release means it gave back none it did not hold.
  EXPECT_EQ(environment.extraReferences(), 0);
  EXPECT_EQ(environment.overReleases(), 0);

  // A context without the environment: nothing else is called on it.
  host.log().clear();
  environment.withhold(IID_IHostEnvironment);
  EXPECT_EQ(factory->attachHostContext(&environment), kResultOk);
  EXPECT_TRUE(host.log().texts().empty());
  EXPECT_EQ(factory->attachHostContext(nullptr), kResultOk);
}

FUnknown* createNothing(void*) { return nullptr; }

TEST(FactoryTableTest, RowsGrowInStepsAndWideTextsEndAtTheTerminator) {
  FactoryInfo info{};
  CPluginFactory table(info);
  ClassInfoExtended record;
  // registerClass takes either record type, so a bare nullptr would be ambiguous; the cast selects
  // the overload under test.
  EXPECT_FALSE(table.registerClass(static_cast<const ClassInfoExtended*>(nullptr), createNothing));
  EXPECT_FALSE(table.registerClass(&record, nullptr));
  EXPECT_FALSE(table.registerClass(static_cast<const ClassInfo*>(nullptr), createNothing));
  EXPECT_EQ(table.classCount(), 0);

  // Past two growth steps every row keeps its own record. The record's
  // fields hold bytes after each text's terminator, which the wide record
  // must not take over.
  constexpr int32 kRows = 25;
  for (int32 i = 0; i < kRows; ++i) {
    std::memset(&record, 'x', sizeof record);
    // The first identifier byte is the row number, which keeps the rows distinct and lets the read
    // loop detect a row that was lost or overwritten during growth.
    record.classId[0] = static_cast<uint8>(i);
    record.instanceLimit = i;
    // Four bytes copy the terminator as well; the bytes from index 4 on stay 'x'.
    std::memcpy(record.name, "Row", 4);
    std::memcpy(record.version, "1", 2);
    record.vendor[0] = 0;
    // Fills 64 bytes with no terminator, the case where the conversion has to stop at the field's
    // size and still deliver the 64 characters.
    std::memcpy(record.extraVersion, std::string(64, 'e').data(), 64);
    ASSERT_TRUE(table.registerClass(&record, createNothing)) << "row " << i;
  }
  ASSERT_EQ(table.classCount(), kRows);
  for (int32 i = 0; i < kRows; ++i) {
    SCOPED_TRACE(i);
    ClassInfoWide wide;
    ASSERT_EQ(table.readClassInfoWide(i, &wide), kResultOk);
    EXPECT_EQ(wide.classId[0], i);
    EXPECT_EQ(wide.instanceLimit, i);
    EXPECT_EQ(wideFieldText(wide.name), "Row");
    EXPECT_EQ(wideFieldText(wide.version), "1");
    EXPECT_EQ(wideFieldText(wide.vendor), "");
    EXPECT_EQ(wideFieldText(wide.extraVersion), std::string(64, 'e'));
    // "Row" takes units 0 to 2, so units 3 to 63 must be zero. An 'x' there would mean the copy
    // went on past the terminator.
    for (int k = 3; k < 64; ++k) EXPECT_EQ(wide.name[k], 0) << "name[" << k << "]";
    for (int k = 0; k < 64; ++k) EXPECT_EQ(wide.vendor[k], 0) << "vendor[" << k << "]";
  }
  // A create function that gives nothing leaves no object and null.
  void* obj = sentinel();
  // The record still holds the last row's identifier, with first byte 24, so the lookup finds a
  // class and the null comes from its create function, not from an unknown identifier.
  EXPECT_EQ(table.createObject(record.classId, IID_FUnknown.bytes(), &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
}

}  // namespace
}  // namespace Corvalune
