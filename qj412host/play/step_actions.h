#pragma once

// What each kind of step does on the session (step_actions.cpp) and what
// each expectation looks at (step_checks.cpp), by the names the table of
// step kinds gives them. Every step comes here parsed and its controls,
// channel and page found on the session.

#include "qj412host/play/step_kinds.h"

namespace Corvalune::Host::Actions {

// --- the controller ------------------------------------------------------------------
bool press(Rig& rig, const Step& step);
bool release(Rig& rig, const Step& step);
bool tap(Rig& rig, const Step& step);
bool hold(Rig& rig, const Step& step);
bool chord(Rig& rig, const Step& step);
bool turn(Rig& rig, const Step& step);
bool moveFader(Rig& rig, const Step& step);
bool touchFader(Rig& rig, const Step& step);
bool releaseFader(Rig& rig, const Step& step);

// --- the host ------------------------------------------------------------------------
bool selectChannel(Rig& rig, const Step& step);
bool addChannel(Rig& rig, const Step& step);
bool removeChannel(Rig& rig, const Step& step);
bool startTransport(Rig& rig, const Step& step);
bool stopTransport(Rig& rig, const Step& step);
bool writeAutomation(Rig& rig, const Step& step);
bool selectPage(Rig& rig, const Step& step);
bool closeProject(Rig& rig, const Step& step);
bool openProject(Rig& rig, const Step& step);
bool detect(Rig& rig, const Step& step);
bool idle(Rig& rig, const Step& step);
bool clockBack(Rig& rig, const Step& step);

// --- the host as validate's random sessions drive it ---------------------------------
bool sendRow(Rig& rig, const Step& step);
bool jumpClock(Rig& rig, const Step& step);
bool selectIndex(Rig& rig, const Step& step);
bool setParameter(Rig& rig, const Step& step);
bool failAnswers(Rig& rig, const Step& step);
bool answerNormally(Rig& rig, const Step& step);
bool passes(Rig& rig, const Step& step);

}  // namespace Corvalune::Host::Actions

namespace Corvalune::Host::Checks {

Observation parameter(Rig& rig, const Step& step);
Observation lamp(Rig& rig, const Step& step);
Observation fader(Rig& rig, const Step& step);
Observation page(Rig& rig, const Step& step);
Observation mode(Rig& rig, const Step& step);
Observation sent(Rig& rig, const Step& step);
Observation touched(Rig& rig, const Step& step);
Observation released(Rig& rig, const Step& step);
Observation selected(Rig& rig, const Step& step);
Observation command(Rig& rig, const Step& step);
Observation nothingSent(Rig& rig, const Step& step);

}  // namespace Corvalune::Host::Checks

namespace Corvalune::Host::Settings {

// What each host setting sets in the workstation's setup (step_actions.cpp).
using Setup = Sim::SimWorkstation::Setup;
void product(Setup& setup, const Step& step);
void controlRoom(Setup& setup, const Step& step);
void precision(Setup& setup, const Step& step);
void stepCount(Setup& setup, const Step& step);
void controllerPorts(Setup& setup, const Step& step);
void port(Setup& setup, const Step& step);
void controllerKnown(Setup& setup, const Step& step);
void reportsModeAgain(Setup& setup, const Step& step);
void notifyThread(Setup& setup, const Step& step);

}  // namespace Corvalune::Host::Settings
