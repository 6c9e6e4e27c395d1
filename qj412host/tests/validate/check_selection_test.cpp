// Which checks validate runs for --level and --only.

#include "qj412host/validate/check_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Corvalune::Host {
namespace {

// Checks by name and level, in running order, as the real table holds them.
std::vector<Check> table() {
  std::vector<Check> checks;
  for (const auto& [name, level] :
       std::vector<std::pair<std::string, int>>{{"exports", 1},
                                                {"classes", 1},
                                                {"scenario.demo", 3},
                                                {"scenario.jog", 3},
                                                {"null_host", 3},
                                                {"fault_sweep", 5},
                                                {"fault_sweep.operations", 5},
                                                {"cycles.objects", 10},
                                                {"cycles.loads", 10}})
    checks.push_back(Check{name, level, "", {}});
  return checks;
}

std::vector<std::string> names(const std::vector<const Check*>& chosen) {
  std::vector<std::string> result;
  for (const Check* check : chosen) result.push_back(check->name);
  return result;
}

TEST(SelectChecks, TakesTheLevelAndBelowThatTheOnlyNamesMatch) {
  struct Case {
    int level;
    std::vector<std::string> only;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {3, {}, {"exports", "classes", "scenario.demo", "scenario.jog", "null_host"}},
      // A prefix takes every check below it, an exact name only that check.
      {5, {"scenario"}, {"scenario.demo", "scenario.jog"}},
      {10, {"cycles"}, {"cycles.objects", "cycles.loads"}},
      {5, {"fault_sweep"}, {"fault_sweep"}},
      {5, {"fault_sweep.operations"}, {"fault_sweep.operations"}},
      // Several names: running order, each check once.
      {10,
       {"cycles", "null_host", "scenario.jog", "scenario"},
       {"scenario.demo", "scenario.jog", "null_host", "cycles.objects", "cycles.loads"}},
  };
  const std::vector<Check> checks = table();
  for (const Case& test : cases) {
    std::string error;
    EXPECT_EQ(names(selectChecks(checks, test.level, test.only, error)), test.expected)
        << "level " << test.level << ", first --only " << (test.only.empty() ? "" : test.only[0]);
    EXPECT_EQ(error, "");
  }
}

TEST(SelectChecks, RefusesANameThatMatchesNoCheckOfTheLevel) {
  struct Case {
    int level;
    std::vector<std::string> only;
    std::string named;
  };
  const Case cases[] = {
      {5, {"cycles"}, "\"cycles\""},  // there are, but above the level
      {10, {"nonesuch"}, "\"nonesuch\""},
      {10, {"exports", "nonesuch"}, "\"nonesuch\""},  // not left out silently
      {10, {"scen"}, "\"scen\""},                     // a prefix ends at a dot
      {10, {"scenario."}, "\"scenario.\""},
  };
  const std::vector<Check> checks = table();
  for (const Case& test : cases) {
    std::string error;
    EXPECT_TRUE(selectChecks(checks, test.level, test.only, error).empty()) << test.named;
    EXPECT_NE(error.find(test.named), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace Corvalune::Host
