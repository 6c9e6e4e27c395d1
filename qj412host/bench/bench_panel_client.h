#pragma once

// A page of the bench's own for the panel's figures: a WebSocket client of
// `qj412-host panel` on 127.0.0.1, on a thread of its own, that keeps every
// message it receives with the time it came.

#include <chrono>
#include <memory>
#include <string>

namespace Corvalune::Host {

class PanelClient {
 public:
  using Clock = std::chrono::steady_clock;
  struct Message {
    std::string text;
    Clock::time_point at;
  };

  PanelClient();
  ~PanelClient();
  PanelClient(const PanelClient&) = delete;
  PanelClient& operator=(const PanelClient&) = delete;

  // A port of 127.0.0.1 that is free at the time of asking; 0 when none.
  static int freePort();

  // Opens the live channel of the panel at 127.0.0.1:port as a page does,
  // waiting up to `timeoutMs` for the answer; false when the panel did not
  // let the page in (or is not listening yet).
  bool connect(int port, int timeoutMs);
  // Sends a message; from any thread.
  void send(std::string text);
  // How many bytes of what was sent are not yet written to the connection,
  // waiting up to `timeoutMs` for the client's thread to tell; -1 when it
  // did not.
  long long unsentBytes(int timeoutMs);
  // The next message received, waiting up to `timeoutMs` for it; false when
  // none came, or the channel is closed and everything was taken.
  bool next(Message& message, int timeoutMs);
  void close();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Corvalune::Host
