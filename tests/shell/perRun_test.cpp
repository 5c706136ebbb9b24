// Per-run state: made on first use in a run, dropped by the run's stop, fresh in the next run.
#include <gtest/gtest.h>

#include <string>

#include "shell/perRun.h"
#include "tests/shell/shellRun.h"

namespace {

struct Counted {
  static inline int alive = 0;
  static inline int made = 0;
  Counted() {
    ++alive;
    ++made;
  }
  ~Counted() { --alive; }
  std::string value = "fresh";
};

shell::PerRun<Counted> first;
shell::PerRun<Counted> second;

TEST(PerRun, AStopDropsTheStateAndTheNextStartMakesItFresh) {
  Counted::alive = Counted::made = 0;
  testing_support::ShellRun run;
  EXPECT_FALSE(first.made());
  first->value = "changed";
  EXPECT_EQ(first.get().value, "changed");
  EXPECT_EQ(&*first, &first.get());  // one instance for the whole run
  EXPECT_EQ(Counted::made, 1);
  second->value = "other";
  EXPECT_EQ(Counted::alive, 2);

  run.restart();
  EXPECT_EQ(Counted::alive, 0);  // both dropped by the stop, none made by the start
  EXPECT_FALSE(first.made());
  EXPECT_FALSE(second.made());
  EXPECT_EQ(first->value, "fresh");
  EXPECT_EQ(Counted::made, 3);

  shell::stop();
  EXPECT_EQ(Counted::alive, 0);
  shell::stop();  // a second stop finds nothing to drop
  EXPECT_EQ(Counted::alive, 0);
}

// State made in one stop's drop (a destructor touching another module) would outlive the run.
struct TouchesOnDrop {
  ~TouchesOnDrop();
};
shell::PerRun<TouchesOnDrop> touching;
TouchesOnDrop::~TouchesOnDrop() { second.get(); }

TEST(PerRunDeathTest, UseOutsideARunOrWhileItStopsAborts) {
  EXPECT_DEATH(first.get(), "");
  EXPECT_DEATH(
      {
        testing_support::ShellRun run;
        touching.get();
        shell::stop();
      },
      "");
}

}  // namespace
