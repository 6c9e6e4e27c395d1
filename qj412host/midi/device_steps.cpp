/*
 * Phrases a controller message as a scenario step. The surface decodes it to a row and value, and
 * the message's status picks key, knob or fader wording; values that fit no wording fall back to
 * the plain row form, so the number is kept.
 */
#include "qj412host/midi/device_steps.h"

#include "qj412host/midi/midi_stream.h"
#include "simhost/surface/sim_device_vocabulary.h"

namespace Corvalune::Host {

namespace {

constexpr std::uint8_t kControlChange = 0xB0;
constexpr std::uint8_t kPitchBend = 0xE0;

std::string rowStep(int32 row, int32 value) {
  return "send row " + std::to_string(row) + " value " + std::to_string(value);
}

std::string keyStep(const std::string& name, int32 row, int32 value) {
  const bool press = value == Sim::kKeyPressed;
  // A key value that is neither pressed nor released keeps its number.
  if (!press && value != Sim::kKeyReleased) return rowStep(row, value);
  if (name == "FaderTouch") return press ? "fader touch" : "fader release";
  return (press ? "press " : "release ") + name;
}

std::string knobStep(const std::string& name, int32 row, int32 value) {
  if (value >= 1 && value <= Sim::kMaxClicksPerMessage)
    return "turn " + name + " +" + std::to_string(value);
  // Counter-clockwise clicks are counted up from kCounterClockwise, so that constant plus 3
  // becomes "-3".
  const int32 back = value - Sim::kCounterClockwise;
  if (back >= 1 && back <= Sim::kMaxClicksPerMessage)
    return "turn " + name + " -" + std::to_string(back);
  return rowStep(row, value);
}

}  // namespace

std::string deviceStep(const Sim::SimSurface& surface, const std::vector<std::uint8_t>& message) {
  int32 value = 0;
  const int32 row = surface.decode(message, value);
  const ControlDescriptor* control = surface.row(row);
  // The empty result makes DeviceReader::add() write a note instead of a step.
  if (control == nullptr || control->name == nullptr) return {};
  const std::string name = control->name;
  // The low four bits are the MIDI channel and are masked off: 0xB3 counts as 0xB0.
  switch (message[0] & 0xF0) {
    case kPitchBend:
      return row == Sim::kFaderRow ? "fader " + std::to_string(value) : rowStep(row, value);
    case kNoteOn:
      return keyStep(name, row, value);
    case kControlChange:
      return knobStep(name, row, value);
    default:
      return rowStep(row, value);
  }
}

}  // namespace Corvalune::Host
