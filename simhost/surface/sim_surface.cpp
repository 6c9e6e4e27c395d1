/*
 * Plays the host's side of one connected controller. Incoming bytes are decoded to a row and
 * handed to the remote object; what the module dispatches back is matched to a binding, which
 * changes the project, runs a command or selects a mode. Page and mode changes take effect here at
 * once but wait in a queue until deliverReports, while sendFeedback compares each bound value with
 * the one last sent. Input, dispatch and feedback share one key, the index into the framework's
 * declared controls. Project, framework and key commands are held by reference and must outlive
 * the surface.
 */
#include "simhost/surface/sim_surface.h"

#include <cmath>

namespace Corvalune::Sim {

namespace {

constexpr int32 kStatusMask = 0xFF;
// The low byte of a message template is the MIDI status and the number starts at bit 16:
// 0x00100090 gives status 0x90 and number 16.
constexpr int32 kNumberShift = 16;
constexpr uint8 kPitchBend = 0xE0;
constexpr int32 kFaderScale = 16383;
constexpr int32 kButtonMaximum = 127;
constexpr int32 kLampOn = 127;
constexpr int32 kTicksPerBar = SimProject::kTicksPerBeat * SimProject::kBeatsPerBar;
// A wheel step moves the song position by a sixteenth note.
constexpr int32 kTicksPerWheelStep = SimProject::kTicksPerBeat / 4;
// Markers sit every four bars.
constexpr int32 kTicksPerMarker = 4 * kTicksPerBar;
// The control room's levels move by a hundredth of their range per step.
constexpr double kLevelStep = 0.01;

// Binding flags as the host reads them.
constexpr int32 kFlagToggle = 256;
// Compared by equality in applyParameter, not tested as a bit, so a binding that combines it with
// another flag does not reach the hold branch.
constexpr int32 kFlagHold = 512;
constexpr int32 kFlagTouch = 4096;
constexpr int32 kFlagPress = 1;

bool isStudioMode(const std::string& name) { return name.rfind("CR Studio", 0) == 0; }

// Clamps first and compares afterwards, so a knob turned on past the end of its range ends at the
// current value and causes no change notification.
void hostSet(SimParameter& parameter, double value) {
  if (value > parameter.getMax()) value = parameter.getMax();
  if (value < parameter.getMin()) value = parameter.getMin();
  if (value == parameter.value()) return;
  parameter.setCurrent(value);
  parameter.notifyChange();
}

void toggle(SimParameter& parameter) { hostSet(parameter, parameter.value() >= 0.5 ? 0.0 : 1.0); }

}  // namespace

// Reads seven-bit two's complement: 3 is three steps on, 127 one step back. This is not the form
// clickValue builds, where 65 means one click back; here 65 would be -63.
int32 relativeSteps(int32 value) { return value < 64 ? value : value - 128; }

SimSurface::SimSurface(SimProject& project, SimRemoteFramework& framework,
                       SimKeyCommands& keyCommands)
    : project_(project), framework_(framework), keyCommands_(keyCommands) {
  framework_.setListener(this);
  keyCommands_.setOnRun(
      [this](const std::string& category, const std::string& name) { runCommand(category, name); });
}

// The framework and the key commands both hold a way back to this object, the second through a
// lambda that captured this. Both are cleared here, or a later dispatch or command would call a
// destroyed surface.
SimSurface::~SimSurface() {
  framework_.setListener(nullptr);
  keyCommands_.setOnRun(nullptr);
}

// --- the controller's MIDI ------------------------------------------------------------

int32 SimSurface::rowOf(const std::string& control) const {
  const auto& rows = framework_.declaredControls();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i] != nullptr && rows[i]->name != nullptr && control == rows[i]->name)
      return static_cast<int32>(i);
  return -1;
}

// The result can be null for an index in range too, because the table may hold null entries.
const ControlDescriptor* SimSurface::row(int32 index) const {
  const auto& rows = framework_.declaredControls();
  if (index < 0 || static_cast<std::size_t>(index) >= rows.size()) return nullptr;
  return rows[static_cast<std::size_t>(index)];
}

// Pitch bend carries 14 bits, low seven first: 8192 on status 0xE0 becomes E0 00 40. Its value is
// clamped to 0..16383, whereas other rows keep just the low seven bits, so 128 would go out as 0.
// An unknown row gives an empty message.
std::vector<uint8> SimSurface::midiOf(int32 index, int32 value) const {
  const ControlDescriptor* control = row(index);
  if (control == nullptr) return {};
  const auto status = static_cast<uint8>(control->messageTemplate & kStatusMask);
  if ((status & 0xF0) == kPitchBend) {
    const int32 v = value < 0 ? 0 : (value > kFaderScale ? kFaderScale : value);
    return {status, static_cast<uint8>(v & 0x7F), static_cast<uint8>((v >> 7) & 0x7F)};
  }
  const auto number = static_cast<uint8>((control->messageTemplate >> kNumberShift) & 0x7F);
  return {status, number, static_cast<uint8>(value & 0x7F)};
}

// The reverse of midiOf; the first matching row wins. A pitch bend message has no number, so its
// status byte, channel included, must identify the row alone. When no row matches, value keeps
// what the caller put there.
int32 SimSurface::decode(const std::vector<uint8>& message, int32& value) const {
  if (message.size() != 3) return -1;
  const auto& rows = framework_.declaredControls();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ControlDescriptor* control = rows[i];
    if (control == nullptr) continue;
    const auto status = static_cast<uint8>(control->messageTemplate & kStatusMask);
    if (status != message[0]) continue;
    if ((status & 0xF0) == kPitchBend) {
      value = message[1] | (message[2] << 7);
    } else if (((control->messageTemplate >> kNumberShift) & 0x7F) != message[1]) {
      continue;
    } else {
      value = message[2];
    }
    return static_cast<int32>(i);
  }
  return -1;
}

int32 SimSurface::receive(const std::vector<uint8>& message) {
  int32 value = 0;
  const int32 row = decode(message, value);
  if (row >= 0 && remote_ != nullptr) remote_->controlInput(row, value);
  return row;
}

// --- pages and modes ----------------------------------------------------------------------

SimRemotePage* SimSurface::activePage() { return framework_.page(page_); }

// An unknown page or the one already active is ignored and queues no report. The modes stay as
// they were, so lookups on the new page go on using them.
void SimSurface::pageSelected(const std::string& name) {
  if (framework_.page(name) == nullptr || name == page_) return;
  page_ = name;
  // The new page's lamps are all sent.
  sent_.clear();
  reports_.push_back({true, name});
}

void SimSurface::modeSelected(const std::string& name) {
  SimRemotePage* page = activePage();
  // Modes are checked against the active page, so a mode selected before any page is dropped.
  if (page == nullptr) return;
  bool known = false;
  for (const std::string& mode : page->modes()) known = known || mode == name;
  if (!known) return;
  // The two layers are replaced separately: choosing a studio leaves the knob mode in place, and
  // the other way round.
  std::string& layer = isStudioMode(name) ? studioMode_ : mode_;
  if (layer == name && !framework_.reportsModeAgain()) return;
  layer = name;
  reports_.push_back({false, name});
}

bool SimSurface::deliverReports() {
  if (reports_.empty()) return false;
  // A report may select further modes; those wait for the next pass.
  const std::vector<Report> now = std::move(reports_);
  // Emptied before the calls below, so that whatever they queue is kept and the loop runs over a
  // list that cannot change under it.
  reports_.clear();
  for (const Report& report : now) {
    note((report.page ? "page " : "mode ") + report.name);
    // Without a remote object the reports are noted and dropped, not saved for a later attach.
    if (remote_ == nullptr) continue;
    if (report.page) {
      remote_->pageActivated(report.name.c_str());
    } else {
      remote_->modeActivated(report.name.c_str());
    }
  }
  return true;
}

std::vector<std::string> SimSurface::takeNotes() {
  std::vector<std::string> notes = std::move(notes_);
  notes_.clear();
  return notes;
}

const SimBinding* SimSurface::bindingOf(std::string_view control) {
  SimRemotePage* page = activePage();
  if (page == nullptr) return nullptr;
  for (const std::string* mode : {&mode_, &studioMode_}) {
    // "Default" is passed over here so that its bindings come last. With the knob mode at
    // "Default", a studio binding for the same control still wins.
    if (mode->empty() || *mode == "Default") continue;
    for (const SimBinding& binding : page->bindings())
      if (binding.mode == *mode && binding.control == control) return &binding;
  }
  for (const SimBinding& binding : page->bindings())
    if (binding.mode == "Default" && binding.control == control) return &binding;
  return nullptr;
}

SimParameter* SimSurface::parameterOf(const SimBinding& binding) {
  switch (binding.kind) {
    case SimBinding::Kind::parameter:
      if (binding.object == "Mixer") {
        // Resolved anew on each call, so the same binding reaches another channel's parameter as
        // soon as the selection changes, and the next feedback pass shows that channel.
        SimChannel* channel = project_.selectedChannel();
        return channel != nullptr ? channel->boundParameter(binding.parameter) : nullptr;
      }
      if (binding.object == "Transport") return project_.transportParameter(binding.parameter);
      if (binding.object == SimControlRoom::kObjectName)
        return project_.controlRoom.output(binding.parameter);
      return nullptr;
    case SimBinding::Kind::controlRoom:
      return project_.controlRoom.parameter(binding.category, binding.selector, binding.parameter);
    default:
      return nullptr;
  }
}

// --- input ---------------------------------------------------------------------------------

void SimSurface::dispatched(int32 control, int32 value) {
  const ControlDescriptor* descriptor = row(control);
  if (descriptor == nullptr || descriptor->name == nullptr) return;
  const std::string name = descriptor->name;
  const SimBinding* binding = bindingOf(name);
  if (binding == nullptr) {
    // The release of a key, value 0, is left out so that one press gives one note.
    if (value != 0) note(name + ": no binding on this page and mode");
    return;
  }
  const bool press = value != 0;
  switch (binding->kind) {
    case SimBinding::Kind::parameter:
    case SimBinding::Kind::controlRoom:
      applyParameter(*binding, control, value);
      break;
    case SimBinding::Kind::command:
      if (!press) break;
      if (binding->category == "Remote") {
        modeSelected(binding->parameter);
      } else {
        runCommand(binding->category, binding->parameter);
      }
      break;
    case SimBinding::Kind::function:
      if (!press) break;
      // The binding's parameter names a slot, and the first default command in that slot runs. The
      // return keeps the note below for slots without a command.
      for (const DefaultCommandRow& command : framework_.defaultCommands())
        if (command.slot == binding->parameter) {
          runCommand(command.category, command.command);
          return;
        }
      note(name + ": user function " + binding->parameter + " has no command");
      break;
    case SimBinding::Kind::assignable:
      if (binding->parameter == "wheel") {
        project_.movePosition(relativeSteps(value) * kTicksPerWheelStep);
      } else if (press) {
        note(name + ": " + binding->object + " " + binding->parameter + ", nothing assigned");
      }
      break;
  }
}

void SimSurface::applyParameter(const SimBinding& binding, int32 index, int32 value) {
  SimParameter* parameter = parameterOf(binding);
  // Relies on dispatched having checked that this row exists and has a name.
  const std::string& name = framework_.declaredControls()[static_cast<std::size_t>(index)]->name;
  if (parameter == nullptr) {
    if (value != 0) note(name + ": " + binding.parameter + " has nothing to act on");
    return;
  }
  const bool press = value != 0;
  const ControlDescriptor* descriptor = row(index);
  // The flags are tested in a fixed order: touch, toggle, press, then hold. A binding with several
  // of them follows the first that matches, and one with none is treated as a fader or a knob.
  if (binding.flags & kFlagTouch) {
    // A repeated touch or release changes nothing and adds no second note.
    if (parameter->isEditing() != press) {
      parameter->setHostEditing(press);
      note(std::string(press ? "touch " : "release ") + parameter->name());
    }
    return;
  }
  if (binding.flags & kFlagToggle) {
    if (!press) return;
    // The chosen output is set to 1, not toggled, so pressing the active one again leaves it on.
    if (binding.object == SimControlRoom::kObjectName &&
        binding.kind == SimBinding::Kind::parameter) {
      // The monitor's outputs: one at a time.
      for (int32 i = 0; i < SimControlRoom::kStudioCount; ++i)
        if (SimParameter* output = project_.controlRoom.outputAt(i))
          hostSet(*output, output == parameter ? 1.0 : 0.0);
      return;
    }
    toggle(*parameter);
    return;
  }
  if (binding.flags & kFlagPress) {
    // Press-only switches: start plays, stop stops (and ends recording).
    if (!press) return;
    if (binding.parameter == "stop") {
      hostSet(*project_.transportParameter("start"), 0.0);
      hostSet(*project_.transportParameter("record"), 0.0);
    } else {
      hostSet(*parameter, 1.0);
    }
    return;
  }
  if (binding.flags == kFlagHold) {
    // Rewind and forward: one bar per press, shown while held.
    hostSet(*parameter, press ? 1.0 : 0.0);
    if (press) project_.movePosition(binding.parameter == "rewind" ? -kTicksPerBar : kTicksPerBar);
    return;
  }
  if (descriptor != nullptr && descriptor->maximum == kFaderScale) {
    // The fader: the host's fader scale over the parameter's range.
    const double normalized = (value > kFaderScale ? kFaderScale : value) / double(kFaderScale);
    hostSet(*parameter,
            parameter->getMin() + normalized * (parameter->getMax() - parameter->getMin()));
    return;
  }
  // A relative knob: whole steps on a stepped parameter, hundredths of the
  // range on a continuous one.
  const int32 steps = relativeSteps(value);
  // A parameter from 0 to 4 with four steps moves by 1 per click. A continuous one from -1 to 1
  // moves by 0.02, so value 126, two steps back, takes it down by 0.04. hostSet then keeps the
  // result in range.
  const double step = parameter->getStepCount() > 0
                          ? (parameter->getMax() - parameter->getMin()) / parameter->getStepCount()
                          : (parameter->getMax() - parameter->getMin()) * kLevelStep;
  hostSet(*parameter, parameter->value() + steps * step);
}

// --- commands ----------------------------------------------------------------------------------

void SimSurface::runCommand(const std::string& category, const std::string& name) {
  // Noted and passed to carriedOut before anything changes, even for a command that no branch
  // below acts on.
  note("command " + category + "/" + name);
  keyCommands_.carriedOut(category, name);
  if (category == "Project" && (name == "Select Track: Next" || name == "Select Track: Prev")) {
    const int32 next = project_.mixerSelected.number() + (name == "Select Track: Next" ? 1 : -1);
    // The selection does not wrap: going back from channel 0 gives -1 and is ignored.
    if (next >= 0 && next < project_.channelCount()) project_.select(next);
  } else if (category == "Project" && name == "Folding: Toggle Selected Track") {
    if (SimChannel* channel = project_.selectedChannel()) {
      channel->setFolded(!channel->folded());
      note(channel->name() + (channel->folded() ? " folded" : " unfolded"));
    }
  } else if (category == "Project" && name == "Folding: Fold Tracks") {
    for (int32 i = 0; i < project_.channelCount(); ++i) project_.channel(i).setFolded(true);
    note("every track folded");
  } else if (category == "Transport" && name == "Record") {
    toggle(*project_.transportParameter("record"));
  } else if (category == "Transport" &&
             (name == "Locate Next Marker" || name == "Locate Previous Marker")) {
    const auto position = static_cast<int32>(std::lround(project_.transportPosition.value()));
    // With markers M ticks apart, position 2.5M goes to 3M or back to 2M. The -1 matters on a
    // marker itself: from exactly 2M, (2M - 1) / M is 1, so the step back reaches M instead of
    // staying put.
    int32 marker = name == "Locate Next Marker"
                       ? (position / kTicksPerMarker + 1) * kTicksPerMarker
                       : ((position - 1) / kTicksPerMarker) * kTicksPerMarker;
    if (position == 0) marker = name == "Locate Next Marker" ? kTicksPerMarker : 0;
    // movePosition takes a distance, hence the difference from the current position.
    project_.movePosition(marker - position);
  }
}

// --- feedback ------------------------------------------------------------------------------------

int32 SimSurface::feedbackOf(const SimBinding& binding, int32 index) {
  const ControlDescriptor* descriptor = row(index);
  if (descriptor == nullptr) return -1;
  if (binding.kind != SimBinding::Kind::parameter && binding.kind != SimBinding::Kind::controlRoom)
    return -1;
  if (binding.flags & kFlagTouch) return -1;
  if (descriptor->maximum != kButtonMaximum && descriptor->maximum != kFaderScale) return -1;
  SimParameter* parameter = parameterOf(binding);
  // With nothing to show, for instance when no channel is selected, a lamp goes dark, but the
  // fader gets no message and stays where it is.
  if (parameter == nullptr) return descriptor->maximum == kFaderScale ? -1 : 0;
  // Rounded to the nearest step: 0.5 gives 8191.5, sent as 8192.
  if (descriptor->maximum == kFaderScale)
    return static_cast<int32>(std::lround(parameter->getNormalized() * kFaderScale));
  return parameter->value() >= 0.5 ? kLampOn : 0;
}

void SimSurface::sendFeedback(bool all) {
  if (remote_ == nullptr || activePage() == nullptr) return;
  const auto& rows = framework_.declaredControls();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i] == nullptr || rows[i]->name == nullptr) continue;
    const auto index = static_cast<int32>(i);
    const SimBinding* binding = bindingOf(rows[i]->name);
    // A control without a binding in the current modes is sent nothing, so it keeps what it last
    // showed.
    if (binding == nullptr) continue;
    const int32 value = feedbackOf(*binding, index);
    if (value < 0) continue;
    const auto last = sent_.find(index);
    if (!all && last != sent_.end() && last->second == value) continue;
    sent_[index] = value;
    // The first argument is the first declared row whichever control changed; index says which one
    // is meant.
    remote_->controlFeedback(rows[0], index, value);
  }
}

}  // namespace Corvalune::Sim
