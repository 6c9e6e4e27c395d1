#pragma once

// The system's MIDI ports on Windows (the multimedia MIDI functions), for
// the bundled host's hardware sessions; the module itself never opens a
// port. Linux builds reach their ports through RtMidi instead and have no
// backend of this header.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Corvalune::Platform {

struct MidiIn;   // opaque; owned by the caller until closeMidiIn
struct MidiOut;  // opaque; owned by the caller until closeMidiOut

// Called from the system's MIDI thread with the bytes of one message.
using MidiReceiver = void (*)(void* context, const std::uint8_t* bytes, std::size_t size);

std::vector<std::string> midiInputNames();
std::vector<std::string> midiOutputNames();
// Null when the device cannot be opened; `error` then says why.
MidiIn* openMidiIn(std::size_t index, MidiReceiver receiver, void* context, std::string& error);
// After it returns the receiver is called no more.
void closeMidiIn(MidiIn* input);
MidiOut* openMidiOut(std::size_t index, std::string& error);
// One whole message: a short one (up to three bytes) or a system-exclusive
// one, sent before the call returns.
bool sendMidi(MidiOut* output, const std::uint8_t* bytes, std::size_t size);
void closeMidiOut(MidiOut* output);

}  // namespace Corvalune::Platform
