/*
 * Keeps the ordered list of control names and derives a control's kind and lamp from it. A name's
 * row is its index in the list, and controlKind reads the knobs out of that order, so moving a
 * name can change its kind as well as its row.
 */
#include "simhost/surface/sim_device_vocabulary.h"

namespace Corvalune::Sim {

const std::vector<std::string>& controlNames() {
  static const std::vector<std::string> names = {
      "FaderPos",    "Pan",         "ValueKnob",   "EQ1_Q",       "EQ2_Q",       "EQ3_Q",
      "EQ4_Q",       "EQ1_Freq",    "EQ2_Freq",    "EQ3_Freq",    "EQ4_Freq",    "EQ1_Gain",
      "EQ2_Gain",    "EQ3_Gain",    "EQ4_Gain",    "NexusKnob",   "Mute",        "Solo",
      "AutoR",       "AutoW",       "Monitor",     "RecReady",    "EditCH",      "EditKSXi",
      "NextCH",      "PrevCH",      "FaderTouch",  "ValueButton", "Function1",   "Function2",
      "Function3",   "Function4",   "Cycle",       "End",         "Home",        "Rewind",
      "Forward",     "Stop",        "Play",        "Record",      "FootSwitch",  "EQ1_ON",
      "EQ2_ON",      "EQ3_ON",      "EQ4_ON",      "AllBypass",   "EQType",      "Jog",
      "Lock",        "virtButton1", "virtButton2", "virtButton3", "virtButton4", "virtButton5",
      "virtButton6", "virtButton7", "virtButton8"};
  return names;
}

ControlKind controlKind(const std::string& name) {
  if (name == "FaderPos") return ControlKind::fader;
  if (name == "NexusKnob") return ControlKind::jog;
  // The knobs' rows follow the fader's and end before the multi-purpose
  // knob; every row after it is a key.
  const std::vector<std::string>& names = controlNames();
  // Covers Pan (row 1) to EQ4_Gain (row 14). The loop ends at NexusKnob in row 15, so Mute in row
  // 16 is not compared and falls through to key.
  for (std::size_t row = 1; row < names.size() && names[row] != "NexusKnob"; ++row)
    if (names[row] == name) return ControlKind::knob;
  return ControlKind::key;
}

bool hasLamp(const std::string& name) {
  return controlKind(name) == ControlKind::key && name != "FaderTouch";
}

}  // namespace Corvalune::Sim
