/*
 * Collects the bench's figures and renders them as JSON or as a fixed-width text table. Figures
 * are stored by add(), optionally given a verdict by judge(), then read by pastBounds(), json()
 * and text(). A missing number is a NaN throughout, shown as null in JSON and as "-" in the table.
 */
#include "qj412host/bench/figure_table.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <utility>

namespace Corvalune::Host {

namespace {

using Json = nlohmann::ordered_json;

// NaN and infinity have no JSON form, so both become null.
Json number(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

// Declared apart from its definition because GCC takes the format attribute only on a declaration;
// it lets the compiler check the arguments against the format.
std::string printed(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Output past 511 characters is cut. The module path and the notes are appended by text()
// directly, so they keep their full length.
std::string printed(const char* format, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return text;
}

}  // namespace

// The reference points into the vector: use it before the next add(), which may move the figures.
Figure& FigureTable::add(std::string key, std::string label, std::string unit, double value,
                         double baseline) {
  Figure figure;
  figure.key = std::move(key);
  figure.label = std::move(label);
  figure.unit = std::move(unit);
  figure.value = value;
  figure.baseline = baseline;
  figures_.push_back(std::move(figure));
  return figures_.back();
}

// The verdict on the target is the caller's and is independent of the bound, so a figure can miss
// its target and still be within its bound.
void FigureTable::judge(Figure& figure, std::string target, bool met, double bound) {
  figure.target = std::move(target);
  figure.judged = true;
  figure.met = met;
  figure.bound = bound;
}

// The pointers hold only until the next add().
std::vector<const Figure*> FigureTable::pastBounds() const {
  std::vector<const Figure*> past;
  for (const Figure& figure : figures_)
    if (!figure.withinBound()) past.push_back(&figure);
  return past;
}

std::string FigureTable::json(const BenchHeading& heading) const {
  // An unjudged figure has met set to true by default, so writing it as null keeps it from reading
  // as a pass.
  Json figures = Json::array();
  for (const Figure& f : figures_)
    figures.push_back({{"key", f.key},
                       {"label", f.label},
                       {"unit", f.unit},
                       {"value", number(f.value)},
                       {"baseline", number(f.baseline)},
                       {"ratio", number(f.ratio())},
                       {"target", f.judged ? Json(f.target) : Json(nullptr)},
                       {"met", f.judged ? Json(f.met) : Json(nullptr)}});
  const Json document = {{"build", heading.build},
                         {"module", heading.modulePath},
                         {"short", heading.quick},
                         {"idle_period_ms", heading.idlePeriodMs},
                         {"figures", std::move(figures)}};
  // A path that is not UTF-8 (a Windows code page's) is written with
  // replacement characters rather than refused.
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string FigureTable::text(const BenchHeading& heading,
                              const std::vector<std::string>& notes) const {
  std::string out = "qj412-host bench (" + std::string(heading.build) +
                    (heading.quick ? ", short" : "") + "): " + heading.modulePath + "\n";
  out += printed("idle loop for latencies: a pass every %d ms; baseline: bare hand-off\n\n",
                 heading.idlePeriodMs);
  out += printed("%-64s %10s %10s %8s  %s\n", "figure", "value", "baseline", "ratio", "target");
  for (const Figure& f : figures_) {
    const std::string label = f.label + (f.unit.empty() ? "" : " [" + f.unit + "]");
    std::string target;
    if (f.judged) target = f.target + (f.met ? "  met" : "  NOT MET");
    out += printed("%-64s %10s %10s %8s  %s\n", label.c_str(), formatValue(f.value).c_str(),
                   formatValue(f.baseline).c_str(), formatValue(f.ratio()).c_str(), target.c_str());
  }
  for (const std::string& note : notes) out += note + "\n";
  return out;
}

std::string formatValue(double value) {
  // Tested first, since a NaN fails both comparisons below and would reach the last format.
  if (std::isnan(value)) return "-";
  if (std::fabs(value) >= 100.0) return printed("%.0f", value);
  if (std::fabs(value) >= 1.0) return printed("%.2f", value);
  return printed("%.3g", value);
}

}  // namespace Corvalune::Host
