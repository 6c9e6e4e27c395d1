// websocketpp 0.8 does not build as C++20; this file, which alone includes
// it, is C++17 and sees none of the module's headers.

#include "qj412host/panel/panel_server.h"

#include <asio.hpp>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/server.hpp>

#include "platform/platform.h"
#include "qj412host/panel/panel_files.h"

namespace Corvalune::Host {

namespace {

using nlohmann::json;

// How much of the transcript a page that connects later is given, and the
// longest message a page may send.
constexpr std::size_t kHistoryLines = 2000;
constexpr std::size_t kLongestMessage = 4096;
// How long the server waits for a closed page to answer the close before it
// drops the connection: a page closed for not reading sees the close only
// after it has read the megabytes queued before it.
constexpr long kCloseWaitMs = 30000;

std::string stateMessage(const std::string& state) {
  return "{\"type\":\"state\",\"state\":" + state + "}";
}

std::string errorMessage(const std::string& shown, const std::string& why) {
  return json{{"type", "error"}, {"step", shown}, {"text", why}}.dump(
      -1, ' ', false, json::error_handler_t::replace);
}

// The step of a message as a refusal shows it; the message itself when it
// is not one.
std::string stepOf(const std::string& text) {
  const json message = json::parse(text, nullptr, false);
  if (message.is_object() && message.contains("step") && message["step"].is_string())
    return message["step"].get<std::string>();
  return text;
}

bool sameName(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return i == a.size() && b[i] == '\0';
}

// websocketpp takes an upgrade without a Sec-WebSocket-Version header for
// the draft protocol of 2010 ("hybi00"), which no browser speaks, and
// answers one without that draft's keys with 500. Read through these
// requests, such a version is unknown, which websocketpp answers with 400.
class PanelRequest : public websocketpp::http::parser::request {
 public:
  const std::string& get_header(const std::string& key) const {
    static const std::string unknown = "unknown";
    const std::string& value = request::get_header(key);
    return value.empty() && sameName(key, "Sec-WebSocket-Version") ? unknown : value;
  }
};

struct PanelConfig : websocketpp::config::asio {
  typedef PanelConfig type;
  typedef websocketpp::config::asio base;
  typedef PanelRequest request_type;
  struct transport_config : public base::transport_config {
    typedef type::request_type request_type;
  };
  typedef websocketpp::transport::asio::endpoint<transport_config> transport_type;
};

}  // namespace

std::string printable(const std::string& text, std::size_t most) {
  std::string shown;
  for (std::size_t i = 0; i < text.size() && i < most; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    shown += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
  }
  if (text.size() > most) shown += "...";
  return shown;
}

void logRefusal(const std::string& message, const std::string& why) {
  std::fprintf(stderr, "qj412-host: panel: refused %zu bytes \"%s\": %s\n", message.size(),
               printable(message).c_str(), printable(why, 200).c_str());
}

// --- Inbox ---------------------------------------------------------------------------

bool Inbox::put(PageInput input) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::deque<std::string>& queue = queues_[input.from];
    if (queue.size() >= kMostWaitingPerPage) return false;
    if (queue.empty()) turn_.push_back(input.from);
    queue.push_back(std::move(input.text));
    ++waiting_;
  }
  ready_.notify_all();
  return true;
}

std::optional<PageInput> Inbox::take(int milliseconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!ready_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                       [this] { return !turn_.empty(); }))
    return std::nullopt;
  PageInput input{turn_.front(), {}};
  turn_.pop_front();
  const Queues::iterator queue = queues_.find(input.from);
  input.text = std::move(queue->second.front());
  queue->second.pop_front();
  --waiting_;
  if (queue->second.empty())
    queues_.erase(queue);
  else
    turn_.push_back(input.from);
  return input;
}

std::size_t Inbox::waiting() {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiting_;
}

// --- PanelServer -----------------------------------------------------------------------

// Everything of websocketpp runs on the server's own thread; the session
// thread reaches it only by posting.
class PanelServer::Impl {
 public:
  using Handle = websocketpp::connection_hdl;

  Impl(Inbox& inbox, std::vector<std::string> controls)
      : inbox_(inbox), controls_(std::move(controls)) {
    server_.clear_access_channels(websocketpp::log::alevel::all);
    server_.clear_error_channels(websocketpp::log::elevel::all);
    server_.set_error_channels(websocketpp::log::elevel::fatal);
    server_.set_max_message_size(kLongestMessage);
    server_.set_close_handshake_timeout(kCloseWaitMs);
    server_.set_tcp_post_init_handler([this](Handle handle) { sendAtOnce(handle); });
    server_.set_http_handler([this](Handle handle) { serveFile(handle); });
    server_.set_validate_handler([this](Handle handle) { return fromThePage(handle); });
    server_.set_open_handler([this](Handle handle) { opened(handle); });
    server_.set_close_handler([this](Handle handle) { closed(handle); });
    server_.set_fail_handler([this](Handle handle) { closed(handle); });
    server_.set_message_handler([this](Handle handle, Server::message_ptr message) {
      received(handle, message->get_payload());
    });
  }

  // Listens on 127.0.0.1 only; false with `error` when the port is taken.
  bool listen(int port, std::string& error) {
    std::error_code code;
    server_.init_asio(&context_, code);
    if (!code) server_.set_reuse_addr(true);
    const asio::ip::tcp::endpoint local(asio::ip::make_address("127.0.0.1"),
                                        static_cast<unsigned short>(port));
    if (!code) server_.listen(local, code);
    if (!code) server_.start_accept(code);
    if (!code) port_ = server_.get_local_endpoint(code).port();
    if (code) {
      error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + code.message();
      return false;
    }
    return true;
  }
  int port() const { return port_; }

  void start() {
    thread_ = std::thread([this] {
      // The network thread runs beside the session: a settling does not
      // wait for it.
      Platform::leaveThreadOutOfRunnableCount("panel server");
      context_.run();
    });
  }
  // Closes the pages and ends the server's thread.
  void stop() {
    if (!thread_.joinable()) return;
    asio::post(context_, [this] {
      std::error_code ignored;
      server_.stop_listening(ignored);
      for (const auto& page : pages_)
        server_.close(page.first, websocketpp::close::status::going_away, "the session ended",
                      ignored);
      // A page that does not answer the close is not waited for long.
      auto timer = std::make_shared<asio::steady_timer>(context_, std::chrono::seconds(2));
      timer->async_wait([this, timer](const std::error_code&) { context_.stop(); });
    });
    thread_.join();
  }

  // From the session thread.
  void transcriptLine(std::string text) {
    asio::post(context_, [this, text = std::move(text)] {
      history_.push_back(text);
      if (history_.size() > kHistoryLines) history_.pop_front();
      sendAll(json{{"type", "line"}, {"text", text}}.dump());
    });
  }
  void state(std::string text) {
    asio::post(context_, [this, text = std::move(text)] {
      state_ = text;
      sendAll(stateMessage(text));
    });
  }
  void reply(Handle to, std::string text) {
    asio::post(context_, [this, to, text = std::move(text)] { send(to, text); });
  }

 private:
  using Server = websocketpp::server<PanelConfig>;
  // What the server keeps of an open page: how many of its messages in a
  // row were refused as busy, told in the log as one line.
  struct Page {
    std::size_t busy = 0;
  };

  // The names this server goes by; anything else in a Host or Origin header
  // is another site reaching for it through the browser.
  bool ours(const std::string& host) const {
    const std::string port = ":" + std::to_string(port_);
    return host == "127.0.0.1" + port || host == "localhost" + port;
  }

  // A step's answer goes out as it is written, not held back behind the
  // step's transcript lines until the page acknowledges them (the page
  // delays its acknowledgement by up to 40 ms).
  void sendAtOnce(Handle handle) {
    std::error_code failed;
    Server::connection_ptr connection = server_.get_con_from_hdl(handle, failed);
    if (!failed) connection->get_socket().set_option(asio::ip::tcp::no_delay(true), failed);
  }

  void serveFile(Handle handle) {
    Server::connection_ptr connection = server_.get_con_from_hdl(handle);
    if (!ours(connection->get_request_header("Host"))) {
      connection->set_status(websocketpp::http::status_code::forbidden);
      return;
    }
    if (connection->get_request().get_method() != "GET") {
      connection->set_status(websocketpp::http::status_code::method_not_allowed);
      return;
    }
    std::string path = connection->get_resource();
    path = path.substr(0, path.find_first_of("?#"));
    if (path == "/") path = "/index.html";
    const PanelFile* file = findPanelFile(path.c_str());
    if (file == nullptr) {
      connection->set_status(websocketpp::http::status_code::not_found);
      connection->set_body("not found\n");
      return;
    }
    connection->set_status(websocketpp::http::status_code::ok);
    connection->append_header("Content-Type", file->contentType);
    connection->append_header("Cache-Control", "no-store");
    connection->set_body(std::string(reinterpret_cast<const char*>(file->data), file->size));
  }

  bool fromThePage(Handle handle) {
    Server::connection_ptr connection = server_.get_con_from_hdl(handle);
    const std::string origin = connection->get_origin();
    return ours(connection->get_request_header("Host")) &&
           (origin.empty() || origin == "http://127.0.0.1:" + std::to_string(port_) ||
            origin == "http://localhost:" + std::to_string(port_));
  }

  void opened(Handle handle) {
    if (pages_.size() >= kMostPages) {
      std::fprintf(stderr, "qj412-host: panel: refused a page: %zu pages are open already\n",
                   pages_.size());
      send(handle,
           errorMessage("", "too many pages are open: at most " + std::to_string(kMostPages) +
                                "; close one and load this page again"));
      std::error_code ignored;
      server_.close(handle, websocketpp::close::status::try_again_later, "too many pages", ignored);
      return;
    }
    pages_.emplace(handle, Page{});
    json hello{{"type", "hello"},
               {"controls", controls_},
               {"transcript", std::vector<std::string>(history_.begin(), history_.end())}};
    send(handle, hello.dump());
    if (!state_.empty()) send(handle, stateMessage(state_));
  }

  void closed(Handle handle) {
    const auto page = pages_.find(handle);
    if (page == pages_.end()) return;
    tellBusy(page->second);
    pages_.erase(page);
  }

  void received(Handle handle, const std::string& text) {
    const auto page = pages_.find(handle);
    if (page == pages_.end() || !isOpen(handle)) return;
    if (inbox_.put({handle, text})) {
      tellBusy(page->second);
      return;
    }
    const std::string why =
        "busy: " + std::to_string(kMostWaitingPerPage) + " steps of this page wait; not run";
    if (page->second.busy++ == 0) logRefusal(text, why);
    send(handle, errorMessage(printable(stepOf(text)), why));
  }
  // The refusals as busy that the log has not told yet.
  void tellBusy(Page& page) {
    if (page.busy > 1)
      std::fprintf(stderr,
                   "qj412-host: panel: refused %zu messages of that page in a row as busy\n",
                   page.busy);
    page.busy = 0;
  }

  bool isOpen(Handle handle) {
    std::error_code failed;
    Server::connection_ptr page = server_.get_con_from_hdl(handle, failed);
    return !failed && page->get_state() == websocketpp::session::state::open;
  }

  // A page that lets more than kMostUnsentBytes wait is closed: what it
  // does not read would otherwise pile up here without end.
  void send(Handle to, const std::string& text) {
    std::error_code failed;
    Server::connection_ptr page = server_.get_con_from_hdl(to, failed);
    if (failed || page->get_state() != websocketpp::session::state::open) return;
    const std::size_t unsent = page->get_buffered_amount();
    if (unsent + text.size() > kMostUnsentBytes) {
      std::fprintf(stderr,
                   "qj412-host: panel: closed a page that does not read what it is sent "
                   "(%zu bytes unsent)\n",
                   unsent);
      page->close(websocketpp::close::status::policy_violation,
                  "the page does not read what it is sent", failed);
      return;
    }
    page->send(text, websocketpp::frame::opcode::text);
  }
  void sendAll(const std::string& text) {
    for (const auto& page : pages_) send(page.first, text);
  }

  Inbox& inbox_;
  std::vector<std::string> controls_;
  asio::io_context context_;
  Server server_;
  std::thread thread_;
  int port_ = 0;
  std::map<Handle, Page, std::owner_less<Handle>> pages_;
  std::deque<std::string> history_;
  std::string state_;
};

PanelServer::PanelServer(Inbox& inbox, std::vector<std::string> controls)
    : impl_(std::make_unique<Impl>(inbox, std::move(controls))) {}
PanelServer::~PanelServer() { impl_->stop(); }
bool PanelServer::listen(int port, std::string& error) { return impl_->listen(port, error); }
int PanelServer::port() const { return impl_->port(); }
void PanelServer::start() { impl_->start(); }
void PanelServer::stop() { impl_->stop(); }
void PanelServer::transcriptLine(std::string text) { impl_->transcriptLine(std::move(text)); }
void PanelServer::state(std::string json) { impl_->state(std::move(json)); }
void PanelServer::reply(PageHandle to, std::string json) { impl_->reply(to, std::move(json)); }

}  // namespace Corvalune::Host
