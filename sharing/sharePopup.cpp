#include "sharing/sharePopup.h"

#include "controls/retryBox.h"
#include "platform/device.h"
#include "platform/stage.h"
#include "platform/textField.h"
#include "sharing/shareTexts.h"
#include "text/utf8.h"
#include "shell/run.h"
#include "shell/perRun.h"
#include "shell/userState.h"

namespace sharePopup {

namespace {
constexpr double kPanelW = 700, kPanelH = 750;

struct State {
  std::weak_ptr<platform::Group> popup;
  platform::GroupPtr shown;  // the popup from its making to its closing
  platform::ShapePtr blocker;
  std::string defaultOrientation;
  Args args;
  std::string txt, channel;
  bool isShowingInput = false;
  platform::GroupPtr input;  // the compose screen, in front of everything
  platform::native::TextFieldPtr box;
  platform::TextPtr counter, counterShadow, userLine;
  std::vector<std::string> rows;
};
shell::PerRun<State> state;
shell::PerRun<Outlets> outlets;

void click() { platform::sound::play(shell::settings().sounds.click); }

shareTexts::Edition edition() {
  const auto& u = shell::edition();
  return {u.fullTitle, u.clients, u.autofwd};
}
shareTexts::Share share() {
  const auto& a = state->args;
  return {a.title, a.link, a.shortLink};
}

platform::Color shadowColour() {
  const auto& s = shell::settings();
  return platform::Color::rgb255(s.fontShadowColor.r, s.fontShadowColor.g, s.fontShadowColor.b,
                                 int(s.fontShadowAlpha * 255 + 0.5));
}

// A light text over its shadow copy, offset by d towards the lower right.
platform::TextPtr shadowed(const platform::GroupPtr& g, const std::string& text, double x, double y, double size,
                           double d, platform::TextPtr* shadowOut = nullptr) {
  const std::string& font = shell::settings().plainFont;
  auto shadow = platform::newText(g, text, x + d, y + d, font, size);
  shadow->setFillColor(shadowColour());
  auto white = platform::newText(g, text, x, y, font, size);
  white->setFillColor({1, 1, 1, 1});
  if (shadowOut) *shadowOut = shadow;
  return white;
}

bool absorb(const platform::ObjectPtr& o) {
  o->addTouchListener([](const platform::TouchEvent&) { return true; });
  o->addTapListener([](const platform::TapEvent&) { return true; });
  return true;
}

void onTap(const platform::ObjectPtr& o, std::function<void()> f) {
  o->addTapListener([f = std::move(f)](const platform::TapEvent&) {
    f();
    return true;
  });
}

// A picture button: a white copy 2 points up and left of a shadow-tinted copy.
void button(const platform::GroupPtr& g, const std::string& file, double cx, double bottom, std::function<void()> f) {
  const double w = 192, h = 62.25;
  auto shadow = platform::newImage(g, file, w, h);
  shadow->setPosition(cx, bottom - h / 2);
  const auto c = shell::settings().fontShadowColor;
  shadow->setFillColor(platform::Color::rgb255(c.r, c.g, c.b));
  shadow->setAlpha(shell::settings().fontShadowAlpha);
  auto white = platform::newImage(g, file, w, h);
  white->setPosition(cx - 2, bottom - h / 2 - 2);
  onTap(shadow, f);
  onTap(white, f);
}

void removeInput() {
  auto& s = *state;
  if (s.box) platform::native::setKeyboardFocus(nullptr);
  if (s.input) s.input->removeSelf();
  s.input.reset();
  s.box.reset();
  s.counter.reset();
  s.counterShadow.reset();
  s.userLine.reset();
}

double inputFontSize() {
  if (platform::device::platform() == platform::device::Platform::Android)
    return 17 * platform::device::androidDisplayWidthInches() / 2;
  return platform::stage::metrics().contentScaleX > 1 ? 17 : 40;
}

std::string mailSubjectAndBody(platform::native::Mail& m) {
  if (state->args.mail) {
    m = *state->args.mail;
  } else {
    m.subject = shareTexts::storyMailSubject(share());
    m.body = shareTexts::linkedInText(share(), edition());
  }
  return m.subject;
}
}  // namespace

void setOutlets(Outlets o) { *outlets = std::move(o); }

Args argsFrom(const platform::Json& r) {
  Args a;
  auto text = [&](const char* k) { return r.contains(k) && r[k].is_string() ? r[k].get<std::string>() : std::string(); };
  a.link = text("link");
  a.shortLink = text("shortLink");
  a.message = text("text");
  a.title = text("title");
  if (r.contains("mail") && r["mail"].is_object()) {
    const auto& m = r["mail"];
    platform::native::Mail mail;
    if (m.contains("subject") && m["subject"].is_string()) mail.subject = m["subject"];
    if (m.contains("body") && m["body"].is_string()) mail.body = m["body"];
    if (m.contains("attachments") && m["attachments"].is_array())
      for (const auto& x : m["attachments"])
        if (x.is_object()) mail.attachments.push_back({x.value("file", ""), x.value("type", "")});
    a.mail = mail;
  }
  return a;
}

platform::GroupPtr create(const Args& args) {
  if (args.link.empty()) return nullptr;
  auto& s = *state;
  removeInput();
  s = State{};
  s.args = args;
  s.txt = args.message;
  s.defaultOrientation = shell::screen().isPortrait.value_or(false) ? "portrait" : "landscape";

  auto g = platform::newGroup();
  g->removeSelf();  // the caller puts it into its top layer
  g->name = "sharePopup";
  g->setPosition(shell::screen().contentWidth / 2, shell::screen().contentHeight / 2);
  s.blocker = platform::newRect(g, 0, 0, shell::screen().screenWidth * 1.5, shell::screen().screenHeight * 1.5);
  s.blocker->setFillColor({0, 0, 0, 128.0 / 255});
  s.blocker->name = "popupTouchBlock";
  absorb(s.blocker);

  auto panel = platform::newRoundedRect(g, 0, 0, kPanelW, kPanelH, 30);
  const auto& pc = shell::edition().popupColour;
  panel->setFillColor(platform::Color::rgb255(pc.r, pc.g, pc.b, pc.a));
  panel->setStrokeColor({1, 1, 1, 1});
  panel->setStrokeWidth(5);
  absorb(panel);

  struct Row {
    const char* label;
    const char* icon;
    double iconH, tapShare;
    void (*press)();
  };
  const Row rows[] = {{"Twitter", "images/share_twitter.png", 104, 0.8, pressTwitter},
                      {"Facebook", "images/share_facebook.png", 128, 0.9, pressFacebook},
                      {"LinkedIn", "images/share_linkedin.png", 114, 0.9, pressLinkedIn},
                      {"Mail", "images/share_email.png", 128, 0.9, pressMail}};
  const double ys[] = {-3.0 / 8, -1.0 / 8, 1.0 / 8, 3.0 / 8};
  for (int i = 0; i < 4; ++i) {
    const Row& r = rows[i];
    const double y = ys[i] * kPanelH;
    auto icon = platform::newImage(g, r.icon, 128, r.iconH);
    icon->setPosition(-kPanelW / 2 + 110, y);
    auto label = shadowed(g, r.label, 0, y, 60, 1);
    label->setPosition(-kPanelW / 2 + 210 + label->width() / 2, y);
    if (auto sh = std::dynamic_pointer_cast<platform::Text>(g->children()[g->children().size() - 2]))
      sh->setPosition(label->x() + 1, y + 1);
    auto area = platform::newRect(g, 0, y, kPanelW * r.tapShare, 150);
    area->setVisible(false);
    area->setHitTestable(true);
    area->name = r.label;
    onTap(area, r.press);
    s.rows.push_back(r.label);
  }
  auto closeButton = platform::newImage(g, "images/resultClose.png", 64, 64);
  closeButton->setPosition(kPanelW / 2 - 0.59 * 64, -kPanelH / 2 + 0.59 * 64);
  onTap(closeButton, close);
  s.popup = g;
  s.shown = g;
  return g;
}

void pressTwitter() {
  auto& s = *state;
  if (s.popup.expired()) return;
  if (platform::device::platform() == platform::device::Platform::IOS) {
    click();
    if (outlets->nativeTweet) outlets->nativeTweet(shareTexts::nativeTweetText(share(), edition()));
    return;
  }
  if (s.isShowingInput) return;
  s.channel = "twitter";
  click();
  s.txt = shareTexts::twitterText(share(), edition());
  showInputField();
}

void pressLinkedIn() {
  auto& s = *state;
  if (s.popup.expired() || s.isShowingInput) return;
  s.channel = "linkedin";
  click();
  s.txt = shareTexts::linkedInText(share(), edition());
  showInputField();
}

void pressFacebook() {
  auto& s = *state;
  if (s.popup.expired() || s.isShowingInput) return;
  s.channel = "facebook";
  click();
  s.txt = shareTexts::linkedInText(share(), edition());
  if (outlets->sendPost) outlets->sendPost(s.txt, s.args.title, s.args.link);
  platform::native::setKeyboardFocus(nullptr);
}

void pressMail() {
  auto& s = *state;
  if (s.popup.expired() || s.isShowingInput) return;
  click();
  platform::native::Mail m;
  mailSubjectAndBody(m);
  // Over the popup, which stays open: in the status layer the popup would hide it.
  if (!platform::native::composeMail(m)) retryBox::flash(retryBox::Type::NoEmailAccount, 2000, false);
}

void showInputField() {
  auto& s = *state;
  removeInput();
  if (s.channel != "twitter" && s.channel != "linkedin") return;
  s.txt = text::utf8::clip(s.txt, shareTexts::limitFor(s.channel));
  const double W = shell::screen().contentWidth, H = shell::screen().contentHeight;
  s.input = platform::newGroup();
  s.input->name = "composeScreen";
  auto fill = platform::newRect(s.input, shell::screen().minVisX + shell::screen().screenWidth / 2, shell::screen().minVisY + shell::screen().screenHeight / 2, shell::screen().screenWidth,
                                shell::screen().screenHeight);
  const auto& pc = shell::edition().popupColour;
  fill->setFillColor(platform::Color::rgb255(pc.r, pc.g, pc.b, 250));
  absorb(fill);

  // Counter title: from 60 points down until it fits 0.95 W.
  const std::string title = shareTexts::counterTitle(s.channel, s.txt);
  double size = 60;
  auto probe = platform::newText(s.input, title, 0, 0, shell::settings().plainFont, size);
  while (size > 1 && probe->width() * 1.0 > 0.95 * W) {
    probe->removeSelf();
    size -= 1;
    probe = platform::newText(s.input, title, 0, 0, shell::settings().plainFont, size);
  }
  probe->removeSelf();
  const double cy = 10 + probe->height() / 2;
  s.counter = shadowed(s.input, title, W / 2 - 2, cy - 2, size, 2, &s.counterShadow);
  s.counter->name = "counter";

  s.box = platform::native::newTextBox(s.input, 0.5 * W, 0.25 * H, 0.9 * W, 0.3 * H);
  s.box->setFont(shell::settings().inputFont, inputFontSize());
  s.box->setText(s.txt);
  s.box->setListener([](const platform::native::TextFieldEvent& e) {
    if (e.phase != platform::native::TextFieldEvent::Phase::Editing) return;
    auto& s = *state;
    if (!s.box) return;
    std::string t = e.text;
    const std::size_t limit = shareTexts::limitFor(s.channel);
    if (t.size() > limit) {
      t = text::utf8::clip(t, limit);
      s.box->setText(t);
    }
    const std::string title = shareTexts::counterTitle(s.channel, t);
    s.counter->setText(title);
    s.counterShadow->setText(title);
    s.txt = t;
  });

  button(s.input, "images/btn_orvenaShare.png", 0.8 * W, 0.5 * H - 5, pressShare);
  button(s.input, "images/btn_orvenaCancel.png", 0.2 * W, 0.5 * H - 5, pressCancel);
  if (const auto& name = shell::twitterUsername(); s.channel == "twitter" && name) {
    s.userLine = shadowed(s.input, "User: " + *name, 0.5 * W, 0.6 * H, 60, 1);
    s.userLine->name = "userLine";
    button(s.input, "images/btn_orvenaUser.png", 0.5 * W, 0.5 * H - 5, []() {
      if (outlets->twitterSwitch) outlets->twitterSwitch();
    });
  }
  s.isShowingInput = true;
}

void pressShare() {
  auto& s = *state;
  click();
  const std::string text = s.txt, channel = s.channel;
  platform::native::setKeyboardFocus(nullptr);
  removeInput();
  // The rows stay locked until the client reports.
  if (channel == "twitter" && outlets->sendTweet) outlets->sendTweet(text);
  if (channel == "linkedin" && outlets->sendLIUpdate) outlets->sendLIUpdate(text, s.args.link, s.args.title);
}

void pressCancel() {
  auto& s = *state;
  click();
  platform::native::setKeyboardFocus(nullptr);
  s.isShowingInput = false;
  removeInput();
}

void close() {
  auto& s = *state;
  removeInput();
  s.isShowingInput = false;
  platform::native::setKeyboardFocus(nullptr);
  click();
  if (auto g = s.popup.lock()) g->removeSelf();
  s.popup.reset();
  s.blocker.reset();
  s.shown.reset();
}

platform::GroupPtr shown() { return state->shown; }

void clearWaiting() {
  auto& s = *state;
  if (s.popup.expired()) return;
  s.isShowingInput = false;
}

void reorient() {
  auto& s = *state;
  auto g = s.popup.lock();
  if (!g) return;
  const bool portrait = shell::screen().isPortrait.value_or(false);
  const bool same = (s.defaultOrientation == "portrait") == portrait;
  if (s.blocker) s.blocker->setRotation(same ? 0 : 90);
  g->setPosition(shell::screen().contentWidth / 2, shell::screen().contentHeight / 2);
  g->toFront();
  if (auto p = g->parent()) p->toFront();
  if (s.isShowingInput && s.input) showInputField();
}

bool isShowingInput() { return state->isShowingInput; }
const std::string& txt() { return state->txt; }

void typeText(const std::string& utf8) {
  if (auto b = state->box) b->typeText(utf8);
}

platform::Json debugState() {
  if (!shell::running()) return nullptr;
  auto& s = *state;
  if (s.popup.expired()) return nullptr;
  return {{"rows", s.rows},
          {"txt", s.txt},
          {"isShowingInput", s.isShowingInput},
          {"counter", s.counter ? platform::Json(s.counter->text()) : platform::Json(nullptr)},
          {"userLine", s.userLine ? platform::Json(s.userLine->text()) : platform::Json(nullptr)}};
}

}  // namespace sharePopup
