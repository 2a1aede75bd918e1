#pragma once

// The files view's rules over listed entries, apart from any widget: the
// order of a folder's entries, the search filter and the folder arithmetic
// of moves.

#include <application/cubits/settings/quillet_settings.h>
#include <quillet_api/models/document/note_file.h>
#include <tov_file_system_api/entity/file_system_entity.h>

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace quillet {

using FileEntry = FileSystemEntity<NoteFile>;

// The dates a file sorts by: its document's, when it could be read.
struct FileEntryDates {
  std::optional<QDateTime> created;
  std::optional<QDateTime> updated;
};
using FileEntryDatesLookup = std::function<FileEntryDates(const FileEntry&)>;

// Negative when a comes first. Starred entries first, then folders, then the
// sort key: names by UTF-16 code units; dates newest first when ascending,
// undated files after dated ones and among themselves by name A to Z.
int compareFileEntries(const FileEntry& a, const FileEntry& b, SortBy sortBy, SortOrder order,
                       const QuilletSettings& settings, const FileEntryDatesLookup& dates = {});

// What that order reads of an entry, worked out once: a folder of thousands
// compares each entry many times over.
struct FileEntrySortKey {
  bool starred = false;
  bool directory = false;
  QString name;
  std::optional<QDateTime> date;
};
FileEntrySortKey fileEntrySortKey(const FileEntry& entry, SortBy sortBy, const QuilletSettings& settings,
                                  const FileEntryDatesLookup& dates = {});
int compareFileEntrySortKeys(const FileEntrySortKey& a, const FileEntrySortKey& b, SortBy sortBy, SortOrder order);

// Whether the entry stays under the search text: its base name contains it,
// both lower-cased. An empty text keeps everything.
bool matchesFileSearch(const FileEntry& entry, const QString& search);

// The folder above a relative folder path ("a/b" → "a", "a" → "").
QString parentFolderPath(const QString& path);

// The last "/"-separated segment of a path.
QString baseNameOfPath(const QString& path);

// Whether `target` is the folder `folder` itself or lies inside it; a folder
// cannot move there.
bool isSameOrInside(const QString& folder, const QString& target);

}  // namespace quillet
