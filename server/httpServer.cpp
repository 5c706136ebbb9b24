#include "server/httpServer.h"

#include <sys/resource.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <optional>
#include <thread>

#include "text/percent.h"

namespace orvena::server {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// Each connection waiting on a slow client costs a descriptor and no thread: let the
// process have as many descriptors as it may.
void raiseDescriptorLimit() {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
  }
}

bool isParseError(const beast::error_code& ec) {
  return ec.category() == http::make_error_code(http::error::bad_target).category();
}

}  // namespace

std::string HttpRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (beast::iequals(n, beast::string_view(name.data(), name.size()))) return v;
  return {};
}

struct HttpServer::Impl {
  Impl(HttpServerOptions o, Handler h, Logger l, ErrorLog e)
      : options(std::move(o)),
        handler(std::move(h)),
        logger(std::move(l)),
        errors(std::move(e)),
        contexts(makeContexts(std::max(1, options.threads))),
        acceptor(*contexts[0]),
        retryTimer(*contexts[0]) {}

  // One event loop per thread, each connection on one of them: threads sharing one loop
  // queue on its lock and wake each other for every handler.
  static std::vector<std::unique_ptr<net::io_context>> makeContexts(int n) {
    std::vector<std::unique_ptr<net::io_context>> v;
    for (int i = 0; i < n; ++i) v.push_back(std::make_unique<net::io_context>(1));
    return v;
  }

  void accept();

  HttpServerOptions options;
  Handler handler;
  Logger logger;
  ErrorLog errors;
  std::vector<std::unique_ptr<net::io_context>> contexts;
  std::size_t nextContext = 0;  // touched by the accepting loop only
  tcp::acceptor acceptor;
  net::steady_timer retryTimer;
  int boundPort = -1;
  std::atomic<bool> stopRequested{false};
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, HttpServer::Impl& server) : stream_(std::move(socket)), server_(server) {}

  auto executor() { return stream_.get_executor(); }

  void start() {
    beast::error_code ec;
    auto remote = stream_.socket().remote_endpoint(ec);
    if (!ec) remoteAddr_ = remote.address().to_string();
    auto local = stream_.socket().local_endpoint(ec);
    if (!ec) localAddr_ = local.address().to_string();
    read();
  }

 private:
  void read() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_.options.maxHeadBytes));
    parser_->body_limit(server_.options.maxBodyBytes);
    // One deadline for the whole request, however its bytes trickle in.
    stream_.expires_after(server_.options.timeout);
    http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&Session::onRead, shared_from_this()));
  }

  void onRead(beast::error_code ec, std::size_t) {
    if (ec == http::error::header_limit) return refuse(431, "request head over 16 kB");
    if (ec == http::error::body_limit) return refuse(413, "request body too large");
    if (ec && isParseError(ec) && ec != http::error::end_of_stream && ec != http::error::partial_message)
      return refuse(400, "bad request");
    if (ec) return close();  // gone, timed out or cut off: no one to answer

    const auto& req = parser_->get();
    HttpRequest q;
    q.method = std::string(req.method_string());
    q.target = std::string(req.target());
    q.path = text::percent::decode(q.target.substr(0, q.target.find('?')));  // "+" stays, as in any path
    q.host = std::string(req[http::field::host]);
    q.remoteAddr = remoteAddr_;
    q.localAddr = localAddr_;
    for (const auto& field : req) q.headers.emplace_back(field.name_string(), field.value());
    q.body = req.body();
    const bool head = req.method() == http::verb::head;
    HttpResponse a;
    auto started = std::chrono::steady_clock::now();
    try {
      server_.handler(q, a);
    } catch (const std::exception& e) {
      if (server_.errors) server_.errors(std::string("internal error: ") + e.what());
      a = HttpResponse{500, "text/plain; charset=utf-8", "internal error\n", {}};
    } catch (...) {
      if (server_.errors) server_.errors("internal error: unknown");
      a = HttpResponse{500, "text/plain; charset=utf-8", "internal error\n", {}};
    }
    auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    send(std::move(q), std::move(a), req.keep_alive(), req.version(), head, elapsed);
  }

  void refuse(int status, const char* why) {
    HttpRequest q;
    q.remoteAddr = remoteAddr_;
    q.localAddr = localAddr_;
    send(std::move(q), HttpResponse{status, "text/plain; charset=utf-8", std::string(why) + "\n", {}}, false, 11,
         false, std::chrono::microseconds(-1));
  }

  void send(HttpRequest q, HttpResponse a, bool keepAlive, unsigned version, bool head,
            std::chrono::microseconds elapsed) {
    res_ = {};
    res_.version(version);
    res_.result(static_cast<unsigned>(a.status));
    if (!a.contentType.empty()) res_.set(http::field::content_type, a.contentType);
    for (const auto& [name, value] : a.headers) res_.set(name, value);
    res_.keep_alive(keepAlive);
    res_.content_length(a.body.size());
    if (!head) res_.body() = a.body;
    close_ = !keepAlive;
    // Logged before the answer goes out, so a client's requests are logged in their order.
    if (server_.logger) server_.logger(q, a, elapsed);
    stream_.expires_after(server_.options.timeout);
    http::async_write(stream_, res_, beast::bind_front_handler(&Session::onWrite, shared_from_this()));
  }

  void onWrite(beast::error_code ec, std::size_t) {
    if (ec || close_) return close();
    read();  // what the client sent meanwhile is in buffer_: pipelined requests follow in order
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  http::response<http::string_body> res_;
  HttpServer::Impl& server_;
  std::string remoteAddr_, localAddr_;
  bool close_ = false;
};

}  // namespace

void HttpServer::Impl::accept() {
  net::io_context& home = *contexts[nextContext++ % contexts.size()];
  acceptor.async_accept(home, [this](beast::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
    if (ec) {
      // Out of descriptors, most likely: wait for connections to close rather than spin.
      if (errors) errors("cannot accept a connection: " + ec.message());
      retryTimer.expires_after(std::chrono::milliseconds(50));
      retryTimer.async_wait([this](beast::error_code e) {
        if (!e) accept();
      });
      return;
    }
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    // Started on its own loop, which runs all its handlers from then on.
    auto session = std::make_shared<Session>(std::move(socket), *this);
    net::post(session->executor(), [session] { session->start(); });
    accept();
  });
}

HttpServer::HttpServer(HttpServerOptions options, Handler handler, Logger logger, ErrorLog errors)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(handler), std::move(logger), std::move(errors))) {}

HttpServer::~HttpServer() {
  stop();
  beast::error_code ignored;
  impl_->acceptor.close(ignored);
}

int HttpServer::bind() {
  auto& o = impl_->options;
  raiseDescriptorLimit();
  beast::error_code ec;
  tcp::resolver resolver(*impl_->contexts[0]);
  auto found = resolver.resolve(o.host, std::to_string(o.port), tcp::resolver::passive | tcp::resolver::numeric_service, ec);
  if (ec || found.empty()) return -1;
  const tcp::endpoint endpoint = found.begin()->endpoint();
  auto& a = impl_->acceptor;
  a.open(endpoint.protocol(), ec);
  // The address may be reused at once after a restart; the port is never shared.
  if (!ec) a.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) a.bind(endpoint, ec);
  if (!ec) a.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    a.close(ec);
    return -1;
  }
  impl_->boundPort = a.local_endpoint(ec).port();
  return ec ? -1 : impl_->boundPort;
}

bool HttpServer::run() {
  if (impl_->boundPort <= 0) return false;
  if (impl_->stopRequested) return true;
  impl_->accept();
  // Loops without a connection yet wait for one, until stop.
  std::vector<net::executor_work_guard<net::io_context::executor_type>> keep;
  for (auto& c : impl_->contexts) keep.push_back(net::make_work_guard(*c));
  std::vector<std::thread> workers;
  for (std::size_t i = 1; i < impl_->contexts.size(); ++i)
    workers.emplace_back([this, i] { impl_->contexts[i]->run(); });
  impl_->contexts[0]->run();
  for (auto& t : workers) t.join();
  return true;
}

void HttpServer::stop() {
  impl_->stopRequested = true;
  for (auto& c : impl_->contexts) c->stop();
}

}  // namespace orvena::server
