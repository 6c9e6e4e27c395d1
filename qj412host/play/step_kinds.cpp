#include "qj412host/play/step_kinds.h"

#include "qj412host/play/step_actions.h"

namespace Corvalune::Host {

const std::vector<StepKind>& stepKinds() {
  using A = Argument;
  using S = Shown;
  namespace Do = Actions;
  namespace See = Checks;
  static const std::vector<StepKind> kinds = {
      // name, the arguments after it, how the transcript shows it, what it does or what
      // it looks at, whether the panel's live input may run it.
      // The controller: keys, knobs, the fader.
      {"press", {A::control}, S::controller, Do::press, nullptr, true},
      {"release", {A::control}, S::controller, Do::release, nullptr, true},
      {"tap", {A::control}, S::controller, Do::tap, nullptr, true},
      {"hold", {A::control, A::time}, S::controller, Do::hold, nullptr, true},
      {"chord", {A::control, A::control, A::holdTime}, S::controller, Do::chord, nullptr, true},
      {"turn", {A::control, A::clicks}, S::controller, Do::turn, nullptr, true},
      {"fader", {A::position}, S::controller, Do::moveFader, nullptr, true},
      {"fader touch", {}, S::controller, Do::touchFader, nullptr, true},
      {"fader release", {}, S::controller, Do::releaseFader, nullptr, true},
      // The host: its mixer, transport, pages, project and device setup.
      {"select channel", {A::channel}, S::asWritten, Do::selectChannel, nullptr, true},
      {"add channel", {}, S::byAction, Do::addChannel, nullptr, true},
      {"remove channel", {A::channel}, S::asWritten, Do::removeChannel, nullptr, true},
      {"transport start", {}, S::asWritten, Do::startTransport, nullptr, true},
      {"transport stop", {}, S::asWritten, Do::stopTransport, nullptr, true},
      {"automation write", {A::onOff}, S::asWritten, Do::writeAutomation, nullptr, true},
      {"select page", {A::page}, S::asWritten, Do::selectPage, nullptr, true},
      {"close project", {}, S::asWritten, Do::closeProject, nullptr, true},
      {"detect", {}, S::byAction, Do::detect, nullptr, true},
      {"idle", {A::time}, S::asWritten, Do::idle, nullptr, true},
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
      // Expectations: scenario files only; the panel shows the state.
      {"expect parameter", {A::parameter}, S::check, nullptr, See::parameter, false},
      {"expect lamp", {A::control, A::lampState}, S::check, nullptr, See::lamp, false},
      {"expect fader", {A::number}, S::check, nullptr, See::fader, false},
      {"expect page", {A::name}, S::check, nullptr, See::page, false},
      {"expect mode", {A::name}, S::check, nullptr, See::mode, false},
      {"expect sent", {A::bytes}, S::check, nullptr, See::sent, false},
  };
  return kinds;
}

const StepKind* findStepKind(const std::string& name) {
  for (const StepKind& kind : stepKinds())
    if (name == kind.name) return &kind;
  return nullptr;
}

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
      return "on|off|blinking";
    case Argument::channel:
      return "NAME|N";
    case Argument::page:
    case Argument::name:
      return "NAME";
    case Argument::parameter:
      return "PATH VALUE";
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
      return "value X|range LO HI|default X|steps N|text N bytes of HH";
    case Argument::notify:
      return "[notify]";
    case Argument::operation:
      return "OPERATION";
    case Argument::fromCall:
      return "[from N]";
    case Argument::textForm:
      return "[text null|empty|overlong|unterminated]";
  }
  return "?";
}

std::string stepForm(const StepKind& kind) {
  std::string form = kind.name;
  for (Argument argument : kind.arguments) form += std::string(" ") + argumentForm(argument);
  return form;
}

}  // namespace Corvalune::Host
