// The call log as its readers use it: the latest calls kept up to a bound,
// positions that keep counting past it, and a reader that comes back for
// "the calls from N on".

#include "simhost/core/sim_call_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Corvalune {
namespace {

std::vector<std::string> textsOf(const std::vector<Sim::SimCall>& calls) {
  std::vector<std::string> texts;
  for (const Sim::SimCall& call : calls) texts.push_back(call.text);
  return texts;
}

void recordNumbered(Sim::SimCallLog& log, int from, int to) {
  for (int i = from; i < to; ++i) {
    std::string text = std::to_string(i);
    log.record(text.insert(0, 1, 'c'), i);
  }
}

TEST(SimCallLog, KeepsTheLatestCallsWhilePositionsKeepCounting) {
  Sim::SimCallLog log;
  EXPECT_EQ(log.kept(), Sim::SimCallLog::kDefaultKept);
  log.keep(3);
  recordNumbered(log, 0, 5);
  EXPECT_EQ(log.size(), 5u);
  EXPECT_EQ(log.firstKept(), 2u);
  EXPECT_EQ(log.texts(), (std::vector<std::string>{"c2", "c3", "c4"}));
  EXPECT_EQ(log.count("c"), 3);
  EXPECT_EQ(log.calls().front().time, 2);

  // A reader that comes back in time gets every call from its position; one
  // that comes back late gets the kept ones and is told where they start.
  struct Case {
    std::size_t first;
    std::size_t from;
    std::vector<std::string> texts;
  };
  for (const Case& c :
       {Case{3, 3, {"c3", "c4"}}, Case{0, 2, {"c2", "c3", "c4"}}, Case{5, 5, {}}, Case{9, 9, {}}}) {
    SCOPED_TRACE(c.first);
    std::size_t from = 0;
    EXPECT_EQ(textsOf(log.callsFrom(c.first, &from)), c.texts);
    EXPECT_EQ(from, c.from);
  }

  // A smaller bound drops the oldest at once; a larger one keeps more from
  // then on.
  log.keep(1);
  EXPECT_EQ(log.texts(), std::vector<std::string>{"c4"});
  log.keep(Sim::SimCallLog::kEveryCall);
  recordNumbered(log, 5, 8);
  EXPECT_EQ(log.texts(), (std::vector<std::string>{"c4", "c5", "c6", "c7"}));
  EXPECT_EQ(log.size(), 8u);

  log.clear();
  EXPECT_EQ(log.size(), 0u);
  EXPECT_EQ(log.firstKept(), 0u);
  recordNumbered(log, 0, 1);
  EXPECT_EQ(textsOf(log.callsFrom(0)), std::vector<std::string>{"c0"});
}

TEST(SimCallLog, KeepingNothingStillCountsAndTellsTheWatcher) {
  Sim::SimCallLog log;
  log.keep(0);
  std::vector<std::string> heard;
  log.watch([&](const Sim::SimCall& call) { heard.push_back(call.text); });
  recordNumbered(log, 0, 3);
  EXPECT_EQ(log.size(), 3u);
  EXPECT_EQ(log.firstKept(), 3u);
  EXPECT_TRUE(log.calls().empty());
  EXPECT_TRUE(log.callsFrom(1).empty());
  EXPECT_EQ(heard, (std::vector<std::string>{"c0", "c1", "c2"}));
  log.watch(nullptr);
  recordNumbered(log, 3, 4);
  EXPECT_EQ(heard.size(), 3u);
  EXPECT_EQ(log.size(), 4u);
}

}  // namespace
}  // namespace Corvalune
