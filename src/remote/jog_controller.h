#pragma once

// JogController: momentum for the jog wheel. In the two jog modes the host
// moves the project position by the wheel's steps; a quick spin keeps it
// moving after the hand stops, by feeding the host further wheel steps every
// 50 ms. In "Jog Mode" the momentum slows down and stops by itself; in
// "Restless" it keeps its speed until it is stopped, or until the transport
// position text stops changing (the project's end was reached). A single step
// against the direction of travel is dropped, as are further single steps for
// 200 ms after it: a hand letting go of a spinning wheel often nudges it one
// click back. "Play" and "Record" pressed while the momentum runs stop it and
// reach the host 200 ms later, once the position has settled.
//
// A member of the remote object; every operation runs on the host thread.

#include <string>
#include <vector>

#include "com/types.h"
#include "remote/remote_actions.h"
#include "remote/remote_clock.h"

namespace Corvalune {

class IHostValue;

class JogController {
 public:
  // Which of the knob's modes was activated.
  enum class WheelMode { kJog, kRestless, kNexusKnob };

  // Momentum steps are sent this often.
  static constexpr int32 kTickInterval = 50;
  // A pause this long between wheel steps starts a new movement.
  static constexpr int32 kHistoryTimeout = 500;
  // Single steps are dropped this long after a one-step reversal.
  static constexpr int32 kReversalWindow = 200;
  // "Play" and "Record" wait this long after the momentum was stopped.
  static constexpr int32 kKeyDeferral = 200;
  // Equal position texts in a row that end a "Restless" momentum.
  static constexpr int32 kStallReadings = 10;
  // Wheel steps remembered for the speed.
  static constexpr int32 kHistoryLength = 5;

  explicit JogController(RemoteClock clock = RemoteClock());
  JogController(const JogController&) = delete;
  JogController& operator=(const JogController&) = delete;
  virtual ~JogController() = default;

  // One wheel movement, as the seven-bit two's complement amount that the
  // knob conversion produces (n clockwise steps as n, n counter-clockwise as
  // 128 - n; only the low seven bits count). True when the movement is to be
  // passed to the host.
  bool onWheel(int32 value);

  // The parts of the momentum tick, in the order the tick uses them.
  // Whether a momentum step is due now (restarts the 50 ms interval).
  bool momentumDue();
  // Slows the momentum by 1, 2 or 6 by its size; nothing in "Restless".
  void decay();
  // In "Restless" with momentum: reads the position's display text and
  // answers whether it has been the same at ten readings in a row. False for
  // a null value or one that is not a parameter.
  bool positionStalled(IHostValue* transportPosition);
  // Whether the wheel has rested for 500 ms after the momentum ended.
  bool historyExpired();

  // The momentum tick, for every idle tick while the knob is the jog wheel:
  // sends a due wheel step (control 15) to the host, slows the momentum, ends
  // it at a stalled position display, forgets an expired history and ends the
  // reversal window.
  void momentumTick(IHostValue* transportPosition, RemoteActions& actions);

  // From the mode change: stops the momentum and forgets the history;
  // "Restless" keeps its speed from then on; the last jog mode is remembered
  // for "Jog Mode" and "Restless" and kept for "Nexus Knob Mode".
  void reset(WheelMode mode);
  // The "Stop" key in a jog mode: the momentum ends before the host sees it.
  void stop();

  // "Play" or "Record" (control 38 or 39) while the knob is the jog wheel:
  // true when the key is taken (deferred or dropped), false when it goes on
  // to the host at once.
  bool offerKey(int32 control, int32 value);
  // Whether taken keys wait for the flush.
  bool hasDeferredKeys() const { return !deferredKeys_.empty(); }
  // For every idle tick while keys wait: 200 ms after the first one was
  // taken, each reaches the host as a press and a release, in order.
  void flushDeferredKeys(RemoteActions& actions);

  // --- state ---------------------------------------------------------------
  bool restless() const { return restless_; }
  // Whether the "Jog" key returns to "Restless" from "Nexus Knob Mode".
  bool lastJogModeRestless() const { return lastJogModeRestless_; }
  // Wheel steps per tick; negative is counter-clockwise; 0 is still.
  int32 speed() const { return speed_; }
  int32 stallCount() const { return stallCount_; }
  bool reversalPending() const { return reversalTime_ != 0; }

 private:
  void clearHistory();
  void halt();

  RemoteClock clock_;
  bool restless_ = false;
  bool lastJogModeRestless_ = false;
  int32 speed_ = 0;
  // Oldest first; the last entry is the newest.
  int32 history_[kHistoryLength] = {};
  int32 lastTickTime_ = 0;
  std::string lastDisplay_;
  uint8 stallCount_ = 0;
  int32 reversalTime_ = 0;
  int32 lastStepTime_ = 0;

  std::vector<int32> deferredKeys_;
  int32 deferredSince_ = 0;
  // Deferred presses whose release is still to come; the host gets the
  // release with the press at the flush, so the real one is dropped.
  bool releasePending_[2] = {};
};

}  // namespace Corvalune
