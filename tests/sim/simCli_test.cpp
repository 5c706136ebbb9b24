// orvena-sim as a program: options, scripts, dumps and shots, and how it refuses bad input.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include "platform/json.h"
#include "tests/support/fixtures.h"

namespace {

using platform::Json;
using testing_support::Docs;

struct Result {
  int rc = -1;
  std::string out, err;
};

std::string simPath() {
  const QByteArray dir = qgetenv("ORVENA_BUILD_DIR");
  return dir.isEmpty() ? std::string(ORVENA_SIM_PATH) : dir.toStdString() + "/sim/orvena-sim";
}

// Runs orvena-sim with the script on standard input ("-") unless the arguments name one.
Result runSim(QStringList args, const std::string& script = "", bool viaStdin = true) {
  Result r;
  QProcess p;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  if (viaStdin) args << "-";
  p.start(QString::fromStdString(simPath()), args);
  if (!p.waitForStarted(10000)) return r;
  p.write(script.data(), qint64(script.size()));
  p.closeWriteChannel();
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  r.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAllStandardOutput().toStdString();
  r.err = p.readAllStandardError().toStdString();
  return r;
}

class SimCli : public ::testing::Test {
 protected:
  Docs docs, work;
  void SetUp() override {
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(simPath()))) << simPath();
    // The probe on a dead loopback port and a search host that nothing serves.
    work.write("edition.json", Json{{"probeURL", testing_support::kDeadProbe}, {"serverName", "127.0.0.1:9"}}.dump());
  }
  QStringList base() {
    return {"--documents", QString::fromStdString(docs.path()), "--edition", QString::fromStdString(work.file("edition.json")),
            "--now", "2026-12-23T09:07:05", "--seed", "7"};
  }
  Json dumped(const std::string& name) { return Json::parse(work.read(name), nullptr, false); }
  QString out(const std::string& name) { return QString::fromStdString(work.file(name)); }
};

TEST_F(SimCli, AScriptRunsCommandByCommandAndDumpsTheState) {
  const std::string script = "# a comment line\n\n"
                             "frames 2   # a comment after a command\n"
                             "wait 1000\n"
                             "dump " + work.file("a.json") + "\n"
                             "key back\n"
                             "dump " + work.file("b.json") + "\n"
                             "alert 2\n"
                             "app suspend\n"
                             "window 768 1024\n"
                             "shot " + work.file("s.png") + "\n"
                             "dump " + work.file("c.json") + "\n";
  const auto r = runSim(base(), script);
  ASSERT_EQ(r.rc, 0) << r.err;
  const Json a = dumped("a.json"), b = dumped("b.json"), c = dumped("c.json");
  EXPECT_NEAR(a["time"].get<double>(), 62 * 1000.0 / 60, 1e-6);
  EXPECT_EQ(a["currState"], "mainMenu");
  EXPECT_EQ(a["insights"][0]["server"], "127.0.0.1:9");  // the edition file's value
  EXPECT_EQ(a["alert"], nullptr);
  EXPECT_EQ(b["alert"]["title"], "Exit?");
  EXPECT_EQ(c["alert"], nullptr);
  EXPECT_EQ(c["exitRequested"], false);
  EXPECT_EQ(c["isPortrait"], true);
  EXPECT_EQ(c["screen"]["_W"], 768);
  EXPECT_EQ(c["banner"]["lines"], Json::array({"Phone View", "High Readability"}));
  EXPECT_EQ(c["analytics"].back(), "OS: Closed app");
  EXPECT_EQ(QImage(out("s.png")).size(), QSize(768, 1024));
  EXPECT_TRUE(docs.exists("insights.dat"));  // the documents folder given
}

TEST_F(SimCli, OptionsSetTheWindowTheDocumentsAndTheScriptFile) {
  docs.write("insights.dat", "1\n7\n");
  docs.write("7.eye", "Seventh\n3\nhost\n0\n1\n1\nkw\n0\n0\n");
  work.write("script.sim", "alert 1\n");  // no alert is open: refused
  work.write("ok.sim", "dump " + work.file("d.json") + "\n");
  auto args = base();
  args << "--window" << "800x1280" << "--platform" << "android" << out("ok.sim");
  auto r = runSim(args, "", false);
  ASSERT_EQ(r.rc, 0) << r.err;
  const Json d = dumped("d.json");
  EXPECT_EQ(d["isPortrait"], true);
  EXPECT_NEAR(d["screen"]["minVisY"].get<double>(), -102.4, 1e-6);
  ASSERT_EQ(d["insights"].size(), 1u);
  EXPECT_EQ(d["insights"][0]["id"], 7);
  EXPECT_EQ(d["insights"][0]["name"], "Seventh");

  auto bad = base();
  bad << out("script.sim");
  r = runSim(bad, "", false);
  EXPECT_EQ(r.rc, 2);
  EXPECT_NE(r.err.find("line 1"), std::string::npos) << r.err;
}

TEST_F(SimCli, ABadLineStopsTheRunWithStatusTwoNamingTheLine) {
  struct Case {
    std::string script;
    int line;
  } cases[] = {
      {"frames 2\nbogus 1\n", 2},         {"# c\n\nframes x\n", 3},        {"frames 1.5\n", 1},
      {"frames\n", 1},                    {"wait -5\n", 1},                {"wait soon\n", 1},
      {"idle now\n", 1},                  {"tap 1\n", 1},                  {"tap 1 2 3\n", 1},
      {"touch pressed 1 2 3\n", 1},       {"touch began 1 2\n", 1},        {"drag 0 0 1 1 0\n", 1},
      {"drag 0 0 1 1\n", 1},              {"key home\n", 1},               {"window 0 10\n", 1},
      {"window 800\n", 1},                {"app pause\n", 1},              {"alert 1\n", 1},
      {"frames 1\nalert x\n", 2},         {"dump\n", 1},                   {"shot\n", 1},
      {"FRAMES 1\n", 1},
      // the keyboard: nothing to type into, nothing to submit or end, no text
      {"type abc\n", 1},                 {"frames 1\nsubmit\n", 2},     {"endedit\n", 1},
      {"type\n", 1},                     {"submit now\n", 1},            {"endedit 1\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const auto r = runSim(base(), c.script + "dump " + work.file("never.json") + "\n");
    EXPECT_EQ(r.rc, 2);
    EXPECT_NE(r.err.find("line " + std::to_string(c.line) + ":"), std::string::npos) << r.err;
    EXPECT_FALSE(work.exists("never.json"));  // nothing after the bad line runs
  }
}

TEST_F(SimCli, BadOptionsAreRefusedWithStatusTwo) {
  work.write("notjson.json", "{ nope");
  work.write("empty.sim", "");
  const QStringList cases[] = {
      {"--window", "12", out("empty.sim")},
      {"--window", "0x768", out("empty.sim")},
      {"--platform", "beos", out("empty.sim")},
      {"--now", "yesterday", out("empty.sim")},
      {"--seed", "x1", out("empty.sim")},
      {"--edition", out("notjson.json"), out("empty.sim")},
      {"--edition", out("missing.json"), out("empty.sim")},
      {"--bogus", out("empty.sim")},
      {out("missing.sim")},
      {},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const auto r = runSim(args, "", false);
    EXPECT_EQ(r.rc, 2);
    EXPECT_NE(r.err.find("orvena-sim"), std::string::npos) << r.err;
  }
  const auto r = runSim({out("empty.sim")}, "", false);  // an empty script is fine
  EXPECT_EQ(r.rc, 0) << r.err;
}

// Every text in the dump, depth first.
void textsIn(const Json& j, std::vector<std::string>& out) {
  if (j.is_string()) out.push_back(j.get<std::string>());
  if (j.is_structured())
    for (const auto& e : j) textsIn(e, out);
}

// Garbage in an Insight file and names whose bytes do not fit the wrapping widths: the dump is
// written, every text in it whole, with stray bytes shown as U+FFFD.
TEST_F(SimCli, TextsFromFilesAreWholeCharactersInTheDump) {
  const std::string replacement = "\xEF\xBF\xBD";
  std::string chinese;
  for (int i = 0; i < 12; ++i) chinese += "\xE5\x8C\x96";  // 36 bytes: past the menu's 30
  std::string accented;
  for (int i = 0; i < 40; ++i) accented += "\xC3\xA9";  // 80 bytes, no blank: a hard cut at 65
  docs.write("insights.dat", "3\n1\n2\n3\n");
  docs.write("1.eye", "\xff\xfeJunk\x80\n0\n");
  docs.write("2.eye", chinese + "\n1\nhost\n0\n1\n1\nkw\n0\n0\n");
  docs.write("3.eye", "a" + accented + "\n1\nhost\n0\n1\n1\nkw\n0\n0\n");
  work.write("edition.json", Json{{"probeURL", testing_support::kDeadProbe}, {"serverName", "127.0.0.1:9"},
                                  {"fullTitle", accented}}.dump());
  const std::string script = "frames 2\ndump " + work.file("menu.json") + "\ntap 516 730\nframes 2\ndump " +
                             work.file("about.json") + "\n";
  auto r = runSim(base(), script);
  ASSERT_EQ(r.rc, 0) << r.err;
  const Json menu = dumped("menu.json"), about = dumped("about.json");
  ASSERT_FALSE(menu.is_discarded());
  ASSERT_FALSE(about.is_discarded());
  ASSERT_EQ(menu["insights"].size(), 3u);
  EXPECT_NE(menu["insights"][0]["name"].get<std::string>().find(replacement + replacement + "Junk"), std::string::npos);
  ASSERT_EQ(about["currState"], "aboutScreen");
  std::vector<std::string> texts;
  ASSERT_EQ(menu["mainMenu"]["slots"].size(), 3u);
  textsIn(menu["mainMenu"]["slots"][1], texts);
  textsIn(menu["mainMenu"]["slots"][2], texts);
  textsIn(menu["insights"][1], texts);
  textsIn(menu["insights"][2], texts);
  textsIn(about["aboutScreen"], texts);
  ASSERT_FALSE(texts.empty());
  bool sawChinese = false, sawAccents = false;
  for (const auto& t : texts) {
    EXPECT_EQ(t.find(replacement), std::string::npos) << t;  // no character was cut
    sawChinese = sawChinese || t.find("\xE5\x8C\x96") != std::string::npos;
    sawAccents = sawAccents || t.find("\xC3\xA9\xC3\xA9") != std::string::npos;
  }
  EXPECT_TRUE(sawChinese);
  EXPECT_TRUE(sawAccents);
}

}  // namespace
