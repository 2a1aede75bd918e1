#include <tov_file_system_api/archive/archive_state.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

QStringList addedPaths(const ArchiveState& state) {
  QStringList out;
  for (const auto& [path, bytes] : state.added()) out.push_back(path);
  return out;
}

TEST(ArchiveStateTest, APathIsNeverAddedAndRemovedAtOnce) {
  const ArchiveState empty;
  const auto removed = empty.withoutAssets({"a", "b"});
  EXPECT_TRUE(removed.removed().contains("a"));

  // Setting a removed path makes it visible again.
  const auto back = removed.withAsset("a", "1");
  EXPECT_FALSE(back.removed().contains("a"));
  EXPECT_TRUE(back.removed().contains("b"));
  EXPECT_EQ(*back.added().find("a"), "1");

  // Removing an entry that was only added drops it from the overlay.
  const auto gone = back.withoutAssets({"a"});
  EXPECT_EQ(gone.added().find("a"), nullptr);
  EXPECT_TRUE(gone.removed().contains("a"));

  // Older values stay as they were.
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_EQ(*back.added().find("a"), "1");
}

TEST(ArchiveStateTest, MovedEntriesPointAtTheArchivePathTheyCameFrom) {
  // "a" and "b" are archive entries; "n" was only added.
  const ArchiveState base = ArchiveState().withAsset("n", "new");
  const auto movedTwice = base.withMovedAsset("a", "x").withMovedAsset("x", "y");
  EXPECT_EQ(*movedTwice.movedFrom("y"), "a");
  EXPECT_FALSE(movedTwice.moved().contains("x"));
  EXPECT_TRUE(movedTwice.removed().contains("a"));
  EXPECT_TRUE(movedTwice.removed().contains("x"));

  // Back where it came from it is the archive's entry again.
  const auto back = movedTwice.withMovedAsset("y", "a");
  EXPECT_TRUE(back.moved().empty());
  EXPECT_FALSE(back.removed().contains("a"));

  // Onto another entry: that one is replaced, and the path is no longer removed or added.
  const auto onto = base.withoutAssets({"b"}).withMovedAsset("a", "b").withMovedAsset("b", "n");
  EXPECT_EQ(*onto.movedFrom("n"), "a");
  EXPECT_EQ(onto.added().find("n"), nullptr);
  EXPECT_FALSE(onto.removed().contains("n"));

  // An added entry moves as added bytes; writing or removing a moved path ends the move.
  const auto addedMove = base.withMovedAsset("n", "m");
  EXPECT_TRUE(addedMove.moved().empty());
  EXPECT_EQ(*addedMove.added().find("m"), "new");
  EXPECT_FALSE(movedTwice.withAsset("y", "2").moved().contains("y"));
  EXPECT_FALSE(movedTwice.withoutAssets({"y"}).moved().contains("y"));
  EXPECT_FALSE(movedTwice.isEmpty());
}

TEST(ArchiveStateTest, AReplacedPathKeepsItsPlace) {
  const auto state = ArchiveState().withAsset("x", "1").withAsset("y", "2").withAsset("x", "3");
  EXPECT_EQ(addedPaths(state), (QStringList{"x", "y"}));
  EXPECT_EQ(*state.added().find("x"), "3");
}

TEST(ArchiveStateTest, ValueEqualityIgnoresOrderAndHidesThePassword) {
  const auto a = ArchiveState().withoutAssets({"p", "q"}).withAsset("x", "1").withAsset("y", "2");
  const auto b = ArchiveState().withoutAssets({"q", "p"}).withAsset("y", "2").withAsset("x", "1");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_NE(a, a.withAsset("x", "9"));

  const auto locked = a.withPassword(Secret("hunter2"));
  EXPECT_NE(locked, a);
  EXPECT_FALSE(locked.toString().contains("hunter2"));
  EXPECT_TRUE(locked.toString().contains("<hidden>"));
}

TEST(ArchiveStateTest, JsonRoundTrip) {
  const auto state = ArchiveState().withAsset("QLET/info.json", "{}").withoutAssets({"old"}).withPassword(Secret("pw"));
  const std::string text = state.toJsonText();
  EXPECT_EQ(text, R"({"added":{"QLET/info.json":"e30="},"removed":["old"],"moved":{},"password":"pw"})");
  EXPECT_EQ(ArchiveState::fromJsonText(text), state);
  // Texts from before moved entries read as none moved.
  EXPECT_EQ(ArchiveState::fromJsonText(R"({"added":{"QLET/info.json":"e30="},"removed":["old"],"password":"pw"})"),
            state);
  const auto moved = state.withMovedAsset("a", "b");
  EXPECT_EQ(ArchiveState::fromJsonText(moved.toJsonText()), moved);
}

TEST(ArchiveStateTest, ManyEntriesKeepTheirOrderWhenReplaced) {
  ArchiveState state;
  for (int i = 0; i < 300; ++i) state = state.withAsset(QString::number(i), QByteArray::number(i));
  state = state.withAsset("150", "new").withoutAssets({"7"});
  EXPECT_EQ(state.added().size(), 299u);
  EXPECT_EQ(state.added().entries()[149].first, "150");
  EXPECT_EQ(state.added().entries()[149].second, "new");
}

}  // namespace
}  // namespace quillet
