// The panel on the map and the dialog's new Insight on the map, end to end in the simulator.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/json.h"
#include "tests/support/appFixture.h"

namespace {

using platform::Json;
using testing_support::App;

void run(App& a, const std::string& script) {
  std::istringstream in(script);
  std::string error;
  ASSERT_EQ(a.sim->run(in, error), 0) << error;
}
std::string at(const Json& c, double dy = 0) {
  return std::to_string(c["x"].get<double>()) + " " + std::to_string(c["y"].get<double>() + dy);
}
int searchesFor(App& a, const std::string& term) {
  int n = 0;
  const Json d = a.dump();
  for (const auto& r : d["requests"])
    if (r["url"].get<std::string>().find(term) != std::string::npos) ++n;
  return n;
}

// The first Insight on the map, its panel slid open.
void openPanel(App& a) {
  a.start();
  run(a, "frames 2\n");
  const Json slot = a.dump()["mainMenu"]["slots"][0];
  run(a, "tap " + at(slot) + "\nframes 30\n");
  ASSERT_EQ(a.dump()["currState"], "cloudView");
  const Json tab = a.dump()["configPanel"]["tab"];
  run(a, "tap " + at(tab, 30) + "\nframes 60\n");
  ASSERT_TRUE(a.dump()["configPanel"]["opened"]);
}

TEST(EditingOnTheMap, AKeywordTypedInThePanelSearchesAtOnceAndATurnKeepsThePanelOpen) {
  App a;
  openPanel(a);
  run(a, "tap " + at(a.dump()["configPanel"]["keywordFields"][1]) + "\nframes 2\ntype biosimilar uptake\nsubmit\nframes 2\n");
  EXPECT_EQ(a.dump()["insights"][0]["keywords"], Json({"Monoclonal Antibodies", "biosimilar uptake"}));
  EXPECT_GE(searchesFor(a, "biosimilar"), 1);
  run(a, "window 768 1024\nframes 5\n");
  const Json p = a.dump()["configPanel"];
  ASSERT_FALSE(p.is_null());
  EXPECT_TRUE(p["opened"]);
  EXPECT_EQ(p["page"], "keywords");
  EXPECT_EQ(p["keywords"], Json({"Monoclonal Antibodies", "biosimilar uptake", "Add Keyword"}));
}

TEST(EditingOnTheMap, DeletingFromThePanelReturnsToTheMenu) {
  App a;
  openPanel(a);
  run(a, "tap " + at(a.dump()["configPanel"]["deleteButton"]) + "\nframes 3\n");
  const Json d = a.dump();
  EXPECT_EQ(d["currState"], "mainMenu");
  EXPECT_EQ(d["insights"].size(), 1u);
  EXPECT_TRUE(d["configPanel"].is_null());
  EXPECT_EQ(a.docs.read("insights.dat"), "1\n2\n");
}

TEST(EditingOnTheMap, ANewInsightOpensOnTheMapAndSearchesForItsName) {
  App a;
  a.start();
  run(a, "frames 2\ntap " + at(a.dump()["mainMenu"]["createNewInsight"]) + "\nframes 2\n");
  run(a, "tap " + at(a.dump()["newInsightDialog"]["nameField"]) + "\nframes 2\ntype Oligonucleotides\nsubmit\nframes 2\n");
  run(a, "tap " + at(a.dump()["newInsightDialog"]["createButton"]) + "\nframes 10\n");
  const Json d = a.dump();
  EXPECT_EQ(d["currState"], "cloudView");
  EXPECT_EQ(d["currInsight"], 3);
  EXPECT_GE(searchesFor(a, "Oligonucleotides"), 1);
  EXPECT_EQ(d["configPanel"]["name"], "Oligonucleotides");
}

}  // namespace
