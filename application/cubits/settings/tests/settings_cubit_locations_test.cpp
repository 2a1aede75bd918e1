/*
 * Checks the operations that keep track of where documents lie: recent history, stars, moves,
 * favourites and the default template. A test seeds the record with given(), runs operations
 * through finish() and compares the holder's record or the one reread from the store. Because
 * given() clears the emitted records, an empty list afterwards speaks of the tested operation
 * alone. Where the record stays equal, dropKey() tells a skipped save from a repeated one, as a
 * save brings the key back.
 */
#include <application/cubits/settings/tests/settings_cubit_fixture.h>

namespace quillet {
namespace {

using test_support::SettingsCubitTest;
using test_support::texts;

// An empty remote addresses the record's own lists, a name addresses the connection of that name.
// All three parts count when locations are compared.
AssetLocation at(const char* remote, const char* path, bool absolute = false) {
  return AssetLocation(
      {.remote = QString::fromLatin1(remote), .path = QString::fromLatin1(path), .absolute = absolute});
}

List<AssetLocation> numbered(int count) {
  std::vector<AssetLocation> out;
  // The text from qPrintable lives until the end of this statement, long enough because at()
  // copies it into a QString. numbered(3) gives /n0, /n1, /n2.
  for (int i = 0; i < count; ++i) out.push_back(at("", qPrintable(QStringLiteral("/n%1").arg(i))));
  return List<AssetLocation>(std::move(out));
}

TEST_F(SettingsCubitTest, TheFirstHistoryEntryIsNotAddedAgain) {
  given([](const QuilletSettings& s) { return s.withHistory({at("", "/a.qlet")}); });
  dropKey("history");
  // The path lacks its leading slash and still counts as the stored "/a.qlet", so the entry is
  // recognised as already first.
  finish(cubit->addRecentHistory(at("", "a.qlet")));
  EXPECT_TRUE(emitted.empty());
  EXPECT_FALSE(store->containsKey(QStringLiteral("history"))) << "nothing saved";
}

TEST_F(SettingsCubitTest, TheHistoryKeepsTenNewestFirstWithoutCuttingALongerOne) {
  given([](const QuilletSettings& s) { return s.withHistory(numbered(5)); });
  // Adding a known entry moves it to the front instead of growing the list: n4 goes from last to
  // first and n0 becomes second.
  finish(cubit->addRecentHistory(at("", "n4")));
  ASSERT_EQ(cubit->state().history().size(), 5u);
  EXPECT_EQ(cubit->state().history()[0], at("", "/n4"));
  EXPECT_EQ(cubit->state().history()[1], at("", "/n0"));

  given([](const QuilletSettings& s) { return s.withHistory(numbered(10)); });
  // Ten entries are the limit for growth, so /new pushes out the last one, /n9, and /n8 ends the
  // list.
  finish(cubit->addRecentHistory(at("", "/new")));
  ASSERT_EQ(cubit->state().history().size(), 10u);
  EXPECT_EQ(cubit->state().history()[9], at("", "/n8"));

  given([](const QuilletSettings& s) { return s.withHistory(numbered(15)); });
  // A list already longer than ten is not trimmed to ten; one entry comes in and one goes out, so
  // 15 stay 15.
  finish(cubit->addRecentHistory(at("", "/new")));
  EXPECT_EQ(cubit->state().history().size(), 15u);

  // Another connection and an absolute path are other locations.
  given([](const QuilletSettings& s) { return s.withHistory({at("", "/x")}); });
  finish(cubit->addRecentHistory(at("dav", "/x")));
  finish(cubit->addRecentHistory(at("", "/x", true)));
  EXPECT_EQ(reread().history(), List<AssetLocation>({at("", "/x", true), at("dav", "/x"), at("", "/x")}));
}

TEST_F(SettingsCubitTest, RemovingAPathRemovesWhatLiesBelowItOnly) {
  given([](const QuilletSettings& s) {
    // "/notes2/plan" shares the leading text of "/notes" but does not lie below it, and the last
    // entry belongs to another connection, so both must survive.
    return s.withHistory({at("", "/notes"), at("", "/notes/a"), at("", "/notes2/plan"), at("dav", "/notes/b")});
  });
  finish(cubit->removeRecentHistory(at("", "/notes")));
  EXPECT_EQ(reread().history(), List<AssetLocation>({at("", "/notes2/plan"), at("dav", "/notes/b")}));

  dropKey("history");
  finish(cubit->removeRecentHistory(at("", "/elsewhere")));
  EXPECT_TRUE(store->containsKey(QStringLiteral("history"))) << "saved although nothing matched";
}

TEST_F(SettingsCubitTest, AMoveRewritesHistoryAndLocalStars) {
  given([](const QuilletSettings& s) {
    return s.withHistory({at("", "/a"), at("", "/d/x"), at("", "/d"), at("", "/dx")})
        .withStarred(texts({"/a", "a", "/ab", "/d/x"}));
  });
  // Both "/a" and "a" match and are written as "/b". The resulting pair of equal stars is kept,
  // while "/ab" is a different name and stays.
  finish(cubit->moveAssetReferences(at("", "/a"), at("", "/b")));
  EXPECT_EQ(reread().starred(), texts({"/b", "/b", "/ab", "/d/x"}));
  EXPECT_EQ(reread().history()[0], at("", "/b"));

  finish(cubit->moveAssetReferences(at("", "/d"), at("", "/e")));
  EXPECT_EQ(cubit->state().history(), List<AssetLocation>({at("", "/b"), at("", "/d/x"), at("", "/e"), at("", "/dx")}))
      << "a file move leaves what lies below the same name";
  // The last argument makes it a folder move. The first call brings "/e" back to "/d"; the second
  // then carries "/d/x" along to "/e/x", in the history and in the stars, and still leaves "/dx"
  // alone.
  finish(cubit->moveAssetReferences(at("", "/e"), at("", "/d"), true));
  finish(cubit->moveAssetReferences(at("", "/d"), at("", "/e"), true));
  EXPECT_EQ(cubit->state().history(), List<AssetLocation>({at("", "/b"), at("", "/e/x"), at("", "/e"), at("", "/dx")}));
  EXPECT_EQ(cubit->state().starred(), texts({"/b", "/b", "/ab", "/e/x"}));

  // Two entries that now coincide collapse to the first.
  finish(cubit->moveAssetReferences(at("", "/dx"), at("", "/b")));
  EXPECT_EQ(cubit->state().history(), List<AssetLocation>({at("", "/b"), at("", "/e/x"), at("", "/e")}));

  emitted.clear();
  finish(cubit->moveAssetReferences(at("", "/nothing"), at("", "/else")));
  EXPECT_TRUE(emitted.empty());
}

TEST_F(SettingsCubitTest, AMoveInAConnectionRewritesThatConnectionOnly) {
  // Both connections hold the same paths, so the remote's name is what decides which one is
  // rewritten. In dav, "/f/a" becomes "/h/a" and "/f" becomes "/h" in stars and pinned paths
  // alike, and "/g" stays.
  const Map<List<QString>> marks = {{QString(), texts({"/f/a", "/g"})}, {QStringLiteral("templates"), texts({"/f"})}};
  const DavRemoteStorage dav({.name = QStringLiteral("dav"),
                              .starred = marks,
                              .username = QStringLiteral("me"),
                              .url = QStringLiteral("https://dav.example/"),
                              .pinnedPaths = marks});
  const LocalStorage disk({.name = QStringLiteral("disk"), .starred = marks});
  given([&](const QuilletSettings& s) {
    return s.withConnections({dav, disk}).withStarred(texts({"/f"})).withHistory({at("dav", "/f/a"), at("", "/f")});
  });
  finish(cubit->moveAssetReferences(at("dav", "/f"), at("dav", "/h"), true));
  const Map<List<QString>> moved = {{QString(), texts({"/h/a", "/g"})}, {QStringLiteral("templates"), texts({"/h"})}};
  const QuilletSettings after = reread();
  EXPECT_EQ(after.connections()[0], ExternalStorage(dav.withStarred(moved).withPinnedPaths(moved)));
  EXPECT_EQ(after.connections()[1], ExternalStorage(disk));
  EXPECT_EQ(after.history(), List<AssetLocation>({at("dav", "/h/a"), at("", "/f")}));
  EXPECT_EQ(after.starred(), texts({"/f"}));

  // The stars of a local-folder connection move too.
  finish(cubit->moveAssetReferences(at("disk", "/g"), at("disk", "/k")));
  EXPECT_EQ(reread().connections()[1].starred().find(QString())->vec(), texts({"/f/a", "/k"}).vec());
}

TEST_F(SettingsCubitTest, StarsToggleInTheirOwnStorage) {
  const Map<List<QString>> marks = {{QStringLiteral("templates"), texts({"/t"})}, {QString(), texts({"/a"})}};
  given([&](const QuilletSettings& s) {
    return s.withStarred(texts({"/s", "/x"}))
        .withConnections({LocalStorage({.name = QStringLiteral("disk"), .starred = marks})});
  });
  finish(cubit->toggleStarred(at("", "/n")));
  finish(cubit->toggleStarred(at("", "/n")));
  EXPECT_EQ(cubit->state().starred(), texts({"/s", "/x"}));
  // Removing a star and setting it again appends it, so "/s" ends up behind "/x" instead of
  // returning to its old place.
  finish(cubit->toggleStarred(at("", "/s")));
  finish(cubit->toggleStarred(at("", "/s")));
  EXPECT_EQ(reread().starred(), texts({"/x", "/s"}));

  finish(cubit->toggleStarred(at("disk", "/b")));
  const Map<List<QString>> expected = {{QStringLiteral("templates"), texts({"/t"})}, {QString(), texts({"/a", "/b"})}};
  EXPECT_EQ(reread().connections()[0].starred(), expected) << "the other keys stay";
  EXPECT_TRUE(cubit->state().isStarred(at("disk", "/b")));

  emitted.clear();
  dropKey("starred");
  // No connection has this name, so the record stays equal and nothing is emitted, yet the save
  // still runs.
  finish(cubit->toggleStarred(at("nowhere", "/b")));
  EXPECT_TRUE(emitted.empty());
  EXPECT_TRUE(store->containsKey(QStringLiteral("starred"))) << "saved all the same";
}

TEST_F(SettingsCubitTest, FavouritesToggleAndTheDefaultTemplateIsTakenAsGiven) {
  const FavoriteLocation plain({.path = QStringLiteral("Plain")});
  const FavoriteLocation grid({.remote = QStringLiteral("dav"), .path = QStringLiteral("Grid")});
  const PackAssetLocation pen({.namespace_ = QStringLiteral("Core"), .key = QStringLiteral("Pen")});
  finish(cubit->toggleFavoriteTemplate(plain));
  finish(cubit->toggleFavoriteTemplate(grid));
  // A separate but equal object takes the favourite away, so the match is by value.
  finish(cubit->toggleFavoriteTemplate(FavoriteLocation({.path = QStringLiteral("Plain")})));
  finish(cubit->toggleFavoriteTool(pen));
  finish(cubit->changeDefaultTemplate(QStringLiteral("Grid")));
  EXPECT_EQ(reread().favoriteTemplates(), List<FavoriteLocation>({grid}));
  EXPECT_EQ(reread().favoriteTools(), List<PackAssetLocation>({pen}));
  EXPECT_EQ(reread().defaultTemplate(), QStringLiteral("Grid"));
  finish(cubit->toggleFavoriteTool(pen));
  finish(cubit->changeDefaultTemplate(QString()));
  EXPECT_TRUE(reread().favoriteTools().empty());
  EXPECT_EQ(reread().defaultTemplate(), QString());
}

}  // namespace
}  // namespace quillet
