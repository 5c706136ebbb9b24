// Native text fields offscreen: reports per typed character, submitting and ending,
// keyboard focus, fields taken off the stage by their own listener, and boxes' lines.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/native.h"
#include "platform/stage.h"
#include "platform/textField.h"
#include "tests/support/fixtures.h"

namespace {

using Phase = platform::native::TextFieldEvent::Phase;
namespace native = platform::native;

struct Recorder {
  std::vector<std::pair<Phase, std::string>> events;  // phase, text after it
  std::vector<std::string> added;
  native::TextFieldListener listener() {
    return [this](const native::TextFieldEvent& e) {
      events.emplace_back(e.phase, e.text);
      if (e.phase == Phase::Editing) added.push_back(e.newCharacters);
    };
  }
};

TEST(TextField, TypingReportsEachCharacterWholeAndMultiByteOnes) {
  testing_support::EngineFixture fx;
  auto f = native::newTextField(nullptr, 200, 100, 300, 40);
  Recorder r;
  f->setListener(r.listener());
  f->setText("ab");
  EXPECT_TRUE(r.events.empty());
  f->typeText("c\xc3\xa9\xe2\x82\xac\xf0\x9f\x92\x8a");  // c, é, €, a four-byte pill
  EXPECT_EQ(f->text(), "abc\xc3\xa9\xe2\x82\xac\xf0\x9f\x92\x8a");
  EXPECT_EQ(r.added, (std::vector<std::string>{"c", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x92\x8a"}));
  ASSERT_EQ(r.events.size(), 4u);
  EXPECT_EQ(r.events[1].second, "abc\xc3\xa9");
  f->submit();
  f->endEditing();
  EXPECT_EQ(r.events[4], std::make_pair(Phase::Submitted, f->text()));
  EXPECT_EQ(r.events[5], std::make_pair(Phase::Ended, f->text()));
}

// Offscreen a box shows its text as the window's editor would: its line breaks kept, each
// paragraph wrapped at word ends within its width, and no more lines than fit its height.
TEST(TextField, BoxesShowTheirLinesWrappedWithinTheirFrame) {
  testing_support::EngineFixture fx;
  const double w = platform::textWidth("alpha beta", "Calibri", 20) + 1;
  const double line = platform::lineHeight("Calibri", 20);
  auto box = native::newTextBox(nullptr, 200, 100, w, 3.5 * line);
  box->setFont("Calibri", 20);
  auto shown = [&] {
    std::vector<std::string> lines;
    const auto& group = static_cast<const platform::Group&>(*box->child(0));
    for (const auto& c : group.children()) lines.push_back(static_cast<const platform::Text&>(*c).text());
    return lines;
  };
  box->setText("alpha beta gamma\ndelta");
  EXPECT_EQ(shown(), (std::vector<std::string>{"alpha beta", "gamma", "delta"}));
  box->typeText(" b\nzeta");  // a fourth line does not fit
  EXPECT_EQ(box->text(), "alpha beta gamma\ndelta b\nzeta");
  EXPECT_EQ(shown(), (std::vector<std::string>{"alpha beta", "gamma", "delta b"}));
  box->setText("averyveryverylongword");
  EXPECT_EQ(shown(), (std::vector<std::string>{"averyveryverylongword"}));
}

TEST(TextField, FocusBeginsEditingAndTakingItAwayReportsNothing) {
  testing_support::EngineFixture fx;
  auto a = native::newTextField(nullptr, 200, 100, 300, 40);
  auto b = native::newTextField(nullptr, 200, 300, 300, 40);
  Recorder ra, rb;
  a->setListener(ra.listener());
  b->setListener(rb.listener());
  EXPECT_EQ(native::focusedTextField(), nullptr);
  EXPECT_EQ(native::shownTextField(), b);  // the newest on the stage
  native::setKeyboardFocus(a);
  EXPECT_TRUE(a->focused());
  EXPECT_EQ(native::shownTextField(), a);
  native::setKeyboardFocus(b);
  EXPECT_FALSE(a->focused());
  native::setKeyboardFocus(false);
  EXPECT_EQ(native::focusedTextField(), nullptr);
  EXPECT_EQ(ra.events, (std::vector<std::pair<Phase, std::string>>{{Phase::Began, ""}}));
  EXPECT_EQ(rb.events, (std::vector<std::pair<Phase, std::string>>{{Phase::Began, ""}}));
  // Ending the edit gives the keyboard up.
  native::setKeyboardFocus(a);
  a->endEditing();
  EXPECT_FALSE(a->focused());
}

TEST(TextField, AListenerMayTakeItsFieldOffTheStage) {
  testing_support::EngineFixture fx;
  auto group = platform::newGroup();
  group->setPosition(50, 20);
  std::weak_ptr<native::TextField> weak;
  int reports = 0;
  {
    auto f = native::newTextField(group, 100, 30, 200, 40);
    weak = f;
    const auto frame = f->screenFrame();
    EXPECT_DOUBLE_EQ(frame.xMin, 50);
    EXPECT_DOUBLE_EQ(frame.yMin, 30);
    EXPECT_DOUBLE_EQ(frame.width(), 200);
    native::setKeyboardFocus(f);
    f->setListener([&reports, weak](const native::TextFieldEvent& e) {
      ++reports;
      if (e.phase == Phase::Submitted)
        if (auto self = weak.lock()) self->removeSelf();
    });
    f->submit();
  }
  EXPECT_TRUE(weak.expired());  // nothing but the scene held it
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(native::focusedTextField(), nullptr);
  EXPECT_EQ(native::shownTextField(), nullptr);
  fx.engine->step();
}

TEST(TextField, HiddenOrRemovedFieldsAreNotShown) {
  testing_support::EngineFixture fx;
  auto group = platform::newGroup();
  auto f = native::newTextField(group, 100, 30, 200, 40);
  group->setVisible(false);
  EXPECT_EQ(native::shownTextField(), nullptr);
  group->setVisible(true);
  EXPECT_EQ(native::shownTextField(), f);
  native::setKeyboardFocus(f);
  group->removeSelf();
  EXPECT_EQ(native::shownTextField(), nullptr);
  fx.engine->step();  // the next frame drops the keyboard of a field off the stage
  EXPECT_FALSE(f->focused());
}

}  // namespace
