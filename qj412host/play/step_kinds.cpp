/*
 * Holds the table that ties the name of each step kind to its arguments, its way of being shown
 * and the function that carries it out, and turns entries into the text of a reference. Settings,
 * actions and expectations are built as three lists and joined on the first call of stepKinds;
 * findStepKind and later callers read that one list. An entry fills one of three function
 * pointers, configure, act or observe, and a session tells by them what to do with a step. The
 * arguments listed must suit the function named beside them, since it reads its input from the
 * fields of the Step.
 */
#include "qj412host/play/step_kinds.h"

#include <utility>

#include "qj412host/play/step_actions.h"

namespace Corvalune::Host {

namespace {

using A = Argument;
using S = Shown;
namespace Do = Actions;
namespace See = Checks;

// A host setting: shown as written, not for the panel's live input.
StepKind setting(const char* name, std::vector<Argument> arguments,
                 void (*configure)(Sim::SimWorkstation::Setup&, const Step&)) {
  // act and observe stay null, so a setting cannot be run as a step. A configure that is not null
  // also lets the session give settings their own reason when it refuses them as live input.
  return {name, std::move(arguments), S::setting, nullptr, nullptr, false, kAnyControl, configure};
}

// An expectation: scenario files only; the panel shows the state.
StepKind expectation(const char* name, std::vector<Argument> arguments,
                     Observation (*observe)(Rig&, const Step&), unsigned controls = kAnyControl) {
  // A non-null observe is what makes the session report a result instead of calling act, which is
  // null here.
  return {name, std::move(arguments), S::check, nullptr, observe, false, controls};
}

// The host's settings, before the first step: the host a scenario runs on.
std::vector<StepKind> settingKinds() {
  namespace Set = Settings;
  // Each function reads fixed fields of the Step: for "host precision" the path is in text and the
  // decimals in number. Changing the arguments here means checking the matching function too.
  return {
      setting("host product", {A::product}, Set::product),
      setting("host control room", {A::yesNo}, Set::controlRoom),
      setting("host precision", {A::path, A::decimals}, Set::precision),
      setting("host steps", {A::path, A::count}, Set::stepCount),
      setting("host controller ports", {A::yesNo}, Set::controllerPorts),
      setting("host port", {A::portName}, Set::port),
      setting("host knows the controller", {A::yesNo}, Set::controllerKnown),
      setting("host reports mode again", {A::yesNo}, Set::reportsModeAgain),
      setting("host notifies from", {A::thread}, Set::notifyThread),
  };
}

// Each entry: the name, the arguments after it, how the transcript shows
// it, what it does, whether the panel's live input may run it, and for the
// controller's steps the controls they take.
std::vector<StepKind> actionKinds() {
  // S::asWritten has the session tell the line before the action runs. S::controller and
  // S::byAction leave that to the action: "add channel" can only tell the new channel's name once
  // the channel exists. An entry that ends after the live flag keeps the default for its controls.
  return {
      // The controller: keys, knobs, the fader.
      {"press", {A::control}, S::controller, Do::press, nullptr, true, kKeys},
      {"release", {A::control}, S::controller, Do::release, nullptr, true, kKeys},
      {"tap", {A::control}, S::controller, Do::tap, nullptr, true, kKeys},
      {"hold", {A::control, A::time}, S::controller, Do::hold, nullptr, true, kKeys},
      {"chord",
       {A::control, A::control, A::holdTime},
       S::controller,
       Do::chord,
       nullptr,
       true,
       kKeys},
      {"turn", {A::control, A::clicks}, S::controller, Do::turn, nullptr, true, kKnobs},
      {"fader", {A::position}, S::controller, Do::moveFader, nullptr, true},
      {"fader touch", {}, S::controller, Do::touchFader, nullptr, true},
      {"fader release", {}, S::controller, Do::releaseFader, nullptr, true},
      // The host: its mixer, transport, pages, project, clock and device setup.
      {"select channel", {A::channel}, S::asWritten, Do::selectChannel, nullptr, true},
      {"add channel", {}, S::byAction, Do::addChannel, nullptr, true},
      {"remove channel", {A::channel}, S::asWritten, Do::removeChannel, nullptr, true},
      {"transport start", {}, S::asWritten, Do::startTransport, nullptr, true},
      {"transport stop", {}, S::asWritten, Do::stopTransport, nullptr, true},
      {"automation write", {A::onOff}, S::asWritten, Do::writeAutomation, nullptr, true},
      {"select page", {A::page}, S::asWritten, Do::selectPage, nullptr, true},
      {"close project", {}, S::asWritten, Do::closeProject, nullptr, true},
      {"open project", {}, S::asWritten, Do::openProject, nullptr, true},
      {"detect", {}, S::byAction, Do::detect, nullptr, true},
      {"idle", {A::time}, S::asWritten, Do::idle, nullptr, true},
      {"clock back", {A::time}, S::asWritten, Do::clockBack, nullptr, true},
      // The host as validate's random sessions drive it: raw rows and values, the clock
      // either way, a selection by index (one without a channel too), parameters as the
      // host changes them, failing answers, bare passes. Scenario files only.
      {"send row", {A::number, A::rowValue}, S::controller, Do::sendRow, nullptr, false},
      {"clock", {A::signedTime}, S::asWritten, Do::jumpClock, nullptr, false},
      {"select index", {A::number}, S::asWritten, Do::selectIndex, nullptr, false},
      {"set", {A::path, A::change, A::notify}, S::asWritten, Do::setParameter, nullptr, false},
      {"host fails",
       {A::operation, A::fromCall, A::textForm},
       S::asWritten,
       Do::failAnswers,
       nullptr,
       false},
      {"host answers normally", {}, S::asWritten, Do::answerNormally, nullptr, false},
      {"passes", {A::count, A::every}, S::asWritten, Do::passes, nullptr, false},
  };
}

// "expect sent" and "expect nothing sent" both take the messages gathered since the last look, so
// each sees only what came after the one before it. "expect command" does the same with its own
// list of commands. Their order in a scenario therefore matters.
std::vector<StepKind> expectationKinds() {
  return {
      expectation("expect parameter", {A::parameter}, See::parameter),
      expectation("expect touched", {A::path}, See::touched),
      expectation("expect released", {A::path}, See::released),
      expectation("expect lamp", {A::control, A::lampState}, See::lamp, kKeys | kLamps),
      expectation("expect fader", {A::number}, See::fader),
      expectation("expect page", {A::name}, See::page),
      expectation("expect mode", {A::name}, See::mode),
      expectation("expect selected", {A::channel}, See::selected),
      expectation("expect command", {A::name}, See::command),
      expectation("expect sent", {A::bytes}, See::sent),
      expectation("expect nothing sent", {}, See::nothingSent),
  };
}

}  // namespace

// Every kind, in the order the reference lists them.
const std::vector<StepKind>& stepKinds() {
  // Built once, on the first call, and const from then on, so references and pointers to its
  // entries stay valid while the program runs.
  static const std::vector<StepKind> kinds = [] {
    std::vector<StepKind> all = settingKinds();
    // Appending the parts in this order keeps settings first, then actions, then expectations.
    for (const std::vector<StepKind>& part : {actionKinds(), expectationKinds()})
      all.insert(all.end(), part.begin(), part.end());
    return all;
  }();
  return kinds;
}

const StepKind* findStepKind(const std::string& name) {
  // The whole name must match: "clock" and "clock back" are separate entries, and no prefix is
  // tried. The caller has to pass the name without its arguments.
  for (const StepKind& kind : stepKinds())
    if (name == kind.name) return &kind;
  // An unknown name gives null, which the caller must test for.
  return nullptr;
}

// In these forms capitals stand for a value to fill in, brackets enclose what may be left out, and
// a bar separates alternatives. The switch has no default label, so a compiler that warns about
// unhandled enumerators points out a new Argument that lacks a form.
const char* argumentForm(Argument argument) {
  switch (argument) {
    case Argument::control:
      return "NAME";
    case Argument::time:
      return "N ms";
    case Argument::holdTime:
      return "[hold N ms]";
    case Argument::clicks:
      return "[+|-]N [clicks]";
    case Argument::position:
    case Argument::number:
      return "N";
    case Argument::onOff:
      return "on|off";
    case Argument::lampState:
      return "on|off|blinking|steady on|steady off";
    case Argument::channel:
      return "NAME|N";
    case Argument::page:
    case Argument::name:
      return "NAME";
    case Argument::parameter:
      return "PATH VALUE [within TOLERANCE]";
    case Argument::bytes:
      return "HEX ...";
    case Argument::count:
      return "N";
    case Argument::signedTime:
      return "[+|-]N ms";
    case Argument::rowValue:
      return "value N";
    case Argument::every:
      return "every N ms";
    case Argument::path:
      return "PATH";
    case Argument::change:
      // The first word of each alternative is what setParameter compares with step.value, so a new
      // one needs a branch there as well. For "text" it reads the count from step.number and the
      // byte from step.secondNumber.
      return "value X|range LO HI|default X|steps N|text N bytes of HH";
    case Argument::notify:
      return "[notify]";
    case Argument::operation:
      return "OPERATION";
    case Argument::fromCall:
      return "[from N]";
    case Argument::textForm:
      // failAnswers treats any word other than the last three as null.
      return "[text null|empty|overlong|unterminated]";
    case Argument::yesNo:
      return "yes|no";
    case Argument::decimals:
      return "N";
    case Argument::product:
      return "NAME version V [build B]";
    case Argument::portName:
      return "NAME input|output";
    case Argument::thread:
      return "main|worker thread";
  }
  // Reached only by a value that has no case above.
  return "?";
}

std::string stepForm(const StepKind& kind) {
  // "chord" becomes "chord NAME NAME [hold N ms]"; a kind without arguments is its name alone.
  std::string form = kind.name;
  for (Argument argument : kind.arguments) form += std::string(" ") + argumentForm(argument);
  return form;
}

std::string controlsForm(unsigned controls) {
  // Tested first because "expect lamp" sets the key bit along with the lamp bit; the list below
  // would call that just "a key".
  if ((controls & kLamps) != 0) return "a key with a lamp";
  std::vector<const char*> kinds;
  if ((controls & kKeys) != 0) kinds.push_back("a key");
  if ((controls & kKnobs) != 0) kinds.push_back("a knob or the jog wheel");
  if ((controls & kFader) != 0) kinds.push_back("the fader");
  std::string text;
  // The last of several entries is joined with "or", those between with a comma. Keys and fader
  // give "a key or the fader"; a mask with none of these bits gives an empty text.
  for (std::size_t i = 0; i < kinds.size(); ++i)
    text += std::string(i == 0 ? "" : i + 1 == kinds.size() ? " or " : ", ") + kinds[i];
  return text;
}

}  // namespace Corvalune::Host
