/*
 * Checks that an interface identifier's sixteen bytes and its braced text convert into each other,
 * and when two identifiers count as equal. Known pairs are converted both ways. Bad text must
 * change nothing, and one flipped bit must break equality.
 */
#include "com/fuid.h"

#include <gtest/gtest.h>

#include <string>

#include "com/funknown.h"
#include "host/module_interfaces.h"
#include "host/plugin_base.h"

namespace Corvalune {
namespace {

TEST(FUIDTest, TextFormMapsToTheBytes) {
  struct Case {
    const FUID* id;
    const char* text;
    uint8 bytes[16];
  };
  // The first three groups are stored low byte first, the last two as written: 22888DDB becomes DB
  // 8D 88 22, while 8358 stays 83 58.
  const Case cases[] = {
      {&IID_FUnknown,
       "{00000000-0000-0000-C000-000000000046}",
       {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46}},
      {&IID_IPluginBase,
       "{22888DDB-156E-45AE-8358-B34808190625}",
       {0xDB, 0x8D, 0x88, 0x22, 0x6E, 0x15, 0xAE, 0x45, 0x83, 0x58, 0xB3, 0x48, 0x08, 0x19, 0x06,
        0x25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(c.id->matches(c.bytes));
    char text[FUID::kTextSize];
    c.id->toString(text);
    EXPECT_STREQ(text, c.text);
    FUID parsed;
    ASSERT_TRUE(parsed.fromString(c.text));
    EXPECT_TRUE(parsed == *c.id);
  }
}

TEST(FUIDTest, MalformedTextLeavesTheIdentifierUnchanged) {
  const char* bad[] = {nullptr,
                       "",
                       "00000000-0000-0000-C000-000000000046",
                       "{00000000-0000-0000-C000-00000000004}",
                       "{00000000-0000-0000-C000-0000000000467}",
                       "{0000000G-0000-0000-C000-000000000046}",
                       "{00000000+0000-0000-C000-000000000046}"};
  for (const char* text : bad) {
    SCOPED_TRACE(text == nullptr ? "null" : text);
    // Starts from a real identifier, so a parser that wrote some bytes before meeting the bad
    // character would show.
    FUID id = IID_IHWRemote;
    EXPECT_FALSE(id.fromString(text));
    EXPECT_TRUE(id == IID_IHWRemote);
  }
}

TEST(FUIDTest, ComparesEveryByteAndNeverMatchesNull) {
  FUID nearMiss = IID_IPluginBase;
  // Flips one bit at each end of the array in turn, here 0x25 to 0x24, so a comparison that skips
  // the last or first byte is caught.
  nearMiss.data[15] ^= 1;
  EXPECT_FALSE(nearMiss == IID_IPluginBase);
  nearMiss = IID_IPluginBase;
  nearMiss.data[0] ^= 0x80;
  EXPECT_FALSE(IID_IPluginBase.matches(nearMiss.bytes()));
  EXPECT_FALSE(IID_IPluginBase.matches(nullptr));
  EXPECT_FALSE(sameIdentifier(nullptr, IID_IPluginBase.bytes()));
}

}  // namespace
}  // namespace Corvalune
