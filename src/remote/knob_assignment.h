#pragma once

// KnobAssignment: what the twelve EQ knobs and the keys "EQ1_ON" to "EQ4_ON"
// control, switched by the keys "EQType" and "AllBypass" (controls 46, 45).
//
// kKnobModeEq: "EQType" alone switches the EQ-type selection (the EQ knobs
// then set the bands' types through the host), "AllBypass" alone toggles the
// EQ bypass through the host. Both together switch to kKnobModeSends1To4:
// Quick Controls and sends 1 to 4, the "EQType" lamp blinking once a second;
// there "AllBypass" alone selects kKnobModeSends5To8 (sends 5 to 8,
// "AllBypass" blinking) and "EQType" alone returns to kKnobModeSends1To4; the
// chord returns to kKnobModeEq from either. Every change tells the service,
// which rebinds the knobs.
//
// The host's lamp values for "AllBypass", "EQ1_ON" to "EQ4_ON" and the eight
// send buttons are kept, and the four EQ-on lamps show the values of the
// current mode.
//
// A member of the remote object. Everything runs on the host thread except
// channelChanged and the two reads, which the sending thread uses too.

#include <atomic>

#include "com/types.h"
#include "device/device_protocol.h"
#include "remote/remote_actions.h"
#include "remote/remote_clock.h"
#include "remote/simultaneous_press.h"

namespace Corvalune {

class KnobAssignment {
 public:
  // A lone key is a single press when released or held this long.
  static constexpr int32 kSingleWindow = 100;
  // The chord counts at the next tick after both keys are down.
  static constexpr int32 kChordWindow = 0;
  // The blinking lamp changes this often (a period of one second).
  static constexpr int32 kBlinkInterval = 500;

  explicit KnobAssignment(RemoteClock clock = RemoteClock());

  // A press (value not 0) or release of "EQType" or "AllBypass".
  void onKey(int32 control, int32 value, RemoteActions& actions);
  // Every idle tick: the key pair's windows, then the blinking lamp.
  void tick(RemoteActions& actions);

  // The host's value for a lamp of the knob modes is kept. True when the value
  // is to be sent now, with *control changed to the control whose lamp shows
  // it; false when it is only kept. Any other control: true, unchanged.
  bool storeLamp(int32* control, int32 value);
  // "EQ1_ON" to "EQ4_ON" reach the host as the send buttons of the two sends
  // modes; any other control unchanged.
  int32 remapInput(int32 control) const;

  // Switches to the KnobMode `mode`: tells the service, shows the mode's
  // lamps. A number that is no KnobMode changes nothing.
  void setKnobMode(int32 mode, RemoteActions& actions);

  KnobMode knobMode() const { return knobMode_.load(); }
  // The EQ-type selection (kKnobModeEq only).
  bool eqTypeMode() const { return eqTypeMode_.load(); }
  // The sending thread's ChannelChanged: ends an EQ-type selection in
  // kKnobModeEq; true when it was on, and the "EQType" lamp is then to be
  // shown again (showEqTypeSelection).
  bool channelChanged();

  // Sends the "EQType" lamp for the EQ-type selection's state through
  // `send` (a callable taking the lamp value), and sends again while the
  // state changed during the send. The host thread's tap and the sending
  // thread's ChannelChanged both change the state and then show it; the
  // thread whose send comes last sees the final state and shows it, so the
  // lamp always ends showing the selection. kKnobModeEq only: in the other modes
  // the lamp blinks.
  template <class Send>
  void showEqTypeSelection(Send&& send) const {
    bool shown = false;
    do {
      shown = eqTypeMode_.load();
      send(shown ? kLampOn : kLampOff);
    } while (knobMode() == kKnobModeEq && eqTypeMode_.load() != shown);
  }

 private:
  void singlePress(int32 key, RemoteActions& actions);
  void chord(RemoteActions& actions) {
    setKnobMode(knobMode() == kKnobModeEq ? kKnobModeSends1To4 : kKnobModeEq, actions);
  }

  RemoteClock clock_;
  int32 lastEqKey_ = -1;
  SimultaneousPress press_;
  std::atomic<KnobMode> knobMode_{kKnobModeEq};
  std::atomic<bool> eqTypeMode_{false};
  int32 blinkSince_ = 0;
  bool blinkOn_ = false;
  int32 bypassLamp_ = 0;
  int32 eqOnLamps_[4] = {};
  int32 sendLamps1_[4] = {};
  int32 sendLamps2_[4] = {};
};

}  // namespace Corvalune
