/*
 * Checks the helpers for C strings and for the text a parameter displays. Tables of inputs run
 * through one helper, or through a pair that must agree, and the last test drives a simulated
 * parameter to the limit of the read buffer. Null input yields false, zero or empty text.
 */
#include "hostaccess/text_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "simhost/core/sim_host.h"
#include "simhost/objects/sim_parameter.h"

namespace Corvalune {
namespace {

const char* shown(const char* text) { return text != nullptr ? text : "(null)"; }

// Null equals nothing, not even another null or an empty string, and both functions must agree on
// each row.
TEST(TextHelpersTest, EqualityIsExactAndFalseForNull) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"", "", true},
      {"Mixer", "Mixer", true},
      {"Mixer", "mixer", false},
      {"Mix", "Mixer", false},
      {"Mixer", "Mix", false},
      {"Mixer", "", false},
      {"\xE9t\xE9", "\xE9t\xE9", true},
      {"\xE9", "\xC9", false},
      {"Mixer", nullptr, false},
      {nullptr, "Mixer", false},
      {nullptr, nullptr, false},
      {"", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << shown(c.a) << " / " << shown(c.b));
    EXPECT_EQ(textEquals(c.a, c.b), c.equal);
    EXPECT_EQ(stringEquals(c.a, c.b), c.equal);
  }
}

TEST(TextHelpersTest, LowerCasesEveryByte) {
  EXPECT_EQ(toLowerText("CORVALUNE Qj412 Port 1"), "corvalune qj412 port 1");
  EXPECT_EQ(toLowerText(nullptr), "");
  EXPECT_EQ(toLowerText(""), "");
  // Bytes above 127 stay as they are.
  EXPECT_EQ(toLowerText("\xC9X\xFF"), "\xC9x\xFF");
  // Only A to Z change, also under a locale whose tolower knows more letters
  // (Windows-1252 lower-cases 0xC9 and 0xC0).
  const std::string previous = std::setlocale(LC_CTYPE, nullptr);
  // The check runs only where one of these locales is installed; elsewhere it is skipped.
  if (std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr ||
      std::setlocale(LC_CTYPE, ".1252") != nullptr) {
    EXPECT_EQ(toLowerText("\xC9\xC0Z"), "\xC9\xC0z");
  }
  // The locale belongs to the whole process, so it is put back for later tests. Its name was
  // copied into a string first, because another setlocale call may overwrite the text it returned.
  std::setlocale(LC_CTYPE, previous.c_str());
}

TEST(TextHelpersTest, ContainsIgnoresCase) {
  struct Case {
    const char* text;
    const char* part;
    bool contains;
  };
  // An empty part is found even in empty text, but not in a null pointer.
  const Case cases[] = {
      {"Audio Interface", "FACE", true},
      {"Audio Interface", "audio i", true},
      {"Audio Interface", "", true},
      {"", "", true},
      {"", "a", false},
      {"Audio", "Audio Interface", false},
      {"Audio Interface", "Interfaces", false},
      {nullptr, "", false},
      {"Audio", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << shown(c.text) << " / " << shown(c.part));
    EXPECT_EQ(containsText(c.text, c.part), c.contains);
  }
}

TEST(TextHelpersTest, RecognisesTheDeviceNameInAnyCase) {
  struct Case {
    const char* text;
    bool contains;
  };
  // The name may stand anywhere in the text, but must be complete: one digit less or a second
  // space is no match.
  const Case cases[] = {
      {"CORVALUNE QJ412 Port 1", true},
      {"MIDIIN2 (Corvalune QJ412)", true},
      {"corvalune qj412", true},
      {"Corvalune QJ41", false},
      {"Corvalune  QJ412", false},
      {"", false},
      {nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.text));
    EXPECT_EQ(containsDeviceName(c.text), c.contains);
  }
}

TEST(TextHelpersTest, ParsesALeadingDecimalNumber) {
  struct Case {
    const char* text;
    int32 value;
  };
  // Reading skips leading white space, takes a sign and stops at the first character that is not a
  // digit: "4 2" gives 4, and 0x1F gives 0 because it stops at the x. Zero therefore also stands
  // for text without a number.
  const Case cases[] = {
      {" 42abc", 42},
      {"-7", -7},
      {"+15", 15},
      {"\t\n 8", 8},
      {"4 2", 4},
      {"007", 7},
      {"0x1F", 0},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {nullptr, 0},
      {"2147483647", std::numeric_limits<int32>::max()},
      {"-2147483648", std::numeric_limits<int32>::min()},
      // Out of range saturates at the 32-bit limits, as strtol does where long
      // has 32 bits.
      {"99999999999", std::numeric_limits<int32>::max()},
      {"-99999999999", std::numeric_limits<int32>::min()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.text));
    EXPECT_EQ(parseDecimal(c.text), c.value);
  }
}

TEST(TextHelpersTest, CopiesKeepEveryByte) {
  const std::string longText(10000, 'q');
  // Bytes above 127 must pass unconverted, and 10000 characters must not be cut.
  const char* texts[] = {"", "Corvalune QJ412", "Caf\xE9 \xFF\x80", longText.c_str()};
  for (const char* text : texts) {
    SCOPED_TRACE(std::string(text).substr(0, 20));
    EXPECT_EQ(copyText(text), text);
    EXPECT_EQ(copyTextNarrow(text), text);
  }
  EXPECT_EQ(copyText(nullptr), "");
  EXPECT_EQ(copyTextNarrow(nullptr), "");
}

TEST(TextHelpersTest, DisplayTextStaysWithinItsBuffer) {
  struct Case {
    std::string shown;
    std::string read;
  };
  // The limit is 256 bytes: 255 leave room for a terminator, and of 1000 the first 256 are kept.
  const Case cases[] = {
      {"0.0 dB", "0.0 dB"},
      {"", ""},
      {std::string(255, 'a'), std::string(255, 'a')},
      // The host fills every byte and leaves no terminator: the text is the
      // 256 bytes and nothing beyond them.
      {std::string(256, 'b'), std::string(256, 'b')},
      {std::string(1000, 'c'), std::string(256, 'c')},
  };
  Sim::SimHost host;
  Sim::SimParameter parameter(host, "gain");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown.size());
    parameter.setFixedText(c.shown);
    EXPECT_EQ(readDisplayText(&parameter), c.read);
  }
  EXPECT_EQ(readDisplayText(nullptr), "");
  // One parameter serves all cases, so a reference kept by a read would show here.
  EXPECT_EQ(parameter.extraReferences(), 0);
}

}  // namespace
}  // namespace Corvalune
