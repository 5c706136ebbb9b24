#pragma once
// HTTP on the event thread, a bounded blocking GET, URL escaping and percent-decoding.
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
  int timeoutMs = 0;  // no answer within it counts as an error; 0: the default of 60 s
};
struct Response {
  bool isError = false;  // no answer: refused, unreachable, timed out, cancelled
  int status = 0;
  std::string text;
};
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
