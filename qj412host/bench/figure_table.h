#pragma once

// The bench's figures: each with its baseline, its target and its bound,
// printed as a table or as JSON (read by scripts/bench.sh).

#include <string>
#include <vector>

#include "qj412host/bench/statistics.h"

namespace Corvalune::Host {

struct Figure {
  std::string key;  // the JSON key: "click_back_to_back_us"
  std::string label;
  std::string unit;
  double value = kNoValue;
  double baseline = kNoValue;
  // The target, as text, and whether the figure meets it (unjudged without
  // a target).
  std::string target;
  bool judged = false;
  bool met = true;
  // The short mode's bound: the ratio to the baseline (or the value itself
  // when there is no baseline) must not exceed it. No value: not checked.
  double bound = kNoValue;

  double ratio() const { return Host::ratio(value, baseline); }
  bool withinBound() const { return Host::withinBound(value, baseline, bound); }
};

// What the table's heading tells about the run.
struct BenchHeading {
  const char* build = "native";  // or "win32"
  std::string modulePath;
  bool quick = false;
  int idlePeriodMs = 0;
};

class FigureTable {
 public:
  Figure& add(std::string key, std::string label, std::string unit, double value,
              double baseline = kNoValue);
  // Gives `figure` its target and bound.
  static void judge(Figure& figure, std::string target, bool met, double bound);

  const std::vector<Figure>& figures() const { return figures_; }
  // Those past their bound, in order.
  std::vector<const Figure*> pastBounds() const;

  // The JSON form: the heading's fields and "figures", each figure's key,
  // label, unit, value, baseline, ratio, target and met (null for no value,
  // and target and met null when unjudged).
  std::string json(const BenchHeading& heading) const;
  // The table as text, then `notes`, a line each.
  std::string text(const BenchHeading& heading, const std::vector<std::string>& notes) const;

 private:
  std::vector<Figure> figures_;
};

// A value as the table shows it: "-" for no value, 3 significant digits
// below 1, two decimals below 100, none above.
std::string formatValue(double value);

}  // namespace Corvalune::Host
