/*
 * Holds one value and answers questions about it from an Answers record that can be saved and put
 * back as a whole. The module's setters count the call, log it and keep its raw arguments while
 * the host records, and then act on it; they do not consult the fault plan, while the interface's
 * getters do. A new value goes through store, which limits it and drops a text the module had set,
 * and only then does changed() run, so a dependent that reads back at once sees the new state. The
 * functions for the test's side change the state directly and skip both the log and changed().
 */
#include "simhost/objects/sim_parameter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace Corvalune::Sim {

namespace {

// Nine significant digits are enough to tell any two floats apart, so the log does not merge
// different arguments: 0.25f shows as 0.25 and 0.1f as 0.100000001.
std::string formatNumber(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

std::string defaultFormat(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. NaN has to be caught first, since
// it fails both comparisons below and would reach lround; the limits keep the result within int32.
int32 roundToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int32>::max())) {
    return std::numeric_limits<int32>::max();
  }
  if (value <= static_cast<double>(std::numeric_limits<int32>::min())) {
    return std::numeric_limits<int32>::min();
  }
  return static_cast<int32>(std::lround(value));
}

}  // namespace

SimParameter::SimParameter(SimHost& host, std::string name) : host_(host), name_(std::move(name)) {
  // Answers starts with an empty formatter, which would show an empty text.
  answers_.formatter = defaultFormat;
  answer(IID_FUnknown, static_cast<IHostParameter*>(this));
  answer(IID_IHostValue, static_cast<IHostParameter*>(this));
  answer(IID_IHostParameter, static_cast<IHostParameter*>(this));
  useFaultPlan(&host.faults(), name_);
}

int32 PLUGIN_API SimParameter::getInt() {
  if (fails("IHostValue.getInt")) return 0;
  return roundToInt(value_);
}

int32 PLUGIN_API SimParameter::getMinInt() {
  if (fails("IHostParameter.getMinInt")) return 0;
  return answers_.minInt;
}

int32 PLUGIN_API SimParameter::getMaxInt() {
  if (fails("IHostParameter.getMaxInt")) return 0;
  return answers_.maxInt;
}

int32 PLUGIN_API SimParameter::getStepCount() {
  if (fails("IHostParameter.getStepCount")) return 0;
  return answers_.stepCount;
}

bool PLUGIN_API SimParameter::isEditing() {
  if (fails("IHostParameter.isEditing")) return false;
  return editing_;
}

double PLUGIN_API SimParameter::getValue() {
  if (fails("IHostParameter.getValue")) return 0.0;
  return value_;
}

double PLUGIN_API SimParameter::getMin() {
  if (fails("IHostParameter.getMin")) return 0.0;
  return answers_.min;
}

double PLUGIN_API SimParameter::getMax() {
  if (fails("IHostParameter.getMax")) return 0.0;
  return answers_.max;
}

void PLUGIN_API SimParameter::setEditing(int32 editing) {
  ++writeCount_;
  if (host_.recording()) {
    record("setEditing(" + std::to_string(editing) + ")");
    editingWrites_.push_back(editing);
  }
  // This is a flag and not a nesting count: after the calls 1, 1, 0 the parameter is no longer
  // being edited.
  editing_ = editing != 0;
}

void PLUGIN_API SimParameter::getDisplayText(char* buffer, int32* size) {
  // Without a usable buffer nothing is written, not even *size.
  if (buffer == nullptr || size == nullptr || *size <= 0) return;
  if (failsText("IHostParameter.getDisplayText")) {
    host_.faults().failDisplayBuffer(buffer, size);
    return;
  }
  const std::string text = displayText();
  const std::size_t room = static_cast<std::size_t>(*size);
  const std::size_t length = text.size() < room ? text.size() : room;
  std::memcpy(buffer, text.data(), length);
  // For the text "1.00", a *size of 8 gives four characters and a terminator, while a *size of 4
  // gives the same characters without one. Both report 4, so a caller must compare the result with
  // the size it passed to know whether a terminator is there.
  if (length < room) buffer[length] = '\0';
  *size = static_cast<int32>(length);
}

void PLUGIN_API SimParameter::setDisplayText(const char* text, int32 notify) {
  const std::string shown = text == nullptr ? std::string() : std::string(text);
  ++writeCount_;
  if (host_.recording()) {
    record("setDisplayText(" + shown + "," + std::to_string(notify) + ")");
    textWrites_.push_back(shown);
    notifyArguments_.push_back(notify);
  }
  // A host that shows the value with a set precision reads a text's number
  // back as the value.
  char* end = nullptr;
  // strtod takes the leading number and stops at the rest, so "-6.0 dB" reads as -6. With no
  // number in front, end stays at the start of the text; "inf" and "nan" do parse, which is why
  // the result must also be finite.
  const double read = std::strtod(shown.c_str(), &end);
  if (answers_.precisionSet && end != shown.c_str() && std::isfinite(read)) {
    store(read);
    changed();
    return;
  }
  // Here the text covers the display only: the value stays and no dependent is told.
  textOverride_ = shown;
}

// The notify argument is only recorded; dependents are told whatever it is, here as in setValue
// and setNormalized.
void PLUGIN_API SimParameter::setInt(int32 value, int32 notify) {
  ++writeCount_;
  if (host_.recording()) {
    record("setInt(" + std::to_string(value) + "," + std::to_string(notify) + ")");
    intWrites_.push_back(value);
    notifyArguments_.push_back(notify);
  }
  store(value);
  changed();
}

void PLUGIN_API SimParameter::setValue(float value, int32 notify) {
  ++writeCount_;
  if (host_.recording()) {
    record("setValue(" + formatNumber(value) + "," + std::to_string(notify) + ")");
    valueWrites_.push_back(value);
    notifyArguments_.push_back(notify);
  }
  store(value);
  changed();
}

double PLUGIN_API SimParameter::getNormalized() {
  if (fails("IHostParameter.getNormalized")) return 0.0;
  const double range = answers_.max - answers_.min;
  // Written as a negation so that a NaN range is caught along with an empty or reversed one,
  // before the division. From -24 to 24, a value of 0 gives 24 / 48 = 0.5.
  if (!(range > 0.0)) return 0.0;
  return (value_ - answers_.min) / range;
}

void PLUGIN_API SimParameter::setNormalized(float value, int32 notify) {
  ++writeCount_;
  if (host_.recording()) {
    record("setNormalized(" + formatNumber(value) + "," + std::to_string(notify) + ")");
    normalizedWrites_.push_back(value);
    notifyArguments_.push_back(notify);
  }
  // The log above has the argument as passed; the limits apply only to what is stored. From -24 to
  // 24, 0.75 becomes -24 + 0.75 * 48 = 12.
  double normalized = value;
  if (normalized < 0.0) normalized = 0.0;
  if (normalized > 1.0) normalized = 1.0;
  store(answers_.min + normalized * (answers_.max - answers_.min));
  changed();
}

bool PLUGIN_API SimParameter::getDefault(double* value) {
  if (fails("IHostParameter.getDefault")) return false;
  if (!answers_.defaultValue.has_value()) return false;
  // A caller may pass null just to learn whether there is a default.
  if (value != nullptr) *value = *answers_.defaultValue;
  return true;
}

// Leaves the current value alone even when it falls outside the new range, so a caller may need
// setCurrent afterwards. A range of 0.5 to 12 gives the integer range 1 to 12, unless setIntRange
// has fixed that one.
void SimParameter::setRange(double minimum, double maximum) {
  answers_.min = minimum;
  answers_.max = maximum;
  if (!answers_.intRangeSet) {
    answers_.minInt = roundToInt(minimum);
    answers_.maxInt = roundToInt(maximum);
  }
}

void SimParameter::setIntRange(int32 minimum, int32 maximum) {
  answers_.minInt = minimum;
  answers_.maxInt = maximum;
  answers_.intRangeSet = true;
}

// Takes the value as it is, without the limits that store applies, so a test can also place it
// outside the range.
void SimParameter::setCurrent(double value) {
  value_ = value;
  textOverride_.reset();
}

void SimParameter::setFormatter(Formatter formatter) {
  answers_.precisionSet = false;
  answers_.formatter = std::move(formatter);
  answers_.fixedText.reset();
  textOverride_.reset();
}

// A text the module set would hide the fixed one, so it is dropped.
void SimParameter::setFixedText(std::string text) {
  answers_.fixedText = std::move(text);
  textOverride_.reset();
}

void SimParameter::setPrecision(int32 decimals) {
  // The unit: what follows the number in the text the value shows now.
  const std::string shown = answers_.formatter ? answers_.formatter(value_) : std::string();
  // Skips signs, digits and the point. "1000 Hz" leaves the unit " Hz", and two decimals then show
  // "1000.00 Hz". A second call finds the same unit in that text, so units do not pile up.
  std::size_t end = 0;
  while (end < shown.size() && std::strchr("+-0123456789.", shown[end]) != nullptr) ++end;
  const std::string unit = shown.substr(end);
  // The rule outlives this call, so it captures decimals and unit by copy.
  answers_.formatter = [decimals, unit](double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", static_cast<int>(decimals), value);
    return text + unit;
  };
  answers_.fixedText.reset();
  textOverride_.reset();
  answers_.precisionSet = true;
}

// A text the module set wins over the fixed text, and that wins over the formatter. An empty
// formatter gives an empty text, because calling it would throw.
std::string SimParameter::displayText() const {
  if (textOverride_.has_value()) return *textOverride_;
  if (answers_.fixedText.has_value()) return *answers_.fixedText;
  return answers_.formatter ? answers_.formatter(value_) : std::string();
}

// The value and the edit state stay as they are, and the value is not fitted to the restored
// range.
void SimParameter::restoreAnswers(const Answers& answers) {
  answers_ = answers;
  textOverride_.reset();
}

// writeCount_ keeps running, so it can exceed the number of arguments kept.
void SimParameter::clearWrites() {
  valueWrites_.clear();
  normalizedWrites_.clear();
  intWrites_.clear();
  textWrites_.clear();
  editingWrites_.clear();
  notifyArguments_.clear();
}

void SimParameter::record(const std::string& call) {
  if (host_.recording()) host_.record(name_ + "." + call);
}

void SimParameter::unexpected(const char* slot) { host_.unexpected(name_ + "." + slot); }

// From -60 to 6, a value of 10 is stored as 6. A reversed range applies no limits. The module's
// text is dropped even when the value comes out the same as before.
void SimParameter::store(double value) {
  // The host keeps its values within the range.
  if (answers_.max >= answers_.min) {
    if (value > answers_.max) value = answers_.max;
    if (value < answers_.min) value = answers_.min;
  }
  value_ = value;
  textOverride_.reset();
}

}  // namespace Corvalune::Sim
