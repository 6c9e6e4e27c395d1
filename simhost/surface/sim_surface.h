#pragma once

// The host's own handling of one connected controller, as a workstation
// carries it out around the module's remote object:
//
// - it decodes the controller's MIDI by the control rows the module declared
//   and hands the row to the remote object's controlInput;
// - it applies the page's bindings to what the module passes on with
//   dispatchInput: the selected channel's strip, the transport, the control
//   room, mode changes, commands, the jog wheel;
// - it keeps the active page and modes and reports each change back to the
//   remote object (pageActivated, modeActivated) on its next idle pass;
// - on each idle pass it sends the bound lamps and the fader what changed
//   (controlFeedback);
// - it builds the MIDI bytes of what the module sends to a control.
//
// Modes: the "CR Studio" modes choose the control-room studio and stay
// active beside the knob mode ("Default", "Jog Mode", "Nexus Knob Mode",
// "Restless"); a control is looked up in the knob mode, then the studio
// mode, then "Default".
//
// Everything runs on the host thread. What the host did is kept as notes
// ("mode Restless", "command Project/Select Track: Next") for the caller to
// show; the host's own changes to the project do not go through the
// parameters' setters, so the call log keeps only the module's calls.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/module_interfaces.h"
#include "host/remote_framework.h"
#include "simhost/framework/sim_remote_framework.h"
#include "simhost/model/sim_project.h"
#include "simhost/objects/sim_host_commands.h"

namespace Corvalune::Sim {

class SimSurface final : public SimFrameworkListener {
 public:
  SimSurface(SimProject& project, SimRemoteFramework& framework, SimKeyCommands& keyCommands);
  ~SimSurface();
  SimSurface(const SimSurface&) = delete;
  SimSurface& operator=(const SimSurface&) = delete;

  // The remote object whose input and reports this surface carries (null:
  // none).
  void attach(IHWRemote* remote) { remote_ = remote; }

  // --- the controller's MIDI ----------------------------------------------------
  // The declared row with that name, or -1.
  int32 rowOf(const std::string& control) const;
  const ControlDescriptor* row(int32 index) const;
  // The MIDI message of a row with a value, as the controller sends it and
  // as the host sends it back.
  std::vector<uint8> midiOf(int32 index, int32 value) const;
  // The declared row a message is for, and its value there; -1 when no row
  // matches.
  int32 decode(const std::vector<uint8>& message, int32& value) const;
  // Decodes a message by the declared rows and calls controlInput; the row,
  // or -1 when no row matches.
  int32 receive(const std::vector<uint8>& message);

  // --- the host's main loop -------------------------------------------------------
  // Tells the remote object the page and mode changes made since the last
  // call. True when there were any.
  bool deliverReports();
  // Sends every bound lamp and the fader whose value changed since it was
  // last sent; `all` sends them all (a new page).
  void sendFeedback(bool all = false);
  // The host's own commands, also those the module runs through
  // IKeyCommands.
  void runCommand(const std::string& category, const std::string& name);

  // --- state -------------------------------------------------------------------------
  const std::string& page() const { return page_; }
  const std::string& mode() const { return mode_; }
  const std::string& studioMode() const { return studioMode_; }
  // The binding of a control on the active page in the active modes, as
  // the host looks it up: the knob mode, then the studio mode, then
  // "Default". Null when there is none. Takes a view: each idle pass looks
  // up every declared control by its name, which would otherwise be copied
  // into a string of its own for each look.
  const SimBinding* bindingOf(std::string_view control);
  // What the host did since the last call, in order.
  std::vector<std::string> takeNotes();

  // --- SimFrameworkListener -----------------------------------------------------------
  void dispatched(int32 control, int32 value) override;
  void pageSelected(const std::string& name) override;
  void modeSelected(const std::string& name) override;

 private:
  struct Report {
    bool page;
    std::string name;
  };

  SimRemotePage* activePage();
  SimParameter* parameterOf(const SimBinding& binding);
  // The value the host shows on the control for the binding, or -1 for
  // none.
  int32 feedbackOf(const SimBinding& binding, int32 index);
  void applyParameter(const SimBinding& binding, int32 index, int32 value);
  void note(std::string text) { notes_.push_back(std::move(text)); }

  SimProject& project_;
  SimRemoteFramework& framework_;
  SimKeyCommands& keyCommands_;
  IHWRemote* remote_ = nullptr;
  std::string page_;
  std::string mode_;
  std::string studioMode_;
  std::vector<Report> reports_;
  std::map<int32, int32> sent_;
  std::vector<std::string> notes_;
};

// Two's complement of seven bits: n steps clockwise are n, n steps
// counter-clockwise 128 - n.
int32 relativeSteps(int32 value);

}  // namespace Corvalune::Sim
