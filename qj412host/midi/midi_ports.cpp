/*
 * Turns an option's text into a MidiApi; an unknown text gives false and leaves `api` untouched.
 */
#include "qj412host/midi/midi_ports.h"

namespace Corvalune::Host {

bool parseMidiApi(const std::string& text, MidiApi& api) {
  if (text.empty() || text == "system") {
    api = MidiApi::system;
  } else if (text == "alsa") {
    api = MidiApi::alsa;
  } else if (text == "jack") {
    api = MidiApi::jack;
  } else {
    return false;
  }
  return true;
}

}  // namespace Corvalune::Host
