// The QJ412 played from outside, on JACK: a small program of the test's
// own, on RtMidi, that opens the controller's two ports as the device does,
// starts qj412-host on them, sends what the controller sends and checks what
// comes back (the lamps, the motor fader, the keep-alive) and what the
// host's transcript says.
//
//   device_double HOST MODULE WORKDIR CASE
//
// CASE: session (a knob, a chord and its blinking lamp, the motor after a
// channel change, recorded and replayed through play), bad_input (running
// status, real-time bytes, split and unterminated system exclusive, both
// note-off forms), unplug (the ports go and come back), bad_port (a port
// named on the command line that is not there).

#include <RtMidi.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

// Generous: CI machines are loaded.
constexpr auto kBound = std::chrono::seconds(180);
const char* const kPortName = "Corvalune QJ412-1";
const Bytes kHostReady = {0xF0, 0x43, 0x10, 0x3E, 0x15, 0x00, 0x01, 0xF7};

[[maybe_unused]] std::string hex(const Bytes& bytes) {
  std::string text;
  char byte[4];
  for (unsigned char b : bytes) {
    std::snprintf(byte, sizeof byte, "%s%02X", text.empty() ? "" : " ", b);
    text += byte;
  }
  return text;
}

bool failed = false;
// The case's folder: the host's output is left there for a look after a
// failure.
std::string workDir;
void check(bool held, const std::string& what) {
  std::printf("%s: %s\n", held ? "ok" : "FAILED", what.c_str());
  std::fflush(stdout);
  if (!held) failed = true;
}

// Everything that reaches the device and everything the host prints, each
// awaited on a condition with a bound.
class Observed {
 public:
  void add(Bytes message) {
    std::lock_guard<std::mutex> hold(lock_);
    received_.push_back(std::move(message));
    changed_.notify_all();
  }
  void line(std::string text) {
    std::lock_guard<std::mutex> hold(lock_);
    lines_.push_back(std::move(text));
    changed_.notify_all();
  }
  void close() {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
    changed_.notify_all();
  }
  // Waits until `condition(received, lines)` holds.
  bool waitFor(const std::function<bool(const std::vector<Bytes>&,
                                        const std::vector<std::string>&)>& condition,
               std::chrono::milliseconds bound = kBound) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_until(hold, Clock::now() + bound,
                               [&] { return condition(received_, lines_); });
  }
  bool waitForLine(const std::string& part, std::size_t times = 1,
                   std::chrono::milliseconds bound = kBound) {
    return waitFor(
        [&](const std::vector<Bytes>&, const std::vector<std::string>& lines) {
          return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](auto& l) {
                   return l.find(part) != std::string::npos;
                 })) >= times;
        },
        bound);
  }
  bool waitForBytes(const Bytes& wanted, std::size_t times = 1) {
    return waitFor([&](const std::vector<Bytes>& received, const std::vector<std::string>&) {
      return static_cast<std::size_t>(std::count(received.begin(), received.end(), wanted)) >=
             times;
    });
  }
  bool waitClosed() {
    return waitFor(
        [&](const std::vector<Bytes>&, const std::vector<std::string>&) { return closed_; });
  }
  std::vector<Bytes> received() {
    std::lock_guard<std::mutex> hold(lock_);
    return received_;
  }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Bytes> received_;
  std::vector<std::string> lines_;
  bool closed_ = false;
};

// The controller's ports, as the device offers them.
class Device {
 public:
  explicit Device(Observed& observed) : observed_(observed) { plugIn(); }

  void plugIn() {
    out_ = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "QJ412 Double Out");
    in_ = std::make_unique<RtMidiIn>(RtMidi::UNIX_JACK, "QJ412 Double In");
    in_->ignoreTypes(false, false, false);
    in_->setCallback([](double, Bytes* message,
                        void* self) { static_cast<Device*>(self)->observed_.add(*message); },
                     this);
    out_->openVirtualPort(kPortName);
    in_->openVirtualPort(kPortName);
  }
  void unplug() {
    in_.reset();
    out_.reset();
  }
  void send(const Bytes& bytes) {
    out_->sendMessage(&bytes);
    // One JACK period apart, so that each message is an event of its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }

 private:
  Observed& observed_;
  std::unique_ptr<RtMidiOut> out_;
  std::unique_ptr<RtMidiIn> in_;
};

// qj412-host as a child, its standard output read line by line.
class Host {
 public:
  // With `errors`, its standard error joins its output.
  Host(const std::vector<std::string>& arguments, Observed& observed, bool errors = false)
      : observed_(observed) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    if (errors) posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    reader_ = std::thread([this, fd = pipeEnds[0]] { read(fd); });
  }
  ~Host() {
    if (pid_ > 0) end(SIGKILL);
    if (reader_.joinable()) reader_.join();
  }
  // Signals the host and waits for its exit status (-1: killed or lost).
  int end(int signal) {
    if (pid_ <= 0) return -1;
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    if (reader_.joinable()) reader_.join();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string output() {
    std::string text;
    for (const std::string& line : observed_.lines()) text += line + "\n";
    return text;
  }

 private:
  void read(int fd) {
    std::string pending;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
      pending.append(buffer, static_cast<std::size_t>(got));
      for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
        observed_.line(pending.substr(0, end));
        pending.erase(0, end + 1);
      }
    }
    ::close(fd);
    observed_.close();
  }

  Observed& observed_;
  pid_t pid_ = -1;
  std::thread reader_;
};

std::vector<std::string> hostArguments(const std::string& host, const std::string& module,
                                       const std::string& record) {
  std::vector<std::string> arguments = {host, "play", "--midi", "jack", "--module", module};
  if (!record.empty()) arguments.insert(arguments.end(), {"--record", record});
  return arguments;
}

bool connected(Observed& observed) {
  const bool ready = observed.waitForBytes(kHostReady);
  check(ready, "the host's keep-alive reaches the device");
  return ready;
}

// Sends `message` until the host prints `line`. The host's input connection
// takes effect a period or two after its output's, which the keep-alive
// shows, so a message sent at once may be lost.
bool sendUntilHeard(Device& device, Observed& observed, const Bytes& message,
                    const std::string& line) {
  for (int tries = 0; tries < 100; ++tries) {
    device.send(message);
    if (observed.waitForLine(line, 1, std::chrono::milliseconds(500))) return true;
  }
  return false;
}

void endCleanly(Host& host, Observed& observed) {
  check(host.end(SIGINT) == 0, "the host ends cleanly on SIGINT");
  check(observed.waitForLine("module shut down; it holds nothing of the host"),
        "the module shut down in the host's order");
  std::ofstream(workDir + "/host.transcript") << host.output();
}

}  // namespace

int caseSession(const std::string& hostPath, const std::string& module, const std::string& dir);
int caseBadInput(const std::string& hostPath, const std::string& module);
int caseUnplug(const std::string& hostPath, const std::string& module);
int caseBadPort(const std::string& hostPath, const std::string& module);

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: device_double HOST MODULE WORKDIR CASE\n");
    return 2;
  }
  const std::string host = argv[1], module = argv[2], dir = argv[3], which = argv[4];
  workDir = dir;
  try {
    if (which == "session") return caseSession(host, module, dir);
    if (which == "bad_input") return caseBadInput(host, module);
    if (which == "unplug") return caseUnplug(host, module);
    if (which == "bad_port") return caseBadPort(host, module);
  } catch (const RtMidiError& error) {
    std::fprintf(stderr, "device_double: %s\n", error.getMessage().c_str());
    return 1;
  }
  std::fprintf(stderr, "device_double: unknown case %s\n", which.c_str());
  return 2;
}

int caseSession(const std::string& hostPath, const std::string& module, const std::string& dir) {
  const std::string record = dir + "/session.scn";
  Observed observed;
  Device device(observed);
  Host host(hostArguments(hostPath, module, record), observed);
  if (!connected(observed)) return 1;

  device.send({0xB0, 0x41, 0x41});
  check(observed.waitForLine("proj   Mixer/Channel1/EQ/4128: 0 (0.0 dB) -> -0.1 (-0.1 dB)"),
        "a knob turned on the device changes the parameter");

  for (const Bytes& key : {Bytes{0x90, 0x74, 0x7F}, Bytes{0x90, 0x75, 0x7F},
                           Bytes{0x90, 0x74, 0x00}, Bytes{0x90, 0x75, 0x00}})
    device.send(key);
  // On, off, on again: the EQType lamp blinks while the EQ-type choice is
  // armed.
  check(observed.waitForBytes({0x90, 0x74, 0x7F}, 2) && observed.waitForBytes({0x90, 0x74, 0x00}),
        "after EQType + AllBypass the EQType lamp blinks at the device");

  device.send({0x90, 0x68, 0x7F});  // FaderTouch
  device.send({0xE0, 0x00, 0x40});  // the fader to 8192
  device.send({0x90, 0x68, 0x00});
  check(observed.waitForLine("ctrl   fader 8192"), "the fader moved on the device");
  const std::size_t before = observed.received().size();
  device.send({0x90, 0x31, 0x7F});  // NextCH
  device.send({0x90, 0x31, 0x00});
  check(observed.waitFor([&](const std::vector<Bytes>& received, const std::vector<std::string>&) {
    for (std::size_t i = before; i < received.size(); ++i)
      if (received[i] == Bytes{0xE0, 0x4E, 0x64}) return true;
    return false;
  }),
        "the motor fader follows the channel change");
  // Found among what came after the key, not as the last message: the
  // host's keep-alive may come after it.
  const std::size_t beforeBack = observed.received().size();
  device.send({0x90, 0x30, 0x7F});  // PrevCH
  device.send({0x90, 0x30, 0x00});
  check(observed.waitFor([&](const std::vector<Bytes>& received, const std::vector<std::string>&) {
    for (std::size_t i = beforeBack; i < received.size(); ++i)
      if (received[i] == Bytes{0xE0, 0x00, 0x40}) return true;
    return false;
  }),
        "and goes back to the first channel's position");
  endCleanly(host, observed);

  const std::string live = host.output();
  std::ofstream(dir + "/session.live.transcript") << live;
  Observed replayed;
  Host replay({hostPath, "play", "--module", module, record}, replayed);
  replayed.waitClosed();
  check(replay.end(0) == 0, "play of the recording passes");
  const std::string again = replay.output();
  std::ofstream(dir + "/session.replay.transcript") << again;
  check(live == again, "play of the recording gives the live session's transcript (compare " + dir +
                           "/session.live.transcript and session.replay.transcript)");
  return failed ? 1 : 0;
}

int caseBadInput(const std::string& hostPath, const std::string& module) {
  Observed observed;
  Device device(observed);
  Host host(hostArguments(hostPath, module, ""), observed);
  if (!connected(observed)) return 1;
  check(sendUntilHeard(device, observed, {0xB0, 0x40, 0x41}, "ctrl   turn EQ1_Gain -1  B0 40 41"),
        "the device's messages reach the host");
  // Running status: the second knob message without its status.
  device.send({0xB0, 0x41, 0x41});
  device.send({0x41, 0x41});
  check(observed.waitForLine("ctrl   turn EQ2_Gain -1  B0 41 41", 2), "running status");
  // Clock and active sensing, also inside a message.
  device.send({0xB0, 0xF8, 0x40, 0x01});
  device.send({0xFE});
  check(observed.waitForLine("ctrl   turn EQ1_Gain +1  B0 40 01") &&
            observed.waitForLine("the controller sends MIDI clock (F8)") &&
            observed.waitForLine("the controller sends active sensing (FE)"),
        "real-time bytes between and inside messages");
  // System exclusive over two packets, then one never terminated.
  device.send({0xF0, 0x43, 0x10});
  device.send({0x3E, 0x15, 0x7F, 0xF7});
  check(observed.waitForLine("system exclusive from the controller, not for the module: F0 43 "
                             "10 3E 15 7F F7"),
        "a system-exclusive message split over two packets");
  device.send({0xF0, 0x01, 0x02});
  device.send({0x90, 0x74, 0x7F});
  device.send({0xF0, 0x7E, 0xF7});
  check(observed.waitForLine("dropped from the controller: a system-exclusive message cut short "
                             "by a new status") &&
            observed.waitForLine("ctrl   press EQType  90 74 7F"),
        "an unterminated system-exclusive message, and the key after it");
  // Let go as note-on with velocity 0, and as note-off.
  device.send({0x90, 0x74, 0x00});
  device.send({0x90, 0x74, 0x7F});
  device.send({0x80, 0x74, 0x40});
  check(observed.waitForLine("ctrl   release EQType  90 74 00", 2),
        "note-on with velocity 0 and note-off both let the key go");
  device.send({0xF0, 0x7E, 0xF7});  // no running status after it
  device.send({0x41});
  check(observed.waitForLine("dropped from the controller: a data byte without a status"),
        "a data byte without a status");
  endCleanly(host, observed);
  return failed ? 1 : 0;
}

int caseUnplug(const std::string& hostPath, const std::string& module) {
  Observed observed;
  Device device(observed);
  Host host(hostArguments(hostPath, module, ""), observed);
  if (!connected(observed)) return 1;
  const auto readyBefore = observed.received().size();
  device.unplug();
  check(observed.waitForLine("is gone (unplugged?); the session goes on without it", 2),
        "the host notices both ports gone");
  device.plugIn();
  check(observed.waitForLine("\" is back", 2), "and both back");
  check(observed.waitFor([&](const std::vector<Bytes>& received, const std::vector<std::string>&) {
    return std::find(received.begin() + static_cast<std::ptrdiff_t>(readyBefore), received.end(),
                     kHostReady) != received.end();
  }),
        "the keep-alive reaches the device again");
  check(sendUntilHeard(device, observed, {0xB0, 0x41, 0x41}, "ctrl   turn EQ2_Gain -1  B0 41 41"),
        "the device plays the module again");
  endCleanly(host, observed);
  return failed ? 1 : 0;
}

int caseBadPort(const std::string& hostPath, const std::string& module) {
  Observed observed;
  Device device(observed);
  std::vector<std::string> arguments = hostArguments(hostPath, module, "");
  arguments.insert(arguments.end(), {"--midi-in", "No Such Port", "--midi-out", "0"});
  Host host(arguments, observed, true);
  observed.waitClosed();
  check(host.end(0) == 2, "a port that is not there is exit 2");
  check(observed.waitForLine("qj412-host: no MIDI input \"No Such Port\"") &&
            observed.waitForLine("inputs:") &&
            observed.waitForLine("QJ412 Double Out:" + std::string(kPortName)),
        "with the list of the ports there are");
  return failed ? 1 : 0;
}
