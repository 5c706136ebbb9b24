// The share popup and the three clients end to end: the whole app in the simulator against the
// stand-in services on loopback, which check every signature they receive.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QThread>

#include <sstream>

#include <gtest/gtest.h>

#include "platform/webView.h"
#include "sharing/shareActions.h"
#include "sharing/sharePopup.h"
#include "sharing/twitterLogin.h"
#include "shell/userState.h"
#include "stories/favouritesList.h"
#include "stories/storyPopup.h"
#include "social/socialStandIn.h"
#include "tests/support/appFixture.h"

// The browser engine frees some of its own objects through a mismatched delete, which
// AddressSanitizer reports from inside that library; only this suite, which loads real pages,
// turns that one check off.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace {

using platform::Json;
using testing_support::App;

// Drives the app by taps and page navigations and reads the outcome from its JSON dump and from
// the posts the local services received. A typical test starts the app, opens the popup, composes,
// taps Share and lets the services answer; it then plays the user's sign-in by sending the web
// view to the callback address with a token and verifier. The order matters: services run before
// the app starts, because their addresses go into its edition, and settle must follow a step that
// sends a request before its result is read.
const social::Keys kKeys{"orvenaStandInKey00001", "orvenaStandInSecretForTheLocalServicesOnly1", "orvenastand1",
                         "orvenaLocalOnly1", "1000000000000001"};
const std::string kTwitterCb = "http://callback.orvena.example/twitter";
const std::string kLinkedInCb = "http://callback.orvena.example/linkedin";
const std::string kFacebookCb = "http://callback.orvena.example/facebook";
// Landscape: the popup's rows, the compose screen's buttons and the menu's Share button.
constexpr double kRowX = 512, kTwitterY = 102.75, kFacebookY = 290.25, kLinkedInY = 477.75, kMailY = 665.25;
// Share and Cancel lie at 0.8 and 0.2 of the 1024 wide window, so these positions hold in
// landscape only.
constexpr double kShareX = 819.2, kCancelX = 204.8, kButtonY = 384 - 5 - 31.125;

// Shared ground of the flow tests. The services are declared before the app, so they are destroyed
// after it and outlive its clients.
struct Flow : ::testing::Test {
  social::SocialStandIn services{kKeys};
  App app;
  // Read when start() builds the options, so a test that wants no mail client has to change it
  // before that call.
  bool mailClient = true;
  void SetUp() override { ASSERT_GT(services.start(), 0); }
  // The setting belongs to the web view and not to the fixture, so it is put back after each test,
  // also when one failed half-way.
  void TearDown() override { platform::webView::setRealPages(false); }

  // Starts the app with an edition pointing at the local services. The given edition is merged
  // last and wins over both the defaults and these addresses, so {{"twitterKey", ""}} removes one
  // key and leaves the rest alone. The two frames let the first screen appear before a test taps
  // on it.
  sim::Simulator& start(Json edition = Json::object(),
                        platform::device::Platform device = platform::device::Platform::Desktop) {
    auto o = app.options();
    o.platform = device;
    o.mailClient = mailClient;
    // A copy, so the changes below do not reach the edition that the options came with.
    Json e = *o.edition;
    e.update({{"twitterHost", services.twitterHost()}, {"linkedInHost", services.linkedInHost()},
              {"linkedInWebHost", services.linkedInWebHost()}, {"facebookHost", services.facebookHost()},
              {"twitterCallbackURL", kTwitterCb}, {"linkedInCallbackURL", kLinkedInCb},
              {"facebookCallbackURL", kFacebookCb}});
    e.update(edition);
    o.edition = e;
    auto& s = app.start(o);
    s.frames(2);
    return s;
  }
  Json dump() { return app.dump(); }
  Json popup() { return dump()["sharePopup"]; }
  // Lets the answers of the services in and the frames that follow them run.
  void settle() {
    for (int i = 0; i < 4; ++i) {
      app.sim->idle();
      app.sim->frames(1);
    }
  }
  void openAppShare() { app.sim->tap(1024 - 30 - 54, 0.95 * 768); }
  // Opens the compose screen through one of the popup's rows. A fatal assertion in a helper leaves
  // only the helper, so the calling test goes on after a failure here.
  void compose(double rowY) {
    app.sim->tap(kRowX, rowY);
    ASSERT_TRUE(popup()["isShowingInput"].get<bool>());
  }
  // Empty when no web view is open, which lets tests use empty() to ask whether a page is showing.
  std::string webURL() {
    const Json w = dump()["webView"];
    return w.is_null() ? "" : w["url"].get<std::string>();
  }
  // The token is cut out as it stands in the URL, still escaped. When it is the last parameter,
  // find returns npos and the length becomes larger than the rest of the string, which substr
  // limits to its end. The 12 is the length of "oauth_token=".
  std::string tokenInWebView() {
    const std::string u = webURL();
    const auto at = u.find("oauth_token=");
    return at == std::string::npos ? "" : u.substr(at + 12, u.find('&', at) - at - 12);
  }
  // The user signs in on the page: the service sends the browser to the callback.
  void signIn(const std::string& service, const std::string& callback, std::string token = "") {
    if (token.empty()) token = tokenInWebView();
    ASSERT_FALSE(token.empty()) << webURL();
    const std::string verifier = services.approve(service, token);
    ASSERT_FALSE(verifier.empty());
    ASSERT_TRUE(platform::webView::navigate(callback + "?oauth_token=" + token + "&oauth_verifier=" + verifier));
    settle();
  }
  std::vector<std::string> statusLines() { return dump()["statusBox"]["lines"].get<std::vector<std::string>>(); }
  std::string statusType() { return dump()["statusBox"]["type"]; }
};

// Answers the Twitter client's three operations from a script and keeps what it was asked.
struct ScriptedOAuth : sharing::OAuthClient {
  std::string requestTokenAnswer, accessTokenAnswer;
  std::vector<std::string> asked;
  void requestToken(const std::string&, const std::string&, const std::string&, const std::string&, Done done) override {
    done(requestTokenAnswer);
  }
  void accessToken(const std::string& token, const std::string& verifier, const std::string& tokenSecret,
                   const std::string&, const std::string&, const std::string&, Done done) override {
    asked.push_back("access " + token + " " + verifier + " " + tokenSecret);
    done(accessTokenAnswer);
  }
  void request(const std::string&, const oAuthLI::Params&, const std::string&, const std::string& token,
               const std::string&, const std::string& tokenSecret, const std::string&, Done done) override {
    // Only the token pair is kept, because the test asks which one signs the post.
    asked.push_back("signed " + token + " " + tokenSecret);
    done("{}");
  }
};

TEST(TwitterSignIn, EscapedTokensAndSecretsSignDecodedAndTheSignInPageGetsThemEscaped) {
  App app;
  app.start().frames(2);
  auto client = std::make_shared<ScriptedOAuth>();
  // Decoded, the token is "rt+1/" and the secret "rs&=+%". These are characters that would break a
  // query or a signature if they were escaped twice or not at all.
  client->requestTokenAnswer = "oauth_token=rt%2B1%2F&oauth_token_secret=rs%26%3D%2B%25&oauth_callback_confirmed=true";
  client->accessTokenAnswer = "oauth_token=1-at%2Bx&oauth_token_secret=as%2F%3D%3D&user_id=7&screen_name=dr_li";
  auto twitter = std::make_shared<twitterLogin::TwitterLogin>(
      twitterLogin::Config{"ck", "cs", "http://cb.test/tw", "http://tw.test/"}, client);
  // Set by the second callback, the one run after the tweet was accepted.
  bool sent = false;
  twitter->tweet({{}, [&] { sent = true; }, {}, {}}, {"tweet", "statuses/update.json", "POST", {{"status", "hi"}}});
  // The token was decoded on arrival and has to be escaped again for the page's address, otherwise
  // its "+" would be read as a blank.
  EXPECT_EQ(app.dump()["webView"]["url"], "http://tw.test/oauth/authenticate?oauth_token=rt%2B1%2F");
  platform::webView::navigate("http://cb.test/tw?oauth_token=rt%2B1%2F&oauth_verifier=v%201");
  // The first entry exchanges the request token, with its secret and the decoded verifier "v 1".
  // The second shows that the post is signed with the access token and not with the request token.
  EXPECT_EQ(client->asked, (std::vector<std::string>{"access rt+1/ v 1 rs&=+%", "signed 1-at+x as/=="}));
  EXPECT_TRUE(sent);
}

TEST_F(Flow, TweetSignsInOnceThenPostsStraightAway) {
  start();
  openAppShare();
  compose(kTwitterY);
  // The count is worked out from the text on the screen, so the check holds if the app's share
  // text changes.
  EXPECT_EQ(popup()["counter"], "Twitter (" + std::to_string(popup()["txt"].get<std::string>().size()) +
                                    "/140 characters)");
  EXPECT_TRUE(popup()["userLine"].is_null());
  app.sim->tap(kShareX, kButtonY);
  settle();
  // Only the start of the address is compared, as the service makes up the token.
  EXPECT_EQ(webURL().rfind(services.twitterHost() + "oauth/authenticate?oauth_token=", 0), 0u) << webURL();
  EXPECT_TRUE(popup()["isShowingInput"].get<bool>());  // waiting for the result
  // Named before the sign-in, because the success message that follows directly already shows the
  // name.
  services.setTwitterUser("pharma_ada");
  signIn("twitter", kTwitterCb);
  EXPECT_TRUE(dump()["webView"].is_null());
  ASSERT_EQ(services.posts().size(), 1u);
  // The post sent after the sign-in must be the text that was on the compose screen before it.
  EXPECT_EQ(services.posts()[0].text, popup()["txt"]);
  EXPECT_EQ(statusType(), "TWITTER_SUCCESS");
  EXPECT_EQ(statusLines(), (std::vector<std::string>{"Tweeted Successfully", "as pharma_ada"}));
  EXPECT_FALSE(popup()["isShowingInput"].get<bool>());
  // The name is written to the user's document as well as kept in memory.
  EXPECT_NE(app.docs.read("userInfo.json").find("\"pharma_ada\""), std::string::npos);

  // Signed in for the rest of the run: no page, and the compose screen names the user.
  compose(kTwitterY);
  EXPECT_EQ(popup()["userLine"], "User: pharma_ada");
  app.sim->tap(kShareX, kButtonY);
  settle();
  EXPECT_TRUE(dump()["webView"].is_null());
  EXPECT_EQ(services.posts().size(), 2u);
  // The services check signatures themselves, so zero refusals means that both posts and the
  // sign-in requests were signed correctly.
  EXPECT_EQ(services.refusedSignatures(), 0);
}

TEST_F(Flow, ExpiredTwitterTokenSignsInAgainOnceAndSendsTheSameText) {
  start();
  openAppShare();
  compose(kTwitterY);
  app.sim->tap(kShareX, kButtonY);
  settle();
  signIn("twitter", kTwitterCb);
  ASSERT_EQ(services.posts().size(), 1u);
  // From here the services refuse the token that the client still holds, so the client learns of
  // it only from the answer to the next post.
  services.expireTokens();
  compose(kTwitterY);
  // Makes the second text differ from the first, so that the last character of the second post
  // proves which one was sent after the new sign-in.
  sharePopup::typeText("!");
  app.sim->tap(kShareX, kButtonY);
  settle();
  ASSERT_FALSE(webURL().empty());  // exactly one new sign-in
  signIn("twitter", kTwitterCb);
  // No second tap on Share was made: the client keeps the text during the sign-in and sends it by
  // itself.
  ASSERT_EQ(services.posts().size(), 2u);
  EXPECT_EQ(services.posts()[1].text.back(), '!');
  EXPECT_TRUE(dump()["webView"].is_null());
  EXPECT_EQ(statusType(), "TWITTER_SUCCESS");
}

TEST_F(Flow, TwitterRefusalsAndDeclines) {
  start();
  openAppShare();
  compose(kTwitterY);
  app.sim->tap(kShareX, kButtonY);
  settle();
  // Declined: the page goes to the callback without a token; the rows work again.
  ASSERT_TRUE(platform::webView::navigate(kTwitterCb + "?denied=" + tokenInWebView()));
  EXPECT_TRUE(dump()["webView"].is_null());
  EXPECT_FALSE(popup()["isShowingInput"].get<bool>());
  // The client must forget the declined page as well, since a shown page is opened again when the
  // device turns.
  EXPECT_FALSE(shareActions::TwitterManager().shownSignInPage().has_value());
  // A page that only mentions the callback in its query is not the callback.
  compose(kTwitterY);
  app.sim->tap(kShareX, kButtonY);
  settle();
  // Taken before the page moves on, because the next URL carries "oauth_token=x" and
  // tokenInWebView would return that "x".
  const std::string token = tokenInWebView();
  ASSERT_TRUE(platform::webView::navigate("http://elsewhere.example/?next=" + kTwitterCb + "&oauth_token=x"));
  // Had the address been taken for the callback, the web view would have closed here.
  EXPECT_FALSE(dump()["webView"].is_null());
  signIn("twitter", kTwitterCb, token);
  ASSERT_EQ(services.posts().size(), 1u);
  // Throttled: the service's message replaces the failure text.
  services.setThrottled(true);
  compose(kTwitterY);
  app.sim->tap(kShareX, kButtonY);
  settle();
  EXPECT_EQ(statusType(), "TWITTER_FAILURE");
  EXPECT_EQ(statusLines(), (std::vector<std::string>{"User is over daily status update limit."}));
  // A refusal closes the compose screen just as a success does, so the user is back at the rows.
  EXPECT_FALSE(popup()["isShowingInput"].get<bool>());
}

TEST_F(Flow, LinkedInShareReadsTheNameAndReportsTheServiceAnswers) {
  start();
  openAppShare();
  compose(kLinkedInY);
  EXPECT_EQ(popup()["counter"].get<std::string>().rfind("LinkedIn (", 0), 0u);
  app.sim->tap(kShareX, kButtonY);
  settle();
  EXPECT_EQ(webURL().rfind(services.linkedInWebHost() + "uas/oauth/authenticate?oauth_token=", 0), 0u) << webURL();
  services.setLinkedInUser("Ada", "Rodezoz");
  signIn("linkedin", kLinkedInCb);
  ASSERT_EQ(services.posts().size(), 1u);
  // LinkedIn gets the link and title as fields of their own, beside the text of the post.
  EXPECT_EQ(services.posts()[0].link, "http://get.orvena.example/app");
  EXPECT_EQ(services.posts()[0].title, "Orvena Knowledge");
  EXPECT_EQ(statusLines(), (std::vector<std::string>{"Update Posted", "as Ada Rodezoz"}));

  services.setThrottled(true);
  compose(kLinkedInY);
  app.sim->tap(kShareX, kButtonY);
  settle();
  // This type is for a post that was refused, here by the share limit, while a refused token gives
  // LINKEDIN_FAILURE further down.
  EXPECT_EQ(statusType(), "LINKEDIN_POST_FAILURE");
  EXPECT_EQ(statusLines(), (std::vector<std::string>{"You have sent the maximum number", " of shares allowed by LinkedIn.",
                                                     "This count will be reset at midnight."}));
  // The limit is lifted first, so that the next refusal can come only from the expired token.
  services.setThrottled(false);
  // A refused token: failure now, a new sign-in on the next share.
  services.expireTokens();
  compose(kLinkedInY);
  app.sim->tap(kShareX, kButtonY);
  settle();
  EXPECT_EQ(statusType(), "LINKEDIN_FAILURE");
  // Unlike Twitter, LinkedIn does not sign in again by itself: this share is lost, and the user
  // has to start another one to see the page.
  EXPECT_TRUE(dump()["webView"].is_null());
  compose(kLinkedInY);
  app.sim->tap(kShareX, kButtonY);
  settle();
  EXPECT_FALSE(webURL().empty());
  // LinkedIn reports a decline with "oauth_problem", where Twitter uses "denied". Both end the
  // wait and close the compose screen.
  ASSERT_TRUE(platform::webView::navigate(kLinkedInCb + "?oauth_problem=user_refused"));
  EXPECT_FALSE(popup()["isShowingInput"].get<bool>());
  EXPECT_EQ(services.refusedSignatures(), 0);
}

TEST_F(Flow, FacebookLogsInThenShowsTheFeedDialog) {
  start();
  openAppShare();
  app.sim->tap(kRowX, kFacebookY);
  // Facebook has no compose screen in the app; its row leads straight to a web page, and the text
  // is written in Facebook's own dialog.
  EXPECT_FALSE(popup()["isShowingInput"].get<bool>());
  EXPECT_EQ(webURL().rfind(services.facebookHost() + "dialog/oauth?client_id=1000000000000001", 0), 0u) << webURL();
  // The access token comes in the fragment, after "#", and not in the query. Reaching the callback
  // does not close the web view this time but replaces the page with the feed dialog.
  ASSERT_TRUE(platform::webView::navigate(kFacebookCb + "#access_token=t&expires_in=60"));
  const std::string feed = webURL();
  EXPECT_EQ(feed.rfind(services.facebookHost() + "dialog/feed?", 0), 0u) << feed;
  EXPECT_NE(feed.find("name=Orvena%20Knowledge"), std::string::npos) << feed;
  EXPECT_NE(feed.find("caption=Curated%20by%20the%20Orvena%20app%20for%20pharma%20and%20biotech%20professionals."),
            std::string::npos);
  EXPECT_NE(feed.find("link=http%3A%2F%2Fget.orvena.example%2Fapp"), std::string::npos);
  // The dialog ends at the same callback address as the login, and the query tells the outcomes
  // apart: a post id is a success, an error code a failure, and a bare address means that the user
  // closed it, which shows no alert.
  const struct {
    const char* callbackTail;
    Json alert;
  } outcomes[] = {
      {"?post_id=100_1", {{"title", "Success"}, {"message", "Message succesfully posted!"}, {"buttons", {"OK"}}}},
      {"?error_code=368&error_message=x", {{"title", "Facebook Error"}, {"message", "Unable to perform request."}, {"buttons", {"OK"}}}},
      {"", nullptr},  // closed without posting
  };
  bool first = true;
  for (const auto& o : outcomes) {
    // The first round uses the dialog that the login above has opened; later rounds open it from
    // the row.
    if (!first) {
      app.sim->tap(kRowX, kFacebookY);
      // After a failed dialog the session is gone and the login page comes again.
      if (webURL().find("dialog/oauth") != std::string::npos) {
        ASSERT_TRUE(platform::webView::navigate(kFacebookCb + "#access_token=t"));
      }
    }
    first = false;
    ASSERT_TRUE(platform::webView::navigate(kFacebookCb + o.callbackTail));
    EXPECT_EQ(dump()["alert"], o.alert) << o.callbackTail;
    // Closes the alert, so that the next round cannot mistake it for its own.
    if (!o.alert.is_null()) app.sim->alert(1);
    EXPECT_FALSE(popup().is_null());  // the popup stays
  }
}

TEST_F(Flow, MailAndMissingKeys) {
  // An empty key or secret is enough to count as not set up. Twitter lacks its key and LinkedIn
  // its secret, so both halves of the check are covered.
  start({{"twitterKey", ""}, {"linkedInSecret", ""}});
  // Both alerts, one after the other, once at start.
  ASSERT_EQ(dump()["alert"]["message"].get<std::string>().find("To develop for Twitter"), 0u);
  // The second button only closes the alert and lets the next one appear. The first button, used
  // for LinkedIn below, opens the service's developer page.
  app.sim->alert(2);
  ASSERT_EQ(dump()["alert"]["message"].get<std::string>().find("To develop for LinkedIn"), 0u);
  app.sim->alert(1);
  EXPECT_EQ(dump()["openedURLs"].back(), "https://developer.linkedin.example/");
  openAppShare();
  const struct {
    double row;
    const char* type;
  } cases[] = {{kTwitterY, "TWITTER_FAILURE"}, {kLinkedInY, "LINKEDIN_FAILURE"}};
  // Without keys the compose screen still opens, and the failure is reported only after Share is
  // tapped.
  for (const auto& c : cases) {
    compose(c.row);
    app.sim->tap(kShareX, kButtonY);
    settle();
    EXPECT_EQ(statusType(), c.type);
    EXPECT_FALSE(popup()["isShowingInput"].get<bool>());
  }
  EXPECT_TRUE(services.paths().empty());  // nothing was sent without keys
  // Mail needs no keys, so it works in the same edition, and the popup stays open behind it.
  app.sim->tap(kRowX, kMailY);
  ASSERT_EQ(dump()["mailto"].size(), 1u);
  EXPECT_EQ(dump()["mailto"][0]["attachments"][0]["file"], "emailAttach.png");
  EXPECT_FALSE(popup().is_null());
}

// The popup stays open, so the message must lie above it, not in the status layer beneath it.
TEST_F(Flow, MailWithoutAClientSaysSoAboveThePopup) {
  mailClient = false;
  start();
  openAppShare();
  app.sim->tap(kRowX, kMailY);
  // Gives the box time to finish opening, as "opened" is checked below.
  app.sim->frames(30);
  const Json box = dump()["statusBox"];
  EXPECT_EQ(box["type"], "NO_EMAIL_ACCOUNT");
  EXPECT_TRUE(box["opened"].get<bool>());
  EXPECT_FALSE(box["isGrouped"].get<bool>());
  EXPECT_FALSE(popup().is_null());
  // The message goes away by itself, without a tap.
  app.sim->wait(2500);
  EXPECT_FALSE(dump()["statusBox"]["visible"].get<bool>());
}

TEST_F(Flow, ComposeScreenCutsAtTheLimitAndCancelFreesTheRows) {
  start();
  openAppShare();
  compose(kLinkedInY);
  // The compose screen starts with a text already in it, so the 600 letters typed next go beyond
  // the limit and the end is cut off.
  const std::size_t before = popup()["txt"].get<std::string>().size();
  sharePopup::typeText(std::string(600, 'x'));
  EXPECT_EQ(popup()["txt"].get<std::string>().size(), 600u);
  EXPECT_EQ(popup()["counter"], "LinkedIn (600/600 characters)");
  // Makes sure the typing had an effect: a text that was at the limit from the start would pass
  // the two checks above as well.
  EXPECT_LT(before, 600u);
  app.sim->tap(kCancelX, kButtonY);
  EXPECT_FALSE(popup()["isShowingInput"].get<bool>());
  // While a send waits, the rows do nothing; the close button still works.
  compose(kTwitterY);
  app.sim->tap(kShareX, kButtonY);
  settle();
  app.sim->tap(kRowX, kLinkedInY);
  // A null counter shows that no LinkedIn compose screen was opened by the tap.
  EXPECT_TRUE(popup()["counter"].is_null());
  // The back key has to close the popup even though the sign-in has not ended.
  app.sim->keyBack();
  EXPECT_TRUE(popup().is_null());
  EXPECT_FALSE(sharePopup::shown());
}

TEST_F(Flow, RotationReopensTheSignInPageWithTheSameToken) {
  start();
  openAppShare();
  compose(kTwitterY);
  app.sim->tap(kShareX, kButtonY);
  settle();
  const std::string token = tokenInWebView();
  ASSERT_FALSE(token.empty());
  app.sim->window(768, 1024);
  // The reopened page has another path, "authorize" instead of "authenticate", but the same token.
  // No new token is requested, so an approval given on either page counts.
  EXPECT_EQ(webURL(), services.twitterHost() + "oauth/authorize?oauth_token=" + token);
  signIn("twitter", kTwitterCb);
  // One post and not two: turning the device must not send the share twice.
  EXPECT_EQ(services.posts().size(), 1u);
}

TEST_F(Flow, NoCredentialInTheDumpTheDocumentsOrTheRequestLog) {
  start();
  openAppShare();
  // Both services are signed in and used first, so that tokens and secrets exist in memory when
  // the dump is taken.
  for (double row : {kTwitterY, kLinkedInY}) {
    compose(row);
    app.sim->tap(kShareX, kButtonY);
    settle();
    signIn(row == kTwitterY ? "twitter" : "linkedin", row == kTwitterY ? kTwitterCb : kLinkedInCb);
  }
  ASSERT_EQ(services.posts().size(), 2u);
  std::string everything = dump().dump();
  // Walks all files below the app's documents folder, including subfolders, so a document added
  // later is covered without a change here.
  QDirIterator it(QString::fromStdString(app.docs.path()), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile f(it.next());
    f.open(QIODevice::ReadOnly);
    everything += f.readAll().toStdString();
  }
  for (const auto& secret : services.credentials()) EXPECT_EQ(everything.find(secret), std::string::npos) << secret;
  // The names are searched for as well as the values, because a logged request would contain them
  // even if its secrets were escaped and so looked different.
  for (const char* word : {"oauth_signature", "oauth_token_secret", "Authorization"})
    EXPECT_EQ(everything.find(word), std::string::npos) << word;
}

TEST_F(Flow, SwitchOfUserDeclinedKeepsTheAccountAcceptedReplacesIt) {
  start();
  openAppShare();
  compose(kTwitterY);
  app.sim->tap(kShareX, kButtonY);
  settle();
  services.setTwitterUser("first_user");
  signIn("twitter", kTwitterCb);
  compose(kTwitterY);
  ASSERT_EQ(popup()["userLine"], "User: first_user");
  // The user line is in the middle of the button row, between Cancel and Share, and tapping it
  // starts a switch of account.
  const double userX = 512;
  app.sim->tap(userX, kButtonY);
  settle();
  EXPECT_EQ(webURL().rfind(services.twitterHost() + "oauth/authorize?oauth_token=", 0), 0u) << webURL();
  EXPECT_FALSE(shareActions::TwitterManager().shownSignInPage().has_value());  // not reopened after a turn
  ASSERT_TRUE(platform::webView::navigate(kTwitterCb + "?denied=x"));
  // The old account is given up only when a new sign-in succeeds, so a declined page leaves the
  // user signed in as before.
  EXPECT_EQ(shell::twitterUsername(), "first_user");
  app.sim->tap(userX, kButtonY);
  settle();
  services.setTwitterUser("second_user");
  signIn("twitter", kTwitterCb);
  EXPECT_EQ(shell::twitterUsername(), "second_user");
  EXPECT_NE(app.docs.read("userInfo.json").find("second_user"), std::string::npos);
  // The compose screen stayed open during the switch, so Share can be tapped at once.
  app.sim->tap(kShareX, kButtonY);
  settle();
  // The switch itself sends nothing: the two posts are the one after the first sign-in and this
  // one.
  ASSERT_EQ(services.posts().size(), 2u);
  EXPECT_EQ(services.posts()[1].user, "second_user");
}

TEST_F(Flow, OnIosTheDeviceComposerTweets) {
  start(Json::object(), platform::device::Platform::IOS);
  openAppShare();
  EXPECT_TRUE(dump()["composer"].is_null());
  app.sim->tap(kRowX, kTwitterY);
  EXPECT_FALSE(popup()["isShowingInput"].get<bool>());  // no compose screen
  // The device's composer gets the text without the link, unlike the compose screen of the other
  // platforms.
  EXPECT_EQ(dump()["composer"]["text"],
            "The Orvena Dudaru & Rodezoz App helps you stay on top of what is relevant to you");
  // The composer's result is reported some frames later, not during the tap.
  app.sim->frames(2);
  EXPECT_EQ(statusType(), "TWITTER_SUCCESS");
  // The whole tweet is left to the device, so the app's own Twitter client sends no request.
  EXPECT_TRUE(services.paths().empty());
}

TEST_F(Flow, StoryShareFromTheStoryPopup) {
  const Json story = {{"article", "Body."}, {"link", "http://news.example/a"}, {"shorturl", "http://s.example/a"},
                      {"mediaType", 2}, {"categoryType", 1}, {"text", "Biosimilar approved"}, {"id", 4},
                      {"guid", "guid-a"}, {"title", "Biosimilar approved"}, {"time", 1}};
  // Written before start(), so the story is already among the favourites when the app comes up.
  app.docs.write("favourites.json", Json::array({story}).dump());
  start();
  // The button's place is read from the dump, so this step does not depend on the menu's layout.
  const auto b = dump()["mainMenu"]["favourites"];
  app.sim->tap(b["x"].get<double>(), b["y"].get<double>());
  // This position is in the first row of the favourites list, y = 384 - 375 + 45 = 54, and opens
  // the only story there.
  app.sim->tap(512, 384 - 375 + 45);
  ASSERT_TRUE(storyPopup::current());
  // Taps the middle of the share picture, wherever the story popup has placed it.
  const auto sb = storyPopup::current()->sharePic->contentBounds();
  app.sim->tap((sb.xMin + sb.xMax) / 2, (sb.yMin + sb.yMax) / 2);
  ASSERT_FALSE(popup().is_null());
  // Before a channel is chosen, a story's popup holds the short link alone; choosing Twitter below
  // replaces it with the full tweet.
  EXPECT_EQ(popup()["txt"], "http://s.example/a");
  app.sim->tap(kRowX, kMailY);
  ASSERT_EQ(dump()["mailto"].size(), 1u);
  EXPECT_EQ(dump()["mailto"][0]["subject"], "Orvena Insight: Biosimilar approved");
  // The recipient is left for the user to fill in.
  EXPECT_TRUE(dump()["mailto"][0]["to"].empty());
  compose(kTwitterY);
  EXPECT_EQ(popup()["txt"], "Biosimilar approved\nhttp://s.example/a\nCurated by http://get.orvena.example/app");
}

TEST_F(Flow, ScriptCommandsDriveTheWebView) {
  start();
  // A command that cannot be carried out ends the script with status 2: here one without an open
  // page, and a "web" without an address.
  const struct {
    std::string script;
    int status;
  } cases[] = {
      {"web http://x.example/\n", 2},  // no web view open
      {"webclose\n", 2},
      {"web\n", 2},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.script);
    std::string error;
    EXPECT_EQ(app.sim->run(in, error), c.status) << c.script;
  }
  openAppShare();
  app.sim->tap(kRowX, kFacebookY);
  // A "#" inside the URL is its fragment: the login ends; the feed dialog opens; the user closes it.
  std::istringstream in("web " + kFacebookCb + "#access_token=t # signed in\nwebclose\n");
  std::string error;
  ASSERT_EQ(app.sim->run(in, error), 0) << error;
  EXPECT_TRUE(dump()["webView"].is_null());
  // Closing the dialog from outside counts as the user's choice, so it brings no error message.
  EXPECT_TRUE(dump()["alert"].is_null());
}

// The real browser engine against the stand-in pages: the redirect to the callback is seen
// before it loads.
TEST_F(Flow, RealSignInPage) {
  start();
  // Switched on before the sign-in opens, so that the page is loaded by the real engine from the
  // start.
  platform::webView::setRealPages(true);
  openAppShare();
  compose(kTwitterY);
  app.sim->tap(kShareX, kButtonY);
  settle();
  // Real pages load in their own time, so settle() is not enough. Each round lets Qt handle events
  // for up to 20 ms, then passes the results on to the app. The limit of 60 seconds keeps a page
  // that does not load from hanging the run, and the condition is asked once more at the end, so
  // one met in the last round still counts.
  auto until = [&](auto done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 60000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      app.sim->idle();
      app.sim->frames(1);
      QThread::msleep(5);
    }
    return done();
  };
  // The script below looks for the button by its id, so the page has to be loaded completely
  // first.
  ASSERT_TRUE(until([] { return platform::webView::isOpen() && !platform::webView::loading(); }));
  ASSERT_TRUE(platform::webView::runScript("document.getElementById('allow').click()"));
  // Waits for the post and not for the page to close, as the token exchange and the post itself
  // follow the redirect.
  ASSERT_TRUE(until([&] { return !services.posts().empty(); })) << webURL();
  EXPECT_TRUE(dump()["webView"].is_null());
  EXPECT_EQ(statusType(), "TWITTER_SUCCESS");
}

}  // namespace
