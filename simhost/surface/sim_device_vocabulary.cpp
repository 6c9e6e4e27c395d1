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

}  // namespace Corvalune::Sim
