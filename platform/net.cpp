#include "platform/net.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QTimer>

#include <memory>
#include <thread>

#include "platform/device.h"
#include "platform/engine_p.h"
#include "text/percent.h"

namespace platform::net {

namespace {
// The toolkit may write escapes in another, equivalent form (upper-case hex, "%2d" as "-"):
// RFC 3986 makes them the same URI, and the request log keeps the URL as the app built it.
QUrl toUrl(const std::string& url) { return QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode); }

constexpr int kTransferTimeoutMs = 60000;
constexpr qint64 kReadAheadBytes = 256 * 1024;

struct Progress {
  std::string body;
  Failure stopped = Failure::None;  // why the exchange was cut short here
  bool finished = false;
  bool headOnly = false;  // a HEAD request: the answer has no body, whatever its length says
};

// A body shorter than its stated length: the toolkit reports some connections that end early,
// by a reset, as complete. Without a length, or when the toolkit decoded it, none is known.
bool cutShort(QNetworkReply& reply, const Progress& p) {
  const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (p.headOnly || status < 200 || status == 204 || status == 304) return false;
  if (reply.hasRawHeader("Content-Encoding")) return false;
  bool known = false;
  const qint64 length = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
  return known && qint64(p.body.size()) < length;
}

Response collect(QNetworkReply& reply, const Progress& p) {
  const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  Failure f = p.stopped;
  if (f == Failure::None) {
    const auto e = reply.error();
    // The network and proxy errors lie below the first content error; an HTTP answer of any
    // status is a response.
    if (e == QNetworkReply::TimeoutError) f = Failure::TimedOut;
    else if (e > QNetworkReply::NoError && e < QNetworkReply::ContentAccessDenied) f = Failure::NoConnection;
    else if (e == QNetworkReply::ProtocolFailure) f = Failure::Malformed;
    else if (!status.isValid()) f = Failure::NoConnection;
    else if (cutShort(reply, p)) f = Failure::NoConnection;
  }
  if (f != Failure::None) return {true, 0, "", f};
  return {false, status.toInt(), p.body, Failure::None};
}

// Sends r through nam and calls done once, on nam's thread, with what came back. The reply is
// the context of every handler, so they go with it and with the manager.
void exchange(QNetworkAccessManager& nam, const Request& r, std::function<void(const Response&)> done) {
  QNetworkRequest q(toUrl(r.url));
  for (const auto& [k, v] : r.headers) q.setRawHeader(QByteArray::fromStdString(k), QByteArray::fromStdString(v));
  QNetworkReply* reply =
      nam.sendCustomRequest(q, QByteArray::fromStdString(r.method), QByteArray::fromStdString(r.body));
  // The toolkit reads ahead only this far beyond what the handlers below have taken, so an
  // answer is cut close to its limit however fast it comes.
  reply->setReadBufferSize(kReadAheadBytes);
  auto p = std::make_shared<Progress>();
  p->headOnly = r.method == "HEAD";
  auto stop = [reply, p](Failure why) {
    if (p->stopped == Failure::None) p->stopped = why;
    reply->abort();
  };
  // The toolkit's own transfer time-out restarts with every byte; this one covers the whole exchange.
  auto* deadline = new QTimer(reply);
  deadline->setSingleShot(true);
  QObject::connect(deadline, &QTimer::timeout, reply, [stop] { stop(Failure::TimedOut); });
  deadline->start(r.timeoutMs > 0 ? r.timeoutMs : kTransferTimeoutMs);
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, p, stop] {
    std::size_t head = 0;
    for (const auto& [k, v] : reply->rawHeaderPairs()) head += std::size_t(k.size() + v.size()) + 4;
    bool known = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (head > kMaxHeadBytes || (known && !p->headOnly && length > qint64(kMaxBodyBytes))) stop(Failure::TooLarge);
  });
  // Each part is moved out as it arrives, so the body is copied once and never held past its limit.
  auto take = [reply, p, stop] {
    const qint64 n = reply->bytesAvailable();
    if (n <= 0) return;
    if (p->body.size() + std::size_t(n) > kMaxBodyBytes) return stop(Failure::TooLarge);
    const QByteArray b = reply->readAll();
    p->body.append(b.constData(), std::size_t(b.size()));
  };
  QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, p, take, done = std::move(done)] {
    if (p->finished) return;
    p->finished = true;
    reply->deleteLater();
    if (p->stopped == Failure::None) take();
    if (done) done(collect(*reply, *p));
  });
}
}  // namespace

void request(const Request& r, std::function<void(const Response&)> done) { request(r, std::move(done), r.url); }

void request(const Request& r, std::function<void(const Response&)> done, const std::string& shownURL) {
  auto& s = engineState();
  s.requests.push_back({r.method, shownURL});
  ++s.inFlight;
  std::weak_ptr<bool> alive = s.alive;
  exchange(*s.nam, r, [alive, done = std::move(done)](const Response& resp) {
    auto a = alive.lock();
    if (!a || !*a) return;
    --engineState().inFlight;
    if (done) done(resp);
  });
}

Response blockingGet(const std::string& url, int timeoutMs) {
  engineState().requests.push_back({"GET", url});
  // A private thread with its own loop: the event thread stays blocked and delivers nothing meanwhile.
  Response out{true, 0, "", Failure::NoConnection};
  std::thread t([&]() {
    QEventLoop loop;
    QNetworkAccessManager nam;
    nam.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    Request r;
    r.url = url;
    r.timeoutMs = timeoutMs;
    bool finished = false;
    exchange(nam, r, [&](const Response& resp) {
      out = resp;
      finished = true;
      loop.quit();
    });
    if (!finished) loop.exec();
  });
  t.join();
  return out;
}

int inFlight() { return engineState().inFlight; }

std::string escape(const std::string& s) {
  return text::percent::encode(s, text::percent::wordCharacter, text::percent::HexCase::lower);
}

std::string percentDecode(const std::string& s) { return text::percent::decode(s); }

}  // namespace platform::net
