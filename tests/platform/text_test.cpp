// Code-page conversion between Windows code pages and UTF-16, against the
// backend of the build.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/platform.h"

namespace Corvalune::Platform {
namespace {

constexpr std::uint32_t kWestern = 1252;

// Converts in two calls: the first, with no destination and a room of 0, asks for the size, and
// the second fills a buffer of exactly that size. Failures come back as marker texts, so a failed
// comparison shows which step went wrong.
std::u16string toWide(std::uint32_t codePage, const std::string& bytes) {
  const int needed =
      multiByteToWide(codePage, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  // An empty text ends here too, because a source length of 0 answers 0 just like an error.
  if (needed <= 0) return u"<failed>";
  std::u16string wide(static_cast<std::size_t>(needed), u'\0');
  const int written =
      multiByteToWide(codePage, bytes.data(), static_cast<int>(bytes.size()), wide.data(), needed);
  return written == needed ? wide : u"<wrong count>";
}

// The same two steps the other way. Sizes count bytes here and UTF-16 units in toWide(): the euro
// sign is one unit but three bytes in UTF-8.
std::string toBytes(std::uint32_t codePage, const std::u16string& wide) {
  const int needed =
      wideToMultiByte(codePage, wide.data(), static_cast<int>(wide.size()), nullptr, 0);
  if (needed <= 0) return "<failed>";
  std::string bytes(static_cast<std::size_t>(needed), '\0');
  const int written =
      wideToMultiByte(codePage, wide.data(), static_cast<int>(wide.size()), bytes.data(), needed);
  return written == needed ? bytes : "<wrong count>";
}

TEST(PlatformText, ConvertsBothWaysExactly) {
  struct Case {
    const char* name;
    std::uint32_t codePage;
    std::string bytes;
    std::u16string wide;
  };
  // Each row has to convert without loss in both directions. In the row of two, three and four
  // bytes, 2 + 3 + 4 = 9 bytes become 4 units, since the last character needs a surrogate pair.
  const Case cases[] = {
      {"ANSI e-acute", kWestern, "\xE9", u"\u00E9"},
      {"ANSI euro sign", kWestern, "\x80", u"\u20AC"},
      {"ANSI bytes Windows maps to C1 controls", kWestern, "\x81\x8D\x8F\x90\x9D",
       u"\u0081\u008D\u008F\u0090\u009D"},
      {"ANSI mixed text", kWestern, "Caf\xE9 \x80\x9F\x99", u"Caf\u00E9 \u20AC\u0178\u2122"},
      {"UTF-8 ASCII", kCodePageUtf8, "QJ412", u"QJ412"},
      {"UTF-8 two, three and four bytes", kCodePageUtf8, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB9",
       u"\u00E9\u20AC\U0001F3B9"},
      {"Shift JIS", 932, "\x82\xA0", u"\u3042"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toWide(c.codePage, c.bytes), c.wide);
    EXPECT_EQ(toBytes(c.codePage, c.wide), c.bytes);
  }
}

// A length of -1 makes the source end at its zero, and the zero is converted and counted as well:
// two characters give 3.
TEST(PlatformText, TerminatedSourceConvertsWithItsTerminator) {
  // The letters make the written terminator visible: the third unit is an x until the call puts a
  // zero there.
  char16_t wide[8] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(multiByteToWide(kWestern, "\xE9\x80", -1, nullptr, 0), 3);
  ASSERT_EQ(multiByteToWide(kWestern, "\xE9\x80", -1, wide, 8), 3);
  EXPECT_EQ(std::u16string(wide, 3), std::u16string(u"\u00E9\u20AC\0", 3));

  char bytes[8] = "xxxxxxx";
  // One character gives two UTF-8 bytes, and the terminator makes 3.
  EXPECT_EQ(wideToMultiByte(kCodePageUtf8, u"\u00E9", -1, nullptr, 0), 3);
  ASSERT_EQ(wideToMultiByte(kCodePageUtf8, u"\u00E9", -1, bytes, 8), 3);
  EXPECT_EQ(std::string(bytes, 3), std::string("\xC3\xA9\0", 3));
}

TEST(PlatformText, AnsiCodePageIsTheSystems) {
#if !defined(_WIN32)
  // Checked only off Windows, where the answer is fixed; on Windows it depends on the system's
  // settings.
  EXPECT_EQ(ansiCodePage(), kWestern);
#endif
  const std::string text = "Caf\xE9 \x80";
  // Both arrays start as zeros, so they can be compared over all 16 units, including the part the
  // calls leave alone.
  char16_t viaAnsi[16] = {};
  char16_t viaNumber[16] = {};
  const int count =
      multiByteToWide(kCodePageAnsi, text.data(), static_cast<int>(text.size()), viaAnsi, 16);
  EXPECT_EQ(count, multiByteToWide(ansiCodePage(), text.data(), static_cast<int>(text.size()),
                                   viaNumber, 16));
  EXPECT_EQ(std::u16string(viaAnsi, 16), std::u16string(viaNumber, 16));
}

TEST(PlatformText, FailsWithoutReplacingAnything) {
  char bytes[8];
  char16_t wide[8];
  // Builds a call to run later. The arguments are copied, and the source pointers refer to string
  // literals, so they stay valid; only the buffer is held by reference. A room of 0 passes no
  // destination, which turns the call into a size query.
  const auto toWideIn = [&](std::uint32_t codePage, const char* source, int length, int room) {
    return [=, &wide] {
      return multiByteToWide(codePage, source, length, room > 0 ? wide : nullptr, room);
    };
  };
  const auto toBytesIn = [&](std::uint32_t codePage, const char16_t* source, int length, int room) {
    return [=, &bytes] {
      return wideToMultiByte(codePage, source, length, room > 0 ? bytes : nullptr, room);
    };
  };
  struct Case {
    const char* name;
    std::function<int()> convert;
  };
  // The small rooms are one short: the euro sign needs 3 bytes, and "ab" with its terminator needs
  // 3 units. The size-query rows show that bad input fails even when nothing would be written. The
  // lone surrogate's literal is split in two because the hex escape would otherwise take in the
  // letter a.
  const Case cases[] = {
      {"destination too small for ANSI", toWideIn(kWestern, "abc", 3, 2)},
      {"destination too small for UTF-8", toBytesIn(kCodePageUtf8, u"\u20AC", 1, 2)},
      {"terminator does not fit", toWideIn(kCodePageUtf8, "ab", -1, 2)},
      {"UTF-8 lead byte without continuation", toWideIn(kCodePageUtf8, "\xC3\x28", 2, 8)},
      {"UTF-8 lone continuation byte", toWideIn(kCodePageUtf8, "a\x80", 2, 8)},
      {"UTF-8 overlong form", toWideIn(kCodePageUtf8, "\xC0\xAF", 2, 8)},
      {"UTF-8 encoded surrogate", toWideIn(kCodePageUtf8, "\xED\xA0\x80", 3, 8)},
      {"UTF-8 beyond U+10FFFF", toWideIn(kCodePageUtf8, "\xF4\x90\x80\x80", 4, 8)},
      {"UTF-8 truncated sequence", toWideIn(kCodePageUtf8, "a\xE2\x82", 3, 8)},
      {"UTF-8 invalid, size query", toWideIn(kCodePageUtf8, "\xC3\x28", 2, 0)},
      {"lone surrogate to UTF-8", toBytesIn(kCodePageUtf8,
                                            u"\xD800"
                                            u"a",
                                            2, 8)},
      {"character missing from ANSI", toBytesIn(kWestern, u"a\u4E2D", 2, 8)},
      {"character missing from ANSI, size query", toBytesIn(kWestern, u"\u0100", 1, 0)},
      {"unknown code page", toWideIn(12345, "abc", 3, 8)},
      {"empty source", toWideIn(kWestern, "", 0, 8)},
      {"no source", toWideIn(kWestern, nullptr, -1, 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.convert(), 0);
  }
}

}  // namespace
}  // namespace Corvalune::Platform
