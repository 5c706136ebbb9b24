#include "stories/storyReader.h"

#include "controls/retryBox.h"
#include "platform/clock.h"
#include "platform/native.h"
#include "shell/app.h"

namespace storyReader {

namespace {
const platform::XmlNode* firstChild(const platform::XmlNode& n, const std::string& name) {
  for (const auto& c : n.children)
    if (c.name == name) return &c;
  return nullptr;
}
}  // namespace

std::optional<std::string> chooseContent(const platform::XmlNode& root, const std::string& tileDescription) {
  const auto* channel = firstChild(root, "channel");
  if (!channel) return std::nullopt;
  const auto* item = firstChild(*channel, "item");
  if (!item) return std::nullopt;
  for (const char* name : {"dodid:content", "description"})
    if (const auto* c = firstChild(*item, name)) return c->value.value_or("");
  return tileDescription;
}

std::optional<std::string> contentFromResponse(const platform::net::Response& r, const std::string& tileDescription) {
  if (r.isError || r.status != 200) return std::nullopt;
  // Decoded as a whole first, as results are; a text that only parses as sent is taken as sent.
  auto doc = platform::parseXml(platform::net::percentDecode(r.text));
  if (!doc) doc = platform::parseXml(r.text);
  if (!doc) return std::nullopt;
  return chooseContent(*doc, tileDescription);
}

std::string pageText(const std::string& content) {
  return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" /><title></title>"
         "<meta name=\"viewport\" content=\"width=320; initial-scale=1.0; maximum-scale=1.0; user-scalable=0;\"/>"
         "</head><body><font size=\"5\">" +
         content + "</font></body></html>";
}

std::string pageFileName(int id) { return std::to_string(id) + ".html"; }

void fetchContent(const std::string& guid, const std::string& tileDescription,
                  std::function<void(std::optional<std::string>)> done) {
  platform::net::Request req;
  req.url = guid;
  platform::net::request(req, [done = std::move(done), tileDescription](const platform::net::Response& r) {
    done(contentFromResponse(r, tileDescription));
  });
}

namespace {
struct State {
  platform::timer::Id hideTimer = 0;
};
State& state() { return shell::app().module<State>(); }
}  // namespace

void showUnavailable() {
  auto& st = state();
  retryBox::setType(RETRYBOX_TYPES::BAD_SERVER_RESPONSE);
  retryBox::show(true, true);
  platform::native::setActivityIndicator(false);
  shell::app().map.currTileNewsOpened = false;
  // A second failure restarts the second rather than hiding the new message early.
  if (st.hideTimer) platform::timer::cancel(st.hideTimer);
  st.hideTimer = platform::timer::performWithDelay(1000, []() {
    state().hideTimer = 0;
    retryBox::hide();
  });
}

}  // namespace storyReader
