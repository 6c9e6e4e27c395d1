#pragma once

// What the controller sent, read on the host thread as the session takes it:
// a step to run for each message of one of the module's rows, and a note for
// the transcript for everything else (system exclusive from the device, the
// first of each kind of real-time byte, bytes that make no message, a port
// that went away or came back). `play --midi` and `panel --midi` both read
// the device through it.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "qj412host/midi/hardware_link.h"
#include "simhost/surface/sim_surface.h"

namespace Corvalune::Host {

struct DeviceInput {
  std::string step;  // a scenario step's line, or empty
  std::string note;  // a "host" line for the transcript, or empty
};

class DeviceReader {
 public:
  explicit DeviceReader(HardwareLink& link) : link_(link) {}

  // What came since the last call, in order; with `finish`, also what the
  // input leaves unfinished (the session is ending).
  std::vector<DeviceInput> read(const Sim::SimSurface* surface, bool finish = false);

 private:
  void add(const MidiEvent& event, const Sim::SimSurface* surface, std::vector<DeviceInput>& input);

  HardwareLink& link_;
  std::set<std::uint8_t> realTimeSeen_;
};

// Opens the system's MIDI and picks the ports the options name; null with
// the reason (and the list of ports, for a name that is not there).
std::unique_ptr<HardwareLink> openHardware(const MidiOptions& options, std::string& error);

}  // namespace Corvalune::Host
