/*
 * Feeds raw MIDI bytes to a MidiStream in packets of chosen sizes and compares the events that
 * come out, as text, with the expected ones. eventsOf does the work: one stream takes the packets
 * in turn, its events gather in one list, and each is shown as its kind or its reason followed by
 * its bytes. A case thus settles the order, the bytes and the reason of a drop at once. The last
 * test stands apart from the stream and checks how offeredName takes a port's own name out of a
 * longer one.
 */
#include "qj412host/midi/midi_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qj412host/midi/hardware_link.h"

namespace Corvalune::Host {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = MidiEvent::Kind;

// The events that the packets make, one after the other, written as
// "message B0 41 41", "sysEx F0 .. F7", "realTime F8", "dropped: why".
std::vector<std::string> eventsOf(const std::vector<Bytes>& packets, bool finish = false) {
  // A new stream for each call: an unfinished message and the running status must carry over
  // between the packets of a case, but not from one case to the next.
  MidiStream stream;
  std::vector<MidiEvent> events;
  for (const Bytes& packet : packets) stream.feed(packet.data(), packet.size(), events);
  // Only the end of input tells an unfinished message from one whose next packet is still to come,
  // so a case that leaves F0 01 open passes true.
  if (finish) stream.finish(events);
  std::vector<std::string> shown;
  for (const MidiEvent& event : events) {
    std::string text = event.kind == Kind::message    ? "message"
                       : event.kind == Kind::sysEx    ? "sysEx"
                       : event.kind == Kind::realTime ? "realTime"
                                                      : "dropped: " + event.why;
    for (std::uint8_t byte : event.bytes) {
      // Room for a space, two digits and the closing null, which is enough for a byte up to FF.
      char hex[4];
      std::snprintf(hex, sizeof hex, " %02X", byte);
      text += hex;
    }
    shown.push_back(text);
  }
  return shown;
}

struct StreamCase {
  const char* what;
  std::vector<Bytes> packets;
  std::vector<std::string> events;
};

TEST(MidiStreamTest, MakesWholeMessagesOfWhatARealDeviceSends) {
  // Real-time bytes come out ahead of the message they interrupt, since that one is complete only
  // at its last byte: B0 F8 41 FE 41 gives F8, FE and then B0 41 41.
  const StreamCase cases[] = {
      {"one message a packet", {{0xB0, 0x41, 0x41}}, {"message B0 41 41"}},
      {"a message over packets", {{0xB0}, {0x41}, {0x41}}, {"message B0 41 41"}},
      {"running status",
       {{0xB0, 0x41, 0x41, 0x40, 0x01}},
       {"message B0 41 41", "message B0 40 01"}},
      {"two-byte messages keep their status too",
       {{0xC0, 0x05, 0x06}},
       {"message C0 05", "message C0 06"}},
      {"real-time bytes inside a message",
       {{0xB0, 0xF8, 0x41, 0xFE, 0x41}},
       {"realTime F8", "realTime FE", "message B0 41 41"}},
      {"note-on with velocity 0 is let go", {{0x90, 0x74, 0x00}}, {"message 90 74 00"}},
      {"note-off is let go, in the same form", {{0x81, 0x74, 0x40}}, {"message 91 74 00"}},
      {"system exclusive over packets, real time inside",
       {{0xF0, 0x43}, {0x10, 0xF8, 0x3E}, {0xF7}},
       {"realTime F8", "sysEx F0 43 10 3E F7"}},
      {"system exclusive cut short by a status",
       {{0xF0, 0x01, 0x02, 0x90, 0x74, 0x7F}},
       {"dropped: a system-exclusive message cut short by a new status F0 01 02",
        "message 90 74 7F"}},
      {"no running status after system exclusive",
       {{0xB0, 0x41, 0x41, 0xF0, 0xF7, 0x41}},
       {"message B0 41 41", "sysEx F0 F7", "dropped: a data byte without a status 41"}},
      {"a data byte with nothing before it",
       {{0x41}},
       {"dropped: a data byte without a status 41"}},
      {"a stray end of exclusive",
       {{0xF7}},
       {"dropped: an end of system exclusive without its start F7"}},
      {"a message cut short by another",
       {{0xB0, 0x41, 0x90, 0x74, 0x7F}},
       {"dropped: a message cut short B0 41", "message 90 74 7F"}},
      {"system common cancels running status",
       {{0xB0, 0x41, 0x41, 0xF6, 0x41}},
       {"message B0 41 41", "message F6", "dropped: a data byte without a status 41"}},
  };
  for (const StreamCase& c : cases) EXPECT_EQ(eventsOf(c.packets), c.events) << c.what;
}

TEST(MidiStreamTest, ReportsWhatIsLeftOpenAndDropsOverLongSystemExclusive) {
  EXPECT_EQ(eventsOf({{0xF0, 0x01}}, true),
            std::vector<std::string>{
                "dropped: a system-exclusive message that was never terminated F0 01"});
  // The text expected below counts 4106 bytes, F0 and F7 included, so the limit is 4096 and this
  // message is ten over it.
  Bytes longest(MidiStream::kLongestSysEx + 10, 0x11);
  longest.front() = 0xF0;
  longest.back() = 0xF7;
  const std::vector<std::string> events = eventsOf({longest, {0x90, 0x74, 0x7F}});
  ASSERT_EQ(events.size(), 2u);
  // rfind at position 0 asks whether the text starts this way; the bytes listed after it are not
  // compared.
  EXPECT_EQ(events[0].rfind("dropped: a system-exclusive message of 4106 bytes", 0), 0u)
      << events[0];
  EXPECT_EQ(events[1], "message 90 74 7F");
}

TEST(MidiPortNamesTest, OffersThePortsOwnNameWithoutClientOrAddress) {
  EXPECT_EQ(offeredName("QJ412 Double:Corvalune QJ412-1"), "Corvalune QJ412-1");
  EXPECT_EQ(offeredName("Corvalune QJ412:Corvalune QJ412-1 24:0"), "Corvalune QJ412-1");
  EXPECT_EQ(offeredName("Corvalune QJ412-1"), "Corvalune QJ412-1");
  EXPECT_EQ(offeredName("Midi Through:Midi Through Port-0 14:0"), "Midi Through Port-0");
  // Words that only look like an address stay.
  EXPECT_EQ(offeredName("Synth:Port a:b"), "Port a:b");
}

}  // namespace
}  // namespace Corvalune::Host
