#include "platform/net.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

#include <optional>
#include <thread>

#include "platform/device.h"
#include "platform/engine_p.h"

namespace platform::net {

namespace {
QUrl toUrl(const std::string& url) { return QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode); }

Response collect(QNetworkReply* reply) {
  Response r;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // An HTTP answer of any status is a response; only a missing answer is an error.
  r.isError = !status.isValid();
  r.status = status.isValid() ? status.toInt() : 0;
  const QByteArray body = reply->readAll();
  r.text.assign(body.constData(), std::size_t(body.size()));
  return r;
}

constexpr int kTransferTimeoutMs = 60000;

// A plain-http exchange written by hand: QUrl would normalise the escapes of the request
// target (upper-case hex, "%2d" back to "-"), and the search service is asked byte for byte.
struct Target {
  std::string host, hostHeader, path;
  quint16 port = 80;
};
std::optional<Target> plainHttpTarget(const std::string& url) {
  static const std::string scheme = "http://";
  if (url.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
  const std::size_t start = scheme.size(), slash = url.find_first_of("/?", start);
  Target t;
  t.hostHeader = url.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
  t.path = slash == std::string::npos ? "/" : url.substr(slash);
  if (t.path[0] == '?') t.path = "/" + t.path;
  if (t.hostHeader.empty() || t.hostHeader.find_first_of("@[] \r\n") != std::string::npos) return std::nullopt;
  if (t.path.find_first_of(" \r\n") != std::string::npos) return std::nullopt;
  const std::size_t colon = t.hostHeader.rfind(':');
  t.host = t.hostHeader.substr(0, colon);
  if (colon != std::string::npos) {
    char* end = nullptr;
    const long port = std::strtol(t.hostHeader.c_str() + colon + 1, &end, 10);
    if (!end || *end || port <= 0 || port > 65535) return std::nullopt;
    t.port = quint16(port);
  }
  return t;
}

// Splits a complete answer into status and body; none while more bytes are needed.
std::optional<Response> parseAnswer(const std::string& in, bool closed) {
  const std::size_t headEnd = in.find("\r\n\r\n");
  if (headEnd == std::string::npos) return std::nullopt;
  Response r;
  if (in.compare(0, 5, "HTTP/") != 0) return Response{true, 0, ""};
  const std::size_t sp = in.find(' ');
  r.status = sp == std::string::npos ? 0 : std::atoi(in.c_str() + sp + 1);
  std::string head = in.substr(0, headEnd);
  for (auto& c : head) c = char(std::tolower(static_cast<unsigned char>(c)));
  const std::string body = in.substr(headEnd + 4);
  auto header = [&](const std::string& name) -> std::optional<std::string> {
    const std::size_t at = head.find("\r\n" + name + ":");
    if (at == std::string::npos) return std::nullopt;
    const std::size_t from = at + 3 + name.size(), to = head.find("\r\n", from);
    std::string v = head.substr(from, to == std::string::npos ? std::string::npos : to - from);
    while (!v.empty() && v.front() == ' ') v.erase(v.begin());
    return v;
  };
  if (auto te = header("transfer-encoding"); te && te->find("chunked") != std::string::npos) {
    std::size_t pos = 0;
    std::string out;
    for (;;) {
      const std::size_t eol = body.find("\r\n", pos);
      if (eol == std::string::npos) return closed ? std::optional<Response>(Response{true, 0, ""}) : std::nullopt;
      const unsigned long size = std::strtoul(body.c_str() + pos, nullptr, 16);
      if (size == 0) break;
      if (body.size() < eol + 2 + size + 2) return closed ? std::optional<Response>(Response{true, 0, ""}) : std::nullopt;
      out.append(body, eol + 2, size);
      pos = eol + 2 + size + 2;
    }
    r.text = std::move(out);
    return r;
  }
  if (auto cl = header("content-length")) {
    const std::size_t n = std::strtoul(cl->c_str(), nullptr, 10);
    if (body.size() < n) return closed ? std::optional<Response>(Response{true, 0, ""}) : std::nullopt;
    r.text = body.substr(0, n);
    return r;
  }
  if (!closed) return std::nullopt;
  r.text = body;
  return r;
}

// On a thread of its own, as the toolkit's own HTTP runs: the exchange goes on while the event
// thread is blocked, and the answer is delivered on the event thread afterwards.
void plainHttpRequest(const Target& t, const Request& r, std::function<void(const Response&)> done) {
  auto& s = engineState();
  ++s.inFlight;
  std::string req = r.method + " " + t.path + " HTTP/1.1\r\nHost: " + t.hostHeader + "\r\nConnection: close\r\n";
  for (const auto& [k, v] : r.headers) req += k + ": " + v + "\r\n";
  if (!r.body.empty() || (r.method != "GET" && r.method != "HEAD")) req += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  req += "\r\n" + r.body;
  std::weak_ptr<bool> alive = s.alive;
  const int limit = r.timeoutMs > 0 ? r.timeoutMs : kTransferTimeoutMs;
  QObject* home = s.nam.get();  // answers are delivered on its thread; it goes with the engine
  // Threads of finished exchanges are joined before another starts.
  std::erase_if(s.httpThreads, [](Engine::State::HttpThread& h) {
    if (!*h.finished) return false;
    h.thread.join();
    return true;
  });
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::thread worker([t, req = std::move(req), alive, limit, home, stop = s.httpStop, finished,
                      done = std::move(done)]() mutable {
    struct Mark {
      std::shared_ptr<std::atomic<bool>> f;
      ~Mark() { *f = true; }
    } mark{finished};
    Response resp{true, 0, ""};
    {
      constexpr int kSliceMs = 20;  // how often a wait looks whether the engine is going
      QTcpSocket sock;
      QElapsedTimer clock;
      clock.start();
      auto timedOut = [&] { return clock.elapsed() >= limit || *stop; };
      sock.connectToHost(QString::fromStdString(t.host), t.port);
      bool connected = false;
      while (!timedOut() && sock.state() != QAbstractSocket::UnconnectedState)
        if ((connected = sock.waitForConnected(kSliceMs))) break;
      if (connected) {
        sock.write(req.data(), qint64(req.size()));
        std::string buf;
        for (;;) {
          if (auto a = parseAnswer(buf, false)) {
            resp = *a;
            break;
          }
          if (timedOut()) break;
          if (!sock.waitForReadyRead(kSliceMs)) {
            if (sock.state() == QAbstractSocket::ConnectedState) continue;  // nothing yet
            const QByteArray rest = sock.readAll();
            buf.append(rest.constData(), std::size_t(rest.size()));
            resp = parseAnswer(buf, true).value_or(resp);
            break;
          }
          const QByteArray b = sock.readAll();
          buf.append(b.constData(), std::size_t(b.size()));
        }
      }
    }
    if (*stop) return;
    QMetaObject::invokeMethod(
        home,
        [alive, done = std::move(done), resp]() {
          auto a = alive.lock();
          if (!a || !*a) return;
          --engineState().inFlight;
          if (done) done(resp);
        },
        Qt::QueuedConnection);
  });
  s.httpThreads.push_back({std::move(worker), finished});
}
}  // namespace

void request(const Request& r, std::function<void(const Response&)> done) { request(r, std::move(done), r.url); }

void request(const Request& r, std::function<void(const Response&)> done, const std::string& shownURL) {
  auto& s = engineState();
  s.requests.push_back({r.method, shownURL});
  if (auto t = plainHttpTarget(r.url)) return plainHttpRequest(*t, r, std::move(done));
  QNetworkRequest q(toUrl(r.url));
  q.setTransferTimeout(r.timeoutMs > 0 ? r.timeoutMs : kTransferTimeoutMs);
  for (const auto& [k, v] : r.headers) q.setRawHeader(QByteArray::fromStdString(k), QByteArray::fromStdString(v));
  QNetworkReply* reply = s.nam->sendCustomRequest(q, QByteArray::fromStdString(r.method),
                                                  QByteArray::fromStdString(r.body));
  ++s.inFlight;
  std::weak_ptr<bool> alive = s.alive;
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, alive, done = std::move(done)]() {
    reply->deleteLater();
    auto a = alive.lock();
    if (!a || !*a) return;
    auto& st = engineState();
    --st.inFlight;
    const Response resp = collect(reply);
    if (done) done(resp);
  });
}

Response blockingGet(const std::string& url, int timeoutMs) {
  engineState().requests.push_back({"GET", url});
  // A private thread with its own loop: the event thread stays blocked and delivers nothing meanwhile.
  Response out;
  out.isError = true;
  std::thread t([&]() {
    QEventLoop loop;
    QNetworkAccessManager nam;
    QNetworkRequest q(toUrl(url));
    q.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = nam.get(q);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    if (!reply->isFinished()) loop.exec();
    if (reply->isFinished()) out = collect(reply);
    else reply->abort();
    delete reply;
  });
  t.join();
  return out;
}

int inFlight() { return engineState().inFlight; }

std::string escape(const std::string& s) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() * 3);
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string percentDecode(const std::string& s) {
  auto hexv = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      const int hi = i + 1 < s.size() ? hexv(s[i + 1]) : -1;
      const int lo = i + 2 < s.size() ? hexv(s[i + 2]) : -1;
      if (hi >= 0 && lo >= 0) {
        out += char(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

}  // namespace platform::net
