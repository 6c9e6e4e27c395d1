#pragma once

// The transcript of a session on standard output: one line per event,
// stamped with the host's clock. "ctrl" what the controller sent, "host"
// what the workstation did, "proj" what changed in the project, "dev" what
// the controller was sent, "check" and "FAIL" the expectations, and with
// the trace "call" for every call of the module to the host.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qj412host/play/lamp_tracker.h"
#include "qj412host/play/scenario.h"
#include "simhost/workstation/sim_workstation.h"

namespace Corvalune::Host {

// The module's keep-alive to the controller, once a second: news neither
// for the transcript nor for the settling.
bool isKeepAliveCall(const std::string& call);

class Transcript {
 public:
  // Calls from the thread that makes the transcript are the host thread's.
  Transcript(Sim::SimWorkstation& workstation, LampTracker& lamps, bool trace);

  // Hears every line as it is printed.
  void setListener(std::function<void(const std::string&)> listener) {
    listener_ = std::move(listener);
  }

  // Prints each line in place of standard output (null: standard output
  // again); the listener still hears it.
  void setPrinter(std::function<void(const std::string&)> printer) {
    printer_ = std::move(printer);
  }
  // Hears every message the controller is sent, the keep-alive each time
  // too, as its MIDI bytes.
  void setDeviceListener(std::function<void(const std::vector<uint8>&)> listener) {
    deviceListener_ = std::move(listener);
  }
  // A line as the transcript prints it, at that time of the host's clock.
  static std::string stamp(int32 time, const char* kind, const std::string& text);

  void line(const char* kind, const std::string& text);
  // A step that cannot run: "demo.scn:4: what".
  void mistake(const Step& step, const std::string& what);
  // An expectation: "check" when it held; "FAIL", then where and what was
  // seen when not.
  void checked(const Step& step, const Observation& observation);

  // Prints what happened since the last flush: the module's calls (with the
  // trace), the surface's notes, unexpected calls, the project's changes,
  // what the controller was sent.
  void flush();
  // Takes the project's values as they are now without printing them: a
  // channel that came or went, the song position running.
  void takeProjectQuietly() { showProject(true); }
  // Whether the project's changes are shown ("proj"); they are unless told.
  void showProjectChanges(bool shown) { projectShown_ = shown; }
  // Calls [from, to) of the host's log (by position), made by passes that
  // only read, are left out of the trace. Kept until the next flush.
  void hide(std::size_t from, std::size_t to);
  // The messages the controller was sent since the last call.
  std::vector<std::vector<uint8>> takeSent() { return std::exchange(sent_, {}); }

 private:
  struct Shown {
    double value;
    std::string text;
    bool editing;
  };

  void showCalls();
  void showUnexpected();
  void showProject(bool silently);
  void showDevice();
  bool hidden(std::size_t index) const;
  std::string deviceText(int32 row, int32 value) const;

  Sim::SimWorkstation& workstation_;
  LampTracker& lamps_;
  bool trace_;
  bool projectShown_ = true;
  std::uint32_t hostThread_;
  std::function<void(const std::string&)> listener_;
  std::function<void(const std::string&)> printer_;
  std::function<void(const std::vector<uint8>&)> deviceListener_;

  std::size_t logSeen_ = 0;
  std::vector<std::pair<std::size_t, std::size_t>> hidden_;
  std::map<std::string, Shown> shown_;
  std::size_t valuesSeen_ = 0;
  std::size_t sysExSeen_ = 0;
  bool keepAliveShown_ = false;
  std::vector<std::vector<uint8>> sent_;
};

}  // namespace Corvalune::Host
