// The status box: messages per type, the connectivity probe, fades, placement, taps, sizes.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <thread>

#include "controls/retryBox.h"
#include "platform/native.h"
#include "platform/net.h"
#include "platform/stage.h"
#include "tests/platform/loopbackServer.h"
#include "tests/shell/shellRun.h"
#include "tests/platform/label.h"
#include "shell/run.h"

namespace {

using testing_support::LoopbackServer;
using testing_support::ShellConfig;
using testing_support::ShellRun;
using Lines = std::vector<std::string>;
using T = retryBox::Type;

// The lines of the current box in the order they were added; empty when there is no box or it has
// no text block. A child that is not a text comes back as a null pointer, which callers use
// unchecked, so the block must hold texts only.
std::vector<platform::TextPtr> textObjects() {
  std::vector<platform::TextPtr> out;
  if (auto* b = retryBox::instance(); b && b->text)
    for (const auto& c : b->text->children()) out.push_back(std::dynamic_pointer_cast<platform::Text>(c));
  return out;
}
// Reads the first line alone and gives 0 when there is none, which is what the row for T::None
// expects.
double fontSize() {
  const auto t = textObjects();
  return t.empty() ? 0 : t[0]->fontSize();
}
// Calls the box's own update directly, so the fade tests count exact steps without running engine
// frames.
void updates(int n) {
  for (int i = 0; i < n; ++i) retryBox::update();
}
// Shown in its layer and faded fully in.
void open(T type) {
  retryBox::setType(type);
  retryBox::show(false, true);
  // A fade moves alpha by 1/25 = 0.04 an update, so 25 updates take a hidden box to 1. Fewer would
  // leave it still fading in.
  updates(25);
}

// One row of the message table. A null name means that no user name is known for that service;
// lines is the exact wrapped text, empty strings included, and size is the landscape font size.
struct Message {
  T type;
  const char* twitterName;
  const char* linkedinName;
  Lines lines;
  double size;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Message. Without it a failing row would be printed as raw bytes.
void PrintTo(const Message& c, std::ostream* os) {
  *os << retryBox::typeName(c.type) << (c.twitterName || c.linkedinName ? " with a user name" : "");
}
namespace {
// Frames go on while the probe is out; returns how many passed before its answer came in.
int framesUntilAnswered(ShellRun& run) {
  // Returns 0 when no request is out. The 5000 rounds are only a ceiling: with at least 1 ms of
  // sleep in each they last over five seconds, longer than the 3000 ms default of probeAt.
  // Reaching the ceiling fails nothing here; the caller's own expectations have to catch it.
  int frames = 0;
  for (int i = 0; i < 5000 && platform::net::inFlight() > 0; ++i) {
    run.engine->step();
    ++frames;
    run.engine->processEvents();
    if (platform::net::inFlight() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A last round of events, which also runs when the loop was never entered, so that whatever is
  // still queued is handled before the caller looks at the box.
  run.engine->processEvents();
  return frames;
}
}  // namespace

class StatusBoxMessage : public ::testing::TestWithParam<Message> {};

TEST_P(StatusBoxMessage, EachTypeDrawsItsTextAtItsSize) {
  const auto& c = GetParam();
  ShellRun run;
  // Turns the table's null into "no name", since building a std::string from a null pointer is not
  // allowed.
  const auto name = [](const char* n) { return n ? std::optional<std::string>(n) : std::nullopt; };
  // Set before setType, so that the names are known when a success message is put together. Both
  // functions refer to locals of this test and must not be called once it has ended.
  retryBox::setUserNames({[&] { return name(c.twitterName); }, [&] { return name(c.linkedinName); }});
  retryBox::setType(c.type);
  framesUntilAnswered(run);  // the connectivity probe's answer, for NO_CONNECTION
  EXPECT_EQ(retryBox::instance()->type, c.type);
  EXPECT_EQ(retryBox::lines(), c.lines);
  EXPECT_EQ(fontSize(), c.size);
  for (const auto& t : textObjects()) {
    EXPECT_EQ(t->font(), shell::settings().plainFont);
    EXPECT_EQ(t->fillColor(), platform::Color::rgb255(49, 97, 122));
  }
  // Lines are centred in the block, except for the search advice, which is left-aligned.
  const auto texts = textObjects();
  // A single line is the widest one by definition, so there is nothing to compare it with.
  if (texts.size() > 1) {
    double widest = 0;
    for (const auto& t : texts) widest = std::max(widest, t->width());
    for (const auto& t : texts) {
      // Half of the room left over goes before the line: with a widest line of 300, one of 200
      // starts at 50 and the widest itself at 0.
      const double want = c.type == T::BadSearch ? 0 : (widest - t->width()) / 2;
      EXPECT_NEAR(t->x(), want, 1e-9) << t->text();
    }
  }
}

// The size goes with the type: 22 for the search advice, 27 for the offline message, 30 for the
// others with text. The NoConnection row gets the offline wording because the default probe
// address is dead. The LinkedInSuccess row with two names proves that each service uses its own:
// "Dr Li" is shown, not "tw".
INSTANTIATE_TEST_SUITE_P(
    Types, StatusBoxMessage,
    ::testing::Values(
        Message{T::None, nullptr, nullptr, {}, 0},
        Message{T::BadSearch, nullptr, nullptr,
                {"Your search did not match any documents.", "* Make sure all words are spelled correctly.",
                 "* Try different keywords."},
                22},
        Message{T::NoConnection, nullptr, nullptr,
                {"No Connection!", "Please check your Internet connection", "and try again."}, 27},
        Message{T::Querying, nullptr, nullptr, {"Querying server... "}, 30},
        Message{T::BadServerResponse, nullptr, nullptr, {"Article currently unavailable"}, 30},
        Message{T::TwitterSuccess, nullptr, nullptr, {"Tweeted Successfully"}, 30},
        Message{T::TwitterSuccess, "orvena_dev", nullptr, {"Tweeted Successfully", "as orvena_dev"}, 30},
        Message{T::TwitterFailure, nullptr, nullptr, {"Unable to connect to", "Twitter at this time"}, 30},
        Message{T::NoEmailAccount, nullptr, nullptr, {"A configured email client", " was not detected"}, 30},
        Message{T::LinkedInFailure, nullptr, nullptr, {"Unable to connect to", "LinkedIn at this time"}, 30},
        Message{T::LinkedInPostFailure, nullptr, nullptr, {"Unable to share to", "LinkedIn at this time"}, 30},
        Message{T::LinkedInSuccess, nullptr, nullptr, {"Update Posted"}, 30},
        Message{T::LinkedInSuccess, "tw", "Dr Li", {"Update Posted", "as Dr Li"}, 30},
        Message{T::ServerTimeout, nullptr, nullptr,
                {"The connection timed out.", "", "Please tap to try again."}, 30}));


// The test edition with the connectivity probe at url.
platform::Json probeAt(const std::string& url, int timeoutMs = 3000) {
  // Settings laid over the edition's own. An empty url switches the probe off, and a test that
  // waits for a time-out passes a short timeoutMs to stay quick.
  return platform::Json{{"probeURL", url}, {"probeTimeoutMs", timeoutMs}, {"serverName", "127.0.0.1:9"}};
}
testing_support::ShellConfig withOverlay(platform::Json overlay) {
  testing_support::ShellConfig c;
  c.overlay = std::move(overlay);
  return c;
}

TEST(StatusBox, TheProbeDecidesBetweenOfflineAndServerDown) {
  ShellRun run;
  // A dead loopback port: no answer, so the device counts as offline.
  retryBox::setType(T::NoConnection);
  // Checked before any frame has run: setType itself sends the probe, and only the answer is
  // waited for.
  EXPECT_EQ(run.engine->requests().back().url, testing_support::kDeadProbe);
  framesUntilAnswered(run);
  EXPECT_EQ(retryBox::lines().front(), "No Connection!");
  EXPECT_EQ(fontSize(), 27);

  // Any answer at all, even an error page, means online: the search server is what failed.
  LoopbackServer site(LoopbackServer::Mode::Answer, 503, "busy");
  run.restart(probeAt(site.url("/")));
  retryBox::setType(T::NoConnection);
  framesUntilAnswered(run);
  // The type is still NoConnection, yet both wording and size differ from the offline case, 30
  // instead of 27. The answer therefore picks the whole message, not just its text.
  EXPECT_EQ(retryBox::lines(), (Lines{"Unable to connect to server!", "", "Please tap to try again."}));
  EXPECT_EQ(fontSize(), 30);
  EXPECT_EQ(site.requests(), Lines{"GET / HTTP/1.1"});
  EXPECT_EQ(run.engine->requests().back().method, "GET");

  // Other types do not probe, and neither does an edition without a probe site.
  auto asked = run.engine->requests().size();
  // The number of requests is compared before and after, because the list already holds the
  // earlier probe.
  retryBox::setType(T::ServerTimeout);
  retryBox::setType(T::Querying);
  EXPECT_EQ(run.engine->requests().size(), asked);
  run.restart(probeAt(""));
  asked = run.engine->requests().size();
  retryBox::setType(T::NoConnection);
  // No waiting is needed here: without a probe the offline message is there as soon as setType
  // returns.
  EXPECT_EQ(retryBox::lines().front(), "No Connection!");
  EXPECT_EQ(run.engine->requests().size(), asked);
}

TEST(StatusBox, TheProbeRunsBesideTheFramesAndGivesUpAtItsTimeOut) {
  // A site that takes the connection but never answers.
  LoopbackServer silent(LoopbackServer::Mode::Silent);
  // 300 ms instead of the default 3000, as this test has to sit out the whole time-out.
  ShellRun run(withOverlay(probeAt(silent.url("/"), 300)));
  retryBox::setType(T::Querying);
  retryBox::show(false, true);
  retryBox::setType(T::NoConnection);
  // Until the probe answers the box keeps what it said, and fades on.
  EXPECT_EQ(retryBox::lines(), Lines{"Querying server... "});
  const int frames = framesUntilAnswered(run);
  // More than one frame passed during the wait, so the probe does not block the loop. Were it run
  // inside setType, nothing would be in flight afterwards and the count would be 0.
  EXPECT_GT(frames, 1);
  EXPECT_EQ(retryBox::lines().front(), "No Connection!");
  EXPECT_EQ(silent.requests().size(), 1u);
}

TEST(StatusBox, AProbeAnswerAfterAnotherMessageIsDropped) {
  LoopbackServer site(LoopbackServer::Mode::Answer, 200, "ok");
  ShellRun run(withOverlay(probeAt(site.url("/"))));
  // No events are processed between this call and the next setType, so the answer is handled only
  // after the message has changed.
  retryBox::setType(T::NoConnection);
  // The retry's search shows its own message before the probe answers.
  retryBox::setType(T::Querying);
  framesUntilAnswered(run);
  EXPECT_EQ(retryBox::lines(), Lines{"Querying server... "});
  // A box made again (a turn) is not written to by the old box's probe either.
  retryBox::setType(T::NoConnection);
  // Makes a new box while the probe of the old one is still out. The instance has to be fetched
  // again afterwards, since a pointer taken earlier would refer to the old box.
  retryBox::resize();
  framesUntilAnswered(run);
  EXPECT_EQ(retryBox::instance()->type, T::None);
  EXPECT_TRUE(retryBox::lines().empty());
}

// Pins both ends of each fade: after 24 of the 25 updates it must still be running, and the 25th
// must end it. Values on the way are compared with a tolerance because steps of 0.04 add up with
// rounding, but the ends have to be exactly 1 and 0.
TEST(StatusBox, FadesInAndOutInTwentyFiveFrames) {
  ShellRun run;
  auto* b = retryBox::instance();
  retryBox::setType(T::Querying);
  retryBox::show(false, true);
  EXPECT_TRUE(b->showing);
  updates(1);
  EXPECT_TRUE(b->group->isVisible());
  EXPECT_NEAR(b->group->alpha(), 0.04, 1e-9);
  // 1 + 23 = 24 updates, so alpha is 24 x 0.04 = 0.96 and the box does not yet count as opened.
  updates(23);
  EXPECT_TRUE(b->showing);
  EXPECT_FALSE(b->opened);
  EXPECT_NEAR(b->group->alpha(), 0.96, 1e-9);
  updates(1);
  EXPECT_FALSE(b->showing);
  EXPECT_TRUE(b->opened);
  EXPECT_EQ(b->group->alpha(), 1);

  retryBox::hide();
  EXPECT_TRUE(b->hiding);
  updates(1);
  // The box stops being opened with the first step of the fade-out, long before it is invisible.
  EXPECT_FALSE(b->opened);
  updates(23);
  EXPECT_TRUE(b->hiding);
  EXPECT_TRUE(b->group->isVisible());
  updates(1);
  EXPECT_FALSE(b->hiding);
  EXPECT_FALSE(b->group->isVisible());
  EXPECT_EQ(b->group->alpha(), 0);
  updates(5);  // nothing more happens
  EXPECT_FALSE(b->showing || b->opened || b->hiding || b->group->isVisible());
}

TEST(StatusBox, ShowAndHideTurnAFadeAroundWhereItIs) {
  ShellRun run;
  auto* b = retryBox::instance();
  open(T::BadSearch);
  retryBox::hide();
  // Ten steps down from 1 leave 1 - 10 x 0.04 = 0.6.
  updates(10);
  EXPECT_NEAR(b->group->alpha(), 0.6, 1e-9);
  retryBox::show(false, true);  // back to a fade-in from 0.6
  updates(1);
  EXPECT_NEAR(b->group->alpha(), 0.64, 1e-9);
  // With the update above this makes ten steps up from 0.6, which reaches 1. A fade that started
  // again from 0 would need 25 and would not be opened yet.
  updates(9);
  EXPECT_TRUE(b->opened);
  // Unlike hide, reset takes effect at once: no update runs before the checks, and type and text
  // are cleared too.
  retryBox::reset();
  EXPECT_FALSE(b->showing || b->opened || b->hiding || b->group->isVisible());
  EXPECT_EQ(b->type, T::None);
  EXPECT_TRUE(retryBox::lines().empty());
  retryBox::show(false, true);
  updates(3);
  retryBox::hide();  // a fade-in turned into a fade-out
  // Three updates in brought alpha to 0.12, so three out are enough to hide the box; a turned fade
  // does not take the full 25.
  updates(3);
  EXPECT_FALSE(b->group->isVisible());
}

TEST(StatusBox, ShowPutsItInItsLayerOrAboveEverything) {
  ShellRun run;
  auto* b = retryBox::instance();
  // The x given here survives both calls to show, while the y of 50 is replaced: 384 is the middle
  // of the 768 high content, and the raised box sits at 284.
  retryBox::reposition(300, 50);
  retryBox::show(true, true);
  EXPECT_EQ(b->group->parent(), shell::screen().retryLayer);
  EXPECT_TRUE(b->isGrouped);
  const auto& top = platform::stage::root()->children();
  // Guards the index below, which would wrap round to a huge number if the stage had fewer than
  // two children.
  ASSERT_GE(top.size(), 2u);
  EXPECT_EQ(top[top.size() - 2], shell::screen().retryLayer);  // in front of the screens ...
  EXPECT_EQ(top.back(), shell::screen().topLayer);             // ... beneath the buttons and popups
  EXPECT_NEAR(b->background->fillColor().a, 200.0 / 255, 1e-9);
  EXPECT_EQ(b->group->x(), 300);  // raised: 100 above the middle, same x
  EXPECT_EQ(b->group->y(), 384 - 100);

  retryBox::show(false, false);
  EXPECT_EQ(b->group->parent(), platform::stage::root());
  EXPECT_EQ(platform::stage::root()->children().back(), b->group);
  EXPECT_FALSE(b->isGrouped);
  // Placed straight on the stage the panel is opaque white, whereas the call above left it
  // slightly see-through at 200 of 255.
  EXPECT_EQ(b->background->fillColor(), (platform::Color{1, 1, 1, 1}));
  EXPECT_EQ(b->group->y(), 384);
}

TEST(StatusBox, TheBoxIsARoundedPanelWithItsTextCentredOnIt) {
  ShellRun run;
  auto* b = retryBox::instance();
  EXPECT_EQ(b->background->kind(), platform::ObjectKind::RoundedRect);
  EXPECT_EQ(b->background->width(), 450);
  EXPECT_EQ(b->background->height(), 156);
  EXPECT_EQ(b->background->cornerRadius(), 10);
  EXPECT_EQ(b->background->strokeWidth(), 3);
  const auto& pc = shell::edition().popupColour;
  EXPECT_EQ(b->background->strokeColor(), platform::Color::rgb255(pc.r, pc.g, pc.b, pc.a));
  EXPECT_EQ(b->group->x(), 512);
  EXPECT_EQ(b->group->y(), 384);
  retryBox::setType(T::ServerTimeout);
  // Both bounds are in content coordinates, so the centres can be compared directly although text
  // and panel have origins of their own.
  const auto tb = b->text->contentBounds();
  const auto bb = b->background->contentBounds();
  EXPECT_NEAR((tb.xMin + tb.xMax) / 2, (bb.xMin + bb.xMax) / 2, 1e-6);
  EXPECT_NEAR((tb.yMin + tb.yMax) / 2, (bb.yMin + bb.yMax) / 2, 1e-6);
  // Compares addresses: a second create hands back the existing box instead of making another.
  EXPECT_EQ(&retryBox::create(), b);  // one box only
}

// Lays a full-screen rectangle under the box that counts the taps reaching it. A tap the box takes
// leaves beneath unchanged, and one it lets through adds one.
class StatusBoxTap : public ::testing::Test {
 protected:
  ShellRun run;
  int beneath = 0;
  void SetUp() override {
    auto cover = platform::newRect(shell::screen().mainLayer, 512, 384, 1024, 768);
    cover->addTapListener([this](const platform::TapEvent&) {
      ++beneath;
      return true;
    });
    // Empties the record of calls made while starting up, so that each test sees only what its own
    // taps caused.
    run.take();
  }
  // Counts every sound played so far, not only those of this test's last tap, so tests with
  // several taps compare against a count taken before.
  std::size_t clicks() { return platform::sound::played().size(); }
};

// A box that is open but busy still has to take the tap. If it let it pass, the user could start
// something on the screen below while a search is running.
TEST_F(StatusBoxTap, WhileQueryingDoesNothingAndReachesNothingBeneath) {
  open(T::Querying);
  run.engine->tap(512, 384);
  EXPECT_EQ(beneath, 0);
  EXPECT_TRUE(run.take().empty());
  EXPECT_EQ(clicks(), 0u);
  EXPECT_TRUE(retryBox::instance()->opened);
  EXPECT_FALSE(retryBox::instance()->hiding);
}

TEST_F(StatusBoxTap, AfterAFailedSearchAsksTheMapForANewOne) {
  for (const T type : {T::NoConnection, T::ServerTimeout}) {
    SCOPED_TRACE(retryBox::typeName(type));
    // Switched off first, so that finding it on afterwards can only come from the tap; otherwise
    // the second type would pass on the first one's leftover.
    platform::native::setActivityIndicator(false);
    const auto before = clicks();
    open(type);
    run.engine->tap(512, 384);
    EXPECT_EQ(run.take(), std::vector<std::string>{"requireNewSearch false"});
    EXPECT_EQ(clicks(), before + 1);
    EXPECT_TRUE(platform::native::activityIndicator());
    EXPECT_EQ(beneath, 0);
  }
}

TEST_F(StatusBoxTap, OnAnyOtherMessageClicksAndHides) {
  for (const T type : {T::BadSearch, T::BadServerResponse, T::TwitterSuccess, T::NoEmailAccount,
                   T::LinkedInPostFailure}) {
    SCOPED_TRACE(retryBox::typeName(type));
    const auto before = clicks();
    open(type);
    // Off the centre but still on the panel, which covers 287 to 737 across and 306 to 462 down,
    // so the whole box has to react and not just its middle.
    run.engine->tap(560, 400);
    EXPECT_TRUE(retryBox::instance()->hiding);
    EXPECT_EQ(clicks(), before + 1);
    EXPECT_EQ(platform::sound::played().back(), "click.wav");
    EXPECT_EQ(beneath, 0);
    EXPECT_TRUE(run.take().empty());
    // Runs the fade-out to its end, so the next type opens from a hidden box.
    updates(25);
  }
}

TEST_F(StatusBoxTap, AHiddenBoxTakesNoTaps) {
  // Having a message is not enough to catch taps; the box must also be visible.
  retryBox::setType(T::NoConnection);  // set, but never shown
  run.engine->tap(512, 384);
  EXPECT_EQ(beneath, 1);
  open(T::BadSearch);
  // Outside the panel on both axes, so even an open box lets the tap through and stays open.
  run.engine->tap(900, 700);  // beside the box
  EXPECT_EQ(beneath, 2);
  EXPECT_FALSE(retryBox::instance()->hiding);
}

// In portrait the panel grows by 1.65 (450 to 742.5, 156 to 257.4) but the text by 1.5 only (30 to
// 45, 22 to 33, 27 to 40.5).
TEST(StatusBox, InPortraitTheBoxAndItsTextAreLarger) {
  ShellConfig c;
  c.width = 768;
  c.height = 1024;
  ShellRun run(c);
  auto* b = retryBox::instance();
  EXPECT_DOUBLE_EQ(b->background->width(), 742.5);
  EXPECT_DOUBLE_EQ(b->background->height(), 257.4);
  const std::pair<T, double> sizes[] = {{T::Querying, 45}, {T::BadSearch, 33}, {T::NoConnection, 40.5}};
  for (const auto& [type, size] : sizes) {
    retryBox::setType(type);
    // Returns at once for types that do not probe; for NoConnection the size is settled only when
    // the answer is in.
    framesUntilAnswered(run);
    EXPECT_DOUBLE_EQ(fontSize(), size) << retryBox::typeName(type);
  }
  // A given text is enlarged in the same way, from 30 to 45.
  retryBox::setType(T::TwitterFailure, std::string("Status is a duplicate."));
  EXPECT_DOUBLE_EQ(fontSize(), 45);
}

TEST(StatusBox, AGivenTextReplacesTheMessageCentredAtSizeThirty) {
  ShellRun run;
  retryBox::setType(T::LinkedInPostFailure, std::string("Do not post duplicate content"));
  EXPECT_EQ(retryBox::lines(), Lines{"Do not post duplicate content"});
  EXPECT_EQ(fontSize(), 30);
  EXPECT_EQ(retryBox::instance()->type, T::LinkedInPostFailure);
  // Even the left-aligned type is centred when a text is given.
  retryBox::setType(T::BadSearch, std::string("a fairly long first line of text\nshort"));
  const auto t = textObjects();
  // Stops here if the line feed did not split the text, as the next line reads the second entry.
  ASSERT_EQ(t.size(), 2u);
  // The short second line is moved in under the longer first one; left-aligned it would be at 0.
  EXPECT_GT(t[1]->x(), 0);
  EXPECT_EQ(fontSize(), 30);
}

TEST(StatusBox, AMessageLongerThanFiveLinesShowsFiveEndingInAnEllipsis) {
  ShellRun run;
  std::string text;
  // Gives 270 characters. Five lines of 45 with the blanks dropped between them hold fewer than
  // 230, so the text is sure to be cut.
  for (int i = 0; i < 40; ++i) text += "word" + std::to_string(i) + " ";
  retryBox::setType(T::LinkedInPostFailure, text);
  const auto lines = retryBox::lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[4].substr(lines[4].size() - 4), " ...");
  // The last line is left out, as it has had its end replaced by the ellipsis.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_LE(lines[i].size(), 45u) << lines[i];
}

TEST(StatusBox, FlashShowsAMessageAndHidesItAfterItsTime) {
  ShellRun run;
  auto* b = retryBox::instance();
  retryBox::flash(T::NoEmailAccount, 2000);
  EXPECT_TRUE(b->showing);
  EXPECT_EQ(b->group->parent(), shell::screen().retryLayer);
  // At 60 frames a second 2000 ms is exactly 120 frames, so one frame less must leave the box
  // alone and the next one must start the hiding.
  run.frames(119);  // 1983 ms
  EXPECT_FALSE(b->hiding);
  run.frames(1);
  EXPECT_TRUE(b->hiding);
  EXPECT_FALSE(b->showing);
  // A resize drops the pending hide with the old box.
  retryBox::flash(T::BadServerResponse, 1000);
  run.window(1280, 800);
  auto* fresh = retryBox::instance();
  // 70 frames are about 1167 ms, past the 1000 ms of the flash, so a hide still pending would have
  // struck the new box by now.
  run.frames(70);
  EXPECT_FALSE(fresh->hiding);
  EXPECT_EQ(fresh->type, T::None);
}

// Ties each name to its numeric value: the types run from 0 to 11 in this order. A type inserted
// in the middle shifts the later ones and has to be added at the same place here.
TEST(StatusBoxTypes, HaveTheirNames) {
  const char* names[] = {"NONE", "BAD_SEARCH", "NO_CONNECTION", "QUERYING", "BAD_SERVER_RESPONSE",
                         "TWITTER_SUCCESS", "TWITTER_FAILURE", "NO_EMAIL_ACCOUNT", "LINKEDIN_FAILURE",
                         "LINKEDIN_POST_FAILURE", "LINKEDIN_SUCCESS", "SERVER_TIMEOUT"};
  for (int v = 0; v < 12; ++v) EXPECT_EQ(retryBox::typeName(T(v)), names[v]);
}

}  // namespace
