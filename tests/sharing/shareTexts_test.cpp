// The share texts of a story and of the app, and the byte counter of the compose screen.
#include "sharing/shareTexts.h"

#include <gtest/gtest.h>

namespace {

using shareTexts::Share;

// Composes share texts from one fixed edition and compares them byte for byte. The constants build
// on each other: the tail is what each shortened tweet ends with, the room is what it leaves for
// the title, and the titles are sized around that room to hit both sides of the limit. The later
// tests cover the other channels, the share of the app itself and the counter.
const shareTexts::Edition kEd{"Orvena Dudaru & Rodezoz", "pharma and biotech professionals",
                              "http://get.orvena.example/app"};
const std::string kShort = "http://s.example/abc";
// Uses the two constants above, so it has to stay below them: constants of one source file are
// initialised in the order they are written. It is 20 + 12 + 29 = 61 bytes long.
const std::string kTail = kShort + "\nCurated by " + kEd.downloadLink;
const std::size_t kRoom = 140 - kTail.size() - 5;  // 74 bytes for the title and its line break

struct TweetCase {
  const char* label;
  std::string title;
  std::string expected;
};

class StoryTweet : public ::testing::TestWithParam<TweetCase> {};

TEST_P(StoryTweet, Composes) {
  const auto& c = GetParam();
  const std::string t = shareTexts::twitterText({c.title, "http://news.example/long/path", kShort}, kEd);
  EXPECT_EQ(t, c.expected);
  // The limit is checked in bytes, as size() gives them, so accented letters count more than once.
  EXPECT_LE(t.size(), 140u);
}

// A head longer than the room is cut to room - 10 bytes and "...\n".
const std::string kFits(kRoom - 1, 'a'), kOver(kRoom, 'b'), kLong(100, 'c');
// The é takes bytes 64 and 65, and a cut at 64 would keep only its first half. The cut therefore
// moves back to 63 bytes, before the letter.
const std::string kAccented = std::string(kRoom - 11, 'd') + "\xC3\xA9" + std::string(20, 'e');  // é across the cut
INSTANTIATE_TEST_SUITE_P(
    ShareTexts, StoryTweet,
    ::testing::Values(TweetCase{"fits", "Biosimilar approved", "Biosimilar approved\n" + kTail},
                      TweetCase{"head_exactly_fills_room", kFits, kFits + "\n" + kTail},
                      TweetCase{"one_byte_too_long", kOver, std::string(kRoom - 10, 'b') + "...\n" + kTail},
                      TweetCase{"long", kLong, std::string(kRoom - 10, 'c') + "...\n" + kTail},
                      TweetCase{"accented_cut_before_the_split_character", kAccented,
                                std::string(kRoom - 11, 'd') + "...\n" + kTail}),
    [](const auto& i) { return std::string(i.param.label); });

// 64 bytes of title, 4 of "...\n" and the tail of 61 make 129. The longest title that fits has 73
// bytes and gives 73 + 1 + 61 = 135, so a cut tweet is shorter than a full one.
TEST(ShareTexts, CutTitleTweetIs129Bytes) {
  EXPECT_EQ(shareTexts::twitterText({kLong, "l", kShort}, kEd).size(), 129u);
  EXPECT_EQ(shareTexts::twitterText({kFits, "l", kShort}, kEd).size(), 135u);
}

TEST(ShareTexts, StoryLinkedInAndMail) {
  const Share s{"Biosimilar approved", "http://news.example/a", kShort};
  EXPECT_EQ(shareTexts::linkedInText(s, kEd),
            "Biosimilar approved\n\nhttp://news.example/a\n\nCurated by the Orvena app for pharma and biotech "
            "professionals.\nTry it free on iOS and Android: http://get.orvena.example/app");
  EXPECT_EQ(shareTexts::storyMailSubject(s), "Orvena Insight: Biosimilar approved");
  EXPECT_EQ(shareTexts::nativeTweetText(s, kEd), shareTexts::twitterText(s, kEd));
}

TEST(ShareTexts, AppTexts) {
  // The app's own share carries the download link as both its link and its short link.
  const Share app{"Orvena Knowledge", kEd.downloadLink, kEd.downloadLink};
  // Fatal, since the texts below only apply to a share recognised as the app's.
  ASSERT_TRUE(shareTexts::isAppShare(app));
  // The native text leaves the link out, while twitterText adds it on a second line.
  EXPECT_EQ(shareTexts::nativeTweetText(app, kEd),
            "The Orvena Dudaru & Rodezoz App helps you stay on top of what is relevant to you");
  EXPECT_EQ(shareTexts::twitterText(app, kEd),
            "The Orvena Dudaru & Rodezoz App helps you stay on top of what is relevant to you \n"
            "http://get.orvena.example/app");
  EXPECT_EQ(shareTexts::linkedInText(app, kEd),
            "I am using the Orvena Dudaru & Rodezoz App.\nThe Orvena App is a powerful yet simple to use tool to "
            "help pharma and biotech professionals stay on top of what is relevant and nothing else.\nThe Orvena "
            "app for iOS and Android is free to download at: http://get.orvena.example/app");
}

TEST(ShareTexts, StoryWithoutShortLinkOrTitle) {
  // The full link takes the place of an empty short link.
  EXPECT_EQ(shareTexts::twitterText({"T", "http://l.example/", ""}, kEd),
            "T\nhttp://l.example/\nCurated by http://get.orvena.example/app");
  // Without a title its line break goes too, so the text starts with the link.
  EXPECT_EQ(shareTexts::twitterText({"", "http://l.example/", kShort}, kEd), kTail);
}

TEST(ShareTexts, CounterCountsBytes) {
  const struct {
    const char* channel;
    std::string text;
    const char* title;
  } cases[] = {
      {"twitter", "", "Twitter (0/140 characters)"},
      {"twitter", "caf\xC3\xA9", "Twitter (5/140 characters)"},  // four characters, five bytes
      {"linkedin", std::string(600, 'x'), "LinkedIn (600/600 characters)"},
  };
  for (const auto& c : cases) EXPECT_EQ(shareTexts::counterTitle(c.channel, c.text), c.title);
}

}  // namespace
