#include "com/com_object.h"

#include <gtest/gtest.h>

#include "tests/support/contract_helpers.h"

namespace Corvalune {

// Three interfaces of the shape the host uses: IProbeBase extends FUnknown,
// IProbe extends IProbeBase (a primary table that answers two identifiers of
// its own), and IProbeExtra is a table of its own.
constinit const FUID IID_IProbeBase(0x1B0C4D10, 0x0001, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 1);
constinit const FUID IID_IProbe(0x1B0C4D10, 0x0002, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 2);
constinit const FUID IID_IProbeExtra(0x1B0C4D10, 0x0003, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 3);
constinit const FUID IID_Unknown(0x1B0C4D10, 0x0004, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 4);

class IProbeBase : public FUnknown {
 public:
  virtual int32 PLUGIN_API baseValue() = 0;  // 3

 protected:
  ~IProbeBase() = default;
};
template <>
struct InterfaceTraits<IProbeBase> : InterfaceOf<FUnknown, IID_IProbeBase> {};

class IProbe : public IProbeBase {
 public:
  virtual int32 PLUGIN_API value() = 0;  // 4

 protected:
  ~IProbe() = default;
};
template <>
struct InterfaceTraits<IProbe> : InterfaceOf<IProbeBase, IID_IProbe> {};

class IProbeExtra : public FUnknown {
 public:
  virtual int32 PLUGIN_API extraValue() = 0;  // 3

 protected:
  ~IProbeExtra() = default;
};
template <>
struct InterfaceTraits<IProbeExtra> : InterfaceOf<FUnknown, IID_IProbeExtra> {};

namespace {

using Test::refCountOf;
using Test::sentinel;

class Probe final : public ComObject<Probe, IProbe, IProbeExtra> {
 public:
  explicit Probe(bool* destroyed) : destroyed_(destroyed) {}
  ~Probe() { *destroyed_ = true; }

  int32 PLUGIN_API baseValue() override { return 3; }
  int32 PLUGIN_API value() override { return 4; }
  int32 PLUGIN_API extraValue() override { return 30; }

  FUnknown* primary() { return static_cast<IProbe*>(this); }
  FUnknown* extra() { return static_cast<IProbeExtra*>(this); }

 private:
  bool* destroyed_;
};

TEST(ComObjectTest, EachTableAnswersEveryIdentifierWithTheTableListedFirst) {
  bool destroyed = false;
  auto* probe = new Probe(&destroyed);
  struct Case {
    const FUID* iid;
    void* table;
  };
  // FUnknown is answered by both tables' interfaces; the primary, listed
  // first, gives it. The primary also answers the interface it extends.
  const Case cases[] = {
      {&IID_FUnknown, probe->primary()},
      {&IID_IProbeBase, probe->primary()},
      {&IID_IProbe, probe->primary()},
      {&IID_IProbeExtra, probe->extra()},
  };
  // Asked through the extra table, the same answers: positions 0 to 2 of
  // every table reach the one object.
  for (FUnknown* askedThrough : {probe->primary(), probe->extra()}) {
    for (const Case& c : cases) {
      void* obj = sentinel();
      ASSERT_EQ(askedThrough->queryInterface(c.iid->bytes(), &obj), kResultOk);
      EXPECT_EQ(obj, c.table);
      EXPECT_EQ(refCountOf(probe->primary()), 2u);
      static_cast<FUnknown*>(obj)->release();
    }
  }
  EXPECT_EQ(static_cast<IProbeExtra*>(probe)->extraValue(), 30);
  EXPECT_EQ(probe->primary()->release(), 0u);
  EXPECT_TRUE(destroyed);
}

TEST(ComObjectTest, RefusalsWriteNullAndAddNoReference) {
  bool destroyed = false;
  auto* probe = new Probe(&destroyed);
  for (FUnknown* askedThrough : {probe->primary(), probe->extra()}) {
    void* obj = sentinel();
    EXPECT_EQ(askedThrough->queryInterface(IID_Unknown.bytes(), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(askedThrough->queryInterface(IID_IProbe.bytes(), nullptr), kInvalidArgument);
    EXPECT_EQ(askedThrough->queryInterface(nullptr, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(refCountOf(askedThrough), 1u);
  }
  probe->primary()->release();
  EXPECT_TRUE(destroyed);
}

TEST(ComObjectTest, OneCountForEveryTableAndTheLastReleaseDeletes) {
  bool destroyed = false;
  auto* probe = new Probe(&destroyed);
  FUnknown* primary = probe->primary();
  FUnknown* extra = probe->extra();
  EXPECT_EQ(primary->addRef(), 2u);
  EXPECT_EQ(extra->addRef(), 3u);
  EXPECT_EQ(primary->release(), 2u);
  EXPECT_EQ(extra->release(), 1u);
  EXPECT_FALSE(destroyed);
  // The last reference may go through any table.
  EXPECT_EQ(extra->release(), 0u);
  EXPECT_TRUE(destroyed);
}

// One table, and a virtual function of the class's own: it must come right
// after the interface's positions.
class SingleProbe final : public ComObject<SingleProbe, IProbe> {
 public:
  int32 PLUGIN_API baseValue() override { return 3; }
  int32 PLUGIN_API value() override { return 4; }
  virtual int32 PLUGIN_API ownValue() { return 5; }
};

TEST(ComObjectTest, AddsNoPositionOfItsOwn) {
  // The tables as the host sees them: arrays of functions called by position
  // with the table's address as the first argument.
  using Slot = int32(PLUGIN_API*)(void* self);
  auto* single = new SingleProbe;
  IProbe* table = single;
  Slot* slots = *reinterpret_cast<Slot**>(table);
  EXPECT_EQ(slots[3](table), 3);
  EXPECT_EQ(slots[4](table), 4);
  EXPECT_EQ(slots[5](table), 5);
  EXPECT_EQ(slots[2](table), 0);  // release, the last reference

  bool destroyed = false;
  auto* probe = new Probe(&destroyed);
  IProbeExtra* extra = probe;
  Slot* extraSlots = *reinterpret_cast<Slot**>(extra);
  EXPECT_EQ(extraSlots[3](extra), 30);
  EXPECT_EQ(extraSlots[1](extra), 2);  // addRef through the extra table
  EXPECT_EQ(extraSlots[2](extra), 1);
  EXPECT_EQ(extraSlots[2](extra), 0);
  EXPECT_TRUE(destroyed);
}

}  // namespace
}  // namespace Corvalune
