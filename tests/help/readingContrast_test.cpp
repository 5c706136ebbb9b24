// Light text on the reading screens sits on a card or panel that gives it body-text contrast,
// measured on the colours the scene holds.
#include <gtest/gtest.h>

#include <functional>

#include "editing/configScreen.h"
#include "stories/favouritesList.h"
#include "stories/storyPopup.h"
#include "tests/support/appFixture.h"
#include "tests/support/lightText.h"
#include "shell/run.h"

using testing_support::App;

namespace {

struct Screen {
  const char* name;
  int w, h;
  std::function<void(App&)> open;
  bool withFavourites = false;
};

void tapFavourites(App& a) {
  const auto f = a.dump()["mainMenu"]["favourites"];
  a.sim->tap(f["x"].get<double>(), f["y"].get<double>());
  ASSERT_TRUE(favouritesList::current());
}

void tapHelp(App& a) { a.sim->tap(shell::screen().maxVisX - 20, shell::screen().minVisY + 20); }

class ReadingContrast : public ::testing::TestWithParam<Screen> {};

TEST_P(ReadingContrast, LightTextReachesBodyTextContrast) {
  App a;
  a.w = GetParam().w;
  a.h = GetParam().h;
  if (GetParam().withFavourites) {
    platform::Json list = platform::Json::array();
    for (const char* n : {"One", "Two"})
      list.push_back({{"article", std::string("The story ") + n}, {"link", std::string("http://news.example/") + n},
                      {"shorturl", "http://s.example/1"}, {"mediaType", 2}, {"categoryType", 1},
                      {"text", std::string("Headline ") + n}, {"id", 4}, {"guid", std::string("guid-") + n},
                      {"title", std::string("Title ") + n}, {"time", 1000}});
    a.docs.write("favourites.json", list.dump());
  }
  a.start();
  a.sim->frames(2);
  GetParam().open(a);
  a.sim->frames(40);
  const auto texts = testing_support::lightTexts();
  for (const auto& t : texts) EXPECT_GE(t.ratio, 4.5) << '"' << t.text << '"';
  EXPECT_FALSE(texts.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ReadingContrast,
    ::testing::Values(
        Screen{"helpScreenLandscape", 1024, 768, tapHelp}, Screen{"helpScreenPortrait", 768, 1024, tapHelp},
        Screen{"helpScreenLastPage", 1024, 768,
               [](App& a) {
                 tapHelp(a);
                 for (int i = 0; i < 9; ++i) a.sim->drag(900, 400, 300, 400, 5);
               }},
        Screen{"aboutLandscape", 1024, 768, [](App& a) { a.sim->tap(1024 - 30 - 54 - 138 - 143 - 143, 0.95 * 768); }},
        Screen{"aboutPortrait", 768, 1024, [](App& a) { a.sim->tap(768 - 30 - 75.6 - 3 * 151.2 - 100, 0.95 * 1024); }},
        Screen{"mapLandscape", 1024, 768, [](App& a) { a.sim->tap(140, 170); }},
        Screen{"mapPortrait", 768, 1024, [](App& a) { a.sim->tap(140, 190); }},
        Screen{"favouritesLandscape", 1024, 768, tapFavourites, true},
        Screen{"favouritesPortrait", 768, 1024, tapFavourites, true},
        Screen{"storyPopupFromFavourites", 1024, 768,
               [](App& a) {
                 tapFavourites(a);
                 a.sim->tap(512, 384 - 750 / 2 + 45);  // the top row
                 ASSERT_TRUE(storyPopup::current());
               },
               true},
        Screen{"newInsightDialog", 1024, 768,
               [](App& a) {
                 const auto c = a.dump()["mainMenu"]["createNewInsight"];
                 a.sim->tap(c["x"].get<double>(), c["y"].get<double>());
                 ASSERT_FALSE(a.dump()["newInsightDialog"].is_null());
               }},
        Screen{"configPanelOpen", 1024, 768,
               [](App& a) {
                 a.sim->tap(140, 170);
                 a.sim->tap(512, 30);
                 a.sim->frames(60);
                 ASSERT_TRUE(configScreen::slideState().opened);
               }},
        Screen{"helpPopupPageTwo", 1024, 768,
               [](App& a) {
                 // Page 1 is a picture: open it, close it and open the next hint's page.
                 a.sim->wait(5000);
                 auto h = a.dump()["mainMenu"]["hints"][0];
                 a.sim->tap(h["x"].get<double>(), h["y"].get<double>());
                 a.sim->tap(512 + 0.95 * 1024 / 2 - 0.59 * 64, 384 - 0.7 * 768 / 2 + 0.59 * 64);
                 a.sim->wait(8000);
                 h = a.dump()["mainMenu"]["hints"][0];
                 a.sim->tap(h["x"].get<double>(), h["y"].get<double>());
                 ASSERT_EQ(a.dump()["helpPopup"]["page"], 2);
               }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
