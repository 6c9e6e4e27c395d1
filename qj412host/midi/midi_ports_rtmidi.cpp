/*
 * Implements MidiPorts on RtMidi, with one client object for input and one for output.
 * openMidiPorts() hands the object out only after start() has created both, so the other methods
 * may use them unchecked; only closing must cope with their absence. Incoming messages arrive on
 * RtMidi's thread in received(), which passes them to the receiver under receiving_.
 */
#include <RtMidi.h>

#include <mutex>

#include "qj412host/midi/midi_ports.h"

namespace Corvalune::Host {

namespace {

constexpr const char* kClientName = "qj412-host";

// Unfiltered and in RtMidi's order, because openInput() and openOutput() pass a position in this
// list on as the port number.
std::vector<std::string> names(RtMidi& ports) {
  std::vector<std::string> found;
  const unsigned count = ports.getPortCount();
  for (unsigned i = 0; i < count; ++i) found.push_back(ports.getPortName(i));
  return found;
}

class RtMidiPorts final : public MidiPorts {
 public:
  RtMidiPorts(RtMidi::Api api, const char* name) : api_(api), name_(name) {}

  // RtMidi reports its errors by exception; the host's callers hear them as
  // texts.
  bool start(std::string& error) {
    try {
      in_ = std::make_unique<RtMidiIn>(api_, kClientName);
      out_ = std::make_unique<RtMidiOut>(api_, kClientName);
    } catch (const RtMidiError& failed) {
      error = std::string(name_) + ": " + failed.getMessage();
      return false;
    }
    // Everything the device sends reaches the host's own reading of the
    // stream: system exclusive, clock, active sensing.
    in_->ignoreTypes(false, false, false);
    // Installed only after both clients exist, so that a failure to create one still arrives as an
    // exception above.
    in_->setErrorCallback(&RtMidiPorts::ignoreError, this);
    out_->setErrorCallback(&RtMidiPorts::ignoreError, this);
    return true;
  }

  std::vector<std::string> inputs() override { return names(*in_); }
  std::vector<std::string> outputs() override { return names(*out_); }

  bool openInput(std::size_t index, Receiver receiver, std::string& error) override {
    // Ends the old port's delivery and cancels its callback before the new receiver takes over.
    closeInput();
    {
      std::lock_guard<std::mutex> hold(receiving_);
      receiver_ = std::move(receiver);
    }
    try {
      // Receiver and callback are in place before the port opens, so that the first message
      // already finds them.
      in_->setCallback(&RtMidiPorts::received, this);
      in_->openPort(static_cast<unsigned>(index), "from controller");
    } catch (const RtMidiError& failed) {
      error = failed.getMessage();
      return false;
    }
    return true;
  }

  bool openOutput(std::size_t index, std::string& error) override {
    closeOutput();
    try {
      out_->openPort(static_cast<unsigned>(index), "to controller");
    } catch (const RtMidiError& failed) {
      error = failed.getMessage();
      return false;
    }
    return true;
  }

  void closeInput() override {
    // Null when start() failed to create the input and the destructor comes through here.
    if (in_ == nullptr) return;
    if (in_->isPortOpen()) in_->closePort();
    in_->cancelCallback();
    // Taken only after the port is closed: received() needs the same mutex on RtMidi's thread, and
    // closing under the lock could wait for that thread forever.
    std::lock_guard<std::mutex> hold(receiving_);
    receiver_ = nullptr;
  }

  void closeOutput() override {
    if (out_ != nullptr && out_->isPortOpen()) out_->closePort();
  }

  bool send(const std::vector<std::uint8_t>& message) override {
    if (!out_->isPortOpen() || message.empty()) return false;
    try {
      out_->sendMessage(message.data(), message.size());
    } catch (const RtMidiError&) {
      return false;
    }
    return true;
  }

  const char* name() const override { return name_; }

  // Members are destroyed in reverse order, the mutex before in_, so the input must stop calling
  // received() before that begins.
  ~RtMidiPorts() override {
    closeInput();
    closeOutput();
  }

 private:
  // The lock is held throughout the receiver's call, so a receiver must not open or close the
  // input itself: the mutex is not recursive.
  static void received(double, std::vector<unsigned char>* message, void* self) {
    auto* ports = static_cast<RtMidiPorts*>(self);
    std::lock_guard<std::mutex> hold(ports->receiving_);
    if (ports->receiver_ && message != nullptr && !message->empty())
      ports->receiver_(message->data(), message->size());
  }
  // A port that went away or a refused connection shows as the port
  // missing from the list; the host looks for that itself.
  static void ignoreError(RtMidiError::Type, const std::string&, void*) {}

  RtMidi::Api api_;
  const char* name_;
  std::unique_ptr<RtMidiIn> in_;
  std::unique_ptr<RtMidiOut> out_;
  std::mutex receiving_;
  Receiver receiver_;
};

}  // namespace

std::unique_ptr<MidiPorts> openMidiPorts(MidiApi api, std::string& error) {
  // Both `system` and `alsa` lead to ALSA here.
  const bool jack = api == MidiApi::jack;
  auto ports = std::make_unique<RtMidiPorts>(jack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA,
                                             jack ? "JACK" : "ALSA");
  if (!ports->start(error)) return nullptr;
  return ports;
}

}  // namespace Corvalune::Host
