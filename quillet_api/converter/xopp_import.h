#pragma once

#include <quillet_api/archive/archive_error.h>
#include <quillet_api/converter/xopp_limits.h>
#include <quillet_api/models/document/note_data.h>

#include <QByteArray>

#include <functional>
#include <stdexcept>

namespace quillet {

// A Xournal++ file that cannot be read: no xournal root, a package without
// content.xml, data that is not gzip, UTF-8 or well-formed XML, or content
// beyond the reader's limits. An archive error, so callers report damaged
// files in one place.
class XoppFormatError : public ArchiveFormatError {
 public:
  using ArchiveFormatError::ArchiveFormatError;
};

// An import stopped because its caller no longer wanted it.
class XoppImportCancelled : public std::runtime_error {
 public:
  XoppImportCancelled() : std::runtime_error("The Xournal++ import was cancelled") {}
};

// What an import tells while it reads, and how its caller stops it. The
// calls come from the import's own thread, one at a time; any may be empty.
struct XoppImportWatch {
  // The share of the file read so far, from 0 to 1, each time it grows.
  std::function<void(double)> progress;
  // The document of the title read so far and the first page, as soon as
  // that page is built and before the rest is read: its page entry, assets
  // and metadata are those the finished document begins with. Not called
  // for a file without pages, nor when the first page fails.
  std::function<void(NoteData)> firstPage;
  // Asked while the text is read; true ends the import with XoppImportCancelled.
  std::function<bool()> cancelled;
};

// A new document from the bytes of a Xournal++ file (gzip-compressed XML, or
// a ZIP package holding "content.xml" and its attachments). What the document
// model has no place for is kept in "xopp:" keys of the extra maps so that
// the export can write it back. Throws XoppFormatError (also for numbers
// whose arithmetic overflows), LoadBudgetError when the import needs more
// memory than it may use, or the archive's errors for a damaged package.
// limits bound what is read (xopp_limits.h).
NoteData xoppMigrator(const QByteArray& bytes, const XoppLimits& limits = {}, const XoppImportWatch& watch = {});

}  // namespace quillet
