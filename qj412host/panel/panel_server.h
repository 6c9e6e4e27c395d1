#pragma once

// The panel's web side: the page's files over HTTP and the live channel, a
// WebSocket, on 127.0.0.1 only. The server runs on a thread of its own; the
// session thread hands it what to send and takes what the page sent from an
// Inbox.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Corvalune::Host {

// Which page sent something, to answer that page alone.
using PageHandle = std::weak_ptr<void>;

struct PageInput {
  PageHandle from;
  std::string text;
};

// What the pages sent, and the request to end the session (Ctrl-C).
class Inbox {
 public:
  void put(PageInput input);
  void stop();
  bool stopping();
  // Waits up to `milliseconds` for input or the end; takes what came.
  std::deque<PageInput> take(int milliseconds);

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<PageInput> inputs_;
  bool stopping_ = false;
};

class PanelServer {
 public:
  // Ctrl-C and termination requests stop the inbox. A page that connects is
  // told the control names.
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
