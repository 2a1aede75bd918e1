/*
 * Checks the ordering rules, the search filter, the path helpers and the deletion run without
 * building a widget. Entries are made in memory from a path and an optional date, sorted through
 * compareFileEntries and compared by base name. The deletion test passes its own deleter, so no
 * file is touched.
 */
#include <application/views/files/file_deletion.h>
#include <application/views/files/file_system_asset_move_dialog.h>
#include <application/views/files/files_view_order.h>
#include <application/views/files/recent_files_view.h>

#include <QTimeZone>

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace quillet {
namespace {

// Without a date the file counts as undated, since these tests pass no lookup that could supply
// one.
FileEntry listedFile(const QString& path, std::optional<QDateTime> modified = std::nullopt) {
  return FileEntry(FileSystemFile<NoteFile>({.location = AssetLocation::local(path), .lastModified = modified}));
}

FileEntry listedFolder(const QString& path) {
  return FileEntry(FileSystemDirectory<NoteFile>({.location = AssetLocation::local(path)}));
}

// Sorts pointers into the by-value parameter, which lives until the names are collected. The sort
// is stable, so entries that compare as 0 keep the order they were given in.
QStringList sortedNames(std::vector<FileEntry> entries, SortBy by, SortOrder order, const QuilletSettings& settings = {}) {
  std::vector<const FileEntry*> sorted;
  for (const FileEntry& entry : entries) sorted.push_back(&entry);
  std::stable_sort(sorted.begin(), sorted.end(), [&](const FileEntry* a, const FileEntry* b) {
    return compareFileEntries(*a, *b, by, order, settings) < 0;
  });
  QStringList names;
  for (const FileEntry* entry : sorted) names << baseNameOfPath(entry->location().path());
  return names;
}

TEST(FilesViewOrderTest, EntriesSortByStarThenFolderThenKey) {
  const QDateTime old(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC);
  const QDateTime recent(QDate(2025, 6, 1), QTime(8, 0), Qt::UTC);
  struct Case {
    const char* name;
    std::vector<FileEntry> entries;
    SortBy by;
    SortOrder order;
    QStringList expected;
  };
  // Each case gives its entries in the reverse of the expected order; a comparison that wrongly
  // returned 0 would leave them so and fail. In the first, "B" is code unit 66 and "a" is 97, so
  // "B.qlet" leads although a dictionary would put it second.
  const std::vector<Case> cases = {
      {"names by code unit", {listedFile("/a.qlet"), listedFile("/B.qlet")}, SortBy::name, SortOrder::ascending,
       {"B.qlet", "a.qlet"}},
      {"names reversed", {listedFile("/B.qlet"), listedFile("/a.qlet")}, SortBy::name, SortOrder::descending,
       {"a.qlet", "B.qlet"}},
      {"folders before files", {listedFile("/a.qlet"), listedFolder("/z")}, SortBy::name, SortOrder::ascending, {"z", "a.qlet"}},
      {"ascending dates put the newest first", {listedFile("/x.qlet", old), listedFile("/y.qlet", recent)}, SortBy::modified,
       SortOrder::ascending, {"y.qlet", "x.qlet"}},
      {"descending dates put the oldest first", {listedFile("/y.qlet", recent), listedFile("/x.qlet", old)}, SortBy::modified,
       SortOrder::descending, {"x.qlet", "y.qlet"}},
      {"undated after dated, in both orders", {listedFile("/n.qlet"), listedFile("/d.qlet", old)}, SortBy::modified,
       SortOrder::descending, {"d.qlet", "n.qlet"}},
      {"two undated by name A to Z even descending", {listedFile("/b.qlet"), listedFile("/a.qlet")}, SortBy::created,
       SortOrder::descending, {"a.qlet", "b.qlet"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sortedNames(c.entries, c.by, c.order), c.expected);
  }
}

TEST(FilesViewOrderTest, AStarredFileComesBeforeAnUnstarredFolder) {
  const QuilletSettings settings = QuilletSettings().withStarred(List<QString>(std::vector<QString>{QStringLiteral("/s.qlet")}));
  // Makes sure the path form matches the stored star; otherwise the order below would fail for a
  // reason that has nothing to do with sorting.
  ASSERT_TRUE(settings.isStarred(AssetLocation::local(QStringLiteral("/s.qlet"))));
  // The star is compared before the folder flag, so the starred file leads, then the folder, then
  // the plain file.
  EXPECT_EQ(sortedNames({listedFolder("/f"), listedFile("/s.qlet"), listedFile("/a.qlet")}, SortBy::name, SortOrder::ascending, settings),
            (QStringList{"s.qlet", "f", "a.qlet"}));
}

TEST(FilesViewOrderTest, SearchPathsAndMovesIntoThemselves) {
  // The search text is upper case and the name lower case, so this holds only if case is ignored.
  EXPECT_TRUE(matchesFileSearch(listedFile("/notes/notes.qlet"), QStringLiteral("QLET")));
  EXPECT_FALSE(matchesFileSearch(listedFile("/notes/plan.qlet"), QStringLiteral("notes")));  // the base name only
  EXPECT_EQ(parentFolderPath(QStringLiteral("a/b")), "a");
  EXPECT_EQ(parentFolderPath(QStringLiteral("a")), "");
  EXPECT_TRUE(isSameOrInside(QStringLiteral("/a"), QStringLiteral("/a/b/a")));
  EXPECT_TRUE(isSameOrInside(QStringLiteral("/a"), QStringLiteral("/a")));
  // A plain prefix test would accept "/ab" here; the separator after the folder makes the
  // difference.
  EXPECT_FALSE(isSameOrInside(QStringLiteral("/a"), QStringLiteral("/ab")));
  // The new name is given without an extension and takes the source's, so "x" for "note.qlet"
  // becomes "x.qlet".
  EXPECT_EQ(moveDestinationPath(QStringLiteral("/a/b"), QStringLiteral("x"), QStringLiteral("/a/b/note.qlet")),
            "/a/b/x.qlet");
  // A source without an extension, such as a folder, adds nothing to the name.
  EXPECT_EQ(moveDestinationPath(QStringLiteral("/b"), QStringLiteral("Work"), QStringLiteral("/a/Work")), "/b/Work");
  // At the root the separator must not be doubled into "//n.tqlet".
  EXPECT_EQ(moveDestinationPath(QStringLiteral("/"), QStringLiteral("n"), QStringLiteral("/a/n.tqlet")), "/n.tqlet");
  EXPECT_EQ(recentFileDisplayName(QStringLiteral("/notes/plan.qlet"), true), "notes/plan");
  EXPECT_EQ(recentFileDisplayName(QStringLiteral("/notes/plan.qlet"), false), "notes/plan.qlet");
  // Nothing to drop: base and stem are equal, so the label comes back whole.
  EXPECT_EQ(recentFileDisplayName(QStringLiteral("/notes/plan"), true), "notes/plan");
}

TEST(FileDeletionTest, AFailedPathDoesNotStopTheOthersAndIsReported) {
  QStringList tried;
  auto deleting = deletePaths({"/a", "/b", "/c"}, [&tried](QString path) -> QCoro::Task<> {
    // Recorded before the throw, so tried also holds the path that fails and shows that "/c" was
    // still reached after "/b".
    tried << path;
    if (path == QStringLiteral("/b")) throw std::runtime_error("locked");
    co_return;
  });
  // The deleter completes at once, so the whole run has already finished.
  const DeletionOutcome outcome = QCoro::waitFor(std::move(deleting));
  EXPECT_EQ(tried, (QStringList{"/a", "/b", "/c"}));
  EXPECT_EQ(outcome.deleted, (QStringList{"/a", "/c"}));
  EXPECT_EQ(outcome.failed, QStringList{"/b"});
  // Only the thrown text is looked for, which leaves the wording around it free.
  EXPECT_TRUE(outcome.firstError.contains("locked")) << outcome.firstError.toStdString();
}

}  // namespace
}  // namespace quillet
