// The user state files: first start, persistence across restarts, and files that cannot be read.
#include <gtest/gtest.h>

#include <ostream>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <sys/stat.h>

#include "platform/storage.h"
#include "shell/userState.h"
#include "tests/shell/shellRun.h"
#include "tests/platform/label.h"
#include "shell/run.h"

namespace {

using platform::Json;
using testing_support::Docs;
using testing_support::ShellConfig;
using testing_support::ShellRun;

Json parsed(const std::string& text) { return Json::parse(text, nullptr, false); }
Json resourceJson(const std::string& name) {
  QFile f(QString(boot::defaultResourcesDir()) + "/" + QString::fromStdString(name));
  f.open(QIODevice::ReadOnly);
  return parsed(f.readAll().toStdString());
}

ShellConfig on(const Docs& d) {
  ShellConfig c;
  c.documents = d.path();
  return c;
}

TEST(UserState, AFirstStartWritesTheThreeFilesAsTheDefaults) {
  Docs d;
  ShellRun run(on(d));
  for (const char* name : {"userInfo.json", "favourites.json", "markRead.json"}) {
    ASSERT_TRUE(d.exists(name)) << name;
    EXPECT_EQ(parsed(d.read(name)), resourceJson(name)) << name;
  }
  EXPECT_EQ(parsed(d.read("userInfo.json"))["pressed"].size(), 10u);
  EXPECT_EQ(shell::helpTopicsPressed(), (std::array<bool, 10>{}));
  EXPECT_FALSE(shell::twitterUsername());
  EXPECT_TRUE(shell::favourites().empty());
  EXPECT_TRUE(shell::markRead().empty());
}

TEST(UserState, HelpFlagsTheTwitterNameFavouritesAndMarksSurviveARestart) {
  Docs d;
  ShellRun run(on(d));
  {
    shell::setHelpPressed(2);
    shell::setTwitterUsername("orvena_dev");
    ASSERT_TRUE(shell::saveJsonData());
    shell::setFavourites({{{"guid", "http://s/1"}, {"title", "One"}}, {{"guid", "http://s/2"}, {"title", "Two"}}});
    ASSERT_TRUE(shell::saveFaves());
    shell::setMarkRead("http://s/1");
    ASSERT_TRUE(shell::saveMarkRead());
    shell::setMarkRead("http://s/1");  // marking it again changes nothing
    ASSERT_TRUE(shell::saveMarkRead());
  }
  const Json info = parsed(d.read("userInfo.json"));
  EXPECT_EQ(info["pressed"], Json({false, true, false, false, false, false, false, false, false, false}));
  EXPECT_EQ(info["twitterName"], "orvena_dev");
  EXPECT_EQ(parsed(d.read("markRead.json")), Json({{"http://s/1", true}}));

  run.restart();
  EXPECT_EQ(shell::helpTopicsPressed(), (std::array<bool, 10>{false, true}));
  EXPECT_EQ(shell::twitterUsername(), "orvena_dev");
  ASSERT_EQ(shell::favourites().size(), 2u);
  EXPECT_EQ(shell::favourites()[1]["title"], "Two");  // in the order they were added
  EXPECT_EQ(shell::markRead(), (std::map<std::string, bool>{{"http://s/1", true}}));

  shell::setTwitterUsername(std::nullopt);
  ASSERT_TRUE(shell::saveJsonData());
  EXPECT_FALSE(parsed(d.read("userInfo.json")).contains("twitterName"));
}

// A save killed between writing aside and renaming leaves "NAME.EXT.XXXXXX"; the next start
// removes those, and only those.
TEST(UserState, AStartRemovesWhatASaveCutShortLeft) {
  Docs d;
  const char* left[] = {"1.eye.AbCdEf", "favourites.json.Qx7zPq", "markRead.json.abcdef", "insights.dat.ZYXWVU",
                        "12.html.a1B2c3"};
  const char* kept[] = {"favourites.json.unreadable", "1.eye.replaced", "userInfo.json.unreadable.2",
                        "photo.AbCdEf", "1.eye.AbCdE", "1.eye.AbCdEfG", "1.eye.Ab-dEf", ".x.json.AbCdEf"};
  for (const char* name : left) d.write(name, "{\"half\": ");
  for (const char* name : kept) d.write(name, "the user's");
  // Named by Qt as the save names it.
  QTemporaryFile aside(QString::fromStdString(d.file("2.eye")) + ".XXXXXX");
  aside.setAutoRemove(false);
  ASSERT_TRUE(aside.open());
  aside.close();
  ASSERT_TRUE(QDir().mkdir(QString::fromStdString(d.file("2.eye.AbCdEf"))));
  ASSERT_TRUE(QFile::link(QString::fromStdString(d.file("1.eye.AbCdE")), QString::fromStdString(d.file("3.eye.AbCdEf"))));
  ShellRun run(on(d));
  for (const char* name : left) EXPECT_FALSE(d.exists(name)) << name;
  EXPECT_FALSE(aside.exists()) << aside.fileName().toStdString();
  for (const char* name : kept) EXPECT_EQ(d.read(name), "the user's") << name;
  EXPECT_TRUE(QFileInfo(QString::fromStdString(d.file("2.eye.AbCdEf"))).isDir());
  EXPECT_TRUE(QFileInfo(QString::fromStdString(d.file("3.eye.AbCdEf"))).isSymLink());
  EXPECT_TRUE(d.exists("favourites.json")) << "the state files are read as ever";
}

TEST(UserState, JsonFileFallsBackToTheResourceCopy) {
  Docs d;
  ShellRun run(on(d));
  d.write("favourites.json", "[1]");
  EXPECT_EQ(shell::jsonFile("favourites.json"), "[1]");
  platform::storage::remove("favourites.json");
  ASSERT_TRUE(shell::jsonFile("favourites.json"));
  EXPECT_EQ(parsed(*shell::jsonFile("favourites.json")), resourceJson("favourites.json"));
  EXPECT_FALSE(shell::jsonFile("noSuchFile.json"));
}

TEST(UserState, AnEmptyMarkMapMayBeAnEmptyArray) {
  Docs d;
  d.write("markRead.json", "[]");
  d.write("favourites.json", "[]");
  ShellRun run(on(d));
  EXPECT_TRUE(shell::markRead().empty());
  EXPECT_FALSE(d.exists("markRead.json.unreadable"));
  EXPECT_FALSE(d.exists("favourites.json.unreadable"));
}

struct BadFile {
  const char* name;
  std::string text;
};
void PrintTo(const BadFile& c, std::ostream* os) {
  *os << c.name << " " << testing_support::label(c.text.substr(0, 40)) << " (" << c.text.size() << " bytes)";
}
class UnreadableStateFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(UnreadableStateFile, IsKeptAsideAndTheDefaultsAreUsed) {
  const auto& c = GetParam();
  Docs d;
  // The other two files hold real state, which must survive.
  const std::map<std::string, std::string> good = {
      {"userInfo.json", R"({"pressed":[true,false,false,false,false,false,false,false,false,false],"twitterName":"kept"})"},
      {"favourites.json", R"([{"guid":"g1"}])"},
      {"markRead.json", R"({"g1":true})"}};
  for (const auto& [name, text] : good)
    if (name != c.name) d.write(name, text);
  d.write(c.name, c.text);

  ShellRun run(on(d));
  EXPECT_EQ(shell::currentState(), shell::State::mainMenu);
  EXPECT_EQ(d.read(std::string(c.name) + ".unreadable"), c.text);
  EXPECT_EQ(parsed(d.read(c.name)), resourceJson(c.name));  // rewritten with the defaults
  const std::string name = c.name;
  EXPECT_EQ(shell::helpPressed(1), name != "userInfo.json");
  EXPECT_EQ(shell::twitterUsername().has_value(), name != "userInfo.json");
  EXPECT_EQ(shell::favourites().size(), name != "favourites.json" ? 1u : 0u);
  EXPECT_EQ(shell::markRead().size(), name != "markRead.json" ? 1u : 0u);
  for (const auto& [other, text] : good) {
    if (other != c.name) {
      EXPECT_EQ(parsed(d.read(other)), parsed(text)) << other;
    }
  }

  // A second bad copy is kept as well, under a new name.
  shell::stop();
  d.write(c.name, c.text);
  run.restart();
  EXPECT_EQ(d.read(std::string(c.name) + ".unreadable"), c.text);
  EXPECT_EQ(d.read(std::string(c.name) + ".unreadable.2"), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnreadableStateFile,
    ::testing::Values(BadFile{"userInfo.json", R"({"pressed":[true,fal)"}, BadFile{"userInfo.json", "not json"},
                      BadFile{"userInfo.json", "[true,false]"}, BadFile{"userInfo.json", ""},
                      BadFile{"favourites.json", R"([{"guid":"g")"}, BadFile{"favourites.json", R"({"guid":"g"})"},
                      BadFile{"favourites.json", "\x01\x02\xff"}, BadFile{"markRead.json", R"({"g1":tr)"},
                      BadFile{"markRead.json", "\"text\""}, BadFile{"markRead.json", "[1,2]"},
                      // Valid JSON, but nested deep enough to overflow the stack when copied.
                      BadFile{"favourites.json", std::string(50000, '[') + std::string(50000, ']')},
                      BadFile{"userInfo.json", "{\"pressed\":" + std::string(100, '[') + std::string(100, ']') + "}"},
                      // Valid JSON past the size bound.
                      BadFile{"favourites.json", "[" + std::string(17u << 20, ' ') + "]"},
                      // Parseable, with fields of the wrong type.
                      BadFile{"userInfo.json", R"({"pressed":"x"})"}, BadFile{"userInfo.json", R"({"pressed":[1,0]})"},
                      BadFile{"userInfo.json", R"({"twitterName":5})"}, BadFile{"markRead.json", R"({"g1":"yes"})"},
                      BadFile{"favourites.json", R"([{"guid":"g1"},7])"}));

TEST(UserState, WithNoReadableCopyAnywhereTheBuiltInDefaultsAreUsed) {
  Docs d, emptyResources;
  ShellConfig c = on(d);
  c.resources = emptyResources.path();
  ShellRun run(c);
  EXPECT_EQ(shell::currentState(), shell::State::mainMenu);
  EXPECT_EQ(shell::helpTopicsPressed(), (std::array<bool, 10>{}));
  EXPECT_EQ(parsed(d.read("userInfo.json"))["pressed"].size(), 10u);
  EXPECT_EQ(parsed(d.read("favourites.json")), Json::array());
  EXPECT_TRUE(parsed(d.read("markRead.json")).empty());
}

TEST(UserState, AnUnwritableDocumentsFolderDoesNotStopTheApp) {
  Docs base;
  base.write("notAFolder", "x");
  ShellConfig c;
  c.documents = base.file("notAFolder");
  ShellRun run(c);
  EXPECT_EQ(shell::currentState(), shell::State::mainMenu);
  EXPECT_EQ(shell::insights().size(), 2u);  // seeded in memory all the same
  EXPECT_FALSE(shell::saveJsonData());
  EXPECT_FALSE(shell::insights()[0]->save());
  run.frames(5);
}

// A FIFO would block start-up on its open for ever; it is kept aside like any unreadable file.
TEST(UserState, AFifoInPlaceOfAStateFileDoesNotHangTheStart) {
  for (const char* name : {"userInfo.json", "favourites.json", "markRead.json", "insights.dat", "1.eye"}) {
    SCOPED_TRACE(name);
    Docs d;
    if (std::string(name) == "1.eye") d.write("insights.dat", "1\n1\n");
    ASSERT_EQ(::mkfifo(d.file(name).c_str(), 0600), 0);
    ShellRun run(on(d));
    EXPECT_EQ(shell::currentState(), shell::State::mainMenu);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(d.file(std::string(name) + ".unreadable"))).exists());
    // State files are written back at once; an Insight file only when it is next saved.
    if (std::string(name) != "1.eye") {
      EXPECT_TRUE(QFileInfo(QString::fromStdString(d.file(name))).isFile());
    }
  }
}

}  // namespace
