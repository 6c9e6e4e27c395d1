#pragma once

// `play --midi` and `ports`: the session on the system's MIDI ports, in real
// time, with a real controller in place of the simulated one. The host's
// idle loop runs every 10 ms of real time; what the controller sends runs as
// the scenario step that sends the same, and the time between them as idle
// steps, so that the transcript is the one `play` gives for the recorded
// steps (`--record FILE`). Ctrl-C ends the session.

#include <string>

#include "qj412host/midi/hardware_link.h"
#include "qj412host/play/session.h"

namespace Corvalune::Host {

struct HardwarePlayOptions {
  std::string modulePath;
  MidiOptions midi;
  // Where the controller's steps are written as a scenario; empty: nowhere.
  std::string recordFile;
};

// Exit status: kPassed, kFailed (the module kept something of the host),
// kBadInput (no such port, no MIDI system, no module).
int runHardwarePlay(const HardwarePlayOptions& options);
// The workstation whose port list is the system's ports, and, after the
// session's start, the ports that the module's detection chose opened (told
// on standard error, so that the transcript stays what a replay prints).
// `panel --midi` starts its session so too.
Sim::SimWorkstation::Setup hardwareSetup(const HardwareLink& link);
void connectHardware(Session& session, HardwareLink& link);
// Lists the system's MIDI ports; kBadInput when the system cannot be
// reached.
int runPorts(MidiApi api);

}  // namespace Corvalune::Host
