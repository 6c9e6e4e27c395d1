/*
 * Checks the bench's figure table through its outputs: the JSON, the text, the list of figures
 * past their bounds and the format of single values. One sample table serves the first three, so a
 * change to its rows shifts the expectations in several tests. The JSON is parsed back before it
 * is compared, so its layout is free, while the text is searched for exact pieces, column spacing
 * included.
 */
#include "qj412host/bench/figure_table.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace Corvalune::Host {
namespace {

// A judged figure with a baseline, an unjudged one without, and one past
// its bound.
FigureTable sampleTable() {
  // 2100 against a baseline of 2000 is a ratio of 1.05, within both the target of 1.2 and the
  // bound of 2.0.
  FigureTable table;
  FigureTable::judge(table.add("latency_p50_us", "knob click -> setValue, p50", "us", 2100, 2000),
                     "<= 1.2 x baseline", true, 2.0);
  // The quotes in this label have to be escaped in the JSON, or parsing it fails.
  table.add("handoff_back_to_back_us", "baseline: \"bare\" hand-off", "us", 0.0606);
  // Without a value there is no ratio to hold against the bound of 5.0; such a figure counts as
  // past it.
  FigureTable::judge(table.add("burst_linearity", "burst: time per click", "x", kNoValue),
                     "linear (<= 1.5)", false, 5.0);
  return table;
}

// scripts/bench.sh reads these keys; no value is null, and so are the
// target and met of a figure without a target.
TEST(BenchFigureTable, JsonKeepsTheKeysThatTheScriptReads) {
  BenchHeading heading;
  heading.build = "win32";
  heading.modulePath = "C:\\build\\qj412_extension.dll";
  heading.quick = true;
  heading.idlePeriodMs = 2;
  const auto document = nlohmann::json::parse(sampleTable().json(heading));
  EXPECT_EQ(document["build"], "win32");
  EXPECT_EQ(document["module"], "C:\\build\\qj412_extension.dll");
  EXPECT_EQ(document["short"], true);
  EXPECT_EQ(document["idle_period_ms"], 2);
  const auto& figures = document["figures"];
  // An assertion rather than an expectation: indexing a const JSON array past its end is
  // undefined, so the test has to stop here if a row is missing.
  ASSERT_EQ(figures.size(), 3u);

  const auto& judged = figures[0];
  EXPECT_EQ(judged["key"], "latency_p50_us");
  EXPECT_EQ(judged["label"], "knob click -> setValue, p50");
  EXPECT_EQ(judged["unit"], "us");
  EXPECT_DOUBLE_EQ(judged["value"].get<double>(), 2100);
  EXPECT_DOUBLE_EQ(judged["baseline"].get<double>(), 2000);
  EXPECT_DOUBLE_EQ(judged["ratio"].get<double>(), 1.05);
  EXPECT_EQ(judged["target"], "<= 1.2 x baseline");
  EXPECT_EQ(judged["met"], true);

  const auto& plain = figures[1];
  EXPECT_EQ(plain["label"], "baseline: \"bare\" hand-off");
  EXPECT_TRUE(plain["baseline"].is_null());
  EXPECT_TRUE(plain["ratio"].is_null());
  EXPECT_TRUE(plain["target"].is_null());
  EXPECT_TRUE(plain["met"].is_null());

  EXPECT_TRUE(figures[2]["value"].is_null());
  EXPECT_EQ(figures[2]["met"], false);
}

// A path in a Windows code page (here "é" in Latin-1) is no UTF-8: the
// JSON still comes out, with a replacement character.
TEST(BenchFigureTable, JsonOfAPathThatIsNotUtf8) {
  BenchHeading heading;
  // The backslash after \xe9 also ends the hex escape, which would otherwise take in any hex
  // digits that follow.
  heading.modulePath = "C:\\Programme\\Caf\xe9\\qj412_extension.dll";
  const auto document = nlohmann::json::parse(sampleTable().json(heading));
  // Just the one bad byte is replaced; the backslash after it and the rest of the path come
  // through unchanged.
  EXPECT_EQ(document["module"], "C:\\Programme\\Caf\uFFFD\\qj412_extension.dll");
}

TEST(BenchFigureTable, PastBoundsNamesOnlyThoseFarPastTheirTarget) {
  const FigureTable table = sampleTable();
  const auto past = table.pastBounds();
  // The first figure stays under its bound and the second was never judged, which leaves the
  // third, the one without a value.
  ASSERT_EQ(past.size(), 1u);
  EXPECT_EQ(past[0]->key, "burst_linearity");
}

TEST(BenchFigureTable, TextShowsEachFigureWithItsRatioAndTarget) {
  BenchHeading heading;
  heading.modulePath = "qj412_extension.so";
  heading.idlePeriodMs = 2;
  // The build is not set in this heading, and the title is expected to say "native" for it.
  const std::string text = sampleTable().text(heading, {"a note"});
  EXPECT_NE(text.find("qj412-host bench (native): qj412_extension.so\n"), std::string::npos);
  EXPECT_NE(text.find("knob click -> setValue, p50 [us]"), std::string::npos);
  // The spaces are the column widths, so changing a width means changing this string.
  EXPECT_NE(text.find("2100       2000     1.05  <= 1.2 x baseline  met\n"), std::string::npos);
  EXPECT_NE(text.find("linear (<= 1.5)  NOT MET\n"), std::string::npos);
  // The last 7 characters are "a note" and its line break: notes come after all the figures.
  EXPECT_EQ(text.substr(text.size() - 7), "a note\n");
}

TEST(BenchFigureTable, ValuesAsTheTableShowsThem) {
  // Decimals depend on the size: 2070.4 loses them, 1.234 keeps two and 0.0606 all four. No value
  // is a dash, distinct from a measured 0.
  const std::pair<double, const char*> cases[] = {{kNoValue, "-"},    {2070.4, "2070"},
                                                  {-150.0, "-150"},   {1.234, "1.23"},
                                                  {0.0606, "0.0606"}, {0.0, "0"}};
  for (const auto& c : cases) EXPECT_EQ(formatValue(c.first), c.second) << c.first;
}

}  // namespace
}  // namespace Corvalune::Host
