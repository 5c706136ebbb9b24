#include "controls/retryBox.h"

#include "controls/textAndImages.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/native.h"
#include "platform/net.h"
#include "platform/stage.h"
#include "shell/run.h"
#include "shell/perRun.h"

namespace retryBox {

using T = retryBox::Type;

const std::string& typeName(Type type) {
  static const std::string names[] = {"NONE",
                                      "BAD_SEARCH",
                                      "NO_CONNECTION",
                                      "QUERYING",
                                      "BAD_SERVER_RESPONSE",
                                      "TWITTER_SUCCESS",
                                      "TWITTER_FAILURE",
                                      "NO_EMAIL_ACCOUNT",
                                      "LINKEDIN_FAILURE",
                                      "LINKEDIN_POST_FAILURE",
                                      "LINKEDIN_SUCCESS",
                                      "SERVER_TIMEOUT"};
  return names[static_cast<int>(type)];
}

namespace {
struct State {
  std::unique_ptr<Box> box;
  int hideTimer = 0;
  int probe = 0;  // the connectivity probe whose answer the box still waits for
  UserNames names;
};
shell::PerRun<State> state;

bool portrait() { return shell::screen().isPortrait.value_or(false); }

struct Message {
  std::string text;
  double size = 0;
};

Message connectionMessage(bool online) {
  if (!online) return {"No Connection!\nPlease check your Internet connection\nand try again.", 27};
  return {"Unable to connect to server!\n\nPlease tap to try again.", 30};
}

Message messageFor(Type type) {
  const auto& names = state->names;
  switch (type) {
    case T::BadSearch:
      return {"Your search did not match any documents.\n* Make sure all words are spelled correctly.\n* Try different keywords.", 22};
    case T::NoConnection: return connectionMessage(false);
    case T::Querying: return {"Querying server... ", 30};
    case T::BadServerResponse: return {"Article currently unavailable", 30};
    case T::TwitterSuccess: {
      const auto name = names.twitter ? names.twitter() : std::nullopt;
      return {name ? "Tweeted Successfully\nas " + *name : "Tweeted Successfully", 30};
    }
    case T::TwitterFailure: return {"Unable to connect to\nTwitter at this time", 30};
    case T::NoEmailAccount: return {"A configured email client\n was not detected", 30};
    case T::LinkedInFailure: return {"Unable to connect to\nLinkedIn at this time", 30};
    case T::LinkedInPostFailure: return {"Unable to share to\nLinkedIn at this time", 30};
    case T::LinkedInSuccess: {
      const auto name = names.linkedIn ? names.linkedIn() : std::nullopt;
      return {name ? "Update Posted\nas " + *name : "Update Posted", 30};
    }
    case T::ServerTimeout: return {"The connection timed out.\n\nPlease tap to try again.", 30};
    default: return {"", 0};
  }
}

void onTap() {
  Box* b = instance();
  if (!b) return;
  if (b->type == T::NoConnection || b->type == T::ServerTimeout) {
    platform::sound::play(shell::settings().sounds.click);
    platform::native::setActivityIndicator(true);
    shell::ports().map->requireNewSearch(false);
  } else if (b->type != T::Querying) {
    platform::sound::play(shell::settings().sounds.click);
    hide();
  }
}

void setFill(Box& b, bool opaque) { b.background->setFillColor({1, 1, 1, opaque ? 1.0 : 200.0 / 255.0}); }
}  // namespace

void setUserNames(UserNames names) { state->names = std::move(names); }

Box* instance() { return shell::running() ? state->box.get() : nullptr; }

bool busy() {
  const auto* b = instance();
  return b && (b->showing || b->opened || b->hiding);
}

Box& create() {
  auto& s = *state;
  if (s.box) return *s.box;
  s.box = std::make_unique<Box>();
  Box& b = *s.box;
  b.group = platform::Group::create();
  const double k = portrait() ? 1.65 : 1.0;
  b.background = platform::newRoundedRect(b.group, 0, 0, 450 * k, 156 * k, 10);
  const auto& pc = shell::edition().popupColour;
  b.background->setStrokeColor(platform::Color::rgb255(pc.r, pc.g, pc.b, pc.a));
  b.background->setStrokeWidth(3);
  setFill(b, false);
  b.group->setPosition(shell::screen().contentWidth / 2, shell::screen().contentHeight / 2);
  b.group->name = "statusBox";
  // Consumed whenever the box is hit, so nothing beneath it gets the tap.
  b.group->addTapListener([](const platform::TapEvent&) {
    onTap();
    return true;
  });
  reset();
  return b;
}

namespace {
void drawMessage(Box& b, Message m, bool custom) {
  if (b.text) b.text->removeSelf();
  b.text.reset();
  if (m.size <= 0) return;
  if (portrait()) m.size *= 1.5;
  const bool centre = custom || b.type != T::BadSearch;
  b.text = textAndImages::createWrappedText(m.text, shell::settings().plainFont, m.size, {49, 97, 122}, 45, 5, centre, false, b.group);
  b.text->setPosition(-b.text->width() / 2, -b.text->height() / 2);
}

// Any answer from the probe site means the device is online and our server failed. The probe
// runs beside the frames; until it answers the box keeps the message it had.
void startProbe(Box& b) {
  auto& s = *state;
  const int probe = ++s.probe;
  if (shell::edition().probeURL.empty()) {
    // No probe site: offline, without sending a request to an empty address.
    drawMessage(b, connectionMessage(false), false);
    return;
  }
  platform::net::Request r;
  r.url = shell::edition().probeURL;
  r.timeoutMs = shell::edition().probeTimeoutMs;
  platform::net::request(r, [probe](const platform::net::Response& resp) {
    if (!shell::running()) return;
    Box* box = instance();
    // A later message, a new box or a later probe has taken over.
    if (!box || state->probe != probe || box->type != T::NoConnection) return;
    drawMessage(*box, connectionMessage(!resp.isError), false);
  });
}
}  // namespace

void setType(Type type, const std::optional<std::string>& text) {
  Box* b = instance();
  if (!b) return;
  b->type = type;
  ++state->probe;
  if (type == T::NoConnection && !text) {
    startProbe(*b);
    return;
  }
  drawMessage(*b, text ? Message{*text, 30} : messageFor(type), text.has_value());
}

void show(bool raise, bool inLayer) {
  Box* b = instance();
  if (!b) return;
  if (inLayer && shell::screen().retryLayer) {
    shell::screen().retryLayer->insert(b->group);
    b->isGrouped = true;
    shell::screen().retryLayer->toFront();
    if (shell::screen().topLayer) shell::screen().topLayer->toFront();
    setFill(*b, false);
  } else {
    platform::stage::root()->insert(b->group);
    b->isGrouped = false;
    setFill(*b, true);
  }
  b->showing = true;
  b->hiding = false;
  b->group->setY(raise ? shell::screen().contentHeight / 2 - 100 : shell::screen().contentHeight / 2);
}

void hide() {
  Box* b = instance();
  if (!b) return;
  b->showing = false;
  b->hiding = true;
}

void update() {
  Box* b = instance();
  if (!b) return;
  const double step = shell::settings().layout.speedItemFadeInOut;
  auto& g = *b->group;
  if (b->showing) {
    g.setVisible(true);
    if (g.alpha() < 1) {
      const double a = g.alpha() + step;
      if (a >= 1) {
        g.setAlpha(1);
        b->showing = false;
        b->opened = true;
      } else {
        g.setAlpha(a);
      }
    } else {
      b->showing = false;
      b->opened = true;
    }
  } else if (b->hiding) {
    b->opened = false;
    if (g.alpha() > 0) {
      const double a = g.alpha() - step;
      if (a <= 0) {
        g.setAlpha(0);
        b->hiding = false;
        g.setVisible(false);
      } else {
        g.setAlpha(a);
      }
    } else {
      b->hiding = false;
      g.setVisible(false);
    }
  }
}

void reposition(double x, double y) {
  if (Box* b = instance()) b->group->setPosition(x, y);
}

void reset() {
  Box* b = instance();
  if (!b) return;
  b->showing = b->opened = b->hiding = false;
  b->group->setVisible(false);
  b->group->setAlpha(0);
  setType(T::None);
}

void resize() {
  auto& s = *state;
  if (s.box) s.box->group->removeSelf();
  s.box.reset();
  if (s.hideTimer) platform::timer::cancel(s.hideTimer);
  s.hideTimer = 0;
  create();
}

std::vector<std::string> lines() {
  std::vector<std::string> out;
  Box* b = instance();
  if (!b || !b->text) return out;
  for (const auto& c : b->text->children())
    if (auto t = std::dynamic_pointer_cast<platform::Text>(c)) out.push_back(t->text());
  return out;
}

void flash(Type type, double ms, bool inLayer) {
  auto& s = *state;
  setType(type);
  show(false, inLayer);
  if (s.hideTimer) platform::timer::cancel(s.hideTimer);
  s.hideTimer = platform::timer::performWithDelay(ms, []() {
    state->hideTimer = 0;
    hide();
  });
}

}  // namespace retryBox
