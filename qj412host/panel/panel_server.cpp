// websocketpp 0.8 does not build as C++20; this file, which alone includes
// it, is C++17 and sees none of the module's headers.

#include "qj412host/panel/panel_server.h"

#include <asio.hpp>
#include <chrono>
#include <csignal>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/server.hpp>

#include "qj412host/panel/panel_files.h"

namespace Corvalune::Host {

namespace {

using nlohmann::json;

// How much of the transcript a page that connects later is given, and the
// longest message a page may send.
constexpr std::size_t kHistoryLines = 2000;
constexpr std::size_t kLongestMessage = 4096;

std::string stateMessage(const std::string& state) {
  return "{\"type\":\"state\",\"state\":" + state + "}";
}

}  // namespace

// --- Inbox ---------------------------------------------------------------------------

void Inbox::put(PageInput input) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    inputs_.push_back(std::move(input));
  }
  ready_.notify_all();
}

void Inbox::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
}

bool Inbox::stopping() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopping_;
}

std::deque<PageInput> Inbox::take(int milliseconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  ready_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                  [this] { return stopping_ || !inputs_.empty(); });
  std::deque<PageInput> taken;
  taken.swap(inputs_);
  return taken;
}

// --- PanelServer -----------------------------------------------------------------------

// Everything of websocketpp runs on the server's own thread; the session
// thread reaches it only by posting.
class PanelServer::Impl {
 public:
  using Handle = websocketpp::connection_hdl;

  Impl(Inbox& inbox, std::vector<std::string> controls)
      : inbox_(inbox), controls_(std::move(controls)), signals_(context_, SIGINT, SIGTERM) {
    server_.clear_access_channels(websocketpp::log::alevel::all);
    server_.clear_error_channels(websocketpp::log::elevel::all);
    server_.set_error_channels(websocketpp::log::elevel::fatal);
    server_.set_max_message_size(kLongestMessage);
    server_.set_http_handler([this](Handle handle) { serveFile(handle); });
    server_.set_validate_handler([this](Handle handle) { return fromThePage(handle); });
    server_.set_open_handler([this](Handle handle) { opened(handle); });
    server_.set_close_handler([this](Handle handle) { pages_.erase(handle); });
    server_.set_fail_handler([this](Handle handle) { pages_.erase(handle); });
    server_.set_message_handler([this](Handle handle, Server::message_ptr message) {
      inbox_.put({handle, message->get_payload()});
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
    signals_.async_wait([this](const std::error_code& failed, int) {
      if (!failed) inbox_.stop();
    });
    return true;
  }
  int port() const { return port_; }

  void start() {
    thread_ = std::thread([this] { context_.run(); });
  }
  // Closes the pages and ends the server's thread.
  void stop() {
    if (!thread_.joinable()) return;
    asio::post(context_, [this] {
      std::error_code ignored;
      signals_.cancel(ignored);
      server_.stop_listening(ignored);
      for (const Handle& page : pages_)
        server_.close(page, websocketpp::close::status::going_away, "the session ended", ignored);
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
  using Server = websocketpp::server<websocketpp::config::asio>;

  // The names this server goes by; anything else in a Host or Origin header
  // is another site reaching for it through the browser.
  bool ours(const std::string& host) const {
    const std::string port = ":" + std::to_string(port_);
    return host == "127.0.0.1" + port || host == "localhost" + port;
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
    pages_.insert(handle);
    json hello{{"type", "hello"},
               {"controls", controls_},
               {"transcript", std::vector<std::string>(history_.begin(), history_.end())}};
    send(handle, hello.dump());
    if (!state_.empty()) send(handle, stateMessage(state_));
  }

  void send(Handle to, const std::string& text) {
    std::error_code ignored;
    server_.send(to, text, websocketpp::frame::opcode::text, ignored);
  }
  void sendAll(const std::string& text) {
    for (const Handle& page : pages_) send(page, text);
  }

  Inbox& inbox_;
  std::vector<std::string> controls_;
  asio::io_context context_;
  asio::signal_set signals_;
  Server server_;
  std::thread thread_;
  int port_ = 0;
  std::set<Handle, std::owner_less<Handle>> pages_;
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
