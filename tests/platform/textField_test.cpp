// Native text fields offscreen: reports per typed character, submitting and ending,
// keyboard focus, and fields taken off the stage by their own listener.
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
