#pragma once

// A connected remote object with the simulated host's key commands and
// settings offered, the clock at a known time and helpers that read what the
// object did: the inputs handed to the host's bindings, the values sent to the
// device from the host thread, and the internal messages posted to the
// receiving queue (drained here, since no service runs in these tests).

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "device/device_protocol.h"
#include "device/message_queue.h"
#include "simhost/objects/sim_host_commands.h"
#include "tests/remote/remote_fixture.h"

namespace Corvalune::Test {

using Bytes = std::vector<uint8>;

// The clock when a test starts; far from 0, which the timers read as "none".
inline constexpr int32 kStartTime = 100000;
// How often the host calls idleTick in these tests.
inline constexpr int32 kIdlePeriod = 10;

// Every message in the receiving queue, oldest first; the queue is left empty.
inline std::vector<Bytes> takeReceivedMessages() {
  std::vector<Bytes> messages;
  receivingQueue.drain([&](const uint8* message) {
    Bytes bytes;
    for (std::size_t i = 0; i < 16; ++i) {
      bytes.push_back(message[i]);
      if (message[i] == kSysExEnd) break;
    }
    messages.push_back(bytes);
  });
  return messages;
}

inline Bytes knobSteps(int32 knob, int32 value) {
  return {0xF0, 0x43, 0x10, 0x3E, 0x15, 0x20, static_cast<uint8>(knob), static_cast<uint8>(value),
          0xF7};
}
inline Bytes valueMessage(DeviceCommand command, int32 value) {
  return {0xF0, 0x43, 0x10, 0x3E, 0x15, static_cast<uint8>(command), static_cast<uint8>(value),
          0xF7};
}

class InputFixture : public RemoteFixture {
 protected:
  void SetUp() override {
    RemoteFixture::SetUp();
    host.offer(IID_IKeyCommands, &keyCommands);
    host.offer(IID_IHostSettings, &settings);
    takeReceivedMessages();
    host.setTime(kStartTime);
    ASSERT_TRUE(remote->connectHost(&framework));
    forget();
  }

  void TearDown() override {
    takeReceivedMessages();
    RemoteFixture::TearDown();
    EXPECT_EQ(keyCommands.extraReferences(), 0);
    EXPECT_EQ(settings.extraReferences(), 0);
  }

  // What the host does after connecting: activate, the first idle tick, and
  // the mode that tick selects.
  void startAsTheHostDoes() {
    remote->activate();
    remote->idleTick();
    remote->modeActivated("Nexus Knob Mode");
    forget();
  }
  // Forgets what was recorded so far.
  void forget() {
    base = host.now();
    host.log().clear();
    valuesSeen = framework.controlValues().size();
    takeReceivedMessages();
    keyCommands.clear();
  }

  void press(int32 control) { remote->controlInput(control, 127); }
  void release(int32 control) { remote->controlInput(control, 0); }
  void tap(int32 control) {
    press(control);
    release(control);
  }
  // Idle ticks every 10 ms for `ms` ms.
  void idleFor(int32 ms) {
    for (int32 passed = 0; passed < ms; passed += kIdlePeriod) {
      host.advance(kIdlePeriod);
      remote->idleTick();
    }
  }

  // This thread's calls since the last forget() whose text starts with
  // `prefix`, as "arguments" or, timed, "arguments @ms since the forget()".
  // "remote.dispatchInput(15, 30)" becomes "15 30".
  std::vector<std::string> callsOf(const std::string& prefix, bool timed) {
    std::vector<std::string> result;
    for (const Sim::SimCall& call : host.log().calls()) {
      if (call.threadId != Platform::currentThreadId()) continue;
      if (call.text.compare(0, prefix.size(), prefix) != 0) continue;
      // The arguments without the closing parenthesis, ", " read as " ".
      std::string args;
      for (std::size_t i = prefix.size(); i + 1 < call.text.size(); ++i)
        if (call.text[i] != ',') args += call.text[i];
      if (timed) args += " @" + std::to_string(call.time - base);
      result.push_back(args);
    }
    return result;
  }
  // The inputs handed to the host's bindings, as "control value".
  std::vector<std::string> inputs(bool timed = false) {
    return callsOf("remote.dispatchInput(", timed);
  }
  // The values sent to the device from this thread, as "control value"; every
  // one must use the module's control table.
  std::vector<std::string> sentToDevice(bool timed = false) {
    const std::vector<Sim::ControlValueRecord> all = framework.controlValues();
    for (std::size_t i = valuesSeen; i < all.size(); ++i) EXPECT_EQ(all[i].table, controlTable);
    return callsOf("remote.sendControlValue(", timed);
  }
  // The page and mode selections, as "selectMode(Jog Mode)".
  std::vector<std::string> selections() {
    std::vector<std::string> result;
    for (const std::string& line : host.log().texts())
      if (line.rfind("remote.selectPage", 0) == 0 || line.rfind("remote.selectMode", 0) == 0)
        result.push_back(line.substr(7));
    return result;
  }
  // The wheel steps handed to the host (control 15), values only.
  std::vector<int32> wheelSteps() {
    std::vector<int32> result;
    for (const std::string& input : inputs())
      if (input.rfind("15 ", 0) == 0) result.push_back(std::stoi(input.substr(3)));
    return result;
  }

  Sim::SimKeyCommands keyCommands{host};
  Sim::SimHostSettings settings{host};
  std::size_t valuesSeen = 0;
  // The clock at the last forget().
  int32 base = 0;
};

}  // namespace Corvalune::Test
