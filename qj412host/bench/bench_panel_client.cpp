// websocketpp 0.8 does not build as C++20; this file, which alone of the
// bench includes it, is C++17 and sees none of the module's headers.

#include "qj412host/bench/bench_panel_client.h"

#include <asio.hpp>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_no_tls_client.hpp>

namespace Corvalune::Host {

namespace {

using Client = websocketpp::client<websocketpp::config::asio_client>;
using Handle = websocketpp::connection_hdl;

}  // namespace

// Everything of websocketpp runs on the client's own thread; the bench's
// thread takes the messages from a queue.
class PanelClient::Impl {
 public:
  Impl() {
    client_.clear_access_channels(websocketpp::log::alevel::all);
    client_.clear_error_channels(websocketpp::log::elevel::all);
    std::error_code ignored;
    client_.init_asio(&context_, ignored);
    // As a browser's: each message goes out as it is written.
    client_.set_tcp_post_init_handler([this](Handle handle) {
      std::error_code failed;
      Client::connection_ptr connection = client_.get_con_from_hdl(handle, failed);
      if (!failed) connection->get_socket().set_option(asio::ip::tcp::no_delay(true), failed);
    });
    client_.start_perpetual();
    thread_ = std::thread([this] { context_.run(); });
  }
  ~Impl() {
    close();
    client_.stop_perpetual();
    context_.stop();
    thread_.join();
  }

  bool connect(int port, int timeoutMs) {
    std::error_code failed;
    Client::connection_ptr connection =
        client_.get_connection("ws://127.0.0.1:" + std::to_string(port) + "/live", failed);
    if (failed) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    // The handlers of an earlier try that failed change nothing.
    const int attempt = ++attempt_;
    state_ = State::connecting;
    connection->set_open_handler([this, attempt](Handle) { setState(attempt, State::open); });
    connection->set_fail_handler([this, attempt](Handle) { setState(attempt, State::closed); });
    connection->set_close_handler([this, attempt](Handle) { setState(attempt, State::closed); });
    connection->set_message_handler([this](Handle, Client::message_ptr message) {
      bool wasEmpty = false;
      {
        std::lock_guard<std::mutex> held(mutex_);
        wasEmpty = received_.empty();
        received_.push_back({message->get_payload(), Clock::now()});
      }
      // A reader waits for a message only on an empty queue: while it is
      // behind (a flood's thousands of answers), nobody is woken, which
      // under Wine costs a call to the server each time.
      if (wasEmpty) changed_.notify_all();
    });
    page_ = connection->get_handle();
    asio::post(context_, [this, connection] { client_.connect(connection); });
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                      [this] { return state_ != State::connecting; });
    return state_ == State::open;
  }

  void send(std::string text) {
    asio::post(context_, [this, text = std::move(text)] {
      std::error_code ignored;
      client_.send(page_, text, websocketpp::frame::opcode::text, ignored);
    });
  }

  long long unsentBytes(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    const int asked = ++unsentAsked_;
    asio::post(context_, [this, asked] {
      std::error_code failed;
      Client::connection_ptr connection = client_.get_con_from_hdl(page_, failed);
      const long long unsent =
          failed ? 0 : static_cast<long long>(connection->get_buffered_amount());
      {
        std::lock_guard<std::mutex> held(mutex_);
        unsentTold_ = asked;
        unsent_ = unsent;
      }
      changed_.notify_all();
    });
    const bool told = changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                        [this, asked] { return unsentTold_ == asked; });
    return told ? unsent_ : -1;
  }

  // The reader takes what has come all at once and reads it without the
  // lock: after a flood, thousands of answers would otherwise take the lock
  // once each against the network thread's pushes, and under Wine a lock
  // that is contended waits through the server.
  bool next(Message& message, int timeoutMs) {
    if (taken_.empty()) {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                        [this] { return !received_.empty() || state_ == State::closed; });
      if (received_.empty()) return false;
      taken_.swap(received_);
    }
    message = std::move(taken_.front());
    taken_.pop_front();
    return true;
  }

  void close() {
    asio::post(context_, [this] {
      std::error_code ignored;
      client_.close(page_, websocketpp::close::status::normal, "the bench is done", ignored);
    });
  }

 private:
  enum class State { connecting, open, closed };

  void setState(int attempt, State state) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (attempt != attempt_) return;
      state_ = state;
    }
    changed_.notify_all();
  }

  asio::io_context context_;
  Client client_;
  std::thread thread_;
  Handle page_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Message> received_;
  // The reader's own: what it took from `received_` and has not read yet.
  std::deque<Message> taken_;
  State state_ = State::closed;
  int attempt_ = 0;
  int unsentAsked_ = 0;
  int unsentTold_ = 0;
  long long unsent_ = 0;
};

PanelClient::PanelClient() : impl_(std::make_unique<Impl>()) {}
PanelClient::~PanelClient() = default;

int PanelClient::freePort() {
  asio::io_context context;
  asio::ip::tcp::acceptor acceptor(context);
  std::error_code failed;
  const asio::ip::tcp::endpoint local(asio::ip::make_address("127.0.0.1"), 0);
  acceptor.open(local.protocol(), failed);
  if (!failed) acceptor.bind(local, failed);
  const int port = failed ? 0 : acceptor.local_endpoint(failed).port();
  return failed ? 0 : port;
}

bool PanelClient::connect(int port, int timeoutMs) { return impl_->connect(port, timeoutMs); }
void PanelClient::send(std::string text) { impl_->send(std::move(text)); }
long long PanelClient::unsentBytes(int timeoutMs) { return impl_->unsentBytes(timeoutMs); }
bool PanelClient::next(Message& message, int timeoutMs) { return impl_->next(message, timeoutMs); }
void PanelClient::close() { impl_->close(); }

}  // namespace Corvalune::Host
