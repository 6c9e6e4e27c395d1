// What the simulated host offers a program that measures the module through
// it: recording that can be turned off without losing count of the writes,
// and a clock that follows real time.

#include "simhost/core/sim_host.h"

#include <gtest/gtest.h>

#include <chrono>

#include "simhost/framework/sim_remote_framework.h"
#include "simhost/objects/sim_parameter.h"

namespace Corvalune {
namespace {

TEST(SimHostMeasuring, KeepsNothingButTheCountsWhileRecordingIsOff) {
  Sim::SimHost host;
  Sim::SimParameter pan(host, "pan");
  Sim::SimRemoteFramework framework(host);
  const uint8 keepAlive[] = {0xF0, 0x43, 0x10, 0x3E, 0x15, 0x00, 0x01, 0xF7};

  host.setRecording(false);
  pan.setValue(0.25f, 1);
  pan.setNormalized(0.5f, 1);
  pan.setEditing(1);
  framework.dispatchInput(3, 127);
  framework.sendControlValue(nullptr, 3, 127);
  framework.sendSysEx(keepAlive);
  EXPECT_EQ(host.log().size(), 0u);
  EXPECT_TRUE(pan.valueWrites().empty());
  EXPECT_TRUE(pan.editingWrites().empty());
  EXPECT_TRUE(framework.controlValues().empty());
  // The values still change, every write is counted and the system-exclusive
  // messages are kept.
  EXPECT_DOUBLE_EQ(pan.value(), 0.5);
  EXPECT_EQ(pan.writeCount(), 3u);
  EXPECT_EQ(framework.sysExMessages().size(), 1u);

  host.setRecording(true);
  pan.setValue(0.75f, 1);
  EXPECT_EQ(host.log().texts(), std::vector<std::string>{"pan.setValue(0.75,1)"});
  EXPECT_EQ(pan.writeCount(), 4u);
}

TEST(SimHostMeasuring, ClockFollowsRealTimeFromWhereItStood) {
  Sim::SimHost host;
  host.setTime(5000);
  host.followRealTime();
  EXPECT_GE(host.now(), 5000);
  // Awaited with a generous bound: real time moves the clock on.
  const auto start = std::chrono::steady_clock::now();
  while (host.now() < 5002 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
  }
  EXPECT_GE(host.now(), 5002);
  // Setting or advancing it drives it by hand again.
  host.setTime(100);
  host.advance(5);
  EXPECT_EQ(host.now(), 105);
}

}  // namespace
}  // namespace Corvalune
