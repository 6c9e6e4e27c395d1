#include "qj412host/bench/bench_run.h"

#include <cstdint>

#include "simhost/core/sim_wait.h"
#include "simhost/surface/sim_device_vocabulary.h"

namespace Corvalune::Host {

void BenchRun::click(int i) {
  controlInput(panRow, i % 2 == 0 ? Sim::kOneClickOn : Sim::kOneClickBack);
}

void BenchRun::press(int i) {
  controlInput(muteRow, i % 2 == 0 ? Sim::kKeyPressed : Sim::kKeyReleased);
}

void BenchRun::settle(int passes) {
  for (int i = 0; i < passes; ++i) {
    Sim::pause(kIdlePeriodMs);
    pass();
  }
}

Sim::SimParameter& BenchRun::pan() {
  Sim::SimProject& project = workstation.project();
  Sim::SimChannel* channel = project.selectedChannel();
  return channel != nullptr ? channel->pan() : project.channel(0).pan();
}

Sim::SimWorkstation::Setup benchSetup() {
  Sim::SimWorkstation::Setup setup;
  setup.audioChannels = 8;
  setup.midiChannel = false;
  setup.controllerKnown = true;
  // Without the host's own handling of the controller: a pass is the idle
  // handlers and the remote object's tick alone, and what the module
  // dispatches to the host costs nothing more, so that every figure is the
  // module's own cost.
  setup.surface = false;
  return setup;
}

bool startBench(BenchRun& run, IPluginFactory* factory, std::string& error) {
  Sim::SimWorkstation& workstation = run.workstation;
  workstation.host().setRecording(false);
  workstation.host().followRealTime();
  if (!workstation.start(factory, error)) return false;
  run.panRow = workstation.rowOf("Pan");
  run.muteRow = workstation.rowOf("Mute");
  if (run.panRow < 0 || run.muteRow < 0) {
    error = "the remote object declared no \"Pan\" or \"Mute\" control";
    return false;
  }
  // Bound once a click on the pan knob reaches the pan: a click each way in
  // turn, each given time to reach the service and a pass to be applied.
  Sim::SimParameter& pan = run.pan();
  int clicks = 0;
  const bool bound = Sim::waitUntil(
      [&] {
        const std::uint64_t writes = pan.writeCount();
        run.click(clicks++);
        Sim::pause(5);
        run.pass();
        return pan.writeCount() != writes;
      },
      20000, 5);
  if (!bound) error = "the service never applied a knob click to the selected channel";
  return bound;
}

}  // namespace Corvalune::Host
