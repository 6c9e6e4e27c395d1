#pragma once

// What the bench computes on its samples: percentiles and means, a figure's
// ratio to its baseline, and the short mode's check of a figure against its
// bound.

#include <limits>
#include <vector>

namespace Corvalune::Host {

// No value: nothing was measured, or there is nothing to compare with.
inline constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

struct Percentiles {
  double p10 = kNoValue, p50 = kNoValue, p99 = kNoValue, p999 = kNoValue, max = kNoValue,
         mean = kNoValue;
};

// The samples' percentiles, each the sample at the nearest rank (in sorted
// order, the one at fraction x (count - 1), rounded); no value for none.
Percentiles percentiles(std::vector<double> samples);

// No value for none.
double mean(const std::vector<double>& samples);
// The largest distance of a sample from `centre`; no value for none.
double largestDistance(const std::vector<double>& samples, double centre);

// The figure over its baseline; no value without a baseline (none, or not
// above zero).
double ratio(double value, double baseline);
// What the short mode compares with a figure's bound: the ratio to the
// baseline, or the value itself when the figure has no baseline.
double boundedValue(double value, double baseline);
// Whether the figure is within its bound (a figure without a bound always
// is). A figure that could not be measured, or whose ratio cannot be
// formed, is not: it is past any bound.
bool withinBound(double value, double baseline, double bound);

}  // namespace Corvalune::Host
