#include <application/views/files/files_view_order.h>

#include <tov_file_system/api/general_file_system.h>

namespace quillet {

namespace {

int compareEntryNames(const QString& a, const QString& b) {
  // Code units, so "B" comes before "a".
  const int c = QString::compare(a, b, Qt::CaseSensitive);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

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

int compareFileEntries(const FileEntry& a, const FileEntry& b, SortBy sortBy, SortOrder order,
                       const QuilletSettings& settings, const FileEntryDatesLookup& dates) {
  try {
    const bool starredA = settings.isStarred(a.location());
    const bool starredB = settings.isStarred(b.location());
    if (starredA != starredB) return starredA ? -1 : 1;
    if (a.isDirectory() != b.isDirectory()) return a.isDirectory() ? -1 : 1;
    if (a.isDirectory()) return 0;
    const QString nameA = baseNameOfPath(a.location().path());
    const QString nameB = baseNameOfPath(b.location().path());
    if (sortBy == SortBy::name) {
      const int c = compareEntryNames(nameA, nameB);
      return order == SortOrder::ascending ? c : -c;
    }
    const std::optional<QDateTime> dateA = entryDateOf(a, sortBy, dates);
    const std::optional<QDateTime> dateB = entryDateOf(b, sortBy, dates);
    if (!dateA && !dateB) return compareEntryNames(nameA, nameB);
    if (!dateA || !dateB) return dateA ? -1 : 1;
    if (*dateA == *dateB) return 0;
    // Ascending shows the newest first.
    const int newerFirst = *dateA > *dateB ? -1 : 1;
    return order == SortOrder::ascending ? newerFirst : -newerFirst;
  } catch (...) {
    return 0;
  }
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

bool isSameOrInside(const QString& folder, const QString& target) {
  const QString from = GeneralFileSystem::normalizePath(folder);
  const QString to = GeneralFileSystem::normalizePath(target);
  if (from == QStringLiteral("/")) return true;
  return to == from || to.startsWith(from + QLatin1Char('/'));
}

}  // namespace quillet
