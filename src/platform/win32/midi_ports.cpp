/*
 * Lists the MIDI devices of Windows, receives messages through a callback and sends them
 * synchronously. A position in a name list is the index that the matching open function takes.
 * Incoming data goes from the system's callback to the receiver given at opening, short messages
 * unpacked from an integer and long ones read from queued buffers. Each successful open must be
 * paired with its close, which frees the object.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

#include <cstring>
#include <mutex>

#include "platform/midi_ports.h"

namespace Corvalune::Platform {

namespace {

// System-exclusive buffers handed to the input, each re-queued once read.
constexpr std::size_t kSysExBuffers = 4;
constexpr DWORD kSysExBufferSize = 1024;
// How long a system-exclusive send may take before it counts as failed.
constexpr DWORD kLongSendBoundMs = 2000;

std::string errorText(MMRESULT result, bool input) {
  char text[MAXERRORLENGTH] = {};
  if (input)
    midiInGetErrorTextA(result, text, sizeof text);
  else
    midiOutGetErrorTextA(result, text, sizeof text);
  return text[0] != '\0' ? std::string(text) : "MIDI error " + std::to_string(result);
}

// Length in bytes, status included, of a short message. Channel messages ignore the low four bits:
// 0x93 gives 3 and 0xC5 gives 2. From 0xF0 up the whole byte decides: 0xF2 gives 3, 0xF8 gives 1.
std::size_t shortLength(std::uint8_t status) {
  switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
      return 2;
    case 0xF0:
      return status == 0xF2 ? 3 : (status == 0xF1 || status == 0xF3) ? 2 : 1;
    default:
      return 3;
  }
}

}  // namespace

struct MidiIn {
  HMIDIIN handle = nullptr;
  // Called with delivering held, so it must not call closeMidiIn on its own input: that would lock
  // the same mutex twice.
  MidiReceiver receiver = nullptr;
  void* context = nullptr;
  // Held while a callback runs and while the input closes, so that no
  // callback outlives closeMidiIn.
  std::mutex delivering;
  bool closing = false;
  // The system keeps pointers to these headers and buffers while they are queued, so they live
  // inside the object and it must not be moved or freed before they are unprepared.
  MIDIHDR headers[kSysExBuffers] = {};
  char buffers[kSysExBuffers][kSysExBufferSize] = {};
};

struct MidiOut {
  HMIDIOUT handle = nullptr;
};

namespace {

void CALLBACK inputCallback(HMIDIIN handle, UINT message, DWORD_PTR instance, DWORD_PTR first,
                            DWORD_PTR) {
  auto* input = reinterpret_cast<MidiIn*>(instance);
  std::lock_guard<std::mutex> hold(input->delivering);
  // Also keeps the buffers that midiInReset hands back from being queued again, so that they can
  // be unprepared.
  if (input->closing) return;
  if (message == MIM_DATA) {
    const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(first & 0xFF),
                                   static_cast<std::uint8_t>((first >> 8) & 0xFF),
                                   static_cast<std::uint8_t>((first >> 16) & 0xFF)};
    input->receiver(input->context, bytes, shortLength(bytes[0]));
  } else if (message == MIM_LONGDATA) {
    auto* header = reinterpret_cast<MIDIHDR*>(first);
    // An empty buffer goes back to the queue without reaching the receiver.
    if (header->dwBytesRecorded > 0)
      input->receiver(input->context, reinterpret_cast<const std::uint8_t*>(header->lpData),
                      header->dwBytesRecorded);
    midiInAddBuffer(handle, header, sizeof *header);
  }
}

}  // namespace

std::vector<std::string> midiInputNames() {
  std::vector<std::string> names;
  const UINT count = midiInGetNumDevs();
  for (UINT i = 0; i < count; ++i) {
    MIDIINCAPSA caps{};
    // A device whose query fails still gets an entry, so that later names keep their index.
    names.push_back(midiInGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR
                        ? std::string(caps.szPname)
                        : "MIDI input " + std::to_string(i));
  }
  return names;
}

std::vector<std::string> midiOutputNames() {
  std::vector<std::string> names;
  const UINT count = midiOutGetNumDevs();
  for (UINT i = 0; i < count; ++i) {
    MIDIOUTCAPSA caps{};
    names.push_back(midiOutGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR
                        ? std::string(caps.szPname)
                        : "MIDI output " + std::to_string(i));
  }
  return names;
}

MidiIn* openMidiIn(std::size_t index, MidiReceiver receiver, void* context, std::string& error) {
  auto* input = new MidiIn;
  input->receiver = receiver;
  input->context = context;
  // The receiver and context are set before this call, since it hands the object to the callback.
  MMRESULT result = midiInOpen(&input->handle, static_cast<UINT>(index),
                               reinterpret_cast<DWORD_PTR>(inputCallback),
                               reinterpret_cast<DWORD_PTR>(input), CALLBACK_FUNCTION);
  if (result != MMSYSERR_NOERROR) {
    error = errorText(result, true);
    delete input;
    return nullptr;
  }
  for (std::size_t i = 0; i < kSysExBuffers; ++i) {
    MIDIHDR& header = input->headers[i];
    header.lpData = input->buffers[i];
    header.dwBufferLength = kSysExBufferSize;
    midiInPrepareHeader(input->handle, &header, sizeof header);
    midiInAddBuffer(input->handle, &header, sizeof header);
  }
  result = midiInStart(input->handle);
  if (result != MMSYSERR_NOERROR) {
    error = errorText(result, true);
    closeMidiIn(input);
    return nullptr;
  }
  return input;
}

void closeMidiIn(MidiIn* input) {
  if (input == nullptr) return;
  {
    // Released before midiInReset, whose returned buffers make the callback take this same lock.
    std::lock_guard<std::mutex> hold(input->delivering);
    input->closing = true;
  }
  midiInStop(input->handle);
  // Returns the buffers still queued, marked done.
  midiInReset(input->handle);
  for (MIDIHDR& header : input->headers)
    midiInUnprepareHeader(input->handle, &header, sizeof header);
  midiInClose(input->handle);
  delete input;
}

MidiOut* openMidiOut(std::size_t index, std::string& error) {
  auto* output = new MidiOut;
  const MMRESULT result =
      midiOutOpen(&output->handle, static_cast<UINT>(index), 0, 0, CALLBACK_NULL);
  if (result != MMSYSERR_NOERROR) {
    error = errorText(result, false);
    delete output;
    return nullptr;
  }
  return output;
}

bool sendMidi(MidiOut* output, const std::uint8_t* bytes, std::size_t size) {
  if (output == nullptr || bytes == nullptr || size == 0) return false;
  // Up to three bytes are packed with the first lowest: 0x90 0x3C 0x64 becomes 0x00643C90.
  // System-exclusive data takes the long path even when it is that short.
  if (bytes[0] != 0xF0 && size <= 3) {
    DWORD packed = 0;
    for (std::size_t i = 0; i < size; ++i) packed |= static_cast<DWORD>(bytes[i]) << (8 * i);
    return midiOutShortMsg(output->handle, packed) == MMSYSERR_NOERROR;
  }
  std::vector<char> data(bytes, bytes + size);
  MIDIHDR header{};
  header.lpData = data.data();
  header.dwBufferLength = static_cast<DWORD>(data.size());
  if (midiOutPrepareHeader(output->handle, &header, sizeof header) != MMSYSERR_NOERROR)
    return false;
  bool sent = midiOutLongMsg(output->handle, &header, sizeof header) == MMSYSERR_NOERROR;
  // The buffer is the system's until it is marked done.
  const DWORD start = GetTickCount();
  while (sent && (header.dwFlags & MHDR_DONE) == 0) {
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms. On timeout the reset makes the system give the buffer back before it is unprepared and
    // freed.
    if (GetTickCount() - start > kLongSendBoundMs) {
      midiOutReset(output->handle);
      sent = false;
      break;
    }
    Sleep(1);
  }
  midiOutUnprepareHeader(output->handle, &header, sizeof header);
  return sent;
}

void closeMidiOut(MidiOut* output) {
  if (output == nullptr) return;
  // Silences sounding notes and ends pending output, which would make midiOutClose fail.
  midiOutReset(output->handle);
  midiOutClose(output->handle);
  delete output;
}

}  // namespace Corvalune::Platform
