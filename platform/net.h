#pragma once
// HTTP on the event thread, a bounded blocking GET, URL escaping and percent-decoding.
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform::net {

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  int timeoutMs = 0;  // the whole exchange, from sending to the last byte; 0: the default of 60 s
};
// Why an exchange gave no answer.
enum class Failure {
  None,
  NoConnection,  // refused, unreachable, cut off before the answer was whole, cancelled
  TimedOut,      // the answer was not whole within the time-out
  TooLarge,      // the head or the body passed its limit; reading stopped there
  Malformed,     // what came back is not HTTP
};
struct Response {
  bool isError = false;  // no answer: see failure
  int status = 0;
  std::string text;
  Failure failure = Failure::None;
};
// The limits of an answer, checked while it is read.
inline constexpr std::size_t kMaxHeadBytes = 64 * 1024;
inline constexpr std::size_t kMaxBodyBytes = 8 * 1024 * 1024;

// The callback runs later, on the event thread, unless the engine has gone.
void request(const Request& r, std::function<void(const Response&)> done);
// The same, with shownURL in the request log instead of the URL (a signed URL carries credentials).
void request(const Request& r, std::function<void(const Response&)> done, const std::string& shownURL);
// Blocks the event thread until the answer or the time-out; nothing else runs meanwhile.
Response blockingGet(const std::string& url, int timeoutMs);
int inFlight();

// Letters, digits and "_" pass; every other byte becomes "%" and two lower-case hex digits.
std::string escape(const std::string& s);
// Replaces only "%" followed by two hex digits; every other "%" and "+" stay.
std::string percentDecode(const std::string& s);

}  // namespace platform::net
