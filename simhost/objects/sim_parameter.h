#pragma once

// A host parameter: a plain value in a range, its integer range and step
// count, an optional default, a display text that follows the value through a
// formatting rule that the test sets, and the automation edit state. It
// answers IHostParameter, IHostValue and FUnknown.
//
// Setters are recorded in the host's log as "<name>.<operation>(<args>)", e.g.
// "pan.setValue(0.25,1)", "freq.setDisplayText(100.1 Hz,1)",
// "pan.setEditing(1)"; reads are not recorded. The arguments of each setter
// are kept as well, exactly as the module passed them. setValue,
// setNormalized and setInt change the value (kept within the range, as a
// host does) and tell the registered dependents, from inside the setter or
// later (SimNotifier). Each parameter is used from one thread at a time.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/object_model.h"
#include "simhost/core/sim_host.h"
#include "simhost/core/sim_object.h"
#include "simhost/objects/sim_dependencies.h"

namespace Corvalune::Sim {

class SimParameter : public SimUnknown<IHostParameter>, public SimNotifier {
 public:
  using Formatter = std::function<std::string(double value)>;

  // A continuous parameter from 0 to 1 at 0, without a default, shown with
  // "%.2f".
  SimParameter(SimHost& host, std::string name);

  // --- IHostValue / IHostParameter -----------------------------------------------
  void PLUGIN_API reserved3() override { unexpected("reserved3"); }
  void PLUGIN_API reserved4() override { unexpected("reserved4"); }
  int32 PLUGIN_API getInt() override;
  void PLUGIN_API reserved6() override { unexpected("reserved6"); }
  int32 PLUGIN_API getMinInt() override;
  int32 PLUGIN_API getMaxInt() override;
  void PLUGIN_API reserved9() override { unexpected("reserved9"); }
  int32 PLUGIN_API getStepCount() override;
  void PLUGIN_API reserved11() override { unexpected("reserved11"); }
  void PLUGIN_API reserved12() override { unexpected("reserved12"); }
  void PLUGIN_API reserved13() override { unexpected("reserved13"); }
  void PLUGIN_API reserved14() override { unexpected("reserved14"); }
  void PLUGIN_API setEditing(int32 editing) override;
  bool PLUGIN_API isEditing() override;
  // Copies the text, terminated when it fits; a text of *size bytes or more
  // fills every byte and leaves no terminator, as a host may.
  void PLUGIN_API getDisplayText(char* buffer, int32* size) override;
  void PLUGIN_API setDisplayText(const char* text, int32 notify) override;
  void PLUGIN_API setInt(int32 value, int32 notify) override;
  void PLUGIN_API reserved20() override { unexpected("reserved20"); }
  void PLUGIN_API reserved21() override { unexpected("reserved21"); }
  double PLUGIN_API getValue() override;
  void PLUGIN_API setValue(float value, int32 notify) override;
  double PLUGIN_API getMin() override;
  double PLUGIN_API getMax() override;
  void PLUGIN_API reserved26() override { unexpected("reserved26"); }
  void PLUGIN_API reserved27() override { unexpected("reserved27"); }
  double PLUGIN_API getNormalized() override;
  void PLUGIN_API setNormalized(float value, int32 notify) override;
  void PLUGIN_API reserved30() override { unexpected("reserved30"); }
  void PLUGIN_API reserved31() override { unexpected("reserved31"); }
  void PLUGIN_API reserved32() override { unexpected("reserved32"); }
  bool PLUGIN_API getDefault(double* value) override;

  // --- SimNotifier --------------------------------------------------------------
  FUnknown* notifierObject() override { return static_cast<IHostParameter*>(this); }
  std::string notifierName() const override { return name_; }

  // --- what the test sets (nothing recorded, nobody told) ---------------------
  // The plain range; the integer range follows it (rounded) unless set.
  void setRange(double minimum, double maximum);
  void setIntRange(int32 minimum, int32 maximum);
  void setStepCount(int32 count) { answers_.stepCount = count; }
  void setDefault(std::optional<double> value) { answers_.defaultValue = value; }
  // The value as the host holds it, without a setter call.
  void setCurrent(double value);
  void setHostEditing(bool editing) { editing_ = editing; }
  // The display text follows the value through this rule.
  void setFormatter(Formatter formatter);
  // The display text is this text whatever the value, until the next
  // setFormatter.
  void setFixedText(std::string text);
  // The display text shows the value with `decimals` decimals, followed by
  // what the text showed after its number (its unit), until the next
  // setFormatter: a host's setting of the display precision. A text the
  // module sets is then read back as the value, its number.
  void setPrecision(int32 decimals);
  // What the parameter answers apart from its value and edit state: its
  // ranges, step count, default and display text's rule. A caller that
  // changes them keeps them first and brings them back later instead of
  // building the parameter anew (SimWorkstation::resetAnswers).
  struct Answers {
    double min = 0.0;
    double max = 1.0;
    int32 minInt = 0;
    int32 maxInt = 1;
    bool intRangeSet = false;
    int32 stepCount = 0;
    std::optional<double> defaultValue;
    Formatter formatter;
    bool precisionSet = false;
    std::optional<std::string> fixedText;
  };
  const Answers& answers() const { return answers_; }
  // Also drops a text the module set (shown until the value changes).
  void restoreAnswers(const Answers& answers);
  // Lets a setter answer the interface of another object than this one
  // (withhold IHostParameter with SimUnknown::withhold).
  IHostValue* asValue() { return static_cast<IHostParameter*>(this); }

  // --- what the module did ----------------------------------------------------
  double value() const { return value_; }
  // Whether it is being edited, as isEditing answers without the fault
  // plan: for a look at the host's state that is no call of the module's.
  bool editing() const { return editing_; }
  std::string displayText() const;
  const std::string& name() const { return name_; }
  // Each setter's arguments, in call order.
  const std::vector<float>& valueWrites() const { return valueWrites_; }
  const std::vector<float>& normalizedWrites() const { return normalizedWrites_; }
  const std::vector<int32>& intWrites() const { return intWrites_; }
  const std::vector<std::string>& textWrites() const { return textWrites_; }
  const std::vector<int32>& editingWrites() const { return editingWrites_; }
  // The notify argument of every setter call; the module always passes 1.
  const std::vector<int32>& notifyArguments() const { return notifyArguments_; }
  // Setter calls so far, also while the host records nothing.
  std::uint64_t writeCount() const { return writeCount_; }
  void clearWrites();

 private:
  void record(const std::string& call);
  void unexpected(const char* slot);
  void store(double value);

  SimHost& host_;
  std::string name_;
  double value_ = 0.0;
  Answers answers_;
  bool editing_ = false;
  // A text the module set, shown until the value changes.
  std::optional<std::string> textOverride_;

  std::vector<float> valueWrites_;
  std::vector<float> normalizedWrites_;
  std::vector<int32> intWrites_;
  std::vector<std::string> textWrites_;
  std::vector<int32> editingWrites_;
  std::vector<int32> notifyArguments_;
  std::uint64_t writeCount_ = 0;
};

}  // namespace Corvalune::Sim
