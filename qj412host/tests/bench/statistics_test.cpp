#include "qj412host/bench/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Corvalune::Host {
namespace {

struct PercentileCase {
  const char* name;
  std::vector<double> samples;
  double p10, p50, p99, p999, max, mean;
};

// Each percentile is the sample at the nearest rank, whatever order the
// samples come in.
TEST(BenchStatistics, PercentilesAtTheNearestRank) {
  std::vector<double> ramp;
  for (int i = 1000; i >= 1; --i) ramp.push_back(i);
  const PercentileCase cases[] = {
      {"one sample", {7}, 7, 7, 7, 7, 7, 7},
      {"odd count", {5, 1, 3}, 1, 3, 5, 5, 5, 3},
      // Of an even count, p50 is the upper of the two middle samples.
      {"even count", {4, 1, 3, 2}, 1, 3, 4, 4, 4, 2.5},
      {"1000 samples", ramp, 101, 501, 990, 999, 1000, 500.5},
  };
  for (const PercentileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Percentiles p = percentiles(c.samples);
    EXPECT_EQ(p.p10, c.p10);
    EXPECT_EQ(p.p50, c.p50);
    EXPECT_EQ(p.p99, c.p99);
    EXPECT_EQ(p.p999, c.p999);
    EXPECT_EQ(p.max, c.max);
    EXPECT_DOUBLE_EQ(p.mean, c.mean);
  }
}

TEST(BenchStatistics, NoSamplesGiveNoValues) {
  const Percentiles p = percentiles({});
  for (double value : {p.p10, p.p50, p.p99, p.p999, p.max, p.mean}) EXPECT_TRUE(std::isnan(value));
  EXPECT_TRUE(std::isnan(mean({})));
  EXPECT_TRUE(std::isnan(largestDistance({}, 1000.0)));
}

// The keep-alive's period and jitter: the mean of the intervals and the
// largest distance from the period, on either side.
TEST(BenchStatistics, MeanAndLargestDistance) {
  const std::vector<double> intervals = {999.0, 1001.5, 1000.25};
  EXPECT_DOUBLE_EQ(mean(intervals), 1000.25);
  EXPECT_DOUBLE_EQ(largestDistance(intervals, 1000.0), 1.5);
  EXPECT_DOUBLE_EQ(largestDistance({998.0, 1000.5}, 1000.0), 2.0);
}

TEST(BenchStatistics, RatioOnlyToABaselineAboveZero) {
  EXPECT_DOUBLE_EQ(ratio(3.0, 2.0), 1.5);
  EXPECT_DOUBLE_EQ(ratio(0.0, 2.0), 0.0);
  for (double baseline : {kNoValue, 0.0, -1.0}) EXPECT_TRUE(std::isnan(ratio(3.0, baseline)));
}

struct BoundCase {
  const char* name;
  double value, baseline, bound;
  bool within;
};

// `bench --short` fails only on a figure far past its target: a latency's
// target is 1.2 x its baseline and its bound 2 x; a share of a core has no
// baseline and is bounded by its value.
TEST(BenchStatistics, BoundFailsOnlyFarPastTheTarget) {
  const BoundCase cases[] = {
      {"within the target", 2100, 2000, 2.0, true},
      {"past the target, within the bound", 3000, 2000, 2.0, true},
      {"at the bound", 4000, 2000, 2.0, true},
      {"past the bound", 5000, 2000, 2.0, false},
      {"no baseline, value within", 0.5, kNoValue, 1.0, true},
      {"no baseline, value past", 3.0, kNoValue, 1.0, false},
      {"not measured", kNoValue, 2000, 2.0, false},
      {"no ratio to a baseline of 0", 1.0, 0.0, 2.0, false},
      {"no bound", 1e9, 1.0, kNoValue, true},
      {"no bound, not measured", kNoValue, kNoValue, kNoValue, true},
  };
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(withinBound(c.value, c.baseline, c.bound), c.within);
  }
}

}  // namespace
}  // namespace Corvalune::Host
