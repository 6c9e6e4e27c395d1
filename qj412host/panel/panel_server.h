#pragma once

// The panel's web side: the page's files over HTTP and the live channel, a
// WebSocket, on 127.0.0.1 only. The server runs on a thread of its own; the
// session thread hands it what to send and takes what the pages sent from an
// Inbox.
//
// Everything that could grow with a page's behaviour is bounded: the pages
// open at once, the messages of each page waiting for the session, and what
// waits to be sent to each page.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Corvalune::Host {

// At most this many pages at once; one more is told so and closed.
constexpr std::size_t kMostPages = 16;
// At most this many messages of one page wait for the session; one more is
// refused as busy, and nothing already waiting is lost.
constexpr std::size_t kMostWaitingPerPage = 16;
// A page with more than this many bytes not yet sent to it does not read
// what it is sent: it is closed with a policy close (1008).
constexpr std::size_t kMostUnsentBytes = 2 << 20;

// Which page sent something, to answer that page alone.
using PageHandle = std::weak_ptr<void>;

struct PageInput {
  PageHandle from;
  std::string text;
};

// What the pages sent, a queue for each page.
class Inbox {
 public:
  // Queues what a page sent; false, queueing nothing, when that page already
  // has kMostWaitingPerPage messages waiting.
  bool put(PageInput input);
  // Waits up to `milliseconds` for input; takes the oldest message of the
  // next page in turn. The pages are served in turn, so that a page that
  // sends many steps at once holds up another page's step by one step of
  // its own at most.
  std::optional<PageInput> take(int milliseconds);
  // How many messages wait, of every page.
  std::size_t waiting();

 private:
  using Queues = std::map<PageHandle, std::deque<std::string>, std::owner_less<PageHandle>>;

  std::mutex mutex_;
  std::condition_variable ready_;
  Queues queues_;
  // The pages with messages waiting, in the order they are served.
  std::deque<PageHandle> turn_;
  std::size_t waiting_ = 0;
};

// A message as the log and a refusal show it: at most `most` characters,
// anything but printable ASCII as "?", and "..." when it was cut.
std::string printable(const std::string& text, std::size_t most = 60);
// Logs a refused message on the standard error, short: its length and a
// printable beginning, never the message itself.
void logRefusal(const std::string& message, const std::string& why);

class PanelServer {
 public:
  // A page that connects is told the control names.
  PanelServer(Inbox& inbox, std::vector<std::string> controls);
  ~PanelServer();
  PanelServer(const PanelServer&) = delete;
  PanelServer& operator=(const PanelServer&) = delete;

  // Listens on 127.0.0.1:port (0: a free port); false with `error`.
  bool listen(int port, std::string& error);
  int port() const;
  void start();
  // Closes the pages and ends the server's thread; nothing when not started.
  void stop();

  // From the session thread: a transcript line for every page (and the
  // history a later page is given), the state as JSON text for every page,
  // a JSON message for one page.
  void transcriptLine(std::string text);
  void state(std::string json);
  void reply(PageHandle to, std::string json);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Corvalune::Host
