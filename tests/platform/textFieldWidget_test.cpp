// Text fields in a window: a line edit over the host widget at the field's frame, whose key
// presses give the same reports as the simulator's keyboard, each once.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QWidget>

#include "app/boot.h"
#include "platform/engine.h"
#include "platform/textField.h"
#include "tests/support/fixtures.h"

namespace {

using Phase = platform::native::TextFieldEvent::Phase;

// An interactive engine over a host widget of half the content size: content units are two
// pixels.
struct TextFieldWidget : ::testing::Test {
  testing_support::Docs docs;
  platform::EngineConfig cfg = [this] {
    platform::EngineConfig c;
    c.documentsDir = docs.path();
    c.resourcesDir = boot::defaultResourcesDir();
    c.windowWidth = 512;
    c.windowHeight = 384;
    c.interactive = true;
    return c;
  }();
  platform::Engine engine{cfg};
  QWidget host;

  TextFieldWidget() {
    host.resize(512, 384);
    host.show();
    platform::native::setTextFieldHost(&host);
  }
  ~TextFieldWidget() override { platform::native::setTextFieldHost(nullptr); }
};

TEST_F(TextFieldWidget, KeysReportEditingSubmittedOnceAndTheFrameFollowsTheStage) {
  auto group = platform::newGroup();
  auto f = platform::native::newTextField(group, 300, 200, 200, 40);
  std::vector<std::pair<Phase, std::string>> events;
  f->setListener([&](const platform::native::TextFieldEvent& e) { events.emplace_back(e.phase, e.text); });
  auto* edit = host.findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->geometry(), QRect(100, 90, 100, 20));
  platform::native::setKeyboardFocus(f);
  QTest::keyClicks(edit, "ab");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(f->text(), "ab");
  EXPECT_EQ(events, (std::vector<std::pair<Phase, std::string>>{
                        {Phase::Began, ""}, {Phase::Editing, "a"}, {Phase::Editing, "ab"}, {Phase::Submitted, "ab"}}));
  // Taking the keyboard away is the app's doing and reports nothing.
  platform::native::setKeyboardFocus(nullptr);
  EXPECT_EQ(events.size(), 4u);
  group->setPosition(50, 0);
  engine.step();
  EXPECT_EQ(edit->geometry().x(), 125);
  EXPECT_TRUE(edit->isVisible());
  group->removeSelf();
  engine.step();
  EXPECT_FALSE(edit->isVisible());
}

// A box over the same host: Return starts a new line and submits nothing, the app's setText
// keeps the line breaks, and the user's leaving ends the editing once.
TEST_F(TextFieldWidget, BoxesTakeLineBreaks) {
  auto group = platform::newGroup();
  auto box = platform::native::newTextBox(group, 300, 200, 400, 200);
  EXPECT_TRUE(box->multiline());
  box->setText("Line one \nline two");
  std::vector<std::pair<Phase, std::string>> events;
  box->setListener([&](const platform::native::TextFieldEvent& e) { events.emplace_back(e.phase, e.newCharacters); });
  auto* edit = host.findChild<QPlainTextEdit*>();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->toPlainText().toStdString(), "Line one \nline two");
  EXPECT_EQ(edit->geometry(), QRect(50, 50, 200, 100));
  platform::native::setKeyboardFocus(box);
  QTest::keyClick(edit, Qt::Key_Return);
  QTest::keyClicks(edit, "x");
  EXPECT_EQ(box->text(), "Line one \nline two\nx");
  EXPECT_EQ(events, (std::vector<std::pair<Phase, std::string>>{
                        {Phase::Began, ""}, {Phase::Editing, "\n"}, {Phase::Editing, "x"}}));
  // The app cuts the text as the compose screen does; typing goes on at its end.
  box->setText("Line");
  QTest::keyClicks(edit, "s");
  EXPECT_EQ(box->text(), "Lines");
  platform::native::setKeyboardFocus(nullptr);
  EXPECT_EQ(events.size(), 4u);
  group->removeSelf();
  engine.step();
  EXPECT_FALSE(edit->isVisible());
}

}  // namespace
