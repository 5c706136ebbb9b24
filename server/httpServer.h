#pragma once
// The HTTP/1.1 server under both services (search and the social stand-ins): many connections on
// a few threads, kept alive and pipelined, each request head bounded in time and size.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvena::server {

struct HttpRequest {
  std::string method;
  std::string target;  // as sent, query string included
  std::string path;    // the target before "?", percent-decoded
  std::string host;    // the Host header; empty when none
  std::string remoteAddr, localAddr;
  std::vector<std::pair<std::string, std::string>> headers;  // as received, in order
  std::string body;

  // The first header of that name (names compare without case); empty when none.
  std::string header(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::string contentType;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

struct HttpServerOptions {
  std::string host = "127.0.0.1";
  int port = 0;  // 0: any free port
  int threads = 4;  // run the handler; connections waiting on their clients take none
  // The whole request head (and body) must arrive within this time of the request's first
  // byte, or of the end of the previous answer on a kept-alive connection; writing an answer
  // gets as long.
  std::chrono::milliseconds timeout{5000};
  std::size_t maxHeadBytes = 16 * 1024;  // request line and headers; past it: 431
  std::size_t maxBodyBytes = 64 * 1024;  // past it: 413
};

class HttpServer {
 public:
  // Fills the response for a request. An exception answers 500.
  using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;
  // Called once per answer, as it is sent; `elapsed` is the
  // handler's time, negative when the request never reached it.
  using Logger = std::function<void(const HttpRequest&, const HttpResponse&, std::chrono::microseconds elapsed)>;
  // Called with a line when something goes wrong outside any request.
  using ErrorLog = std::function<void(const std::string&)>;

  HttpServer(HttpServerOptions options, Handler handler, Logger logger, ErrorLog errors);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Opens the listening socket; the port, or -1.
  int bind();
  // Serves until stop(); false when there is no listening socket.
  bool run();
  // From any thread, before or during run().
  void stop();

  struct Impl;  // the source's own; its connections reach it

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvena::server
