#pragma once

// The system's MIDI ports, as the bundled host opens them: on Linux through
// RtMidi, on ALSA or JACK; on Windows through the system's multimedia MIDI
// functions (under Wine, the system's MIDI behind them). One input and one
// output open at a time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Corvalune::Host {

enum class MidiApi {
  system,  // the system's own: ALSA on Linux, the multimedia functions on Windows
  alsa,
  jack,
};

// "alsa" or "jack" (also "" and "system": the system's own); false for
// anything else.
bool parseMidiApi(const std::string& text, MidiApi& api);

class MidiPorts {
 public:
  // Bytes as the system delivers them, from a thread of its own: one
  // message, or any part of the device's byte stream.
  using Receiver = std::function<void(const std::uint8_t* bytes, std::size_t size)>;

  virtual ~MidiPorts() = default;

  // The ports there are now, by the names the system gives them: those the
  // host can receive from, those it can send to.
  virtual std::vector<std::string> inputs() = 0;
  virtual std::vector<std::string> outputs() = 0;
  // Opens the input at that index of inputs(); `receiver` hears its bytes
  // until closeInput.
  virtual bool openInput(std::size_t index, Receiver receiver, std::string& error) = 0;
  virtual bool openOutput(std::size_t index, std::string& error) = 0;
  virtual void closeInput() = 0;
  virtual void closeOutput() = 0;
  // One whole message to the open output; false when none is open or the
  // system refused it.
  virtual bool send(const std::vector<std::uint8_t>& message) = 0;
  // "ALSA", "JACK", "Windows MIDI".
  virtual const char* name() const = 0;
};

// The ports of that system; null with `error` when it cannot be reached
// (no JACK server running, no ALSA sequencer).
std::unique_ptr<MidiPorts> openMidiPorts(MidiApi api, std::string& error);

}  // namespace Corvalune::Host
