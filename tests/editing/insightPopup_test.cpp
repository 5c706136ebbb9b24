// The new-insight dialog driven through the simulator: names, keywords, the record, creation
// into the list and the files, closing, the back key and a turn of the device.
#include <gtest/gtest.h>

#include <sstream>

#include "editing/userInput.h"
#include "platform/json.h"
#include "tests/support/appFixture.h"

namespace {

using platform::Json;
using testing_support::App;

// Insights with the given ids, named after them, in list order.
void writeInsights(const testing_support::Docs& docs, const std::vector<int>& ids) {
  std::string dat = std::to_string(ids.size()) + "\n";
  for (int id : ids) {
    dat += std::to_string(id) + "\n";
    docs.write(std::to_string(id) + ".eye", "Insight " + std::to_string(id) + "\n1\nhost\n1\n2\n1\nkw\n0\n0\n");
  }
  docs.write("insights.dat", dat);
}

// Runs script lines; fails the test on a bad line.
void run(App& a, const std::string& script) {
  std::istringstream in(script);
  std::string error;
  ASSERT_EQ(a.sim->run(in, error), 0) << error;
}

Json dialog(App& a) { return a.dump()["newInsightDialog"]; }

void tapAt(App& a, const Json& centre) {
  run(a, "tap " + std::to_string(centre["x"].get<double>()) + " " + std::to_string(centre["y"].get<double>()) +
             "\nframes 2\n");
}

// The main menu's Create New Insight button opens the dialog.
void openDialog(App& a) {
  a.start();
  run(a, "frames 2\n");
  const Json c = a.dump()["mainMenu"]["createNewInsight"];
  tapAt(a, c);
  ASSERT_FALSE(dialog(a).is_null());
}

void enterName(App& a, const std::string& text, const char* end = "submit") {
  tapAt(a, dialog(a)["nameField"]);
  run(a, "type " + text + "\n" + end + "\nframes 2\n");
}

std::vector<std::string> insightNames(App& a) {
  std::vector<std::string> out;
  const Json d = a.dump();
  for (const auto& i : d["insights"]) out.push_back(i["name"]);
  return out;
}

TEST(NewInsightDialog, ANameAloneMakesItsFirstKeywordAndCreatesTheInsight) {
  App a;
  writeInsights(a.docs, {1, 2});
  openDialog(a);
  Json d = dialog(a);
  EXPECT_EQ(d["name"], "Add insight name");
  EXPECT_FALSE(d["createEnabled"]);
  EXPECT_DOUBLE_EQ(d["createAlpha"].get<double>(), 0.2);
  EXPECT_EQ(a.dump()["currInsight"], 0);  // the draft
  enterName(a, "Cell therapy");
  d = dialog(a);
  EXPECT_EQ(d["name"], "Cell therapy");
  EXPECT_EQ(d["keywords"], Json({"Cell therapy", "Add Keyword", "Add Keyword"}));
  EXPECT_TRUE(d["createEnabled"]);
  EXPECT_EQ(a.dump()["currInsight"], 3);
  EXPECT_FALSE(a.docs.exists("3.eye"));  // nothing stored before creation
  tapAt(a, d["createButton"]);
  const Json s = a.dump();
  EXPECT_EQ(s["currState"], "cloudView");
  EXPECT_EQ(s["currInsight"], 3);
  EXPECT_TRUE(s["newInsightDialog"].is_null());
  EXPECT_EQ(insightNames(a), (std::vector<std::string>{"Insight 1", "Insight 2", "Cell therapy"}));
  EXPECT_EQ(a.docs.read("insights.dat"), "3\n1\n2\n3\n");
  // The draft's defaults, and its two empty keywords kept as empty lines.
  const std::string eye = a.docs.read("3.eye");
  const std::string colour = std::to_string(s["insights"][2]["color"].get<int>());
  EXPECT_EQ(eye, "Cell therapy\n" + colour + "\n127.0.0.1:9\n3\n2\n3\nCell therapy\n\n\n5\n1\n2\n3\n4\n5\n5\n1\n2\n3\n4\n5\n");
}

// The back key closes the dialog, as popups close on every screen, and asks to exit only after.
TEST(NewInsightDialog, TheBackKeyClosesItBeforeAskingToExit) {
  App a;
  openDialog(a);
  a.sim->keyBack();
  Json d = a.dump();
  EXPECT_TRUE(d["newInsightDialog"].is_null());
  EXPECT_TRUE(d["alert"].is_null());
  EXPECT_EQ(d["insights"].size(), 2u);  // nothing was made
  a.sim->keyBack();
  EXPECT_EQ(a.dump()["alert"]["title"], "Exit?");
}

TEST(NewInsightDialog, TheNewIdIsOneMoreThanTheLargestAlsoWithGaps) {
  App a;
  writeInsights(a.docs, {5, 2});
  openDialog(a);
  enterName(a, "Rare diseases");
  tapAt(a, dialog(a)["createButton"]);
  EXPECT_EQ(a.dump()["currInsight"], 6);
  EXPECT_EQ(a.docs.read("insights.dat"), "3\n5\n2\n6\n");
  EXPECT_TRUE(a.docs.exists("6.eye"));
}

TEST(NewInsightDialog, KeywordsTypedAreStoredAtOnceAndCutTo100Bytes) {
  App a;
  writeInsights(a.docs, {1, 2});
  openDialog(a);
  tapAt(a, dialog(a)["keywordFields"][1]);
  EXPECT_EQ(a.dump()["textField"]["focused"], true);
  run(a, "type " + std::string(98, 'k') + "\xc3\xa9\xc3\xa9\n");  // the second letter would pass 100 bytes
  Json d = dialog(a);
  EXPECT_FALSE(d["createEnabled"]);  // a keyword, but no name yet
  run(a, "endedit\nframes 2\n");
  enterName(a, std::string(29, 'n') + "\xc3\xa9");  // 31 bytes: the last letter goes whole
  d = dialog(a);
  EXPECT_EQ(d["name"], std::string(29, 'n'));
  EXPECT_TRUE(d["createEnabled"]);
  tapAt(a, d["createButton"]);
  const Json in = a.dump()["insights"][2];
  EXPECT_EQ(in["name"], std::string(29, 'n'));
  EXPECT_EQ(in["keywords"], Json({std::string(29, 'n'), std::string(98, 'k') + "\xc3\xa9", ""}));
}

TEST(NewInsightDialog, ASecondNameMakesAFreshRecordWithTheSameIdAndKeywords) {
  App a;
  writeInsights(a.docs, {1, 2});
  openDialog(a);
  enterName(a, "Vaccines");
  enterName(a, "mRNA vaccines", "endedit");
  const Json d = dialog(a);
  EXPECT_EQ(d["name"], "mRNA vaccines");
  EXPECT_EQ(d["keywords"], Json({"Vaccines", "Add Keyword", "Add Keyword"}));
  EXPECT_EQ(a.dump()["currInsight"], 3);
  // Re-opening the name starts empty; an empty submission puts the placeholder back.
  tapAt(a, d["nameField"]);
  EXPECT_EQ(a.dump()["textField"]["text"], "");
  EXPECT_EQ(dialog(a)["name"], "");
  run(a, "submit\nframes 2\n");
  EXPECT_EQ(dialog(a)["name"], "Add insight name");
  EXPECT_FALSE(dialog(a)["createEnabled"]);
}

TEST(NewInsightDialog, BlankNamesMakeNoRecord) {
  App a;
  writeInsights(a.docs, {1, 2});
  openDialog(a);
  enterName(a, "   ");
  const Json d = dialog(a);
  EXPECT_EQ(d["name"], "Add insight name");
  EXPECT_FALSE(d["createEnabled"]);
  EXPECT_EQ(a.dump()["currInsight"], 0);
  tapAt(a, d["createButton"]);
  EXPECT_EQ(a.dump()["currState"], "mainMenu");
  EXPECT_EQ(insightNames(a).size(), 2u);
}

TEST(NewInsightDialog, TheBackKeyDropsTheTypedNameAndCreatingWaitsForARecord) {
  App a;
  writeInsights(a.docs, {1, 2});
  openDialog(a);
  tapAt(a, dialog(a)["keywordFields"][0]);
  run(a, "type oncology\nsubmit\nframes 2\n");
  tapAt(a, dialog(a)["nameField"]);
  run(a, "type Oncology\nframes 1\n");
  EXPECT_EQ(dialog(a)["name"], "Oncology");  // shown while typing
  run(a, "key back\nframes 2\n");
  const Json d = dialog(a);
  EXPECT_TRUE(a.dump()["textField"].is_null());
  EXPECT_EQ(d["name"], "Add insight name");
  EXPECT_FALSE(d["createEnabled"]);
  tapAt(a, d["createButton"]);
  EXPECT_EQ(a.dump()["currState"], "mainMenu");
  EXPECT_EQ(insightNames(a).size(), 2u);
  // The dialog still works afterwards.
  enterName(a, "Oncology");
  EXPECT_TRUE(dialog(a)["createEnabled"]);
}

TEST(NewInsightDialog, ClosingForgetsTheRecordAndLeavesTheFirstInsightCurrent) {
  App a;
  writeInsights(a.docs, {4, 2});
  openDialog(a);
  enterName(a, "Biomarkers");
  tapAt(a, dialog(a)["closeButton"]);
  const Json s = a.dump();
  EXPECT_TRUE(s["newInsightDialog"].is_null());
  EXPECT_EQ(s["currInsight"], 4);
  EXPECT_EQ(insightNames(a).size(), 2u);
  EXPECT_FALSE(a.docs.exists("5.eye"));
  EXPECT_TRUE(userInput::items().empty());  // its backdrop leaves the input items too
  // The menu opens a new dialog again.
  tapAt(a, s["mainMenu"]["createNewInsight"]);
  EXPECT_EQ(dialog(a)["name"], "Add insight name");
}

TEST(NewInsightDialog, ATurnRebuildsItEmptyWithAFreshDraft) {
  App a;
  writeInsights(a.docs, {1, 2});
  openDialog(a);
  enterName(a, "Diabetes");
  run(a, "window 768 1024\nframes 3\n");
  const Json d = dialog(a);
  ASSERT_FALSE(d.is_null());
  EXPECT_EQ(d["name"], "Add insight name");
  EXPECT_FALSE(d["createEnabled"]);
  EXPECT_EQ(a.dump()["currInsight"], 0);
  // One column in portrait: the name above the keywords, all on the centre line.
  EXPECT_DOUBLE_EQ(d["nameField"]["x"].get<double>(), 384);
  EXPECT_DOUBLE_EQ(d["keywordFields"][0]["x"].get<double>(), 384);
  EXPECT_LT(d["nameField"]["y"].get<double>(), d["keywordFields"][0]["y"].get<double>());
  EXPECT_DOUBLE_EQ(d["keywordFields"][1]["y"].get<double>() - d["keywordFields"][0]["y"].get<double>(), 90);
  enterName(a, "Diabetes");
  tapAt(a, dialog(a)["createButton"]);
  EXPECT_EQ(a.dump()["currState"], "cloudView");
}

}  // namespace
