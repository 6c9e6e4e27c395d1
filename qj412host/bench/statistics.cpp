/*
 * Reduces samples to summary numbers and checks figures against bounds. Empty input or an unusable
 * baseline yields NaN, which passes through the later functions without special handling.
 */
#include "qj412host/bench/statistics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace Corvalune::Host {

Percentiles percentiles(std::vector<double> samples) {
  Percentiles result;
  if (samples.empty()) return result;
  std::sort(samples.begin(), samples.end());
  auto at = [&](double fraction) {
    // Adding 0.5 before truncating rounds to the nearest rank: with 5 samples, p50 gives 2.5,
    // index 2, and p99 gives 4.46, index 4.
    const auto index = static_cast<std::size_t>(fraction * (samples.size() - 1) + 0.5);
    return samples[std::min(index, samples.size() - 1)];
  };
  result.p10 = at(0.10);
  result.p50 = at(0.50);
  result.p99 = at(0.99);
  result.p999 = at(0.999);
  result.max = samples.back();
  result.mean = mean(samples);
  return result;
}

double mean(const std::vector<double>& samples) {
  if (samples.empty()) return kNoValue;
  double sum = 0;
  for (double sample : samples) sum += sample;
  return sum / static_cast<double>(samples.size());
}

double largestDistance(const std::vector<double>& samples, double centre) {
  if (samples.empty()) return kNoValue;
  double largest = 0;
  for (double sample : samples) largest = std::max(largest, std::fabs(sample - centre));
  return largest;
}

double ratio(double value, double baseline) {
  return std::isnan(baseline) || baseline <= 0 ? kNoValue : value / baseline;
}

double boundedValue(double value, double baseline) {
  return std::isnan(baseline) ? value : ratio(value, baseline);
}

// A NaN compares false with any bound, so an unmeasured figure fails here; a value equal to its
// bound passes.
bool withinBound(double value, double baseline, double bound) {
  return std::isnan(bound) || boundedValue(value, baseline) <= bound;
}

}  // namespace Corvalune::Host
