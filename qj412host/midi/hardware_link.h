#pragma once

// The simulated workstation's MIDI side on the system's ports: what the
// host offers the module's detection, the ports the detection chose opened,
// the device's bytes taken in on the system's thread and read on the host
// thread as whole messages, everything the module sends passed out, and
// ports that go away (unplugged) or come back noticed.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qj412host/midi/midi_ports.h"
#include "qj412host/midi/midi_stream.h"
#include "simhost/workstation/sim_workstation.h"

namespace Corvalune::Host {

struct MidiOptions {
  bool enabled = false;
  MidiApi api = MidiApi::system;
  // A port by its name or its number in the list; empty: as the module's
  // detection chooses among all.
  std::string input;
  std::string output;
};

// The list that `ports` prints, and that a refusal of a port name shows.
std::string portListText(MidiPorts& ports);

// A system's port name as the workstation shows it to the module: without
// the client's name before the first ':' and without ALSA's address
// ("QJ412 Double:Corvalune QJ412-1 129:0" is "Corvalune QJ412-1").
std::string offeredName(const std::string& systemName);

class HardwareLink {
 public:
  explicit HardwareLink(std::unique_ptr<MidiPorts> ports) : ports_(std::move(ports)) {}
  ~HardwareLink();
  HardwareLink(const HardwareLink&) = delete;
  HardwareLink& operator=(const HardwareLink&) = delete;

  // Reads the system's ports and picks those the options name; false with
  // the reason and the list of ports when a named one is not there.
  bool choose(const MidiOptions& options, std::string& error);
  // The ports for the workstation's port list: every input and output of
  // the system, a picked one under the controller's own name.
  const std::vector<Sim::SimWorkstation::Setup::Port>& offered() const { return offered_; }
  // After the start: opens the system ports behind those the module's
  // detection assigned. What happened, as lines for the transcript.
  std::vector<std::string> connect(Sim::SimWorkstation& workstation);

  // A message for the device. Those of the start wait until its output has
  // opened and settled; with no output they are dropped.
  void toDevice(const std::vector<std::uint8_t>& message);
  // What the device sent since the last call, as whole messages and the
  // rest, in order.
  std::vector<MidiEvent> take();
  // Every half second of real time: whether the open ports are still there,
  // or back. Lines for the transcript when that changed.
  std::vector<std::string> watch();
  // What the input leaves unfinished, when the session ends.
  std::vector<MidiEvent> finish();

  bool inputOpen() const { return inputIndex_ >= 0; }
  bool outputOpen() const { return outputIndex_ >= 0; }

 private:
  struct Chosen {
    std::string name;  // the system's name; empty: none
    bool gone = false;
  };

  bool pick(const std::vector<std::string>& names, const std::string& wanted, bool input,
            std::string& error);
  bool openInputNamed(const std::string& name);
  bool openOutputNamed(const std::string& name);
  void received(const std::uint8_t* bytes, std::size_t size);
  void watchOne(Chosen& chosen, bool input, std::vector<std::string>& told);
  void sendEarly();

  std::unique_ptr<MidiPorts> ports_;
  std::vector<std::string> inputs_;
  std::vector<std::string> outputs_;
  std::vector<Sim::SimWorkstation::Setup::Port> offered_;
  int pickedInput_ = -1;
  int pickedOutput_ = -1;
  Chosen input_;
  Chosen output_;
  int inputIndex_ = -1;
  int outputIndex_ = -1;
  std::vector<std::vector<std::uint8_t>> early_;
  std::chrono::steady_clock::time_point outputOpened_;
  std::chrono::steady_clock::time_point watched_ = std::chrono::steady_clock::now();

  // Filled by the system's MIDI thread, emptied by take().
  std::mutex receiving_;
  std::vector<std::uint8_t> bytes_;
  std::size_t overflow_ = 0;
  MidiStream stream_;
};

}  // namespace Corvalune::Host
