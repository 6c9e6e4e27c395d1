/*
 * Checks the growing array with pointers as elements. The pointers are addresses within the
 * fixture's storage and are compared, never followed. A failed lookup answers a reference to the
 * array's null element, which is why many expectations compare addresses with `&`: a stored null
 * would look the same by value. Several tests also call the container's own versions by qualified
 * name, which bypasses the array's overrides, to show that both give the same answers.
 */
#include "base/tarray.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

namespace Corvalune {
namespace {

using Buffer = unsigned char*;

// Exposes the slots past the count, where vacated elements must be null.
class ProbeArray : public TArray<Buffer> {
 public:
  using TArray<Buffer>::TArray;
  // Reads the block without a check against the count, since at() would answer the null element
  // there. The index must lie below allocatedSize().
  Buffer slot(int32 index) const { return block_[index]; }
};

class ArrayTest : public ::testing::Test {
 protected:
  unsigned char storage_[8]{};
  Buffer a = &storage_[0];
  Buffer b = &storage_[1];
  Buffer c = &storage_[2];
  Buffer x = &storage_[3];
  Buffer missing = &storage_[7];

  // ASSERT_TRUE needs a function that returns void; a failed add ends only this helper, not the
  // test that called it.
  void fill(ProbeArray& array, std::initializer_list<Buffer> values) {
    for (Buffer value : values) ASSERT_TRUE(array.add(value));
  }
  std::vector<Buffer> contents(ProbeArray& array) {
    std::vector<Buffer> result;
    for (int32 i = 0; i < array.count(); ++i) result.push_back(array.at(i));
    return result;
  }
};

TEST_F(ArrayTest, NewArrayIsEmptyWithoutBlock) {
  ProbeArray array;
  EXPECT_EQ(array.count(), 0);
  EXPECT_EQ(array.allocatedSize(), 0);
  EXPECT_TRUE(array.isEmpty());
  EXPECT_EQ(array.growthStep(), 10);
  EXPECT_EQ(&array.at(0), &array.nullElement());
  EXPECT_EQ(array.nullElement(), nullptr);
}

TEST_F(ArrayTest, AddGrowsTheBlockInStepsOfTen) {
  struct Case {
    int32 adds;
    int32 allocated;
  };
  // The tenth element still fits the first block; the eleventh adds another ten slots, and the
  // twenty-first makes it 30.
  const Case cases[] = {{1, 10}, {10, 10}, {11, 20}, {20, 20}, {21, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.adds);
    ProbeArray array;
    // The eight addresses repeat: with 21 adds the last index is 20, and 20 % 8 = 4.
    for (int32 i = 0; i < c.adds; ++i) ASSERT_TRUE(array.add(&storage_[i % 8]));
    EXPECT_EQ(array.count(), c.adds);
    EXPECT_EQ(array.allocatedSize(), c.allocated);
    EXPECT_EQ(array.at(c.adds - 1), &storage_[(c.adds - 1) % 8]);
  }
}

TEST_F(ArrayTest, AddOfAnElementOfTheFullBlockStoresItsValue) {
  ProbeArray array;
  // Only slot 0 holds `a`, so the value found after growing can have come from nowhere else. Ten
  // elements fill the block and force the next add to grow it.
  for (int32 i = 0; i < 10; ++i) ASSERT_TRUE(array.add(i == 0 ? a : b));
  ASSERT_EQ(array.allocatedSize(), 10);
  // The reference points into the block that growing replaces.
  ASSERT_TRUE(array.add(array.at(0)));
  EXPECT_EQ(array.at(10), a);
}

TEST_F(ArrayTest, AddFailsWhenTheArrayCannotGrow) {
  // With a growth step of 0 not even a first block can be made.
  ProbeArray array(0);
  EXPECT_FALSE(array.add(a));
  EXPECT_EQ(array.count(), 0);
  EXPECT_EQ(array.allocatedSize(), 0);
}

TEST_F(ArrayTest, BadIndexesAnswerTheNullElement) {
  ProbeArray array;
  fill(array, {a, b, c});
  TContainer<Buffer>& container = array;
  // Index 3 lies inside the ten allocated slots but past the count, and 10 lies past the block:
  // the count is the limit.
  for (int32 index : {-1, 3, 10, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(&array.at(index), &array.nullElement());
    // The container's own walk answers the same.
    EXPECT_EQ(&container.TContainer<Buffer>::at(index), &array.nullElement());
    EXPECT_FALSE(array.removeAt(index));
  }
  EXPECT_EQ(&array.find(missing), &array.nullElement());
  EXPECT_EQ(contents(array), (std::vector<Buffer>{a, b, c}));
}

TEST_F(ArrayTest, RemoveAtShiftsDownAndNullsTheVacatedSlot) {
  ProbeArray array;
  fill(array, {a, b, c});
  ASSERT_TRUE(array.removeAt(0));
  EXPECT_EQ(contents(array), (std::vector<Buffer>{b, c}));
  // Slot 2 held `c` before the shift; nulling it leaves no stale copy behind the count.
  EXPECT_EQ(array.slot(2), nullptr);
  EXPECT_EQ(array.allocatedSize(), 10);
}

TEST_F(ArrayTest, RemoveFindsByAddress) {
  ProbeArray array;
  fill(array, {a, b, c});
  EXPECT_FALSE(array.remove(missing));
  EXPECT_TRUE(array.remove(b));
  EXPECT_EQ(contents(array), (std::vector<Buffer>{a, c}));

  ProbeArray empty;
  // The null element equals the value searched for, yet it is not a stored element and must not
  // count as a match.
  EXPECT_FALSE(empty.remove(nullptr));
}

TEST_F(ArrayTest, SearchesFindTheFirstEqualElement) {
  ProbeArray array;
  fill(array, {a, x, b, x});
  TContainer<Buffer>& container = array;
  EXPECT_EQ(array.indexOf(x), 1);
  EXPECT_EQ(array.indexOf(missing), -1);
  // The array's searches and the container's iterator walks agree.
  EXPECT_EQ(&array.find(x), &array.at(1));
  // Both `x` elements have the same value; only the address tells index 1 from index 3.
  EXPECT_EQ(&container.TContainer<Buffer>::find(x), &array.at(1));
  EXPECT_EQ(array.countOf(x), 2);
  EXPECT_EQ(container.TContainer<Buffer>::countOf(x), 2);
  EXPECT_TRUE(array.contains(x));
  EXPECT_TRUE(container.TContainer<Buffer>::contains(x));
  EXPECT_FALSE(array.contains(missing));
  EXPECT_FALSE(container.TContainer<Buffer>::contains(missing));
  EXPECT_EQ(container.TContainer<Buffer>::at(2), b);
}

TEST_F(ArrayTest, IteratorWalksBothWaysAndAnswersNullOutside) {
  ProbeArray array;
  fill(array, {a, b});
  std::unique_ptr<TIterator<Buffer>> it(array.newIterator());
  ASSERT_NE(it, nullptr);
  EXPECT_FALSE(it->done());
  // next() answers the current element and then moves on, so the iterator is done right after
  // handing out the last one. previous() works the same way backwards.
  EXPECT_EQ(it->next(), a);
  EXPECT_EQ(it->next(), b);
  EXPECT_TRUE(it->done());
  EXPECT_EQ(&it->next(), &array.nullElement());
  EXPECT_EQ(&it->current(), &array.nullElement());

  it->last();
  EXPECT_EQ(it->current(), b);
  EXPECT_EQ(it->previous(), b);
  EXPECT_EQ(it->previous(), a);
  EXPECT_TRUE(it->done());
  EXPECT_EQ(&it->previous(), &array.nullElement());

  // An iterator that has run off either end can be placed again.
  it->first();
  EXPECT_EQ(it->current(), a);
}

TEST_F(ArrayTest, RemoveCurrentRemovesTheIteratorsElement) {
  ProbeArray array;
  fill(array, {a, b, c});
  std::unique_ptr<TIterator<Buffer>> it(array.newIterator());
  // Moves the iterator from `a` to `b`, the element removed below.
  it->next();
  ASSERT_TRUE(array.removeCurrent(*it));
  EXPECT_EQ(contents(array), (std::vector<Buffer>{a, c}));
}

TEST_F(ArrayTest, InsertAtPlacesBeforeTheIndex) {
  struct Case {
    int32 index;
    bool succeeds;
    std::vector<Buffer> expected;
  };
  // Index 2 equals the count and appends; 3 would leave a gap and is refused.
  const Case cases[] = {
      {0, true, {x, a, b}}, {1, true, {a, x, b}}, {2, true, {a, b, x}},
      {3, false, {a, b}},   {-1, false, {a, b}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    ProbeArray array;
    fill(array, {a, b});
    EXPECT_EQ(array.insertAt(c.index, x), c.succeeds);
    EXPECT_EQ(contents(array), c.expected);
  }
}

TEST_F(ArrayTest, ResizeKeepsTheLeadingElements) {
  ProbeArray array;
  fill(array, {a, b, c});
  ASSERT_TRUE(array.resize(1));
  EXPECT_EQ(contents(array), (std::vector<Buffer>{a}));
  // The block shrinks to exactly the size asked for, not to a multiple of the step, so the next
  // growth gives 1 + 10 = 11.
  EXPECT_EQ(array.allocatedSize(), 1);

  // Full again: the next add grows by one step.
  ASSERT_TRUE(array.add(b));
  EXPECT_EQ(array.allocatedSize(), 11);

  EXPECT_FALSE(array.resize(-1));
  EXPECT_EQ(array.count(), 2);

  ASSERT_TRUE(array.resize(0));
  EXPECT_EQ(array.count(), 0);
  EXPECT_EQ(array.allocatedSize(), 0);
  EXPECT_EQ(&array.at(0), &array.nullElement());
}

TEST_F(ArrayTest, RemoveAllNullsTheSlotsAndKeepsTheBlock) {
  ProbeArray array;
  fill(array, {a, b, c});
  EXPECT_EQ(array.removeAll(), 3);
  EXPECT_TRUE(array.isEmpty());
  EXPECT_EQ(array.allocatedSize(), 10);
  // The slots can still be read because removeAll keeps the block.
  for (int32 i = 0; i < 3; ++i) EXPECT_EQ(array.slot(i), nullptr);
  EXPECT_EQ(array.removeAll(), 0);
}

TEST_F(ArrayTest, NewInstanceIsAnEmptyArray) {
  // The step of 3 differs from the default, which shows that the new instance starts with 10
  // instead of taking over this array's step.
  ProbeArray array(3);
  fill(array, {a});
  std::unique_ptr<TContainer<Buffer>> other(array.newInstance());
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(other->isEmpty());
  EXPECT_EQ(other->growthStep(), 10);
}

}  // namespace
}  // namespace Corvalune
