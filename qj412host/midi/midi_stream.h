#pragma once

// The bytes of a MIDI input as a real device sends them, made into whole
// messages: running status (data bytes that repeat the last channel
// message's status), real-time bytes (clock, active sensing) anywhere, also
// inside another message, system-exclusive messages over several packets,
// and note-off in either form (8n or 9n with velocity 0) as the note-on with
// velocity 0 that the controller's keys send when let go.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Corvalune::Host {

// The note statuses of channel 1: the controller's keys.
inline constexpr std::uint8_t kNoteOff = 0x80;
inline constexpr std::uint8_t kNoteOn = 0x90;

struct MidiEvent {
  enum class Kind {
    message,   // a channel or system-common message, whole
    sysEx,     // F0 through F7
    realTime,  // one byte, F8 to FF
    dropped,   // bytes that make no message; `why` says what they were
  };
  Kind kind = Kind::message;
  std::vector<std::uint8_t> bytes;
  std::string why;
};

class MidiStream {
 public:
  // System-exclusive messages longer than this are dropped whole.
  static constexpr std::size_t kLongestSysEx = 4096;

  // Appends to `events` what `size` more bytes complete, in order.
  void feed(const std::uint8_t* bytes, std::size_t size, std::vector<MidiEvent>& events);
  // What is left unfinished when the input ends (a system-exclusive message
  // never terminated), as dropped.
  void finish(std::vector<MidiEvent>& events);

 private:
  void status(std::uint8_t byte, std::vector<MidiEvent>& events);
  void data(std::uint8_t byte, std::vector<MidiEvent>& events);
  void endSysEx(const char* why, std::vector<MidiEvent>& events);
  void complete(std::vector<MidiEvent>& events);

  std::uint8_t running_ = 0;  // the status that data bytes repeat; 0: none
  std::vector<std::uint8_t> message_;
  std::size_t length_ = 0;  // the whole message's length, status included
  bool inSysEx_ = false;
  std::vector<std::uint8_t> sysEx_;
  std::size_t sysExLength_ = 0;  // also past kLongestSysEx
};

}  // namespace Corvalune::Host
