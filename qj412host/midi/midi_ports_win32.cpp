/*
 * Implements MidiPorts on the platform layer's MIDI functions. Each direction has one handle, null
 * while nothing is open, and opening closes the previous one first. Incoming bytes reach the
 * static received() with the object as context and go on to the receiver.
 */
#include <mutex>

#include "platform/midi_ports.h"
#include "qj412host/midi/midi_ports.h"

namespace Corvalune::Host {

namespace {

class WindowsMidiPorts final : public MidiPorts {
 public:
  std::vector<std::string> inputs() override { return Platform::midiInputNames(); }
  std::vector<std::string> outputs() override { return Platform::midiOutputNames(); }

  bool openInput(std::size_t index, Receiver receiver, std::string& error) override {
    closeInput();
    // Set before the port opens, so that the first bytes find it. No lock guards receiver_, so it
    // may change only while no input delivers.
    receiver_ = std::move(receiver);
    input_ = Platform::openMidiIn(index, &WindowsMidiPorts::received, this, error);
    return input_ != nullptr;
  }
  bool openOutput(std::size_t index, std::string& error) override {
    closeOutput();
    output_ = Platform::openMidiOut(index, error);
    return output_ != nullptr;
  }
  void closeInput() override {
    Platform::closeMidiIn(input_);
    // The receiver is dropped only after the input has been closed.
    input_ = nullptr;
    receiver_ = nullptr;
  }
  void closeOutput() override {
    Platform::closeMidiOut(output_);
    output_ = nullptr;
  }
  bool send(const std::vector<std::uint8_t>& message) override {
    return Platform::sendMidi(output_, message.data(), message.size());
  }
  const char* name() const override { return "Windows MIDI"; }

  ~WindowsMidiPorts() override {
    closeInput();
    closeOutput();
  }

 private:
  static void received(void* context, const std::uint8_t* bytes, std::size_t size) {
    auto* self = static_cast<WindowsMidiPorts*>(context);
    if (self->receiver_) self->receiver_(bytes, size);
  }

  Platform::MidiIn* input_ = nullptr;
  Platform::MidiOut* output_ = nullptr;
  Receiver receiver_;
};

}  // namespace

std::unique_ptr<MidiPorts> openMidiPorts(MidiApi api, std::string& error) {
  // parseMidiApi() accepts "alsa" and "jack" on every system, so they are refused here with a
  // reason.
  if (api != MidiApi::system) {
    error = "the Windows build speaks to the system's MIDI only (no --midi alsa or jack)";
    return nullptr;
  }
  return std::make_unique<WindowsMidiPorts>();
}

}  // namespace Corvalune::Host
