#include "base/wide_constant_cache.h"

#include <gtest/gtest.h>

#include <string>

namespace Corvalune {
namespace {

TEST(WideConstantCacheTest, CopiesAreKeptByTheTextsAddress) {
  static const char first[] = "Mixer";
  static const char second[] = "Mixer";
  const char16* copy = wideConstant(first);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::u16string(copy), u"Mixer");
  // The same address gives the same copy; an equal text elsewhere gets its own.
  EXPECT_EQ(wideConstant(first), copy);
  const char16* other = wideConstant(second);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, copy);
  EXPECT_EQ(std::u16string(other), u"Mixer");
  EXPECT_EQ(wideConstant(nullptr), nullptr);
}

TEST(WideConstantCacheTest, EveryByteBecomesOneCharacter) {
  // Bytes above 127 widen to the same value, not sign-extended.
  static const char text[] = "caf\xE9\x80";
  const char16* copy = wideConstant(text);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::u16string(copy), std::u16string(u"caf\u00E9\u0080"));
}

TEST(WideConstantCacheTest, EmptyWideTextIsTheCopyOfTheEmptyText) {
  const char16* empty = emptyWideText();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], 0);
  EXPECT_EQ(empty, wideConstant(kEmptyText));
  EXPECT_EQ(emptyWideText(), empty);
}

}  // namespace
}  // namespace Corvalune
