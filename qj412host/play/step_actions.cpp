// What each kind of step does on the session; the table of step kinds
// names them. A host step's line is told before it runs (Shown::asWritten)
// unless the action tells its own.

#include "qj412host/play/step_actions.h"

#include <cmath>

#include "qj412host/play/rig.h"
#include "qj412host/play/scenario.h"
#include "qj412host/play/step_kinds.h"
#include "qj412host/play/transcript.h"

namespace Corvalune::Host::Actions {

namespace {

void keyDown(Rig& rig, const std::string& control) {
  rig.send(rig.surface().rowOf(control), Sim::kKeyPressed, "press " + control);
}

void keyUp(Rig& rig, const std::string& control) {
  rig.send(rig.surface().rowOf(control), Sim::kKeyReleased, "release " + control);
}

}  // namespace

// --- the controller ------------------------------------------------------------------

bool press(Rig& rig, const Step& step) {
  keyDown(rig, step.control);
  return true;
}

bool release(Rig& rig, const Step& step) {
  keyUp(rig, step.control);
  return true;
}

bool tap(Rig& rig, const Step& step) {
  keyDown(rig, step.control);
  keyUp(rig, step.control);
  return true;
}

bool hold(Rig& rig, const Step& step) {
  keyDown(rig, step.control);
  rig.idleFor(step.number);
  keyUp(rig, step.control);
  return true;
}

bool chord(Rig& rig, const Step& step) {
  keyDown(rig, step.control);
  keyDown(rig, step.second);
  rig.idleFor(step.number);
  keyUp(rig, step.control);
  keyUp(rig, step.second);
  return true;
}

bool turn(Rig& rig, const Step& step) {
  // The controller sends a few clicks a message at most.
  const int32 row = rig.surface().rowOf(step.control);
  const int32 sign = step.number < 0 ? -1 : 1;
  for (int32 left = step.number * sign; left > 0;) {
    const int32 clicks = left > Sim::kMaxClicksPerMessage ? Sim::kMaxClicksPerMessage : left;
    left -= clicks;
    rig.send(row, Sim::clickValue(clicks * sign),
             "turn " + step.control + " " + (sign < 0 ? "-" : "+") + std::to_string(clicks));
  }
  return true;
}

bool moveFader(Rig& rig, const Step& step) {
  rig.send(Sim::kFaderRow, step.number, "fader " + std::to_string(step.number));
  return true;
}

bool touchFader(Rig& rig, const Step&) {
  rig.send(rig.surface().rowOf("FaderTouch"), Sim::kKeyPressed, "touch the fader");
  return true;
}

bool releaseFader(Rig& rig, const Step&) {
  rig.send(rig.surface().rowOf("FaderTouch"), Sim::kKeyReleased, "let go of the fader");
  return true;
}

// --- the host ------------------------------------------------------------------------

bool selectChannel(Rig& rig, const Step& step) {
  rig.project().select(rig.channelIndex(step.text));
  rig.settleAndShow();
  return true;
}

bool addChannel(Rig& rig, const Step&) {
  Sim::SimChannel& channel = rig.project().addChannel();
  rig.tell("add channel " + channel.name());
  rig.transcript().takeProjectQuietly();
  rig.settleAndShow();
  return true;
}

bool removeChannel(Rig& rig, const Step& step) {
  rig.project().removeChannel(rig.channelIndex(step.text));
  rig.transcript().takeProjectQuietly();
  rig.settleAndShow();
  return true;
}

bool startTransport(Rig& rig, const Step&) {
  rig.project().setPlaying(true);
  rig.settleAndShow();
  return true;
}

bool stopTransport(Rig& rig, const Step&) {
  rig.project().setPlaying(false);
  rig.settleAndShow();
  return true;
}

bool writeAutomation(Rig& rig, const Step& step) {
  rig.project().setAutomationWrite(step.number != 0);
  rig.settleAndShow();
  return true;
}

bool selectPage(Rig& rig, const Step& step) {
  rig.surface().pageSelected(step.text);
  rig.settleAndShow();
  return true;
}

bool closeProject(Rig& rig, const Step&) {
  rig.project().close();
  rig.settleAndShow();
  return true;
}

bool openProject(Rig& rig, const Step&) {
  // The project opens again and becomes the active one, its channels as
  // they were.
  rig.project().activate();
  rig.settleAndShow();
  return true;
}

bool detect(Rig& rig, const Step&) {
  // The device setup asks the detection whether it has anything to do; a
  // controller that the host knows is none of its business.
  rig.tell("the device setup looks for new devices");
  Sim::SimWorkstation& workstation = rig.workstation();
  if (auto* detection =
          workstation.factory() == nullptr
              ? nullptr
              : Sim::createClass<IPluginBase>(workstation.factory(), Sim::kDetectionCategory,
                                              IID_IPluginBase)) {
    const bool wanted = detection->initialize(workstation.context()) == kResultOk;
    rig.tell(std::string("detection ") +
             (wanted ? "wants to run" : "has nothing to do: the controller is known"));
    detection->terminate();
    detection->release();
  }
  rig.transcript().flush();
  return true;
}

bool idle(Rig& rig, const Step& step) {
  rig.idleFor(step.number);
  return true;
}

bool clockBack(Rig& rig, const Step& step) {
  rig.workstation().host().advance(-step.number);
  rig.settleAndShow();
  return true;
}

// --- the host as validate's random sessions drive it ---------------------------------

bool sendRow(Rig& rig, const Step& step) {
  // A row the module declared goes through the controller's MIDI (its
  // value cut to the message's bits); any other straight to the remote
  // object, as a host that does not check would pass it on.
  Sim::SimWorkstation& workstation = rig.workstation();
  const std::string what =
      "row " + std::to_string(step.number) + " value " + std::to_string(step.secondNumber);
  if (rig.surface().row(step.number) != nullptr)
    rig.transcript().line(
        "ctrl", what + "  " + Sim::hexBytes(rig.surface().midiOf(step.number, step.secondNumber)));
  else
    rig.transcript().line("ctrl", what + (step.number < 0 ? "  (no such row: nothing sent)"
                                                          : "  (not declared: to the remote "
                                                            "object as it is)"));
  workstation.send(step.number, step.secondNumber);
  rig.settleAndShow();
  return true;
}

bool jumpClock(Rig& rig, const Step& step) {
  rig.workstation().host().advance(step.number);
  rig.settleAndShow();
  return true;
}

bool selectIndex(Rig& rig, const Step& step) {
  // An index without a channel leaves the Mixer with no channel selected.
  rig.project().select(step.number);
  rig.settleAndShow();
  return true;
}

namespace {

void change(Sim::SimParameter& parameter, const Step& step) {
  if (step.value == "value") {
    parameter.setCurrent(step.real);
  } else if (step.value == "range") {
    // A host keeps its range when an end is not a number.
    if (!std::isnan(step.real) && !std::isnan(step.secondReal))
      parameter.setRange(step.real, step.secondReal);
  } else if (step.value == "default") {
    parameter.setDefault(step.real);
  } else if (step.value == "steps") {
    parameter.setStepCount(step.number);
  } else if (step.value == "text") {
    parameter.setFixedText(
        std::string(static_cast<std::size_t>(step.number), static_cast<char>(step.secondNumber)));
  }
}

Sim::SimFaultPlan::TextForm textForm(const std::string& word) {
  using Form = Sim::SimFaultPlan::TextForm;
  if (word == "empty") return Form::empty;
  if (word == "overlong") return Form::overLong;
  if (word == "unterminated") return Form::unterminated;
  return Form::null;
}

}  // namespace

bool setParameter(Rig& rig, const Step& step) {
  Sim::SimParameter& parameter = *rig.parameter(step.text);
  change(parameter, step);
  if (step.notify) parameter.notifyChange();
  rig.settleAndShow();
  return true;
}

bool failAnswers(Rig& rig, const Step& step) {
  // One operation fails at a time: the rules of an earlier step go.
  Sim::SimFaultPlan& faults = rig.workstation().faults();
  faults.clearRules();
  faults.setTextForm(textForm(step.value));
  faults.failFrom(step.text, step.number);
  rig.settleAndShow();
  return true;
}

bool answerNormally(Rig& rig, const Step&) {
  rig.workstation().faults().clearRules();
  rig.settleAndShow();
  return true;
}

bool passes(Rig& rig, const Step& step) {
  rig.passes(step.number, step.secondNumber);
  return true;
}

}  // namespace Corvalune::Host::Actions

namespace Corvalune::Host::Settings {

void product(Setup& setup, const Step& step) {
  setup.productName = step.text;
  setup.productVersion = step.value;
  setup.productBuild = step.second;
}

void controlRoom(Setup& setup, const Step& step) { setup.controlRoom = step.number != 0; }

void precision(Setup& setup, const Step& step) {
  setup.precisions.emplace_back(step.text, step.number);
}

void stepCount(Setup& setup, const Step& step) {
  setup.stepCounts.emplace_back(step.text, step.number);
}

void controllerPorts(Setup& setup, const Step& step) { setup.controllerPorts = step.number != 0; }

void port(Setup& setup, const Step& step) {
  setup.systemPorts.push_back({step.text, step.number != 0});
}

void controllerKnown(Setup& setup, const Step& step) { setup.controllerKnown = step.number != 0; }

void reportsModeAgain(Setup& setup, const Step& step) { setup.reportsModeAgain = step.number != 0; }

void notifyThread(Setup& setup, const Step& step) {
  setup.notifiesFromWorker = step.value == "worker";
}

}  // namespace Corvalune::Host::Settings
