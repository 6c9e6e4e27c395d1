// Fuzz target: the controller's input and the host's lamp values through a
// connected remote object, with the service following the mixer.
//
// The input is a sequence of operations, each one byte choosing what happens
// next followed by its arguments: control input (index, value), control
// feedback (index, value), a page or mode the host activates, idle ticks, the
// host's clock moving (forwards or back), the service's idle passes and
// notifications, the mixer's selection changing, a second controller coming
// and going, waits for the worker threads, and the host refusing what it may
// refuse (a removal, its dependency registry, a registration, a lookup).
// A session is kept for 10 inputs in turn (see KeptSession). After each,
// the module is brought back to where the session started (the host
// answering normally, the start page and mode, the knob assignment on the
// EQ, the project attached, the first channel selected and bound) and must
// hold on the host just what it held there. An input that ends or
// deactivates the project is the last of its session.

#include "fuzz/fuzz_session.h"

namespace Corvalune::Fuzz {
namespace {

enum Operation : uint8 {
  kInput,
  kFeedback,
  kFeedbackWithoutTable,
  kPage,
  kMode,
  kIdleTick,
  kAdvance,
  kJump,
  kHostIdle,
  kUpdate,
  kSelect,
  kProjectNotification,
  kActivate,
  kSettle,
  kPress,
  kSecondRemote,
  kHostRefuses,
  kOperationCount
};

// What the host may refuse from now on, until the input says otherwise or
// the session ends: removing a registration (the module keeps it and tries
// again), handing out its dependency registry (registrations then go
// through the root), looking up an object's member.
void hostRefuses(FuzzedDataProvider& in, Session& session) {
  Sim::SimFaultPlan& faults = session.workstation.faults();
  // The plan fails nothing while it does not count.
  faults.setCounting(true);
  switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 0:
      faults.failFrom("IDependencyRegistry.removeDependent", in.ConsumeIntegralInRange<int>(1, 8));
      break;
    case 1:
      faults.failTarget("IHostRoot.requestInterface", "IDependencyRegistry");
      break;
    case 2:
      faults.failFrom("IDependencyRegistry.addDependent", in.ConsumeIntegralInRange<int>(1, 8));
      break;
    case 3:
      faults.failFrom("IHostObject.getMember", in.ConsumeIntegralInRange<int>(1, 40));
      break;
    default:
      faults.clearRules();
      break;
  }
}

// What the host says changed (or is going away): the mixer, the selected
// channel's object, the transport, an object the service never asked about,
// nothing, the mixer's selection, or a channel's "selected" value.
void hostSaysChanged(FuzzedDataProvider& in, Session& session) {
  FUnknown* objects[] = {session.project.mixer.notifierObject(),
                         session.project.channel(0).object().notifierObject(),
                         session.project.transport.notifierObject(),
                         session.project.deviceObject.notifierObject(),
                         nullptr,
                         session.project.mixerSelected.notifierObject(),
                         session.project.channel(0).selected().notifierObject()};
  FUnknown* changed = objects[in.ConsumeIntegralInRange<std::size_t>(0, std::size(objects) - 1)];
  if (session.plugin() != nullptr)
    session.dependent()->update(changed, in.ConsumeIntegralInRange<int32>(-1, 3));
}

// A project notification, for the project or any other: the project's
// deactivation and closing end the session after this input.
void projectNotification(FuzzedDataProvider& in, Session& session) {
  if (session.plugin() == nullptr) return;
  const int32 project =
      in.ConsumeBool() ? Sim::SimProject::kProjectHandle : in.ConsumeIntegral<int32>();
  IProjectNotification* notifications = session.notifications();
  switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 0:
      notifications->projectActivated(project);
      break;
    case 1:
      notifications->projectDeactivated(project);
      session.endAfterInput = true;
      break;
    case 2:
      notifications->projectNotification5(project);
      break;
    case 3:
      notifications->projectClosed(project);
      session.endAfterInput = true;
      break;
    default:
      notifications->projectNotification7(project);
      break;
  }
}

// A key pressed and released, with time between.
void press(FuzzedDataProvider& in, Session& session) {
  const int32 control = controlIndex(in);
  session.remote()->controlInput(control, 127);
  session.host.advance(in.ConsumeIntegralInRange<int32>(0, 700));
  session.remote()->idleTick();
  session.remote()->controlInput(control, 0);
}

void run(FuzzedDataProvider& in, Session& session) {
  std::string text;
  int32 steps = 0;
  int32 secondRemoteChanges = 0;
  while (in.remaining_bytes() > 0 && ++steps < 2000) {
    switch (in.ConsumeIntegralInRange<uint8>(0, kOperationCount - 1)) {
      case kInput: {
        const int32 control = controlIndex(in);
        session.remote()->controlInput(control, controlValue(in));
        break;
      }
      case kFeedback: {
        const int32 control = controlIndex(in);
        session.remote()->controlFeedback(controlTable, control, controlValue(in));
        break;
      }
      case kFeedbackWithoutTable: {
        const int32 control = controlIndex(in);
        session.remote()->controlFeedback(nullptr, control, controlValue(in));
        break;
      }
      case kPage:
        session.remote()->pageActivated(pageOrModeName(in, text));
        break;
      case kMode:
        session.remote()->modeActivated(pageOrModeName(in, text));
        break;
      case kIdleTick:
        for (int n = in.ConsumeIntegralInRange<int>(1, 8); n > 0; --n) {
          session.host.advance(10);
          session.remote()->idleTick();
        }
        break;
      case kAdvance:
        session.host.advance(in.ConsumeIntegralInRange<int32>(-2000, 5000));
        break;
      case kJump:
        session.host.setTime(in.ConsumeIntegral<int32>());
        break;
      case kHostIdle:
        session.hostIdle(in.ConsumeIntegralInRange<int>(1, 4));
        break;
      case kUpdate:
        hostSaysChanged(in, session);
        break;
      case kSelect:
        session.project.select(in.ConsumeIntegralInRange<int32>(-1, 3));
        break;
      case kProjectNotification:
        projectNotification(in, session);
        break;
      case kActivate:
        session.remote()->activate();
        break;
      case kSettle:
        session.settle();
        break;
      case kPress:
        press(in, session);
        break;
      case kSecondRemote:
        // Connecting declares the whole surface, the costliest step of a
        // session: a few comings and goings per run are enough.
        if (++secondRemoteChanges <= 4) session.toggleSecondRemote(session.second == nullptr);
        break;
      case kHostRefuses:
        hostRefuses(in, session);
        break;
      default:
        break;
    }
  }
  session.settle();
  session.hostIdle();
}

}  // namespace
}  // namespace Corvalune::Fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace Corvalune::Fuzz;
  static KeptSession kept(Session::Controller::kKnown, 10);
  FuzzedDataProvider in(data, size);
  run(in, kept.begin(data, size));
  kept.end();
  return 0;
}
