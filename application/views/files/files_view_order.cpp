/*
 * Ranks listed entries for display and does the path arithmetic behind search, naming and folder
 * moves. An entry is first reduced to a sort key, and two keys are then compared in a fixed
 * sequence: star, folder, chosen key. The functions keep no state, so the same entries, settings
 * and lookup answers give the same order.
 */
#include <application/views/files/files_view_order.h>

#include <tov_file_system/api/general_file_system.h>

namespace quillet {

namespace {

int compareEntryNames(const QString& a, const QString& b) {
  // Code units, so "B" comes before "a".
  const int c = QString::compare(a, b, Qt::CaseSensitive);
  // Clamped to -1, 0 or 1 so that callers can negate it to reverse the order.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// A date from the lookup wins over the one the listing carries; a folder the lookup knows nothing
// of has neither.
std::optional<QDateTime> entryDateOf(const FileEntry& entry, SortBy sortBy, const FileEntryDatesLookup& dates) {
  const FileEntryDates read = dates ? dates(entry) : FileEntryDates{};
  const auto* file = entry.asFile();
  if (sortBy == SortBy::created) {
    if (read.created) return read.created;
    return file ? file->created() : std::nullopt;
  }
  if (read.updated) return read.updated;
  return file ? file->lastModified() : std::nullopt;
}

}  // namespace

// A folder's key stops before name and date, so folders with equal stars compare as 0 and keep the
// order they came in under a stable sort.
FileEntrySortKey fileEntrySortKey(const FileEntry& entry, SortBy sortBy, const QuilletSettings& settings,
                                  const FileEntryDatesLookup& dates) {
  FileEntrySortKey key;
  key.directory = entry.isDirectory();
  try {
    key.starred = settings.isStarred(entry.location());
    if (key.directory) return key;
    key.name = baseNameOfPath(entry.location().path());
    if (sortBy != SortBy::name) key.date = entryDateOf(entry, sortBy, dates);
  } catch (...) {
    // Sorts as an unstarred, undated entry.
  }
  return key;
}

// Both keys must have been built with this same sortBy, since a key made for names carries no
// date.
int compareFileEntrySortKeys(const FileEntrySortKey& a, const FileEntrySortKey& b, SortBy sortBy, SortOrder order) {
  if (a.starred != b.starred) return a.starred ? -1 : 1;
  if (a.directory != b.directory) return a.directory ? -1 : 1;
  if (a.directory) return 0;
  if (sortBy == SortBy::name) {
    const int c = compareEntryNames(a.name, b.name);
    return order == SortOrder::ascending ? c : -c;
  }
  if (!a.date && !b.date) return compareEntryNames(a.name, b.name);
  // Decided before order is looked at, which keeps undated files last in both directions.
  if (!a.date || !b.date) return a.date ? -1 : 1;
  if (*a.date == *b.date) return 0;
  // Ascending shows the newest first.
  const int newerFirst = *a.date > *b.date ? -1 : 1;
  return order == SortOrder::ascending ? newerFirst : -newerFirst;
}

int compareFileEntries(const FileEntry& a, const FileEntry& b, SortBy sortBy, SortOrder order,
                       const QuilletSettings& settings, const FileEntryDatesLookup& dates) {
  return compareFileEntrySortKeys(fileEntrySortKey(a, sortBy, settings, dates),
                                  fileEntrySortKey(b, sortBy, settings, dates), sortBy, order);
}

bool matchesFileSearch(const FileEntry& entry, const QString& search) {
  if (search.isEmpty()) return true;
  return baseNameOfPath(entry.location().path()).toLower().contains(search.toLower());
}

QString parentFolderPath(const QString& path) {
  const int slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : path.left(slash);
}

QString baseNameOfPath(const QString& path) {
  const int slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? path : path.mid(slash + 1);
}

// The added "/" keeps "/ab" out of "/a". The root is answered first because "//" would be a prefix
// of no ordinary path.
bool isSameOrInside(const QString& folder, const QString& target) {
  const QString from = GeneralFileSystem::normalizePath(folder);
  const QString to = GeneralFileSystem::normalizePath(target);
  if (from == QStringLiteral("/")) return true;
  return to == from || to.startsWith(from + QLatin1Char('/'));
}

}  // namespace quillet
