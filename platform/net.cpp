#include "platform/net.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QTimer>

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
}  // namespace

void request(const Request& r, std::function<void(const Response&)> done) { request(r, std::move(done), r.url); }

void request(const Request& r, std::function<void(const Response&)> done, const std::string& shownURL) {
  auto& s = engineState();
  s.requests.push_back({r.method, shownURL});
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
