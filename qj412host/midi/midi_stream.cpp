/*
 * Cuts the device's byte stream into events, keeping its state between feed() calls so that a
 * message may be split anywhere. Each byte is a real-time event of its own, a status that opens or
 * ends a message, or data for the open one. At most one of sysEx_ and message_ is being filled,
 * and running_ remembers the last channel status. Bytes that fit nowhere come out as dropped
 * events with a reason.
 */
#include "qj412host/midi/midi_stream.h"

namespace Corvalune::Host {

namespace {

constexpr std::uint8_t kSysExStart = 0xF0;
constexpr std::uint8_t kSysExEnd = 0xF7;
constexpr std::uint8_t kFirstRealTime = 0xF8;
constexpr std::uint8_t kStatusBit = 0x80;

// The whole length of a message with this status, status included.
std::size_t lengthOf(std::uint8_t status) {
  // Channel messages go by the upper half, as the lower one is the channel; from F0 on the whole
  // byte counts.
  switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
      return 2;
    case 0xF0:
      switch (status) {
        case 0xF1:
        case 0xF3:
          return 2;
        case 0xF2:
          return 3;
        default:
          return 1;  // F4, F5, F6: no data
      }
    default:
      return 3;
  }
}

MidiEvent dropped(std::vector<std::uint8_t> bytes, std::string why) {
  MidiEvent event;
  event.kind = MidiEvent::Kind::dropped;
  event.bytes = std::move(bytes);
  event.why = std::move(why);
  return event;
}

}  // namespace

void MidiStream::feed(const std::uint8_t* bytes, std::size_t size, std::vector<MidiEvent>& events) {
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = bytes[i];
    // Tested before the status bit, which these bytes carry too, and without touching the open
    // message: 90 3C F8 64 gives F8 and then 90 3C 64.
    if (byte >= kFirstRealTime) {
      // Real-time bytes stand alone, wherever they fall.
      events.push_back({MidiEvent::Kind::realTime, {byte}, {}});
    } else if ((byte & kStatusBit) != 0) {
      status(byte, events);
    } else {
      data(byte, events);
    }
  }
}

void MidiStream::finish(std::vector<MidiEvent>& events) {
  if (inSysEx_) endSysEx("a system-exclusive message that was never terminated", events);
  if (!message_.empty()) events.push_back(dropped(std::move(message_), "a message cut short"));
  message_.clear();
}

void MidiStream::status(std::uint8_t byte, std::vector<MidiEvent>& events) {
  // Handled first, since further down F7 would count as a new status that cuts the message short.
  if (byte == kSysExEnd) {
    if (inSysEx_) {
      sysEx_.push_back(byte);
      ++sysExLength_;
      endSysEx(nullptr, events);
    } else {
      events.push_back(dropped({byte}, "an end of system exclusive without its start"));
    }
    return;
  }
  // Any other status ends a system-exclusive message that is still open,
  // and cuts short a channel message that still wants data.
  if (inSysEx_) endSysEx("a system-exclusive message cut short by a new status", events);
  if (!message_.empty()) events.push_back(dropped(message_, "a message cut short"));
  message_.clear();
  if (byte == kSysExStart) {
    inSysEx_ = true;
    sysEx_.assign(1, byte);
    sysExLength_ = 1;
    // Data bytes after a system-exclusive message need a status of their own.
    running_ = 0;
    return;
  }
  length_ = lengthOf(byte);
  // System-common messages cancel running status; channel messages set it.
  running_ = byte < kSysExStart ? byte : 0;
  message_.push_back(byte);
  // A status without data, such as F6, is complete at once.
  if (length_ == 1) complete(events);
}

void MidiStream::data(std::uint8_t byte, std::vector<MidiEvent>& events) {
  if (inSysEx_) {
    // Storing stops at the limit but counting goes on, so that endSysEx() can recognise the excess
    // and name the true length.
    if (sysEx_.size() < kLongestSysEx) sysEx_.push_back(byte);
    ++sysExLength_;
    return;
  }
  if (message_.empty()) {
    if (running_ == 0) {
      events.push_back(dropped({byte}, "a data byte without a status"));
      return;
    }
    // Running status: after 90 3C 64, the bytes 3E 64 alone give 90 3E 64.
    message_.push_back(running_);
    length_ = lengthOf(running_);
  }
  message_.push_back(byte);
  if (message_.size() == length_) complete(events);
}

// A null `why` means a proper end; only then is the length checked.
void MidiStream::endSysEx(const char* why, std::vector<MidiEvent>& events) {
  inSysEx_ = false;
  if (why != nullptr) {
    events.push_back(dropped(std::move(sysEx_), why));
  } else if (sysExLength_ > kLongestSysEx) {
    events.push_back(dropped(std::move(sysEx_), "a system-exclusive message of " +
                                                    std::to_string(sysExLength_) +
                                                    " bytes, longer than the host takes"));
  } else {
    events.push_back({MidiEvent::Kind::sysEx, std::move(sysEx_), {}});
  }
  sysEx_.clear();
  sysExLength_ = 0;
}

void MidiStream::complete(std::vector<MidiEvent>& events) {
  // A key let go, in the form the controller's table has for it.
  if ((message_[0] & 0xF0) == kNoteOff) {
    // The channel stays and the release velocity is lost: 83 3C 40 becomes 93 3C 00. running_
    // keeps the original status, so pairs that follow without a status are converted too.
    message_[0] = static_cast<std::uint8_t>(kNoteOn | (message_[0] & 0x0F));
    message_[2] = 0;
  }
  events.push_back({MidiEvent::Kind::message, std::move(message_), {}});
  message_.clear();
}

}  // namespace Corvalune::Host
