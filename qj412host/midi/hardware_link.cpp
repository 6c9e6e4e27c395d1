/*
 * Matches the system's MIDI ports to those the workstation gave the module, and carries bytes both
 * ways. choose() lists and picks ports, the workstation is built from offered(), and connect()
 * then opens what the module assigned; after that take() and watch() must be called again and
 * again. A port is remembered by name and looked up afresh at each opening, because its position
 * in the list shifts as devices come and go. The system's thread touches only bytes_ and
 * overflow_, both under receiving_; the rest belongs to the host thread.
 */
#include "qj412host/midi/hardware_link.h"

#include <algorithm>
#include <cctype>

#include "simhost/surface/sim_device_vocabulary.h"

namespace Corvalune::Host {

namespace {

// What the system's thread may pile up before the host thread reads it.
constexpr std::size_t kMostPendingBytes = 1 << 20;
// Messages for the device before its output opens (the start's lamps).
constexpr std::size_t kMostEarlyMessages = 1024;
// Between two looks at the port lists; watch() returns early inside this interval.
constexpr int kWatchIntervalMs = 500;
// A port connection takes effect within a few periods of the MIDI system;
// what is sent before may be lost, so the start's messages wait that long.
constexpr int kSettleOutputMs = 100;

std::string listOf(const char* what, const std::vector<std::string>& names) {
  std::string text = std::string("  ") + what + ":";
  if (names.empty()) return text + " none\n";
  text += "\n";
  // The number printed is the list position, which pick() accepts in place of a name.
  for (std::size_t i = 0; i < names.size(); ++i)
    text += "    " + std::to_string(i) + "  " + names[i] + "\n";
  return text;
}

// At most five digits, so that std::stoul in pick() cannot go out of range: "12345" passes,
// "123456" does not.
bool isNumber(const std::string& text) {
  return !text.empty() && text.size() < 6 &&
         std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(c) != 0; });
}

// With equal names the first one wins; -1 when there is none.
int indexOf(const std::vector<std::string>& names, const std::string& name) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}

}  // namespace

std::string portListText(MidiPorts& ports) {
  return std::string("MIDI ports (") + ports.name() + "):\n" + listOf("inputs", ports.inputs()) +
         listOf("outputs", ports.outputs());
}

std::string offeredName(const std::string& systemName) {
  std::string name = systemName;
  // ALSA's address: " client:port" in numbers at the end.
  const std::size_t space = name.find_last_of(' ');
  // The address goes before the client's name is cut, since both hold a ':'. Cutting first would
  // turn a bare "Port 129:0" into "0" instead of "Port".
  if (space != std::string::npos) {
    const std::string tail = name.substr(space + 1);
    const std::size_t colon = tail.find(':');
    if (colon != std::string::npos && isNumber(tail.substr(0, colon)) &&
        isNumber(tail.substr(colon + 1)))
      name.erase(space);
  }
  const std::size_t client = name.find(':');
  return client == std::string::npos ? name : name.substr(client + 1);
}

// The receiver given to ports_ captures this object, and ports_ is destroyed after the mutex and
// the buffer. Closing here ends the delivery while both still exist.
HardwareLink::~HardwareLink() {
  ports_->closeInput();
  ports_->closeOutput();
}

// Tries the exact system name, then the offered name, then the list number, so a port that is
// named "1" wins over the port at position 1. With nothing wanted the pick stays as it was and the
// call succeeds.
bool HardwareLink::pick(const std::vector<std::string>& names, const std::string& wanted,
                        bool input, std::string& error) {
  int& picked = input ? pickedInput_ : pickedOutput_;
  if (wanted.empty()) return true;
  picked = indexOf(names, wanted);
  for (std::size_t i = 0; picked < 0 && i < names.size(); ++i)
    if (offeredName(names[i]) == wanted) picked = static_cast<int>(i);
  if (picked < 0 && isNumber(wanted) && std::stoul(wanted) < names.size())
    picked = static_cast<int>(std::stoul(wanted));
  if (picked >= 0) return true;
  error = std::string("no MIDI ") + (input ? "input" : "output") + " \"" + wanted + "\"\n" +
          portListText(*ports_);
  return false;
}

bool HardwareLink::choose(const MidiOptions& options, std::string& error) {
  // connect() indexes these two lists by port position, so they must stay as they were when
  // offered_ was built.
  inputs_ = ports_->inputs();
  outputs_ = ports_->outputs();
  if (!pick(inputs_, options.input, true, error) || !pick(outputs_, options.output, false, error))
    return false;
  offered_.clear();
  // Inputs first, then outputs: connect() tells the direction of a port from this order alone.
  for (std::size_t i = 0; i < inputs_.size(); ++i)
    offered_.push_back(
        {static_cast<int>(i) == pickedInput_ ? Sim::kControllerPortName : offeredName(inputs_[i]),
         true});
  for (std::size_t i = 0; i < outputs_.size(); ++i)
    offered_.push_back(
        {static_cast<int>(i) == pickedOutput_ ? Sim::kControllerPortName : offeredName(outputs_[i]),
         false});
  return true;
}

std::vector<std::string> HardwareLink::connect(Sim::SimWorkstation& workstation) {
  std::vector<std::string> told;
  const auto& ports = workstation.systemPorts();
  // Assigned ports are found by identity, and their position leads back to the system's name. With
  // 2 inputs and 3 outputs, position 1 is inputs_[1] and position 3 is outputs_[1].
  for (HostPort* assigned : workstation.createdDevice().assigned())
    for (std::size_t k = 0; k < ports.size(); ++k) {
      if (ports[k].get() != assigned) continue;
      const bool input = k < inputs_.size();
      const std::string& name = input ? inputs_[k] : outputs_[k - inputs_.size()];
      Chosen& chosen = input ? input_ : output_;
      // One port per direction: the first assigned input and the first assigned output are used,
      // further ones are passed over.
      if (!chosen.name.empty()) continue;
      // Set even if the opening fails, so that watchOne() follows the port; it tries again once
      // the port has left the list and returned.
      chosen.name = name;
      const bool opened = input ? openInputNamed(name) : openOutputNamed(name);
      told.push_back(std::string("the controller's ") + (input ? "input" : "output") +
                     " is the system's \"" + name + "\" (" + ports_->name() + ")" +
                     (opened ? "" : ", which did not open"));
    }
  if (input_.name.empty() && output_.name.empty())
    told.push_back(std::string("the module took none of the system's MIDI ports (") +
                   ports_->name() + "); nothing reaches a device");
  return told;
}

// inputIndex_ ends at -1 if the name is missing or the port refuses, which is what inputOpen()
// reports. The lambda runs on the system's thread and so may only call received().
bool HardwareLink::openInputNamed(const std::string& name) {
  const int index = indexOf(ports_->inputs(), name);
  std::string error;
  inputIndex_ = index >= 0 && ports_->openInput(
                                  static_cast<std::size_t>(index),
                                  [this](const std::uint8_t* bytes, std::size_t size) {
                                    received(bytes, size);
                                  },
                                  error)
                    ? index
                    : -1;
  return inputIndex_ >= 0;
}

bool HardwareLink::openOutputNamed(const std::string& name) {
  const int index = indexOf(ports_->outputs(), name);
  std::string error;
  outputIndex_ =
      index >= 0 && ports_->openOutput(static_cast<std::size_t>(index), error) ? index : -1;
  // Starts the settling time that sendEarly() waits for before it empties the queue.
  outputOpened_ = std::chrono::steady_clock::now();
  return outputIndex_ >= 0;
}

// Sends directly only when nothing is queued, so that a later message cannot overtake an earlier
// one. An output that has a name but is not open drops the message.
void HardwareLink::toDevice(const std::vector<std::uint8_t>& message) {
  if (outputIndex_ >= 0 && early_.empty()) {
    ports_->send(message);
  } else if ((output_.name.empty() || outputIndex_ >= 0) && early_.size() < kMostEarlyMessages) {
    early_.push_back(message);
  }
}

// The whole queue goes out in its order once the output has been open for the settling time; until
// then the messages stay queued.
void HardwareLink::sendEarly() {
  if (early_.empty() || outputIndex_ < 0 ||
      std::chrono::steady_clock::now() - outputOpened_ < std::chrono::milliseconds(kSettleOutputMs))
    return;
  for (const auto& message : early_) ports_->send(message);
  early_.clear();
}

void HardwareLink::received(const std::uint8_t* bytes, std::size_t size) {
  std::lock_guard<std::mutex> hold(receiving_);
  // A delivery that does not fit is refused whole and only counted: with 1048570 bytes pending, 10
  // more would pass 1048576, so overflow_ grows by 10.
  if (bytes_.size() + size > kMostPendingBytes) {
    overflow_ += size;
    return;
  }
  bytes_.insert(bytes_.end(), bytes, bytes + size);
}

std::vector<MidiEvent> HardwareLink::take() {
  std::vector<std::uint8_t> bytes;
  std::size_t overflow = 0;
  {
    // The lock covers only the swaps, so the system's thread never waits for the parsing. stream_
    // needs no lock, as only the host thread feeds it.
    std::lock_guard<std::mutex> hold(receiving_);
    bytes.swap(bytes_);
    std::swap(overflow, overflow_);
  }
  std::vector<MidiEvent> events;
  stream_.feed(bytes.data(), bytes.size(), events);
  if (overflow != 0)
    events.push_back({MidiEvent::Kind::dropped,
                      {},
                      std::to_string(overflow) + " bytes that came while the host was behind"});
  return events;
}

std::vector<MidiEvent> HardwareLink::finish() {
  // Pending bytes are read first, as they may complete the message that stream_ would otherwise
  // give up as unfinished.
  std::vector<MidiEvent> events = take();
  stream_.finish(events);
  return events;
}

std::vector<std::string> HardwareLink::watch() {
  std::vector<std::string> told;
  // Before the interval check, so that the queue goes out on the first call after settling instead
  // of up to half a second later.
  sendEarly();
  const auto now = std::chrono::steady_clock::now();
  if (now - watched_ < std::chrono::milliseconds(kWatchIntervalMs)) return told;
  watched_ = now;
  watchOne(input_, true, told);
  watchOne(output_, false, told);
  return told;
}

// Moves a port between present and gone, and tells only when something happens. Presence is judged
// by the exact system name, the return also by the offered name.
void HardwareLink::watchOne(Chosen& chosen, bool input, std::vector<std::string>& told) {
  if (chosen.name.empty()) return;
  const std::vector<std::string> names = input ? ports_->inputs() : ports_->outputs();
  const std::string what =
      std::string("the controller's ") + (input ? "input" : "output") + " \"" + chosen.name + "\"";
  if (!chosen.gone) {
    if (indexOf(names, chosen.name) >= 0) return;
    chosen.gone = true;
    if (input) {
      // With the index at -1, inputOpen() turns false; on the output side toDevice() then drops
      // messages instead of queueing them for the return.
      ports_->closeInput();
      inputIndex_ = -1;
    } else {
      ports_->closeOutput();
      outputIndex_ = -1;
    }
    told.push_back(what + " is gone (unplugged?); the session goes on without it");
    return;
  }
  // A device plugged in again may come back under another client number or
  // address: the port's own name is what counts.
  int back = indexOf(names, chosen.name);
  // "Double:QJ 129:0" is found again as "Double:QJ 130:0", since both are offered as "QJ". An
  // exact match found above takes precedence.
  for (std::size_t i = 0; back < 0 && i < names.size(); ++i)
    if (offeredName(names[i]) == offeredName(chosen.name)) back = static_cast<int>(i);
  if (back < 0) return;
  const std::string name = names[static_cast<std::size_t>(back)];
  const bool opened = input ? openInputNamed(name) : openOutputNamed(name);
  // A failed opening leaves the port gone, so the next look tries again.
  chosen.gone = !opened;
  // Compared before chosen.name takes the new name, or the change would never show.
  const std::string as = name != chosen.name ? " as \"" + name + "\"" : "";
  if (opened) chosen.name = name;
  told.push_back(what + (opened ? " is back" : " is back but did not open") + as);
}

}  // namespace Corvalune::Host
