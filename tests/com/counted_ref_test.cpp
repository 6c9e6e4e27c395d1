#include "com/counted_ref.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Corvalune {
namespace {

// A counted object that answers its one interface, or refuses and leaves a
// stale pointer behind as a careless host might.
class Counted : public FUnknown {
 public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (refuse) {
      *obj = this;
      return kNoInterface;
    }
    *obj = this;
    addRef();
    return kResultOk;
  }
  uint32 PLUGIN_API addRef() override { return ++count; }
  uint32 PLUGIN_API release() override { return --count; }

  uint32 count = 1;
  bool refuse = false;
};

TEST(CountedRefTest, EveryPathReleasesExactlyOnce) {
  Counted object;
  {
    auto adopted = CountedRef<Counted>::adopt(&object);  // takes the creator's reference
    object.addRef();
    auto shared = CountedRef<Counted>::share(&object);
    EXPECT_EQ(object.count, 3u);
    CountedRef<Counted> copy = shared;
    EXPECT_EQ(object.count, 4u);
    CountedRef<Counted> moved = std::move(copy);
    EXPECT_FALSE(copy);
    EXPECT_EQ(object.count, 4u);
    moved = nullptr;
    EXPECT_EQ(object.count, 3u);
    shared.release();
    shared.release();  // a second release of an empty holder does nothing
    EXPECT_EQ(object.count, 2u);
    Counted* handed = adopted.detach();
    EXPECT_EQ(handed, &object);
    EXPECT_FALSE(adopted);
  }
  // The detached reference and the one adopted from addRef() remain.
  EXPECT_EQ(object.count, 2u);
}

TEST(CountedRefTest, QueryHoldsAnAnswerAndDropsARefusal) {
  Counted object;
  {
    CountedRef<Counted> answer = queryRef<Counted>(&object, IID_FUnknown);
    EXPECT_EQ(answer.get(), &object);
    EXPECT_EQ(object.count, 2u);
  }
  EXPECT_EQ(object.count, 1u);
  object.refuse = true;
  EXPECT_FALSE(queryRef<Counted>(&object, IID_FUnknown));
  EXPECT_EQ(object.count, 1u);
  EXPECT_FALSE(queryRef<Counted>(nullptr, IID_FUnknown));
}

TEST(CountedRefTest, PutReleasesTheOldReferenceFirst) {
  Counted first;
  Counted second;
  auto held = CountedRef<Counted>::share(&first);
  Counted** out = held.put();
  EXPECT_EQ(first.count, 1u);
  *out = &second;  // an out parameter handing over a counted reference
  second.addRef();
  EXPECT_EQ(held.get(), &second);
  held.release();
  EXPECT_EQ(second.count, 1u);
}

}  // namespace
}  // namespace Corvalune
