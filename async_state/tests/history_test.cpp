#include <async_state/state/history.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(History, UndoAndRedoWalkWholeStates) {
  History<int> history;
  history.record(0, 1);
  history.record(1, 2);

  EXPECT_EQ(history.undo(), 1);
  EXPECT_EQ(history.undo(), 0);
  EXPECT_EQ(history.undo(), std::nullopt);
  EXPECT_EQ(history.redo(), 1);
  EXPECT_EQ(history.redo(), 2);
  EXPECT_EQ(history.redo(), std::nullopt);
}

TEST(History, NewChangeAfterUndoDropsTheRedoSide) {
  History<int> history;
  history.record(0, 1);
  history.record(1, 2);
  history.undo();
  history.record(1, 5);

  EXPECT_FALSE(history.canRedo());
  EXPECT_EQ(history.undo(), 1);
  EXPECT_EQ(history.undo(), 0);
}

TEST(History, CapDropsTheOldestChanges) {
  History<int> history({.cap = 2});
  for (int s = 1; s <= 4; ++s) {
    history.record(s - 1, s);
  }
  EXPECT_EQ(history.undoCount(), 2u);
  EXPECT_EQ(history.undo(), 3);
  EXPECT_EQ(history.undo(), 2);
  EXPECT_FALSE(history.canUndo());
}

TEST(History, ExcludedStatesAreNotRecordedAndKeepRedo) {
  // Odd states stand for view-only states here.
  History<int> history({.exclude = [](const int& s) { return s % 2 != 0; }});
  history.record(0, 2);
  EXPECT_FALSE(history.record(2, 3));
  EXPECT_EQ(history.undoCount(), 1u);

  EXPECT_EQ(history.undo(), 0);
  EXPECT_FALSE(history.record(0, 1));
  EXPECT_TRUE(history.canRedo());
  EXPECT_EQ(history.redo(), 2);
}

TEST(History, ChangesExcludedByBothStatesLeaveTheHistoryAsItWas) {
  // Negative states stand for a view-only mode: entering, stepping inside
  // and leaving it are all left out, so undo skips the whole stay.
  const auto involvesView = [](const int& before, const int& after) { return before < 0 || after < 0; };
  History<int> history({.excludeChange = involvesView});
  history.record(0, 1);
  EXPECT_FALSE(history.record(1, -1));
  EXPECT_FALSE(history.record(-1, -2));
  EXPECT_FALSE(history.record(-2, 1));
  EXPECT_EQ(history.undoCount(), 1u);
  EXPECT_EQ(history.undo(), 0);
}

TEST(History, TheOldestChangesGoOnceTheKeptOnesCostTooMuch) {
  // A change costs its new value; redo entries count until they are dropped.
  History<int> history({.cost = [](const int&, const int& after) { return std::size_t(after); }, .budget = 10});
  history.record(0, 4);
  history.record(4, 5);
  EXPECT_EQ(history.cost(), 9u);
  history.record(5, 3);  // 12 > 10: the oldest goes
  EXPECT_EQ(history.undoCount(), 2u);
  EXPECT_EQ(history.cost(), 8u);
  history.undo();
  history.record(5, 2);  // the dropped redo entry no longer counts
  EXPECT_EQ(history.cost(), 7u);
  history.record(2, 50);  // the newest always stays
  EXPECT_EQ(history.undoCount(), 1u);
  EXPECT_EQ(history.undo(), 2);
}

}  // namespace
}  // namespace quillet
