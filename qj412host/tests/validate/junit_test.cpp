// validate's JUnit XML: what a failed check's reason and output may hold
// comes out as XML that a CI system can read.

#include "qj412host/validate/junit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

namespace Corvalune::Host {
namespace {

TEST(JUnit, EscapesMarkupAndWhatXmlCannotHold) {
  const std::pair<std::string, std::string> cases[] = {
      {"<a & b> \"c\" 'd'", "&lt;a &amp; b&gt; &quot;c&quot; 'd'"},
      {"tab\tand\nline", "tab\tand\nline"},
      // Control bytes, a terminal's colour codes among them.
      {"\x01\x1b[31mred\r\x7f", "??[31mred?\x7f"},
      {std::string("nul\0end", 7), "nul?end"},
      // UTF-8 stays; what is not UTF-8 or no XML character becomes '?'.
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x9b", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x9b"},
      {"\xff \xc3", "? ?"},
      {"\xc0\xaf \xe0\x80\xaf", "?? ???"},            // over-long forms
      {"\xed\xa0\x80", "???"},                        // a surrogate
      {"\xef\xbf\xbe \xf4\x90\x80\x80", "??? ????"},  // U+FFFE, beyond U+10FFFF
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(xmlEscaped(text), escaped) << text;
}

// Every '&' opens an entity and no control byte but tab and line feed is
// left.
void expectWellFormedText(const std::string& xml) {
  for (std::size_t i = 0; i < xml.size(); ++i) {
    const auto byte = static_cast<unsigned char>(xml[i]);
    EXPECT_TRUE(byte >= 0x20 || xml[i] == '\n' || xml[i] == '\t')
        << "byte " << int(byte) << " at " << i;
    if (xml[i] != '&') continue;
    bool entity = false;
    for (const char* known : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
      entity = entity || xml.compare(i, std::strlen(known), known) == 0;
    EXPECT_TRUE(entity) << xml.substr(i, 8);
  }
}

TEST(JUnit, WritesEachCheckWithAFailedOnesReasonAndOutput) {
  JUnitSuite suite{"/tmp/a&b/qj412_extension.so", 5, 7, 12.5, {}};
  suite.cases.push_back(JUnitCase{"exports", 1, 0.25, true, "", "unused"});
  suite.cases.push_back(JUnitCase{"scenario.demo", 3, 1.5, false,
                                  "expectation failed:\nexpect lamp Mute <on>",
                                  "step 3 \"Mute\" & more\x1b[0m\n\x01"});
  std::ostringstream out;
  writeJUnit(out, suite);
  const std::string xml = out.str();
  expectWellFormedText(xml);
  EXPECT_NE(xml.find("<testsuites tests=\"2\" failures=\"1\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("<property name=\"module\" value=\"/tmp/a&amp;b/qj412_extension.so\"/>"),
            std::string::npos);
  EXPECT_NE(xml.find("<property name=\"seed\" value=\"7\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<testcase classname=\"validate.level1\" name=\"exports\" time=\"0.25\">\n"
                     "    </testcase>"),
            std::string::npos)
      << "a passed check has no failure and no output";
  EXPECT_NE(
      xml.find("<testcase classname=\"validate.level3\" name=\"scenario.demo\" time=\"1.5\">\n"
               "      <failure message=\"expectation failed: expect lamp Mute &lt;on&gt;\"/>\n"
               "      <system-out>step 3 &quot;Mute&quot; &amp; more?[0m\n?</system-out>"),
      std::string::npos)
      << xml;
}

}  // namespace
}  // namespace Corvalune::Host
