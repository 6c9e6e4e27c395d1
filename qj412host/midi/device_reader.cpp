/*
 * Turns the controller's traffic into steps and transcript notes. Each read() drains the link, and
 * add() sorts the events by kind: a message that deviceStep() can phrase becomes a step, while
 * other input becomes a note or, for a repeated real-time byte, nothing. openHardware() builds the
 * link that a reader works on.
 */
#include "qj412host/midi/device_reader.h"

#include "qj412host/midi/device_steps.h"
#include "simhost/framework/sim_remote_framework.h"

namespace Corvalune::Host {

namespace {

// A system-exclusive message is shown by its first bytes.
constexpr std::size_t kBytesShown = 16;

// 20 bytes are shown as the first 16 followed by " ... (20 bytes)"; 16 or fewer are shown whole.
std::string shortHex(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() <= kBytesShown) return Sim::hexBytes(bytes);
  const std::vector<std::uint8_t> first(bytes.begin(),
                                        bytes.begin() + static_cast<std::ptrdiff_t>(kBytesShown));
  return Sim::hexBytes(first) + " ... (" + std::to_string(bytes.size()) + " bytes)";
}

const char* realTimeName(std::uint8_t byte) {
  switch (byte) {
    case 0xF8:
      return "MIDI clock";
    case 0xFA:
      return "start";
    case 0xFB:
      return "continue";
    case 0xFC:
      return "stop";
    case 0xFE:
      return "active sensing";
    case 0xFF:
      return "system reset";
    default:
      return "an undefined real-time byte";
  }
}

}  // namespace

// Port changes come ahead of the events in the result. With finish set, the link's finish() is
// called in place of take().
std::vector<DeviceInput> DeviceReader::read(const Sim::SimSurface* surface, bool finish) {
  std::vector<DeviceInput> input;
  for (const std::string& told : link_.watch()) input.push_back({{}, told});
  for (const MidiEvent& event : finish ? link_.finish() : link_.take()) add(event, surface, input);
  return input;
}

void DeviceReader::add(const MidiEvent& event, const Sim::SimSurface* surface,
                       std::vector<DeviceInput>& input) {
  switch (event.kind) {
    case MidiEvent::Kind::message: {
      // Without a surface no row can be looked up, so the message falls through to the note.
      const std::string step = surface != nullptr ? deviceStep(*surface, event.bytes) : "";
      if (!step.empty())
        input.push_back({step, {}});
      else
        input.push_back(
            {{}, "from the controller, for no control of the module's: " + shortHex(event.bytes)});
      break;
    }
    case MidiEvent::Kind::sysEx:
      input.push_back(
          {{},
           "system exclusive from the controller, not for the module: " + shortHex(event.bytes)});
      break;
    case MidiEvent::Kind::realTime:
      // The insertion succeeds only for a byte not yet in the set, which lasts as long as the
      // reader. A steady stream of 0xF8 clock bytes therefore gives one note.
      if (realTimeSeen_.insert(event.bytes[0]).second)
        input.push_back({{},
                         std::string("the controller sends ") + realTimeName(event.bytes[0]) +
                             " (" + Sim::hexBytes(event.bytes) +
                             "); the host takes no notice (not shown again)"});
      break;
    case MidiEvent::Kind::dropped:
      input.push_back({{},
                       "dropped from the controller: " + event.why +
                           (event.bytes.empty() ? "" : "  " + shortHex(event.bytes))});
      break;
  }
}

// The link takes ownership of the ports, and a failed choice destroys the link on return. The
// error from choose() is passed on without a prefix.
std::unique_ptr<HardwareLink> openHardware(const MidiOptions& options, std::string& error) {
  std::unique_ptr<MidiPorts> ports = openMidiPorts(options.api, error);
  if (ports == nullptr) {
    error = "cannot reach MIDI: " + error;
    return nullptr;
  }
  auto link = std::make_unique<HardwareLink>(std::move(ports));
  if (!link->choose(options, error)) return nullptr;
  return link;
}

}  // namespace Corvalune::Host
