/*
 * Checks how the string class keeps one text in one buffer, in 8-bit or 16-bit characters. Reading
 * a String in the other width converts the buffer itself, so the order of the expectations in a
 * test matters: a wide read changes what isWide() and rawBuffer() answer afterwards. Comparing
 * rawBuffer() across a call shows whether the buffer was kept or given up. ConstString, in
 * contrast, never converts and answers the empty text for the width it does not hold.
 */
#include "base/fstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/wide_constant_cache.h"
#include "platform/platform.h"

namespace Corvalune {
namespace {

// No system knows this Windows code page.
constexpr uint32 kUnknownCodePage = 12345;

// Takes a non-const reference because wideText() may convert `s`, which is 16-bit afterwards. The
// returned copy compares by content, not by address.
std::u16string wideOf(String& s) { return s.wideText(); }

TEST(StringTest, NewStringHasNoBufferAndAnswersTheModuleEmptyTexts) {
  String s;
  EXPECT_EQ(s.length(), 0);
  EXPECT_EQ(s.rawBuffer(), nullptr);
  // Addresses are compared here: the answer is the shared empty text itself, not just some empty
  // string.
  EXPECT_EQ(s.narrowText(), kEmptyText);
  EXPECT_EQ(s.narrowCharAt(0), 0);
  // Asking for a 16-bit character switches the width even though there is no character to give.
  EXPECT_EQ(s.wideCharAt(0), 0);
  // An empty string only changes width, without a buffer.
  EXPECT_TRUE(s.isWide());
  EXPECT_EQ(s.wideText(), emptyWideText());
  EXPECT_EQ(s.rawBuffer(), nullptr);
}

TEST(StringTest, AssignCopiesTheTextAndNullFreesTheBuffer) {
  char source[] = "abc";
  String s;
  s.assign(source);
  EXPECT_NE(s.rawBuffer(), source);
  // Had assign kept the pointer, the text would now read "xbc".
  source[0] = 'x';
  EXPECT_STREQ(s.text(), "abc");
  EXPECT_EQ(s.length(), 3);

  s.assign(nullptr);
  EXPECT_EQ(s.rawBuffer(), nullptr);
  EXPECT_EQ(s.length(), 0);
  EXPECT_EQ(s.text(), kEmptyText);
}

TEST(StringTest, AssignOfTheOwnBufferChangesNothing) {
  String s;
  s.assign("FThread");
  const void* buffer = s.rawBuffer();
  // Releasing the old buffer before copying would read freed memory here; the unchanged address
  // shows that the buffer was kept.
  s.assign(s.text());
  EXPECT_EQ(s.rawBuffer(), buffer);
  EXPECT_STREQ(s.text(), "FThread");
  EXPECT_EQ(s.length(), 7);
}

TEST(StringTest, AssignOfATailOfTheOwnBufferSurvivesTheReallocation) {
  String s;
  s.assign("hello world");
  // The source starts six characters into the string's own buffer, so it differs from the buffer's
  // address and still dies with it: the tail has to be copied before the old buffer goes.
  s.assign(s.text() + 6);
  EXPECT_STREQ(s.text(), "world");
  EXPECT_EQ(s.length(), 5);
}

TEST(StringTest, ReadingConvertsInPlaceBetweenTheWidths) {
  String s;
  s.assign("FThread");
  EXPECT_EQ(wideOf(s), u"FThread");
  EXPECT_TRUE(s.isWide());
  EXPECT_EQ(s.length(), 7);
  // The wide text is the one buffer, not a second copy beside the 8-bit one.
  EXPECT_EQ(s.rawBuffer(), s.wideText());
  EXPECT_EQ(s.wideCharAt(6), u'd');

  EXPECT_EQ(s.narrowCharAt(1), 'T');
  EXPECT_FALSE(s.isWide());
  EXPECT_EQ(s.length(), 7);
  EXPECT_EQ(s.rawBuffer(), s.narrowText());
  EXPECT_STREQ(s.text(), "FThread");
}

TEST(StringTest, TextDispatchesToTheConvertingNarrowText) {
  String s;
  s.assign("abc");
  ASSERT_TRUE(s.toWide());
  // A plain ConstString over 16-bit text answers the empty text here. The reference is to a
  // String, so the call reaches its converting version and leaves `s` 8-bit.
  ConstString& view = s;
  EXPECT_STREQ(view.text(), "abc");
  EXPECT_FALSE(s.isWide());
}

TEST(StringTest, CharacterAccessOutsideTheTextGivesZero) {
  String s;
  s.assign("abc");
  struct Case {
    uint32 index;
    char expected;
  };
  // Index 3 equals the length and is already outside. The cast of -1 gives 0xFFFFFFFF, which a
  // signed comparison would take for a value below the length.
  const Case cases[] = {{0, 'a'}, {2, 'c'}, {3, 0}, {0x7FFFFFFF, 0}, {static_cast<uint32>(-1), 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(s.narrowCharAt(c.index), c.expected);
    EXPECT_EQ(s.wideCharAt(c.index), static_cast<char16>(c.expected));
  }
}

TEST(StringTest, ConstStringReadsOnlyItsOwnWidth) {
  const char16 wide[] = u"Mixer";
  ConstString wideView(wide);
  EXPECT_TRUE(wideView.isWide());
  EXPECT_EQ(wideView.length(), 5);
  EXPECT_EQ(wideView.wideText(), wide);
  EXPECT_EQ(wideView.narrowText(), kEmptyText);
  EXPECT_EQ(wideView.text(), kEmptyText);
  EXPECT_EQ(wideView.wideCharAt(1), u'i');
  EXPECT_EQ(wideView.narrowCharAt(1), 0);

  const char narrow[] = "Mixer";
  ConstString narrowView(narrow);
  EXPECT_EQ(narrowView.narrowText(), narrow);
  EXPECT_EQ(narrowView.wideText(), emptyWideText());
  EXPECT_EQ(narrowView.wideCharAt(1), 0);

  // The cast picks the 8-bit constructor; a bare nullptr would fit the 16-bit one equally well.
  ConstString nullView(static_cast<const char*>(nullptr));
  EXPECT_EQ(nullView.length(), 0);
  EXPECT_EQ(nullView.narrowText(), kEmptyText);
}

TEST(StringTest, ToNarrowWithACodePageReEncodesThroughSixteenBits) {
  // E9 is e with an acute accent in the ANSI code page (Windows-1252).
  String s;
  s.assign("caf\xE9");
  ASSERT_TRUE(s.toNarrow(Platform::kCodePageUtf8));
  EXPECT_FALSE(s.isWide());
  EXPECT_STREQ(s.text(), "caf\xC3\xA9");
  // The length counts bytes, not letters: three for "caf" and two for the accented e.
  EXPECT_EQ(s.length(), 5);

  // From UTF-8 back to 16 bits goes through the ANSI code page, byte by byte.
  String ansi;
  ansi.assign("caf\xE9");
  EXPECT_EQ(wideOf(ansi), u"caf\u00E9");
  ASSERT_TRUE(ansi.toNarrow(Platform::kCodePageAnsi));
  EXPECT_STREQ(ansi.text(), "caf\xE9");
}

TEST(StringTest, FailedConversionLeavesTheStringAsItWas) {
  struct Case {
    const char* name;
    bool wide;
  };
  const Case cases[] = {{"8-bit text", false}, {"16-bit text", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    String s;
    s.assign("abc");
    if (c.wide) {
      ASSERT_TRUE(s.toWide());
    }
    const void* buffer = s.rawBuffer();

    EXPECT_FALSE(s.toNarrow(kUnknownCodePage));
    EXPECT_EQ(s.isWide(), c.wide);
    EXPECT_EQ(s.rawBuffer(), buffer);
    EXPECT_EQ(s.length(), 3);
    // Reads in the width the string already has, so that the check itself converts nothing.
    EXPECT_EQ(c.wide ? s.wideCharAt(2) : static_cast<char16>(s.narrowCharAt(2)), u'c');
  }
}

TEST(StringTest, EmptyStringChangesWidthWithoutConversion) {
  String s;
  // The code page that fails for "abc" is no obstacle here, as there is nothing to convert.
  EXPECT_TRUE(s.toNarrow(kUnknownCodePage));
  EXPECT_TRUE(s.toWide());
  EXPECT_TRUE(s.isWide());
  EXPECT_TRUE(s.toNarrow(Platform::kCodePageAnsi));
  EXPECT_FALSE(s.isWide());
  EXPECT_EQ(s.rawBuffer(), nullptr);
}

TEST(StringTest, ResizeKeepsTheStoredLengthWithinTheBuffer) {
  struct Case {
    const char* name;
    uint32 length;
    bool wide;
    bool succeeds;
    int32 expectedLength;
    bool expectedWide;
    const char* expectedNarrow;  // null: the text is 16-bit and empty
  };
  // Lengths are in characters, without the terminator. "Same bytes" means that (2 + 1) * 2 = 6
  // bytes of 16-bit text equal the (5 + 1) * 1 = 6 bytes "hello" occupies, so a check of the byte
  // size alone would miss the change of width.
  const Case cases[] = {
      {"grow", 20, false, true, 5, false, "hello"},
      {"same size", 5, false, true, 5, false, "hello"},
      {"shrink cuts the text", 2, false, true, 2, false, "he"},
      {"other width drops the text", 5, true, true, 0, true, nullptr},
      {"other width, same bytes", 2, true, true, 0, true, nullptr},
      {"zero frees", 0, false, true, 0, false, ""},
      {"beyond the length field", ConstString::kMaxLength + 1, false, false, 5, false, "hello"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    String s;
    s.assign("hello");
    EXPECT_EQ(s.resize(c.length, c.wide), c.succeeds);
    EXPECT_EQ(s.length(), c.expectedLength);
    EXPECT_EQ(s.isWide(), c.expectedWide);
    if (c.expectedNarrow != nullptr) {
      EXPECT_STREQ(static_cast<const char*>(c.length == 0 ? s.text() : s.rawBuffer()),
                   c.expectedNarrow);
    } else {
      ASSERT_NE(s.rawBuffer(), nullptr);
      EXPECT_EQ(static_cast<const char16*>(s.rawBuffer())[0], 0);
    }
    if (c.length == 0) {
      EXPECT_EQ(s.rawBuffer(), nullptr);
    }
  }
}

TEST(StringTest, EmptyBufferIsDroppedWhenTheWidthChanges) {
  // A buffer made for 8-bit text holds only an 8-bit terminator; read as
  // 16-bit text it would not end.
  String s;
  ASSERT_TRUE(s.resize(5, false));
  ASSERT_NE(s.rawBuffer(), nullptr);
  // Resize makes room for five characters but adds no text.
  EXPECT_EQ(s.length(), 0);
  EXPECT_EQ(s.wideText(), emptyWideText());
  EXPECT_EQ(s.rawBuffer(), nullptr);

  String t;
  ASSERT_TRUE(t.resize(5, true));
  EXPECT_EQ(t.narrowText(), kEmptyText);
  EXPECT_EQ(t.rawBuffer(), nullptr);
}

TEST(StringTest, UpdateLengthCountsUpToTheTerminator) {
  String s;
  s.assign("hello");
  // Writing into the buffer directly leaves the stored length at 5 until updateLength counts again
  // and finds "he".
  static_cast<char*>(const_cast<void*>(s.rawBuffer()))[2] = 0;
  s.updateLength();
  EXPECT_EQ(s.length(), 2);
  ASSERT_TRUE(s.toWide());
  // The buffer is fetched anew because toWide may have replaced it; index 1 now means the second
  // 16-bit character.
  static_cast<char16*>(const_cast<void*>(s.rawBuffer()))[1] = 0;
  s.updateLength();
  EXPECT_EQ(s.length(), 1);
}

}  // namespace
}  // namespace Corvalune
