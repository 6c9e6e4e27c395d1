/*
 * Plays a scenario step by step and decides which single steps live input may run. play tells the
 * scenario's name and settings, then hands each step to runStep, which has found look up the
 * controls, channel, page or parameter the step names and then calls the kind's observe or act
 * from the table. That order matters: several actions use row, channel and parameter lookups
 * without testing the result. accepts makes the same lookups for a live step but runs nothing, so
 * its caller still needs runStep.
 */
#include "qj412host/play/session.h"

namespace Corvalune::Host {

namespace {

// Live input may pause the session for at most this long in one step.
constexpr int kLongestLiveWaitMs = 10000;

bool refuse(std::string& why, const std::string& text) {
  why = text;
  return false;
}

// The controls a step names, in the order of its arguments.
std::vector<const std::string*> controlsOf(const Step& step) {
  // The first control argument is step.control, a later one step.second, so "chord" yields both.
  // The pointers reach into step, which must outlive the list.
  std::vector<const std::string*> controls;
  for (Argument argument : step.kind->arguments)
    if (argument == Argument::control)
      controls.push_back(controls.empty() ? &step.control : &step.second);
  return controls;
}

// The step as the transcript shows it: as written, a channel by its name.
std::string shownAs(Rig& rig, const Step& step) {
  // Works on a copy, so the step keeps the text it was written with. found must have passed
  // before, as the channel index is used unchecked.
  Step shown = step;
  for (Argument argument : step.kind->arguments)
    if (argument == Argument::channel)
      shown.text = rig.project().channel(rig.channelIndex(step.text)).name();
  return writeStep(shown);
}

}  // namespace

bool Session::play(const Scenario& scenario) {
  rig_.tell("scenario " + scenario.name);
  // The host it runs on, as the settings at its top made it.
  for (const Step& setting : scenario.settings) rig_.tell(writeStep(setting));
  for (const Step& step : scenario.steps)
    if (!runStep(step)) return false;
  return true;
}

bool Session::runStep(const Step& step) {
  std::string why;
  if (!found(step, why)) {
    rig_.transcript().mistake(step, why);
    return false;
  }
  const StepKind& kind = *step.kind;
  if (kind.observe != nullptr) {
    const Observation observation = kind.observe(rig_, step);
    rig_.transcript().checked(step, observation);
    return observation.held;
  }
  // Told before act runs: after "remove channel" the channel's name could no longer be looked up.
  // act is null for host settings, so those must not be passed in as steps.
  if (kind.shown == Shown::asWritten) rig_.tell(shownAs(rig_, step));
  return kind.act(rig_, step);
}

bool Session::found(const Step& step, std::string& why) {
  for (const std::string* control : controlsOf(step))
    if (rig_.surface().rowOf(*control) < 0)
      return refuse(why, "the module declared no control \"" + *control + "\"");
  // The same words as the scenario's check before anything runs.
  for (Argument argument : step.kind->arguments) {
    if (argument == Argument::channel && rig_.channelIndex(step.text) < 0) {
      std::vector<std::string> channels;
      for (int32 i = 0; i < rig_.project().channelCount(); ++i)
        channels.push_back(rig_.project().channel(i).name());
      return refuse(why, noChannel(step.text, channels));
    }
    if (argument == Argument::page && rig_.workstation().framework().page(step.text) == nullptr)
      return refuse(why, noPage(step.text, rig_.workstation().framework().pageNames()));
    // Both kinds of argument keep their path in step.text.
    if ((argument == Argument::path || argument == Argument::parameter) &&
        rig_.parameter(step.text) == nullptr)
      return refuse(why, noParameter(step.text));
  }
  return true;
}

bool Session::accepts(const Step& step, std::string& why) {
  const StepKind& kind = *step.kind;
  // Tested before any lookup, so a step that live input may not run gets this reason even when its
  // names are wrong too.
  if (!kind.live)
    return refuse(why, kind.observe != nullptr
                           ? "expectations belong in scenario files; the panel shows the state "
                             "instead"
                       : kind.configure != nullptr
                           ? "host settings belong at the top of a scenario file: the panel's "
                             "host is set up already"
                           : std::string(kind.name) + " belongs in scenario files");
  if (!found(step, why)) return false;
  for (const std::string* control : controlsOf(step))
    if (control->rfind("virtButton", 0) == 0)
      return refuse(why, "\"" + *control + "\" is a virtual row: the controller has no such key");
  // A wait of exactly 10000 ms still passes; 10001 is refused.
  for (Argument argument : kind.arguments)
    if ((argument == Argument::time || argument == Argument::holdTime) &&
        step.number > kLongestLiveWaitMs)
      return refuse(why, "at most " + std::to_string(kLongestLiveWaitMs) + " ms in one step");
  return true;
}

}  // namespace Corvalune::Host
